#pragma once

#include "platform/net/jsontext.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// The answer to "?e=indates", checked whole without building it, and then
// decoded one batch at a time. A year of sales is tens of megabytes of
// text; as trees the answer and its batches took six times that, so the
// check reads the text as a stream of events and keeps only where each
// batch starts and ends. What it holds is the text and those places.
//
// A good answer is a JSON array in which every element is a batch: an
// object with a text `upid` and a `data` that is the JSON text of an array
// of changes, each an object with a text `table` and `action` (a number
// counts as its text) and a `data` array of row objects. A key given twice
// counts with its last value, as JsonText::read keeps it.
//
//     QString why;
//     auto answer = DownloadAnswer::check(body, &why);
//     if (!answer) ... // `why` says what is wrong; nothing was touched
//     for (std::size_t n = 0; n < answer->size(); ++n) {
//         auto batch = answer->batch(n); // the batch and its changes, decoded
//         ...
//     }
class DownloadAnswer
{
public:
    struct Batch {
        Json batch;   // the batch object, its `data` dropped
        Json changes; // its `data`, decoded
    };

    // nullopt (with `why`) when `body` is not a good answer. The answer
    // shares `body`'s bytes (QByteArray's implicit sharing).
    static std::optional<DownloadAnswer> check(const QByteArray &body, QString *why);

    std::size_t size() const { return m_spans.size(); }
    bool empty() const { return m_spans.empty(); }
    // The last batch's `id` as DownloadRules reads a text; "" when it has none.
    QString lastId() const { return m_lastId; }
    // The bytes of batch `n`'s text, for callers that pace their work by them.
    qsizetype bytesOf(std::size_t n) const { return m_spans[n].length; }
    // Batch `n`, decoded. The check has passed over these very bytes, so
    // this fails only if memory does (nullopt).
    std::optional<Batch> batch(std::size_t n) const;

    // Where one batch's text lies in the answer.
    struct Span {
        qsizetype offset = 0;
        qsizetype length = 0;
    };
    Span spanOf(std::size_t n) const { return m_spans[n]; }
    // The answer's text.
    const char *text() const { return m_body.constData(); }
    // Gives the memory under the text before `offset` back to the system:
    // a download reads each batch once, in order, so what it has read need
    // not stay for the rest of it. That text must never be read again.
    // Whole pages only, and only while nothing else shares the text. Called
    // from one thread at a time.
    void forgetTextBefore(qsizetype offset) const;

private:

    QByteArray m_body;
    mutable qsizetype m_forgotten = 0; // where the text still held begins
    std::vector<Span> m_spans;
    QString m_lastId;
};
