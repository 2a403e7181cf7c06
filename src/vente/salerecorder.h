#pragma once

#include "models/salewriter.h"
#include "platform/net/changerequest.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class AllVente;

// Records the sales of the sales screens and opens their receipts. It
// belongs to the application, not to a screen or a dialog: a recording
// started from a dialog runs to its end even when the dialog or the screen
// goes away meanwhile.
//
// The steps: read the session preferences and ask the connectivity check;
// store the sale, its stock decrements and its lines (SaleWriter), with the
// records that go with it (Companions); send the "?e=createVente" change
// and theirs, or queue them (ChangeSender: any failure queues); then, while
// the screen still lives, hand it the result and push the receipt from the
// bottom over the sale's dialogs.
//
//     SaleRecorder::instance().record(draft, this, [this](const SaleRecorder::Result &r) {
//         enCours = false;
//         rebuild();
//     });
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

    // Records written with a sale, all before anything is sent. `before`
    // runs before the sale is stored and may complete the draft (a new
    // customer the sale names); false stops the recording. `after` runs
    // once the sale is stored (a table order it settles). Their changes go
    // out in order around the sale's, each once the one before it was
    // delivered or queued, so the service meets a customer before the sale
    // that names him and the sale before the order it settles.
    struct Companions {
        std::function<bool(SaleWriter::Draft &draft, const Session &session, QList<ChangeRequest> *changes)> before;
        std::function<void(const SaleWriter::Written &sale, const Session &session, QList<ChangeRequest> *changes)>
            after;
    };

    // The application's recorder (a child of the application object).
    static SaleRecorder &instance();

    // Starts recording `draft`. `screen` is the sales screen (or form) the
    // sale comes from; `done` runs and the receipt opens only while it lives.
    void record(SaleWriter::Draft draft, QWidget *screen, Done done, Companions companions = {});

    // How many recordings were started so far. A sales screen compares it
    // across a payment dialog's life to tell whether the dialog (or one
    // opened from it) started a sale.
    quint64 recordingsStarted() const { return m_started; }

    // Opens the receipt of a stored sale from the bottom (fromSale 1).
    static void openReceipt(const std::shared_ptr<AllVente> &vente);

private:
    explicit SaleRecorder(QObject *parent);

    // Sends the requests one after the other; `saleOutcome` takes the
    // outcome of the one at `saleAt`.
    void sendInOrder(std::shared_ptr<QList<ChangeRequest>> requests, qsizetype saleAt,
                     std::shared_ptr<ChangeOutcome> saleOutcome, std::function<void()> done);

    quint64 m_started = 0;
};
