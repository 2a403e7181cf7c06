#pragma once

#include "common/custompageroute.h"

#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class ModalBarrier;
class QAbstractAnimation;

// The one window's content: a stack of routes drawn inside the window.
// A route is a page (full size, opaque), a dialog (centred over a barrier)
// or a bottom sheet (anchored at the bottom, over a barrier). Routes are
// drawn in stack order, so a page pushed while dialogs are open covers
// them. Screens open one another only through here; nothing else creates
// a top-level window.
class Navigator : public QWidget
{
    Q_OBJECT

public:
    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    // The navigator of the running window (the last one created and still alive).
    static Navigator *instance();

    // Pages. The navigator takes ownership of every widget given to it.
    void push(QWidget *page);
    void push(const CustomPageRoute &route);
    // The slide-in from the bottom used by the receipt and the synchronisation.
    void pushFromBottom(QWidget *page);
    // A non-opaque page that fades in (and out when popped) on a linear curve.
    void pushFaded(QWidget *page, int durationMs = 200);
    // Removes the top route (page, dialog or sheet). The last page stays.
    void pop(const QVariant &result = {});
    // Empties the stack (dialogs included) and shows `page` as its only route.
    void replaceAll(QWidget *page);
    // Empties the stack and shows a fresh Home.
    void replaceWithHome();

    // Dialogs, drawn over a barrier that a tap outside closes when `dismissible`.
    // Returns `content` (now owned by the navigator).
    QWidget *showDialog(QWidget *content, bool dismissible = true);
    // A page shown in a dialog, kept clear of the shell's sidebar: it fills
    // the window less the dialog insets and, on the left, the sidebar's
    // width; `width` caps its width (0: as wide as that room).
    QWidget *showPageDialog(QWidget *content, int width = 0, bool dismissible = true);
    static constexpr int sidebarWidth = 100;
    // A sheet anchored at the bottom, as wide as the window; its height
    // follows the content's size hint.
    QWidget *showBottomSheet(QWidget *content, bool dismissible = true);
    // Closes the dialog or sheet holding `widget` (its content or anything inside it).
    void closeDialog(QWidget *widget, const QVariant &result = {});
    // Closes the route (page, dialog or sheet) holding `widget`, wherever it is in the stack.
    void close(QWidget *widget, const QVariant &result = {});
    QWidget *topDialog() const;
    int dialogCount() const;
    // "Désolé vous n'êtes pas connecté à internet!" with one button "Sortir".
    void showNoInternet();

    // Runs `callback` with the route's result once the route holding
    // `widget` is popped or closed (not when replaceAll() sweeps it away).
    // Nothing runs when `context` is gone by then.
    void whenClosed(QWidget *widget, QObject *context, std::function<void(const QVariant &)> callback);

    QWidget *currentPage() const;   // the top page (dialogs aside)
    // The page `widget` belongs to: the page holding it, or, for a widget in
    // a dialog or sheet, the top page beneath that route; null when it is
    // not on the stack.
    QWidget *pageOf(const QWidget *widget) const;
    QWidget *topRoute() const;      // the top page's widget, or the top dialog's content
    QList<QWidget *> pages() const; // bottom first
    int depth() const;              // number of routes, dialogs included

signals:
    void pagePushed(QWidget *page);
    void pagePopped(QWidget *page, const QVariant &result);
    void dialogOpened(QWidget *content);
    void dialogClosed(QWidget *content, const QVariant &result);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Kind { Page, Dialog, Sheet };
    struct Route {
        Kind kind = Kind::Page;
        QPointer<QWidget> widget;  // what sits in the stack: the page, or the barrier
        QPointer<QWidget> content; // the page, or the dialog's content
        bool opaque = true;
        std::optional<CustomPageRoute::Direction> slide; // slid in: slides back out when popped
        int fadeMs = 0;                                   // faded in: fades out when popped
        QList<std::pair<QPointer<QObject>, std::function<void(const QVariant &)>>> onClosed;
    };

    void addRoute(Route route);
    ModalBarrier *openOverlay(QWidget *content, bool dismissible, Kind kind);
    int indexOf(const QWidget *widget) const;
    void removeAt(int index, const QVariant &result, bool animate);
    void layoutRoutes();
    void updateVisibility();
    void forget(QObject *widget);

    QList<Route> m_routes;
    QList<QPointer<QAbstractAnimation>> m_running;
};
