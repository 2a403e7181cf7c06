#pragma once

#include "platform/net/jsontext.h"

#include <QByteArray>
#include <QByteArrayView>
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
//         auto batch = BatchFeed::decode(answer->textOf(n)); // the batch and its changes
//         ...
//     }
//
// A download reads each batch once, in order, through a Cursor taken from
// the answer; the answer itself never gives its text back.
class DownloadAnswer
{
public:
    class Cursor;

    // nullopt (with `why`) when `body` is not a good answer. The answer
    // shares `body`'s bytes (QByteArray's implicit sharing).
    static std::optional<DownloadAnswer> check(const QByteArray &body, QString *why);

    std::size_t size() const { return m_spans.size(); }
    bool empty() const { return m_spans.empty(); }
    // The last batch's `id` as DownloadRules reads a text; "" when it has none.
    QString lastId() const { return m_lastId; }
    // The bytes of batch `n`'s text, for callers that pace their work by them.
    qsizetype bytesOf(std::size_t n) const { return m_spans[n].length; }
    // Batch `n`'s text, valid while the answer lives.
    QByteArrayView textOf(std::size_t n) const;

    // Where one batch's text lies in the answer.
    struct Span {
        qsizetype offset = 0;
        qsizetype length = 0;
    };

private:
    QByteArray m_body;
    std::vector<Span> m_spans;
    QString m_lastId;
};

// The batches of an answer taken whole, read once each and in order. What
// was read before the batch at hand is given back to the system a few
// megabytes at a time: a year of sales is tens of megabytes, and the
// download need not hold what it has read for the rest of it. Nothing can
// reach the text given back: the cursor only goes forward, cannot be copied,
// and gives back only text it alone holds (an answer's text shared with
// another holder stays whole). One thread at a time.
//
//     DownloadAnswer::Cursor cursor(std::move(answer));
//     while (!cursor.atEnd()) {
//         const QByteArrayView text = cursor.next(); // valid until the next call
//         ...
//     }
class DownloadAnswer::Cursor
{
public:
    // How much of the text, once read, is given back at once.
    static constexpr qsizetype forgetStepBytes = 4 * 1024 * 1024;

    explicit Cursor(DownloadAnswer &&answer);
    Cursor(Cursor &&) noexcept = default;
    Cursor &operator=(Cursor &&) noexcept = default;
    Cursor(const Cursor &) = delete;
    Cursor &operator=(const Cursor &) = delete;

    std::size_t size() const { return m_spans.size(); }
    bool atEnd() const { return m_next == m_spans.size(); }
    // The bytes of the next batch's text.
    qsizetype nextBytes() const { return m_spans[m_next].length; }
    // The next batch's text, valid until the next call; the text before it
    // may be given back. Not at the end.
    QByteArrayView next();

private:
    void forgetBefore(qsizetype offset);

    QByteArray m_body;
    std::vector<Span> m_spans;
    std::size_t m_next = 0;
    qsizetype m_forgotten = 0; // where the text still held begins
};
