#include "sync/batchfeed.h"

#include <new>
#include <utility>

BatchFeed::BatchFeed(std::shared_ptr<const DownloadAnswer> answer)
    : m_answer(std::move(answer))
{
}

namespace {

// The batch made from its object and its changes. The check has made sure
// of the shape: changes are objects with a text table and action and a list
// of rows.
std::unique_ptr<BatchFeed::Batch> made(DownloadValue batch, DownloadValue changes)
{
    auto decoded = std::make_unique<BatchFeed::Batch>();
    decoded->upid = batch.textAt("upid").value_or(QString());
    decoded->batch = std::move(batch);
    std::vector<DownloadValue> list = changes.takeElements();
    decoded->changes.reserve(list.size());
    for (DownloadValue &change : list) {
        BatchFeed::Change c;
        c.table = change.textAt("table").value_or(QString());
        c.action = change.textAt("action").value_or(QString());
        if (DownloadValue *rows = change.find("data")) {
            c.rows = rows->takeElements();
        }
        decoded->changes.push_back(std::move(c));
    }
    return decoded;
}

} // namespace

std::unique_ptr<BatchFeed::Batch> BatchFeed::decode(const DownloadAnswer &answer, std::size_t n)
{
    // Read straight from the text where the quick reader can...
    const DownloadAnswer::Span span = answer.spanOf(n);
    std::string data;
    std::optional<DownloadValue> batch =
        DownloadValue::readBatch(answer.text() + span.offset, answer.text() + span.offset + span.length, &data);
    if (batch) {
        if (std::optional<DownloadValue> changes = DownloadValue::read(data.data(), data.data() + data.size())) {
            return made(std::move(*batch), std::move(*changes));
        }
    }
    // ...else through the library's trees.
    std::optional<DownloadAnswer::Batch> tree = answer.batch(n);
    if (!tree) {
        return nullptr;
    }
    return made(DownloadValue::of(tree->batch), DownloadValue::of(tree->changes));
}

void BatchFeed::run()
{
    std::vector<std::unique_ptr<Batch>> spent;
    qsizetype forgotten = 0;
    for (std::size_t n = 0; n < m_answer->size(); ++n) {
        const qsizetype bytes = m_answer->bytesOf(n);
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_stopped || m_ready.empty() || m_readyBytes + bytes <= aheadBytes; });
            if (m_stopped) {
                return;
            }
            spent.swap(m_spent);
        }
        spent.clear();
        std::unique_ptr<Batch> decoded;
        try {
            decoded = decode(*m_answer, n);
        } catch (const std::bad_alloc &) {
            decoded.reset();
        }
        // Each batch is read once: the text before this one can go.
        const DownloadAnswer::Span span = m_answer->spanOf(n);
        if (span.offset - forgotten >= forgetStepBytes) {
            m_answer->forgetTextBefore(span.offset);
            forgotten = span.offset;
        }
        std::lock_guard lock(m_mutex);
        const bool wasEmpty = m_ready.empty();
        m_readyBytes += bytes;
        m_ready.push_back(std::move(decoded));
        if (wasEmpty) {
            m_changed.notify_all(); // the applying thread may be waiting for it
        }
    }
}

std::unique_ptr<BatchFeed::Batch> BatchFeed::take()
{
    if (m_taken == m_answer->size()) {
        return nullptr;
    }
    if (m_taking.empty()) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_stopped || !m_ready.empty(); });
        if (m_stopped) {
            return nullptr;
        }
        m_taking.swap(m_ready);
        m_readyBytes = 0;
        for (std::unique_ptr<Batch> &batch : m_given) {
            m_spent.push_back(std::move(batch));
        }
        m_given.clear();
        m_changed.notify_all(); // room for the decoding thread
    }
    std::unique_ptr<Batch> batch = std::move(m_taking.front());
    m_taking.pop_front();
    ++m_taken;
    return batch;
}

void BatchFeed::giveBack(std::unique_ptr<Batch> batch)
{
    m_given.push_back(std::move(batch));
}

void BatchFeed::stop()
{
    m_taking.clear();
    m_given.clear();
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    m_ready.clear();
    m_readyBytes = 0;
    m_changed.notify_all();
}
