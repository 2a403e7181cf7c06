#pragma once

#include "models/salewriter.h"
#include "platform/net/changerequest.h"
#include "sync/sessionwork.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class AllVente;
class AllVentab;

// Records the sales of the sales screens and opens their receipts. It
// belongs to the application, not to a screen or a dialog: a recording
// started from a dialog runs to its end even when the dialog or the screen
// goes away meanwhile.
//
// The steps: read the session preferences and ask the connectivity check;
// note the "?e=createVente" change and those of the records that go with
// the sale (Companions); store the sale, its stock decrements and its lines
// (SaleWriter) and those records; send the changes, or queue them
// (ChangeSender: any failure queues); then, while
// the screen still lives, hand it the result; and push the receipt from the
// bottom over the page the sale came from (over its dialogs, when open), if
// that page is still on the stack and the session that made the sale is
// still the signed-in one. A sale whose dialog was dismissed meanwhile
// still opens its receipt; one that ends after a logout, a shop switch or a
// new sign-in opens nothing (never a receipt over the login screen).
//
// It also owns the fact that a cart is being paid: each recording names the
// Cart it settles (a sales screen's cart, or a table order), and from the
// start of the recording no second one of that cart is started, whichever
// screen or dialog asks, even when the one that started it was closed. The
// screens and dialogs read stage() to show it and to offer no payment of a
// cart that is not Open; cartChanged() tells them when to redraw.
//
//     if (SaleRecorder::instance().stage(cart) == SaleRecorder::Stage::Open) {
//         SaleRecorder::instance().record(draft, cart, this, [this](const SaleRecorder::Result &r) {
//             rebuild();
//         });
//     }
class SaleRecorder : public QObject
{
    Q_OBJECT

public:
    struct Result {
        std::shared_ptr<AllVente> vente; // the stored sale; null when the store refused it
        QList<CartRow> items;            // the cart rows with the sale's vid
        ChangeOutcome outcome;
        QString error; // why the sale could not be stored
    };
    using Done = std::function<void(const Result &)>;

    // What one recording pays. A sales screen takes a new cart when it is
    // made (its key is never given again in the application's life); a
    // table order is known by its vtid (its box key when it has none), so
    // every screen that opens the order, now or later, meets the same cart.
    struct Cart {
        QString key;
        std::shared_ptr<AllVentab> order; // set for a table order

        static Cart ofScreen();
        // No order, no cart: the null Cart, which record() refuses.
        static Cart ofOrder(std::shared_ptr<AllVentab> order);
        bool isNull() const { return key.isEmpty(); }
    };

    enum class Stage {
        Open,      // nothing recorded: a payment may start
        Recording, // a sale of it is being recorded
        Recorded,  // paid: a sale of it is stored
    };

    // Records written with a sale, all before anything is sent. Each adds
    // its change with the step that stores its records
    // (ChangeRequest::store) and stores nothing itself. `before` may
    // complete the draft (a new customer the sale names); false stops the
    // recording. `after` sees the sale as it will be stored (a table order
    // it settles). Every change is noted, then every record stored, in
    // order; the changes go out in the same order, each once the one before
    // it was delivered or queued, so the service meets a customer before the
    // sale that names him and the sale before the order it settles.
    struct Companions {
        std::function<bool(SaleWriter::Draft &draft, const Session &session, QList<ChangeRequest> *changes)> before;
        std::function<void(const SaleWriter::Written &sale, const Session &session, QList<ChangeRequest> *changes)>
            after;
    };

    // The application's recorder (a child of the application object).
    static SaleRecorder &instance();

    // Starts recording `draft` as the payment of `cart`, unless the cart is
    // null or not Open (then nothing happens and false comes back). `screen` is the
    // sales screen, or the form in a dialog over it, that records the sale;
    // `done` runs only while it lives. The receipt opens over the page
    // `screen` is on (see above), or over `screen` itself when it is not on
    // the navigator's stack.
    bool record(SaleWriter::Draft draft, const Cart &cart, QWidget *screen, Done done, Companions companions = {});

    // A table order is Recorded once its vid is set, whoever set it (this
    // recorder, an earlier run, the service's copy); a screen's cart once a
    // recording of it has ended with its sale stored.
    Stage stage(const Cart &cart) const;
    bool isOpen(const Cart &cart) const { return stage(cart) == Stage::Open; }

    // Opens the receipt of a stored sale from the bottom (fromSale 1).
    static void openReceipt(const std::shared_ptr<AllVente> &vente);

signals:
    // The stage of the cart under `key` changed.
    void cartChanged(const QString &key);

private:
    explicit SaleRecorder(QObject *parent);

    // Ends the recording of `cart`; `stored`: its sale was stored.
    void finish(const Cart &cart, bool stored);

    QSet<QString> m_recording;
    // Held while anything records: a change of session waits for it.
    SessionWork::Hold m_hold;
    // Screens' carts whose sale is stored; an order's own vid tells it.
    QSet<QString> m_recorded;
};
