#include "sync/downloadanswer.h"

#include "platform/net/jsonscan.h"
#include "sync/downloadrules.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// What a value is, as the checks see it: DownloadRules reads a string or a
// number as text.
enum class Kind { Text, Number, Other, Object, Array };

bool isText(Kind kind)
{
    return kind == Kind::Text || kind == Kind::Number;
}

// The base of the checks: counts the open containers and hands every value
// to the check's `value` with the depth it sits at (`depth`: the containers
// around it), and every container's end to `closed` (`depth`: those around
// the container).
template <typename Check> class Events
{
public:
    bool null() { return self().value(Kind::Other, nullptr); }
    bool boolean(bool v) { return self().value(Kind::Other, v); }
    bool number_integer(Json::number_integer_t v) { return self().value(Kind::Number, v); }
    bool number_unsigned(Json::number_unsigned_t v) { return self().value(Kind::Number, v); }
    bool number_float(Json::number_float_t v, const std::string &) { return self().value(Kind::Number, v); }
    bool string(std::string &v) { return self().value(Kind::Text, v); }
    bool start_object(std::size_t) { return open(Kind::Object); }
    bool start_array(std::size_t) { return open(Kind::Array); }
    bool end_object() { return close(Kind::Object); }
    bool end_array() { return close(Kind::Array); }

protected:
    int depth = 0;

private:
    Check &self() { return static_cast<Check &>(*this); }
    bool open(Kind kind)
    {
        const bool go = self().value(kind, nullptr);
        ++depth;
        return go;
    }
    bool close(Kind kind)
    {
        --depth;
        return self().closed(kind);
    }
};

// One batch's `data` read as events: a list of changes, each an object with
// a text `table` and `action` and a `data` list of objects.
class ChangesCheck : public Events<ChangesCheck>
{
public:
    bool list = false; // the text is a list
    QString fault;     // what the first change that is not one lacks

    bool key(std::string &name)
    {
        if (depth == 2) {
            m_key = name == "table" ? Key::Table : name == "action" ? Key::Action : name == "data" ? Key::Rows : Key::Other;
        }
        return true;
    }

    template <typename V> bool value(Kind kind, V &&)
    {
        if (depth == 0) {
            list = kind == Kind::Array;
        } else if (depth == 1 && list) {
            m_change = Change{};
            m_isChange = kind == Kind::Object;
            if (!m_isChange) {
                note(u"a change without a text table and action"_s);
            }
        } else if (depth == 2 && m_isChange) {
            switch (m_key) {
            case Key::Table:
                m_change.table = isText(kind);
                break;
            case Key::Action:
                m_change.action = isText(kind);
                break;
            case Key::Rows:
                // A later "data" replaces an earlier one, rows and all.
                m_change.rows = kind == Kind::Array;
                m_change.rowsAreObjects = true;
                m_inRows = m_change.rows;
                break;
            case Key::Other:
                break;
            }
        } else if (depth == 3 && m_inRows) {
            m_change.rowsAreObjects = m_change.rowsAreObjects && kind == Kind::Object;
        }
        return true;
    }

    bool closed(Kind)
    {
        if (depth == 2) {
            m_inRows = false;
        } else if (depth == 1 && m_isChange) {
            m_isChange = false;
            if (!m_change.table || !m_change.action) {
                note(u"a change without a text table and action"_s);
            } else if (!m_change.rows) {
                note(u"a change whose data is not a list"_s);
            } else if (!m_change.rowsAreObjects) {
                note(u"a row that is not an object"_s);
            }
        }
        return true;
    }

private:
    enum class Key { Other, Table, Action, Rows };
    struct Change {
        bool table = false;
        bool action = false;
        bool rows = false;
        bool rowsAreObjects = true;
    };

    void note(const QString &why)
    {
        if (fault.isNull()) {
            fault = why;
        }
    }

    Key m_key = Key::Other;
    Change m_change;
    bool m_isChange = false;
    bool m_inRows = false;
};

// Why `text` (a batch's data) is not the JSON text of a list of changes,
// or a null text when it is one.
QString changesFault(const std::string &text)
{
    ChangesCheck check;
    if (JsonScan::read(text.data(), text.data() + text.size(), check) != JsonScan::Result::Done) {
        return u"its data is not JSON"_s;
    }
    if (!check.list) {
        return u"its data is not a list"_s;
    }
    return check.fault;
}

// The answer read as events: a list of batches, each an object with a
// text `upid` and a `data` text that changesFault() accepts. Keeps where
// each batch lies in the text and the last one's `id`.
class AnswerCheck : public Events<AnswerCheck>
{
public:
    AnswerCheck(const char *begin, const char *const *at)
        : m_begin(begin)
        , m_at(at)
    {
    }

    bool list = false;
    QString fault; // the first batch that is not one, and why
    std::vector<DownloadAnswer::Span> spans;
    Json lastId;

    bool key(std::string &name)
    {
        if (depth == 2) {
            m_key = name == "upid" ? Key::Upid : name == "data" ? Key::Data : name == "id" ? Key::Id : Key::Other;
        }
        return true;
    }

    template <typename V> bool value(Kind kind, V &&v)
    {
        if (depth == 0) {
            list = kind == Kind::Array;
            return list; // anything else fails the whole answer: read no further
        }
        if (depth == 1) {
            ++m_elements;
            m_batch = Batch{};
            m_isBatch = kind == Kind::Object;
            m_batch.start = offset() - 1; // the brace just read
            if (!m_isBatch) {
                note(u"not an object"_s);
            }
        } else if (depth == 2 && m_isBatch) {
            switch (m_key) {
            case Key::Upid:
                m_batch.upid = isText(kind);
                break;
            case Key::Data:
                if constexpr (std::is_same_v<std::decay_t<V>, std::string>) {
                    // Once one batch failed the answer has failed: only its syntax matters now.
                    m_batch.data = fault.isNull() ? changesFault(v) : QString();
                } else {
                    m_batch.data = u"its data is not a JSON text"_s;
                }
                break;
            case Key::Id:
                m_batch.id = Json(v); // a container comes as null: it has no text
                break;
            case Key::Other:
                break;
            }
        }
        return true;
    }

    bool closed(Kind)
    {
        if (depth != 1 || !m_isBatch) {
            return true;
        }
        m_isBatch = false;
        if (!m_batch.upid) {
            note(u"no text upid"_s);
        } else if (!m_batch.data.isNull()) {
            note(m_batch.data);
        } else if (fault.isNull()) {
            spans.push_back({m_batch.start, offset() - m_batch.start});
            lastId = std::move(m_batch.id);
        }
        return true;
    }

private:
    enum class Key { Other, Upid, Data, Id };
    struct Batch {
        qsizetype start = 0;
        bool upid = false;
        QString data = u"its data is not a JSON text"_s; // why it is not good; null when it is
        Json id;
    };

    qsizetype offset() const { return qsizetype(*m_at - m_begin); }

    void note(const QString &why)
    {
        if (fault.isNull()) {
            fault = u"batch %1: "_s.arg(m_elements) + why;
        }
    }

    const char *m_begin;
    const char *const *m_at;
    Key m_key = Key::Other;
    Batch m_batch;
    bool m_isBatch = false;
    std::size_t m_elements = 0;
};

} // namespace

std::optional<DownloadAnswer> DownloadAnswer::check(const QByteArray &body, QString *why)
{
    auto fail = [why](const QString &text) {
        if (why) {
            *why = text;
        }
        return std::nullopt;
    };
    const char *at = body.constData();
    AnswerCheck check(body.constData(), &at);
    // Stopped only where the answer is not a list: the check reads no further.
    if (JsonScan::read(body.constData(), body.constData() + body.size(), check, &at) == JsonScan::Result::Malformed) {
        return fail(u"the answer is not JSON (byte %1)"_s.arg(at - body.constData()));
    }
    if (!check.list) {
        return fail(u"the answer is not a list"_s);
    }
    if (!check.fault.isNull()) {
        return fail(check.fault);
    }
    DownloadAnswer answer;
    answer.m_body = body;
    answer.m_spans = std::move(check.spans);
    answer.m_spans.shrink_to_fit();
    if (!answer.m_spans.empty()) {
        answer.m_lastId = DownloadRules::textOf(check.lastId).value_or(u""_s);
    }
    return answer;
}

QByteArrayView DownloadAnswer::textOf(std::size_t n) const
{
    const Span &span = m_spans.at(n);
    return QByteArrayView(m_body.constData() + span.offset, span.length);
}

DownloadAnswer::Cursor::Cursor(DownloadAnswer &&answer)
    : m_body(std::move(answer.m_body))
    , m_spans(std::move(answer.m_spans))
{
    answer.m_body.clear();
    answer.m_spans.clear();
}

QByteArrayView DownloadAnswer::Cursor::next()
{
    const Span span = m_spans[m_next++];
    // Each batch is read once: the text before this one can go.
    if (span.offset - m_forgotten >= forgetStepBytes) {
        forgetBefore(span.offset);
    }
    return QByteArrayView(m_body.constData() + span.offset, span.length);
}

void DownloadAnswer::Cursor::forgetBefore(qsizetype offset)
{
#ifdef Q_OS_LINUX
    static const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    // Only this cursor can copy its text: once no one else holds it, no one can again.
    if (page == 0 || !m_body.isDetached()) {
        return;
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(m_body.constData());
    // From the first whole page of the text: the allocation's own headers
    // lie before it.
    const std::uintptr_t from = (begin + std::uintptr_t(m_forgotten) + page - 1) / page * page;
    const std::uintptr_t to = (begin + std::uintptr_t(offset)) / page * page;
    if (to > from) {
        // The pages read as zeros from now on; the text there is behind the cursor.
        ::madvise(reinterpret_cast<void *>(from), to - from, MADV_DONTNEED);
        m_forgotten = qsizetype(to - begin);
    }
#else
    Q_UNUSED(offset);
#endif
}
