#pragma once

#include "sync/downloadanswer.h"
#include "sync/downloadvalue.h"

#include <QString>
#include <QtGlobal>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Decodes a checked answer's batches, in order, on a thread of its own,
// a little ahead of the one applying them, so the interface thread only
// applies: at most `aheadBytes` of batch text waits decoded (at least one
// batch), and as much again is being applied, whatever the answer's size.
// A batch comes with its texts already made (DownloadValue), and the
// applying thread hands it back once used so that it is freed here too.
// The feed takes the answer whole and reads it through a cursor, which gives
// back the text already read as the reading goes (DownloadAnswer::Cursor):
// the download holds less and less of it.
//
// The two threads meet once per group of batches, not once per batch: the
// applying thread takes every batch decoded so far at once, and the
// decoding thread fills the room that leaves before it waits again.
//
//     auto feed = std::make_shared<BatchFeed>(std::move(answer));
//     pool.start([feed] { feed->run(); });
//     while (auto batch = feed->take()) { ...; feed->giveBack(std::move(batch)); } // on the applying thread
//     feed->stop(); // when giving up early: run() returns
class BatchFeed
{
public:
    static constexpr qsizetype aheadBytes = 256 * 1024;

    // One change of a batch: its `table`, `action` and rows.
    struct Change {
        QString table;
        QString action;
        std::vector<DownloadValue> rows;
    };
    struct Batch {
        DownloadValue batch; // the batch object, its `data` dropped
        QString upid;
        std::vector<Change> changes;
    };

    explicit BatchFeed(DownloadAnswer &&answer);

    std::size_t size() const { return m_size; }
    // Decodes every batch unless stopped first. Runs once, off the applying thread.
    void run();
    // The next batch, waiting for it to be decoded; nullptr after the last
    // one, once stopped, or when a batch could not be decoded (no memory).
    std::unique_ptr<Batch> take();
    // A batch done with: freed on the decoding thread.
    void giveBack(std::unique_ptr<Batch> batch);
    // run() returns as soon as it can; take() gives nothing more. On the
    // applying thread, like take().
    void stop();

    // A batch's text (DownloadAnswer::textOf) with its texts made; nullptr
    // when it is not a batch (after the answer's check, only when memory fails).
    static std::unique_ptr<Batch> decode(QByteArrayView text);

private:
    DownloadAnswer::Cursor m_cursor; // the decoding thread's own
    const std::size_t m_size;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<Batch>> m_ready;  // decoded, not yet taken
    qsizetype m_readyBytes = 0;
    std::vector<std::unique_ptr<Batch>> m_spent; // given back, to free
    bool m_stopped = false;
    // The applying thread's own.
    std::deque<std::unique_ptr<Batch>> m_taking;
    std::vector<std::unique_ptr<Batch>> m_given;
    std::size_t m_taken = 0;
};
