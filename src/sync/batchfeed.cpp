#include "sync/batchfeed.h"

#include <new>
#include <utility>

BatchFeed::BatchFeed(std::shared_ptr<const DownloadAnswer> answer)
    : m_answer(std::move(answer))
{
}

void BatchFeed::run()
{
    for (std::size_t n = 0; n < m_answer->size(); ++n) {
        const qsizetype bytes = m_answer->bytesOf(n);
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_stopped || m_ready.empty() || m_readyBytes + bytes <= aheadBytes; });
            if (m_stopped) {
                return;
            }
        }
        Decoded decoded{std::nullopt, bytes};
        try {
            decoded.batch = m_answer->batch(n);
        } catch (const std::bad_alloc &) {
            decoded.batch.reset();
        }
        std::lock_guard lock(m_mutex);
        m_readyBytes += bytes;
        m_ready.push_back(std::move(decoded));
        m_changed.notify_all();
    }
}

std::optional<DownloadAnswer::Batch> BatchFeed::take()
{
    std::unique_lock lock(m_mutex);
    if (m_stopped || m_taken == m_answer->size()) {
        return std::nullopt;
    }
    m_changed.wait(lock, [this] { return m_stopped || !m_ready.empty(); });
    if (m_stopped) {
        return std::nullopt;
    }
    Decoded decoded = std::move(m_ready.front());
    m_ready.pop_front();
    m_readyBytes -= decoded.bytes;
    ++m_taken;
    m_changed.notify_all();
    return std::move(decoded.batch);
}

void BatchFeed::stop()
{
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    m_ready.clear();
    m_readyBytes = 0;
    m_changed.notify_all();
}
