#include "platform/net/answerlog.h"

#include "platform/net/jsonscan.h"
#include "platform/net/jsontext.h"

#include <QByteArrayView>
#include <QDebug>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

bool isSecretKey(const std::string &key)
{
    return key == "token" || key == "password" || key == "pass" || key == "tmpass" || key == "otp";
}

// The compact text of a JSON answer as JsonText::write gives it once read,
// without its secret keys at any depth, written as the quick reader reads
// it: no tree is built, and no more than `room` bytes are kept, however
// long the answer. A container inside JsonText::maxDepth others is null, as
// the reader reads it.
class SecretlessWriter
{
public:
    explicit SecretlessWriter(qsizetype room)
        : m_room(std::size_t(room))
    {
        m_out.reserve(m_room);
    }

    // What was written, and whether some of it did not fit.
    const std::string &text() const { return m_out; }
    bool cut() const { return m_cut; }

    bool null() { return scalar("null"); }
    bool boolean(bool v) { return scalar(v ? "true" : "false"); }
    bool number_integer(Json::number_integer_t v) { return scalar(std::to_string(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return scalar(std::to_string(v)); }
    bool number_float(Json::number_float_t v, const std::string &)
    {
        // The library's own form of a double (1.0, 1e+20), as JsonText::write gives it.
        return m_cut || passed() || scalar(Json(v).dump());
    }
    bool string(std::string &v)
    {
        if (m_cut || passed()) {
            return true;
        }
        separate();
        quoted(v);
        return true;
    }

    bool key(std::string &name)
    {
        if (m_cut || m_skipped > 0) {
            return true;
        }
        if (isSecretKey(name)) {
            m_secretNext = true;
            return true;
        }
        separate();
        quoted(name);
        put(':');
        return true;
    }

    bool start_object(std::size_t) { return open('{'); }
    bool start_array(std::size_t) { return open('['); }
    bool end_object() { return close('}'); }
    bool end_array() { return close(']'); }

private:
    struct Level {
        bool object = false;
        bool empty = true;
    };

    // Whether the value about to come is not written: inside a value passed
    // over, or the value of a secret key (which is then passed over).
    bool passed()
    {
        if (m_skipped > 0) {
            return true;
        }
        if (m_secretNext) {
            m_secretNext = false;
            return true;
        }
        return false;
    }

    bool scalar(std::string_view text)
    {
        if (m_cut || passed()) {
            return true;
        }
        separate();
        put(text);
        return true;
    }

    bool open(char bracket)
    {
        if (m_cut) {
            return true;
        }
        if (m_skipped > 0 || m_secretNext) {
            m_secretNext = false;
            ++m_skipped;
            return true;
        }
        separate();
        if (m_levels.size() >= std::size_t(JsonText::maxDepth)) {
            put("null");
            ++m_skipped;
            return true;
        }
        put(bracket);
        m_levels.push_back({bracket == '{', true});
        return true;
    }

    bool close(char bracket)
    {
        if (m_cut) {
            return true;
        }
        if (m_skipped > 0) {
            --m_skipped;
            return true;
        }
        put(bracket);
        m_levels.pop_back();
        return true;
    }

    // The comma before an array's element or an object's key.
    void separate()
    {
        if (m_levels.empty()) {
            return;
        }
        Level &level = m_levels.back();
        if (level.object && m_afterKey) {
            m_afterKey = false; // the value of the key just written
            return;
        }
        if (!level.empty) {
            put(',');
        }
        level.empty = false;
        m_afterKey = level.object;
    }

    // The library's escapes (non-ASCII characters stay UTF-8), written up to
    // the room left: a long string costs no more than what is kept of it.
    void quoted(const std::string &text)
    {
        put('"');
        for (const char c : text) {
            if (m_cut) {
                return;
            }
            switch (c) {
            case '"':
                put("\\\"");
                break;
            case '\\':
                put("\\\\");
                break;
            case '\b':
                put("\\b");
                break;
            case '\f':
                put("\\f");
                break;
            case '\n':
                put("\\n");
                break;
            case '\r':
                put("\\r");
                break;
            case '\t':
                put("\\t");
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    static constexpr char hex[] = "0123456789abcdef";
                    const char escaped[] = {'\\', 'u', '0', '0', hex[(c >> 4) & 0xF], hex[c & 0xF]};
                    put(std::string_view(escaped, sizeof escaped));
                } else {
                    put(c);
                }
            }
        }
        put('"');
    }

    void put(char c) { put(std::string_view(&c, 1)); }

    void put(std::string_view text)
    {
        const std::size_t fits = std::min(text.size(), m_room - m_out.size());
        m_out.append(text.substr(0, fits));
        m_cut = m_cut || fits < text.size();
    }

    const std::size_t m_room;
    std::string m_out;
    bool m_cut = false;
    std::vector<Level> m_levels; // the containers written and still open, innermost last
    bool m_afterKey = false;     // a key was just written: its value comes without a comma
    bool m_secretNext = false;   // a secret key was just read: its value is passed over
    std::size_t m_skipped = 0;   // the containers open inside a value passed over
};

// Whether `text` holds `word` (lower-case ASCII) in any case, without a copy.
bool holdsAnyCase(QByteArrayView text, std::string_view word)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return std::search(text.begin(), text.end(), word.begin(), word.end(),
                       [&lower](char a, char b) { return lower(a) == b; })
        != text.end();
}

// Whether a text that is not JSON may carry a secret: it names a secret
// key ("pass" is in "password" and "tmpass"), in any case, or holds an
// escape, which could spell one ("\u0074oken"). Its secrets cannot be
// found and removed as a JSON answer's are.
bool mayHoldSecret(QByteArrayView text)
{
    return text.contains('\\') || holdsAnyCase(text, "token") || holdsAnyCase(text, "pass")
        || holdsAnyCase(text, "otp");
}

// A control character or line separator as the line prints it, into `out`
// (six bytes at most): as the JSON writer escapes one, so that the line
// stays one line and no terminal escape runs.
QByteArrayView escaped(unsigned code, char *out)
{
    static constexpr char hex[] = "0123456789abcdef";
    const char *const named = code == '\n' ? "\\n" : code == '\r' ? "\\r" : code == '\t' ? "\\t" : nullptr;
    if (named) {
        return QByteArrayView(named, 2);
    }
    const char text[]
        = {'\\', 'u', hex[(code >> 12) & 0xF], hex[(code >> 8) & 0xF], hex[(code >> 4) & 0xF], hex[code & 0xF]};
    std::copy(std::begin(text), std::end(text), out);
    return QByteArrayView(out, sizeof text);
}

// The code point of the well-formed UTF-8 sequence of `n` bytes at `at`.
char32_t codePoint(const unsigned char *at, int n)
{
    if (n == 1) {
        return at[0];
    }
    char32_t code = at[0] & (0xFFu >> (n + 1));
    for (int i = 1; i < n; ++i) {
        code = (code << 6) | (at[i] & 0x3Fu);
    }
    return code;
}

// The line and paragraph separators end a line for some readers of the log;
// the format characters (bidirectional marks, embeddings and isolates,
// zero-width spaces and joiners, the byte order mark) are invisible or turn
// the text around it: the line would read otherwise than it is.
bool unseen(char32_t code)
{
    switch (QChar::category(code)) {
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// `code` as JSON escapes it (a surrogate pair beyond the first plane), into
// `out` (twelve bytes at least).
QByteArrayView escapedBeyondControls(char32_t code, char *out)
{
    if (code < 0x10000) {
        return escaped(unsigned(code), out);
    }
    const char32_t rest = code - 0x10000;
    escaped(unsigned(0xD800 + (rest >> 10)), out);
    escaped(unsigned(0xDC00 + (rest & 0x3FF)), out + 6);
    return QByteArrayView(out, 12);
}

// The line's text of `head`, the beginning of a text (all of it unless
// `more`): control characters (C0, DEL, C1), the line and paragraph
// separators and the format characters escaped, each byte that is not UTF-8 as U+FFFD and each
// occurrence of the token as "***", at most AnswerLog::shownBytes bytes as
// printed, cut between two of those pieces;
// `note` first when some of the text is not shown. Nothing past what is
// printed is read.
QString brief(QByteArrayView head, bool more, const QString &note, QByteArrayView token)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(head.data());
    const unsigned char *const end = bytes + head.size();
    QByteArray out;
    out.reserve(std::min(head.size(), AnswerLog::shownBytes));
    bool cut = more;
    char buffer[12];
    for (qsizetype at = 0; at < head.size();) {
        const QByteArrayView rest = head.sliced(at);
        const unsigned char c = bytes[at];
        QByteArrayView piece = rest.first(1);
        qsizetype used = 1;
        if (!token.isEmpty() && rest.startsWith(token)) {
            piece = "***";
            used = token.size();
        } else if (more && rest.size() < token.size() && token.startsWith(rest)) {
            break; // perhaps a token that the head cuts short
        } else if (c < 0x20 || c == 0x7F) {
            piece = escaped(c, buffer);
        } else if (c >= 0x80) {
            const int n = JsonScan::detail::utf8Length(bytes + at, end);
            if (n == 0 && more && rest.size() < 4) {
                break; // perhaps a character that the head cuts short
            }
            if (n == 0) {
                piece = "\xEF\xBF\xBD";
            } else if (n == 2 && c == 0xC2 && bytes[at + 1] < 0xA0) {
                piece = escaped(bytes[at + 1], buffer); // U+0080 to U+009F
                used = 2;
            } else if (const char32_t code = codePoint(bytes + at, n); unseen(code)) {
                piece = escapedBeyondControls(code, buffer);
                used = n;
            } else {
                piece = rest.first(n);
                used = n;
            }
        }
        if (out.size() + piece.size() > AnswerLog::shownBytes) {
            cut = true;
            break;
        }
        out += piece;
        at += used;
    }
    const QString shown = QString::fromUtf8(out);
    return cut ? note + shown : shown;
}

} // namespace

QString AnswerLog::redacted(const QByteArray &body, const QString &token)
{
    const QByteArray tokenText = token.toUtf8();
    // Past the bound by a token's length: a token across the cut is seen whole.
    const qsizetype room = shownBytes + tokenText.size();
    const QString note = u"(%1 bytes, beginning shown) "_s.arg(body.size());
    SecretlessWriter writer(room);
    if (JsonScan::read(body.cbegin(), body.cend(), writer) == JsonScan::Result::Done) {
        const std::string &text = writer.text();
        return brief(QByteArrayView(text.data(), qsizetype(text.size())), writer.cut(), note, tokenText);
    }
    if (mayHoldSecret(body)) {
        return u"(withheld: %1 bytes, not JSON)"_s.arg(body.size());
    }
    return brief(body, false, note, tokenText);
}

void AnswerLog::print(const QString &operation, const HttpResponse &response, const QString &token)
{
    if (response.answered()) {
        qInfo().noquote() << operation << response.status << redacted(response.body, token);
        return;
    }
    // Each character is at least a byte printed: no more of the text can be shown.
    const qsizetype room = shownBytes + token.size();
    const QString &text = response.errorText;
    const QByteArray head = QStringView(text).first(std::min(text.size(), room)).toUtf8();
    qInfo().noquote() << operation
                      << brief(head, text.size() > room, u"(%1 characters, beginning shown) "_s.arg(text.size()),
                               token.toUtf8());
}
