#include "sync/batchfeed.h"

#include <new>
#include <utility>

BatchFeed::BatchFeed(DownloadAnswer &&answer)
    : m_cursor(std::move(answer))
    , m_size(m_cursor.size())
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

std::unique_ptr<BatchFeed::Batch> BatchFeed::decode(QByteArrayView text)
{
    // Read straight from the text, the changes from the batch's data in
    // place, so that the batch's text is not read again. The check read
    // these very bytes: only memory can fail here.
    std::string data;
    std::optional<DownloadValue> batch = DownloadValue::readBatch(text.data(), text.data() + text.size(), &data);
    if (!batch) {
        return nullptr;
    }
    std::optional<DownloadValue> changes = DownloadValue::read(data.data(), data.data() + data.size());
    if (!changes) {
        return nullptr;
    }
    return made(std::move(*batch), std::move(*changes));
}

void BatchFeed::run()
{
    std::vector<std::unique_ptr<Batch>> spent;
    while (!m_cursor.atEnd()) {
        const qsizetype bytes = m_cursor.nextBytes();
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
        const QByteArrayView text = m_cursor.next();
        try {
            decoded = decode(text);
        } catch (const std::bad_alloc &) {
            decoded.reset();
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
    if (m_taken == m_size) {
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
