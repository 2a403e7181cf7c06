#pragma once

#include "sync/downloadanswer.h"

#include <QtGlobal>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

// Decodes a checked answer's batches, in order, on a thread of its own,
// a little ahead of the one applying them, so the interface thread only
// applies: at most `aheadBytes` of batch text waits decoded (at least one
// batch), whatever the answer's size.
//
//     auto feed = std::make_shared<BatchFeed>(answer);
//     pool.start([feed] { feed->run(); });
//     while (auto batch = feed->take()) ... // on the applying thread
//     feed->stop(); // when giving up early: run() returns
class BatchFeed
{
public:
    static constexpr qsizetype aheadBytes = 256 * 1024;

    explicit BatchFeed(std::shared_ptr<const DownloadAnswer> answer);

    std::size_t size() const { return m_answer->size(); }
    // Decodes every batch unless stopped first. Runs once, off the applying thread.
    void run();
    // The next batch, waiting for it to be decoded; nullopt after the last
    // one, once stopped, or when a batch could not be decoded (no memory).
    std::optional<DownloadAnswer::Batch> take();
    // run() returns as soon as it can; take() gives nothing more.
    void stop();

private:
    struct Decoded {
        std::optional<DownloadAnswer::Batch> batch;
        qsizetype bytes = 0;
    };

    std::shared_ptr<const DownloadAnswer> m_answer;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Decoded> m_ready;
    qsizetype m_readyBytes = 0;
    std::size_t m_taken = 0;
    bool m_stopped = false;
};
