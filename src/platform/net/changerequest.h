#pragma once

#include "platform/net/httpclient.h"
#include "platform/net/recordmap.h"
#include "platform/net/session.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

// One service write as a writer screen describes it: where it goes, its form
// fields, and the change (usually one) that it carries or that is queued
// instead. ChangeSender::send() does the rest.
struct ChangeRequest
{
    enum class Sending {
        WhenOnline, // ask the connectivity check: online sends, offline queues
        Always,     // send whatever the check says (or without asking)
        Never,      // queue only
    };

    struct Change
    {
        Change() = default;
        Change(const QString &table_, const QString &action_, RecordMap record_, const QString &keyp_)
            : table(table_), action(action_), record(std::move(record_)), keyp(keyp_)
        {
        }

        QString table;  // the envelope's "table"
        QString action; // "create" or "update"
        Session::Author auteur = Session::Author::Token;
        qint64 key = 1; // the envelope's "key"
        RecordMap record;
        QString keyp;       // queued change's keyp: the record's box key as text, unless the writer says otherwise
        QString queueTable; // the table name in the queue when it differs ("createStock"); empty: `table`
    };

    ChangeRequest() = default;
    ChangeRequest(const QString &upid_, const QString &operation_) : upid(upid_), operation(operation_) {}

    QString upid;      // the writer id (RecordText::newId() taken when the screen's state was made)
    QString operation; // fixed query text after "?e=": "createVente", "products&create=yes"
    HttpClient::Fields fields; // every form field in order except `data`, which always comes last
    QList<Change> changes;

    // The text of `data` when it is not the change envelope (a list of record maps).
    std::optional<QByteArray> dataText;
    // Read from the preferences when the writer has not read them already.
    std::optional<Session> session;
    // The connectivity check's answer when the writer asked it itself.
    std::optional<bool> online;
    Sending sending = Sending::WhenOnline;
    // Stores the writer's own records. It runs once the change is noted on
    // disk and before anything is posted or queued, so that a cut from the
    // press on leaves the change either nowhere or noted. False when the
    // store refused: the note then ends and nothing is posted or queued.
    // The change names its record's box key before the record is stored:
    // the key the box gives next (Box::keyCounter() + 1), which nothing can
    // take meanwhile since both run on the interface thread.
    std::function<bool()> store;
    bool storeAck = true;     // add an AllIndate for an acknowledged change
    bool printAnswer = false; // print the service's answer (secrets removed)
};

// What became of a write, for the screen that is waiting on it.
struct ChangeOutcome
{
    enum class Result {
        Acknowledged, // answered 200 with its upid; the acknowledgement is stored
        Delivered,    // answered 200 with its upid; no acknowledgement wanted
        Queued,       // kept in "updatess" for the next synchronisation
        NotStored,    // neither delivered nor queued: the local store refused the write
    };

    Result result = Result::NotStored;
    QString serviceUpid; // the answer's upid when delivered
    HttpResponse response; // the answer, when a request was sent
    bool sent = false;
    // The writer's records are stored (ChangeRequest::store ran and did not
    // refuse, or there was none). False: nothing was posted or queued.
    bool stored = false;
    QString error; // why the queue could not be written
    // A session change took place since the change was asked for (it never
    // should: the change holds the session). An ending step that writes the
    // session's preferences or opens a screen then does neither.
    bool sessionChanged = false;
};
