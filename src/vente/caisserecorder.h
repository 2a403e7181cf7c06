#pragma once

#include "platform/net/changerequest.h"

#include <QObject>

#include <functional>
#include <memory>

class AllCaisse;
class AllValidcaisse;

// Records the register's own records: an opening or a closing of "caisse"
// ("?e=createCaisse") and a manager's validation of a closing
// ("?e=createValidCaisse"). It belongs to the application, not to the
// dialog or page that asked: closed meanwhile, the record is still stored
// and sent or queued, and only `done` is skipped.
//
// The steps: read the session preferences and ask the connectivity check;
// set the record's `auteur` to the signed-in user's uid; note the change,
// store the record, then send the change or queue it (ChangeSender: any
// failure queues); then, while `screen` lives, run `done`.
//
//     auto closing = std::make_shared<AllCaisse>(); // every field but auteur set
//     CaisseRecorder::instance().recordCaisse(closing, this, [this](const auto &stored, const ChangeOutcome &) {
//         ...
//     });
class CaisseRecorder : public QObject
{
    Q_OBJECT

public:
    // `stored` is the record as kept in its box (with its box key), or null
    // when the store refused it; nothing was sent then.
    template <typename T> using Done = std::function<void(const std::shared_ptr<T> &stored, const ChangeOutcome &)>;

    // The application's recorder (a child of the application object).
    static CaisseRecorder &instance();

    void recordCaisse(std::shared_ptr<AllCaisse> record, QObject *screen, Done<AllCaisse> done);
    void recordValidation(std::shared_ptr<AllValidcaisse> record, QObject *screen, Done<AllValidcaisse> done);

    // The requests, from the record and the box key it gets (tests read them too).
    static ChangeRequest caisseRequest(const AllCaisse &stored, qint64 key, const Session &session);
    static ChangeRequest validationRequest(const AllValidcaisse &stored, qint64 key, const Session &session);

private:
    explicit CaisseRecorder(QObject *parent);
};
