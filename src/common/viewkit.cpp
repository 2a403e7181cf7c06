/*
 * Builds the small widgets and helpers that screens share. The disabled fade runs through one
 * application-wide event filter: fadeWhenDisabled installs it and applies the widget's current
 * state. After that, each EnabledChange adds or takes off a DisabledFadeEffect and leaves any
 * other effect alone. coverPixmap renders a picture once per path, size and radius and serves
 * later calls from QPixmapCache. retire and clearLayout take widgets out of view at once and leave
 * their deletion to the event loop.
 */
#include "common/viewkit.h"

#include "common/appfonts.h"
#include "navigation/navigator.h"
#include "vente/busyindicator.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The fade a disabled widget wears; told apart from an opacity effect the
// widget was given for its own sake, which the fade never takes off.
class DisabledFadeEffect : public QGraphicsOpacityEffect
{
public:
    explicit DisabledFadeEffect(QObject *parent)
        : QGraphicsOpacityEffect(parent)
    {
        setOpacity(0.35);
    }
};

// One filter for every faded widget; it lives as long as the application.
class DisabledFade : public QObject
{
public:
    using QObject::QObject;

    static DisabledFade *instance()
    {
        // A QPointer, so a filter deleted along with the application object is made again on the
        // next call rather than used after deletion.
        static QPointer<DisabledFade> filter;
        if (!filter) {
            filter = new DisabledFade(QCoreApplication::instance());
        }
        return filter;
    }

    static void apply(QWidget *widget)
    {
        // A widget holds one effect, and replacing it deletes the old one:
        // an effect set since the fade was asked for wins, fade or not.
        QGraphicsEffect *effect = widget->graphicsEffect();
        // Tells the fade apart from an effect set for another purpose; only the fade is ever taken
        // off.
        const bool faded = dynamic_cast<DisabledFadeEffect *>(effect) != nullptr;
        if (!widget->isEnabled() && !effect) {
            widget->setGraphicsEffect(new DisabledFadeEffect(widget));
        } else if (widget->isEnabled() && faded) {
            // Replacing the effect with null deletes the fade.
            widget->setGraphicsEffect(nullptr);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Also sent when the widget follows a parent being disabled or enabled.
        if (event->type() == QEvent::EnabledChange && watched->isWidgetType()) {
            apply(static_cast<QWidget *>(watched));
        }
        // The event is never swallowed, so the widget still handles its own enabled change.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

namespace ViewKit {

bool fadeWhenDisabled(QWidget *widget)
{
    if (widget->graphicsEffect()) {
        qWarning().noquote() << "widget" << widget->objectName()
                             << "has a graphics effect of its own; it is not faded when disabled";
        return false;
    }
    widget->installEventFilter(DisabledFade::instance());
    // Made inside a disabled parent, it starts disabled.
    DisabledFade::apply(widget);
    return true;
}

BusyLabelButton busyLabelButton(const QString &text, const QString &name, const QString &labelName, int ringSize,
                                QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    auto *inner = new QHBoxLayout(button);
    inner->setContentsMargins(0, 0, 0, 0);
    auto *caption = new QLabel(text, button);
    caption->setObjectName(labelName);
    caption->setFont(AppFonts::poppinsFont(15, QFont::DemiBold));
    caption->setStyleSheet(u"color: white;"_s);
    // Clicks on the caption fall through to the button underneath.
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    inner->addWidget(caption, 0, Qt::AlignCenter);
    auto *busy = new BusyIndicator(ringSize, Qt::white, button);
    inner->addWidget(busy, 0, Qt::AlignCenter);
    return {button, caption, busy};
}

QPushButton *closeDialogButton(QWidget *dialog)
{
    auto *fermer = new QPushButton(u"Fermer"_s, dialog);
    fermer->setObjectName(u"fermerButton"_s);
    fermer->setCursor(Qt::PointingHandCursor);
    fermer->setFont(AppFonts::poppinsFont(15, QFont::DemiBold));
    // The dialog is the connection's context, so the connection ends when the dialog is destroyed;
    // without a navigator a click does nothing.
    QObject::connect(fermer, &QPushButton::clicked, dialog, [dialog] {
        if (Navigator *nav = Navigator::instance()) {
            nav->closeDialog(dialog);
        }
    });
    return fermer;
}

QLabel *label(const QString &text, const QFont &font, const QString &name, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFont(font);
    if (!name.isEmpty()) {
        l->setObjectName(name);
    }
    return l;
}

QPushButton *flatButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QPixmap coverPixmap(const QString &path, const QSize &size, int radius)
{
    // A screen of a thousand product tiles asks for the same picture at the
    // same size a thousand times, at every layout: scaled once, then shared.
    const QString key = u"cover:"_s % path % QLatin1Char(':') % QString::number(size.width()) % QLatin1Char('x')
        % QString::number(size.height()) % QLatin1Char(':') % QString::number(radius);
    // The key holds the path, width, height and radius, so "/a.png" at 120x80 with radius 8 is
    // cached as "cover:/a.png:120x80:8", apart from every other size.
    if (QPixmap cached; QPixmapCache::find(key, &cached)) {
        return cached;
    }
    QPixmap out(size);
    out.fill(Qt::transparent);
    const QPixmap source(path);
    // An unreadable picture or an empty size returns the transparent pixmap without caching it, so
    // a later call reads the file again.
    if (source.isNull() || size.isEmpty()) {
        return out;
    }
    // Expanding makes the scaled picture at least `size` in both directions: 400x200 into 100x100
    // gives 200x100. The source rectangle then starts at x = (200 - 100) / 2 = 50, cutting equal
    // strips off each side.
    const QPixmap scaled = source.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    painter.setClipPath(clip);
    painter.drawPixmap(
        QPoint(0, 0), scaled,
        QRect((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2, size.width(), size.height()));
    painter.end();
    QPixmapCache::insert(key, out);
    return out;
}

void retire(QWidget *widget)
{
    // Hidden first so it leaves the screen now, and detached so its parent's own deletion no
    // longer takes it. deleteLater then deletes it once control is back in the event loop.
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

void clearLayout(QLayout *layout, int keep)
{
    // Always takes the first item, so the last `keep` stay: four items with keep 1 removes three,
    // and a keep at or above the count removes none. Items that are not widgets are simply
    // deleted.
    while (layout->count() > keep) {
        QLayoutItem *item = layout->takeAt(0);
        if (QWidget *w = item->widget()) {
            retire(w);
        }
        delete item;
    }
}

void fillBackground(QWidget *widget, const QColor &colour)
{
    // Without auto-fill, the palette's Window colour is not painted.
    widget->setAutoFillBackground(true);
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, colour);
    widget->setPalette(pal);
}

ScrollColumn scrollColumn(const QString &name, const QMargins &margins, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setObjectName(name);
    // Resizable, so the content takes the area's width and the column stretches with it.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(area);
    fillBackground(content, Qt::white);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(margins);
    column->setSpacing(0);
    area->setWidget(content);
    return {area, content, column};
}

} // namespace ViewKit
