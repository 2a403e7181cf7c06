#pragma once

#include "platform/net/jsontext.h"
#include "sync/sessionwork.h"

#include <QString>
#include <QWidget>

#include <functional>

class Box;
class QLabel;
class QListView;
class QStackedWidget;
class ShopListModel;
class TitleBar;

// "Mes Boutiques": the signed-in account's shops with the service's figures
// for today, yesterday and the week, kept in the box "Shops" so that the
// last list shows offline. A double tap on a card makes that shop the
// current one; the bottom bar opens the shop creation. Only the entries
// that are shops get a card, and only the cards on screen are painted
// (ShopListModel, ShopCardDelegate), so a list of thousands costs little.
//
// The switch goes, in order: the connectivity check, the confirmation when
// tables hold orders that would be lost, the upload of waiting changes under
// the shop being left, "?e=switcher"; only after its good answer are the
// shop's boxes emptied (noted first as a replacement under way, until the
// synchronisation completes it: PendingReplacement), the preferences
// rewritten and the synchronisation pushed. Any failure before that leaves
// boxes, queue and preferences as they were.
//
// A switch is a change of session: it starts once no other work of the
// session runs (a sale of the shop being left is still being sent: its
// change must reach that shop, queued or not), its page showing the
// progress indicator meanwhile, and holds SessionWork until the
// synchronisation takes over. Once "?e=switcher" has answered it lets a sale
// made meanwhile end and sends its change up under the shop being left
// before anything is emptied; a logout that went first stops it there.
class Boutique : public QWidget
{
    Q_OBJECT

public:
    explicit Boutique(QWidget *parent = nullptr);

    static QString failureText();

    // The untyped box holding the last list received.
    static Box *openBox();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void getAllData();
    void loaded();
    // Replaces the box's entries with the list; false when the answer is
    // not a list of objects (the box is then left as it was).
    static bool putData(const Json &list);
    void getShop(int index);
    void uploadQueue(std::function<void(bool sent)> then);
    void switcher(const Json &entry);
    void settle(const Json &entry);
    // Runs `then` once no other work holds the session; meanwhile the
    // spinner says that an operation is under way.
    void whenIdle(std::function<void()> then);
    void replaceBoxes(const Json &entry);
    // Ends the switch with its alert; the disk's error, when it was the cause, is said too.
    void switchFailed(const QString &why, const QString &diskError = QString());
    void Showdialogs();
    void alertD();
    void rebuild();

    QString token;
    QString upid;
    bool isBusy = false;
    SessionWork::Hold m_hold;
    quint64 m_generation = 0;
    bool m_starting = false; // a double tap is being checked (connectivity, open orders)
    bool m_loading = false;
    bool m_reloadPending = false;

    TitleBar *m_title = nullptr;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_waitLabel = nullptr;
    ShopListModel *m_model = nullptr;
    QListView *m_view = nullptr;
    QWidget *m_bottomBand = nullptr;
};
