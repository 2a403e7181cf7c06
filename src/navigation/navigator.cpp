/*
 * Keeps a stack of routes (pages, dialogs and sheets) as child widgets filling this widget, the
 * last route drawn on top. Every push goes through addRoute, which reparents, sizes, animates in
 * by slide or fade, and sets focus; closing goes through removeAt, which emits the closing signal,
 * runs the route's onClosed callbacks whose context is alive, then animates the widget out and
 * deletes it. updateVisibility hides whatever lies under the topmost opaque route, and overlays
 * are not opaque, so the page under a dialog stays drawn. pop and close refuse to remove the last
 * page, forget drops routes whose widget or content was deleted elsewhere, and instance() returns
 * the newest navigator alive.
 */
#include "navigation/navigator.h"

#include "common/viewkit.h"
#include "home.h"
#include "navigation/alerts.h"
#include "navigation/modalbarrier.h"

#include <QAbstractAnimation>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QResizeEvent>

namespace {
// Every navigator alive, oldest first; instance() is the newest.
QList<Navigator *> g_navigators;

// findChildren is recursive, so this is the first descendant in its order that takes Tab focus, is
// enabled and is not explicitly hidden.
QWidget *firstFocusable(QWidget *root)
{
    const QList<QWidget *> children = root->findChildren<QWidget *>();
    for (QWidget *child : children) {
        if ((child->focusPolicy() & Qt::TabFocus) && child->isEnabled() && !child->isHidden()) {
            return child;
        }
    }
    return nullptr;
}
} // namespace

Navigator::Navigator(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("navigator"));
    ViewKit::fillBackground(this, Qt::white);
    // Registered here and removed in the destructor, so instance() never returns a destroyed
    // navigator.
    g_navigators.append(this);
}

Navigator::~Navigator()
{
    g_navigators.removeAll(this);
    // Children go with the widget; make sure no callback runs against a half-destroyed stack.
    for (Route &route : m_routes) {
        route.onClosed.clear();
        if (route.widget) {
            disconnect(route.widget, nullptr, this, nullptr);
        }
        if (route.content) {
            disconnect(route.content, nullptr, this, nullptr);
        }
    }
    m_routes.clear();
}

Navigator *Navigator::instance()
{
    // The most recently constructed navigator still alive; null when none exists.
    return g_navigators.isEmpty() ? nullptr : g_navigators.constLast();
}

void Navigator::push(QWidget *page)
{
    Route route;
    route.widget = page;
    // For a page, the widget and its content are the same object; overlays hold a ModalBarrier as
    // widget and the dialog as content.
    route.content = page;
    addRoute(std::move(route));
}

void Navigator::push(const CustomPageRoute &customRoute)
{
    Route route;
    route.widget = customRoute.child;
    route.content = customRoute.child;
    route.slide = customRoute.direction;
    addRoute(std::move(route));
}

void Navigator::pushFromBottom(QWidget *page)
{
    push(CustomPageRoute(CustomPageRoute::Direction::Up, page));
}

void Navigator::pushFaded(QWidget *page, int durationMs)
{
    Route route;
    route.widget = page;
    route.content = page;
    // Not opaque, so the routes under a faded page stay visible for as long as it is on the stack;
    // durationMs is raised to at least 1 so that fadeMs > 0 selects the fade in addRoute.
    route.opaque = false;
    route.fadeMs = qMax(1, durationMs);
    addRoute(std::move(route));
}

void Navigator::pop(const QVariant &result)
{
    if (m_routes.isEmpty()) {
        return;
    }
    // Only the last page is protected: a dialog over it can still be popped.
    if (m_routes.constLast().kind == Kind::Page && pages().size() <= 1) {
        return; // the window never goes blank
    }
    removeAt(int(m_routes.size()) - 1, result, true);
}

void Navigator::replaceAll(QWidget *page)
{
    // Emptying m_routes first means the deletions below find nothing for forget to drop; no
    // onClosed callbacks run and no pagePopped or dialogClosed signals are emitted for the old
    // routes.
    const QList<Route> old = std::exchange(m_routes, {});
    for (const Route &route : old) {
        if (route.widget) {
            disconnect(route.widget, nullptr, this, nullptr);
            route.widget->hide();
            route.widget->deleteLater();
        }
        if (route.content) {
            disconnect(route.content, nullptr, this, nullptr);
        }
    }
    push(page);
}

void Navigator::replaceWithHome()
{
    replaceAll(new Home);
}

QWidget *Navigator::showDialog(QWidget *content, bool dismissible)
{
    openOverlay(content, dismissible, Kind::Dialog);
    return content;
}

QWidget *Navigator::showPageDialog(QWidget *content, int width, bool dismissible)
{
    ModalBarrier *barrier = openOverlay(content, dismissible, Kind::Dialog);
    // Keeps the content clear of sidebarWidth on the left and at most `width` wide.
    barrier->setPageRoom(sidebarWidth, width);
    return content;
}

QWidget *Navigator::showBottomSheet(QWidget *content, bool dismissible)
{
    openOverlay(content, dismissible, Kind::Sheet);
    return content;
}

ModalBarrier *Navigator::openOverlay(QWidget *content, bool dismissible, Kind kind)
{
    auto *barrier = new ModalBarrier(content,
                                     kind == Kind::Sheet ? ModalBarrier::Placement::Bottom : ModalBarrier::Placement::Centre,
                                     dismissible, this);
    // The lambda may outlive the barrier; close() runs only while the barrier still exists, and
    // finds its route through indexOf.
    QPointer<ModalBarrier> guard(barrier);
    connect(barrier, &ModalBarrier::dismissRequested, this, [this, guard] {
        if (guard) {
            close(guard);
        }
    });
    Route route;
    route.kind = kind;
    route.widget = barrier;
    route.content = content;
    route.opaque = false;
    addRoute(std::move(route));
    emit dialogOpened(content);
    // Without a focusable field, the barrier itself takes focus so Escape reaches its
    // keyPressEvent.
    if (QWidget *field = firstFocusable(content)) {
        field->setFocus(Qt::OtherFocusReason);
    } else {
        barrier->setFocus(Qt::OtherFocusReason);
    }
    return barrier;
}

void Navigator::closeDialog(QWidget *widget, const QVariant &result)
{
    const int index = indexOf(widget);
    // closeDialog never removes a page, even when given a widget inside one.
    if (index < 0 || m_routes.at(index).kind == Kind::Page) {
        return;
    }
    removeAt(index, result, true);
}

void Navigator::close(QWidget *widget, const QVariant &result)
{
    const int index = indexOf(widget);
    if (index < 0) {
        return;
    }
    // close accepts any kind of route, but like pop keeps the last page.
    if (m_routes.at(index).kind == Kind::Page && pages().size() <= 1) {
        return;
    }
    removeAt(index, result, true);
}

QWidget *Navigator::topDialog() const
{
    for (auto it = m_routes.crbegin(); it != m_routes.crend(); ++it) {
        if (it->kind != Kind::Page) {
            return it->content;
        }
    }
    return nullptr;
}

int Navigator::dialogCount() const
{
    return int(std::count_if(m_routes.cbegin(), m_routes.cend(), [](const Route &r) { return r.kind != Kind::Page; }));
}

void Navigator::showNoInternet()
{
    Alerts::noInternet(this);
}

void Navigator::whenClosed(QWidget *widget, QObject *context, std::function<void(const QVariant &)> callback)
{
    const int index = indexOf(widget);
    if (index < 0 || !callback) {
        return;
    }
    // A null context ties the callback to the navigator's own lifetime; removeAt skips the
    // callback if its context has died by then.
    m_routes[index].onClosed.append({QPointer<QObject>(context ? context : this), std::move(callback)});
}

QWidget *Navigator::currentPage() const
{
    for (auto it = m_routes.crbegin(); it != m_routes.crend(); ++it) {
        if (it->kind == Kind::Page) {
            return it->content;
        }
    }
    return nullptr;
}

QWidget *Navigator::pageOf(const QWidget *widget) const
{
    // Walks down from the route holding the widget: a widget inside a dialog over page P yields P;
    // a widget on a page yields that page.
    for (int i = indexOf(widget); i >= 0; --i) {
        if (m_routes.at(i).kind == Kind::Page) {
            return m_routes.at(i).content;
        }
    }
    return nullptr;
}

QWidget *Navigator::topRoute() const
{
    // The content of the last route, dialog or page; null on an empty stack.
    return m_routes.isEmpty() ? nullptr : m_routes.constLast().content.data();
}

QList<QWidget *> Navigator::pages() const
{
    QList<QWidget *> result;
    for (const Route &route : m_routes) {
        if (route.kind == Kind::Page && route.content) {
            result.append(route.content);
        }
    }
    return result;
}

int Navigator::depth() const
{
    return int(m_routes.size());
}

void Navigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutRoutes();
}

void Navigator::addRoute(Route route)
{
    QWidget *widget = route.widget;
    Q_ASSERT(widget);
    widget->setParent(this);
    // Every route's widget fills the navigator; a barrier then places its own content inside.
    widget->setGeometry(rect());
    if (route.kind == Kind::Page) {
        // A page hides what it covers, also while it slides or fades in.
        widget->setAutoFillBackground(true);
    }
    // These connections let forget() drop the route when its widget or content is deleted from
    // outside.
    connect(widget, &QObject::destroyed, this, &Navigator::forget);
    if (route.content && route.content != widget) {
        connect(route.content, &QObject::destroyed, this, &Navigator::forget);
    }
    m_routes.append(std::move(route));
    const Route &added = m_routes.constLast();

    QAbstractAnimation *animation = nullptr;
    if (added.slide) {
        // The widget is placed at the start of its slide before show(), so it never appears at its
        // final place first.
        animation = CustomPageRoute(*added.slide, widget).transition(rect(), true);
        widget->move(CustomPageRoute::positionAt(*added.slide, rect(), 0.0));
    } else if (added.fadeMs > 0) {
        auto *effect = new QGraphicsOpacityEffect(widget);
        // The fade starts fully transparent and rises linearly to opaque over fadeMs.
        effect->setOpacity(0.0);
        widget->setGraphicsEffect(effect);
        auto *fade = new QPropertyAnimation(effect, "opacity");
        fade->setDuration(added.fadeMs);
        fade->setEasingCurve(QEasingCurve::Linear);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        animation = fade;
    }
    widget->show();
    widget->raise();
    if (animation) {
        // The page below stays drawn while the new one moves in over it.
        m_running.append(animation);
        QPointer<QWidget> guard(widget);
        // When the animation ends, the effect is dropped and the geometry reset to the full rect,
        // then visibility is recomputed because the arrived page may now cover routes below it.
        connect(animation, &QAbstractAnimation::finished, this, [this, guard] {
            if (guard) {
                guard->setGraphicsEffect(nullptr);
                guard->setGeometry(rect());
            }
            updateVisibility();
        });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // Also computed at once, so routes covered by an opaque page that is not sliding are hidden
    // immediately.
    updateVisibility();
    if (added.kind == Kind::Page) {
        if (QWidget *field = firstFocusable(widget)) {
            field->setFocus(Qt::OtherFocusReason);
        } else {
            widget->setFocus(Qt::OtherFocusReason);
        }
        emit pagePushed(widget);
    }
}

int Navigator::indexOf(const QWidget *widget) const
{
    if (!widget) {
        return -1;
    }
    // Searched from the top so the newest route wins; isAncestorOf lets any descendant of a
    // route's widget identify that route.
    for (int i = int(m_routes.size()) - 1; i >= 0; --i) {
        const QWidget *holder = m_routes.at(i).widget;
        if (holder && (holder == widget || holder->isAncestorOf(widget))) {
            return i;
        }
    }
    return -1;
}

void Navigator::removeAt(int index, const QVariant &result, bool animate)
{
    Route route = m_routes.takeAt(index);
    if (route.widget) {
        // Disconnected first, so the deleteLater below does not make forget() process the same
        // route again.
        disconnect(route.widget, &QObject::destroyed, this, &Navigator::forget);
    }
    if (route.content) {
        disconnect(route.content, &QObject::destroyed, this, &Navigator::forget);
    }
    updateVisibility();

    if (route.kind == Kind::Page) {
        emit pagePopped(route.content, result);
    } else {
        emit dialogClosed(route.content, result);
    }
    // Callbacks run with the result before the widget is hidden or deleted; one whose context has
    // been destroyed is skipped.
    for (const auto &[context, callback] : std::as_const(route.onClosed)) {
        if (context) {
            callback(result);
        }
    }

    QPointer<QWidget> widget = route.widget;
    if (!widget) {
        return;
    }
    QAbstractAnimation *animation = nullptr;
    // Only a visible route animates out; a route hidden under an opaque page is deleted at once.
    if (animate && route.slide && widget->isVisible()) {
        animation = CustomPageRoute(*route.slide, widget).transition(rect(), false);
    } else if (animate && route.fadeMs > 0 && widget->isVisible()) {
        auto *effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
        auto *fade = new QPropertyAnimation(effect, "opacity");
        fade->setDuration(route.fadeMs);
        fade->setEasingCurve(QEasingCurve::Linear);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        animation = fade;
    }
    if (!animation) {
        widget->hide();
        widget->deleteLater();
        return;
    }
    // Leaves on top of what it uncovers, then goes.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->raise();
    // With the widget as context, the connection goes away if the widget is deleted before the
    // animation finishes.
    connect(animation, &QAbstractAnimation::finished, widget, [widget] {
        if (widget) {
            widget->hide();
            widget->deleteLater();
        }
    });
    m_running.append(animation);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void Navigator::layoutRoutes()
{
    for (const Route &route : std::as_const(m_routes)) {
        if (route.widget) {
            route.widget->setGeometry(rect());
        }
    }
}

void Navigator::updateVisibility()
{
    // Animations delete themselves when stopped, leaving null QPointers that are dropped here.
    m_running.removeAll(nullptr);
    bool covered = false;
    // Example: for [page A, page B, dialog], the dialog is visible and not opaque, B is visible
    // and opaque, so A is hidden.
    for (int i = int(m_routes.size()) - 1; i >= 0; --i) {
        const Route &route = m_routes.at(i);
        if (!route.widget) {
            continue;
        }
        route.widget->setVisible(!covered);
        // A page still sliding in does not hide what it slides over yet.
        const bool moving = route.slide && route.widget->pos() != QPoint(0, 0)
            && std::any_of(m_running.cbegin(), m_running.cend(), [&](const QPointer<QAbstractAnimation> &a) {
                   auto *property = qobject_cast<QPropertyAnimation *>(a.data());
                   return property && property->targetObject() == route.widget && a->state() == QAbstractAnimation::Running;
               });
        if (route.opaque && !moving) {
            covered = true;
        }
    }
}

void Navigator::forget(QObject *)
{
    // A route whose widget (or dialog content) was deleted from outside:
    // drop it as if it had been closed without a result.
    for (int i = int(m_routes.size()) - 1; i >= 0; --i) {
        // A route is kept when both its widget and its content are still alive; deletion clears
        // the guarded pointer and marks it for removal.
        if (m_routes.at(i).widget && m_routes.at(i).content) {
            continue;
        }
        Route route = m_routes.takeAt(i);
        if (route.widget) {
            disconnect(route.widget, nullptr, this, nullptr);
            route.widget->hide();
            route.widget->deleteLater();
        }
        for (const auto &[context, callback] : std::as_const(route.onClosed)) {
            if (context) {
                // Callbacks receive an empty QVariant; unlike removeAt, no pagePopped or
                // dialogClosed signal is emitted here.
                callback(QVariant());
            }
        }
    }
    updateVisibility();
}
