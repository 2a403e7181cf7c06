#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <locale.h>
#include <string>
#include <vector>

// A quick reader of JSON text, giving a handler the same events, in the
// same order and with the same values, as the JSON library's own event
// reader (Json::sax_parse): null, boolean, number_integer, number_unsigned,
// string, key, start_object, end_object, start_array, end_array. It reads a
// download of tens of megabytes several times faster, because it copies
// runs of plain characters at once rather than one by one.
//
// It reads exactly the language the library reads: numbers (integers that
// fit 64 bits as integers, the others as correctly rounded doubles),
// strings in well-formed UTF-8 with their escapes, blanks between tokens,
// a byte-order mark at the very start (skipped) and a NUL byte after the
// value (the end of the text, for the library). Anything else (a number
// whose double is not finite, a comment, text that is not JSON) it answers
// Malformed: the library refuses all of it too, as the differential tests
// (tests/net) and the fuzzer (fuzz/jsonscan) hold it to. So no text need
// go to the library's reader, which keeps every character read since the
// last string or number (a run of brackets of any length) and copies them
// into its error message: a good answer, or a bad one, costs no more than
// the quick reader's memory, however deep.
//
// While a handler runs, `*at` (when given) points just past the last
// character read, as a tracking iterator under the library's reader does at
// an object's or array's opening and closing. On Malformed it is left where
// the reader stopped, at or just past the fault.
//
//     MyEvents events;
//     if (JsonScan::read(text.data(), text.data() + text.size(), events) != JsonScan::Result::Done)
//         ... // not read: malformed, or refused by the handler
namespace JsonScan {

enum class Result {
    Done,      // the whole text was read, and the handler took every event
    Stopped,   // the handler refused an event (returned false)
    Malformed, // not JSON: the library refuses it too
};

namespace detail {

inline bool isBlank(unsigned char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

inline int hexValue(unsigned char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

inline void appendUtf8(std::string &out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

// The length of the well-formed UTF-8 sequence (of two to four bytes)
// starting at `p`, or 0: the library's own ranges (no overlong form, no
// surrogate, nothing past U+10FFFF).
inline int utf8Length(const unsigned char *p, const unsigned char *end)
{
    auto in
        = [&](std::ptrdiff_t i, unsigned char lo, unsigned char hi) { return p + i < end && p[i] >= lo && p[i] <= hi; };
    const unsigned char c = p[0];
    if (c >= 0xC2 && c <= 0xDF) {
        return in(1, 0x80, 0xBF) ? 2 : 0;
    }
    if (c == 0xE0) {
        return in(1, 0xA0, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
    }
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
        return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
    }
    if (c == 0xED) {
        return in(1, 0x80, 0x9F) && in(2, 0x80, 0xBF) ? 3 : 0;
    }
    if (c == 0xF0) {
        return in(1, 0x90, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    }
    if (c >= 0xF1 && c <= 0xF3) {
        return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    }
    if (c == 0xF4) {
        return in(1, 0x80, 0x8F) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

template <typename Handler> class Reader
{
public:
    Reader(const char *begin, const char *end, Handler &handler, const char **at)
        : m_p(reinterpret_cast<const unsigned char *>(begin))
        , m_end(reinterpret_cast<const unsigned char *>(end))
        , m_handler(handler)
        , m_at(at)
    {
    }

    Result run()
    {
        const Result result = readText();
        if (result == Result::Malformed) {
            mark();
        }
        return result;
    }

private:
    Result readText()
    {
        // A byte-order mark at the very start is passed over, as the library does.
        if (m_end - m_p >= 3 && m_p[0] == 0xEF && m_p[1] == 0xBB && m_p[2] == 0xBF) {
            m_p += 3;
        }
        enum class Step { Value, Key, After };
        Step step = Step::Value;
        for (;;) {
            switch (step) {
            case Step::Value: {
                skipBlanks();
                if (m_p == m_end) {
                    return Result::Malformed;
                }
                const unsigned char c = *m_p;
                if (c == '{' || c == '[') {
                    const bool object = c == '{';
                    ++m_p;
                    mark();
                    if (!(object ? m_handler.start_object(std::size_t(-1)) : m_handler.start_array(std::size_t(-1)))) {
                        return Result::Stopped;
                    }
                    skipBlanks();
                    if (m_p < m_end && *m_p == (object ? '}' : ']')) {
                        ++m_p;
                        mark();
                        if (!(object ? m_handler.end_object() : m_handler.end_array())) {
                            return Result::Stopped;
                        }
                        step = Step::After;
                    } else {
                        m_open.push_back(object);
                        step = object ? Step::Key : Step::Value;
                    }
                    continue;
                }
                const Result r = scalar(c);
                if (r != Result::Done) {
                    return r;
                }
                step = Step::After;
                continue;
            }
            case Step::Key: {
                skipBlanks();
                if (m_p == m_end || *m_p != '"' || !string()) {
                    return Result::Malformed;
                }
                skipBlanks();
                if (m_p == m_end || *m_p != ':') {
                    return Result::Malformed;
                }
                ++m_p;
                if (!m_handler.key(m_text)) {
                    return Result::Stopped;
                }
                step = Step::Value;
                continue;
            }
            case Step::After: {
                skipBlanks();
                if (m_open.empty()) {
                    // The library takes a NUL byte for the end of the text
                    // (as in a C string) and reads nothing after it.
                    return m_p == m_end || *m_p == '\0' ? Result::Done : Result::Malformed;
                }
                if (m_p == m_end) {
                    return Result::Malformed;
                }
                const bool object = m_open.back();
                const unsigned char c = *m_p++;
                if (c == ',') {
                    step = object ? Step::Key : Step::Value;
                    continue;
                }
                if (c != (object ? '}' : ']')) {
                    return Result::Malformed;
                }
                m_open.pop_back();
                mark();
                if (!(object ? m_handler.end_object() : m_handler.end_array())) {
                    return Result::Stopped;
                }
                continue;
            }
            }
        }
    }

    void mark()
    {
        if (m_at) {
            *m_at = reinterpret_cast<const char *>(m_p);
        }
    }

    void skipBlanks()
    {
        while (m_p < m_end && isBlank(*m_p)) {
            ++m_p;
        }
    }

    bool literal(const char *word, std::size_t length)
    {
        if (std::size_t(m_end - m_p) < length) {
            return false;
        }
        for (std::size_t i = 0; i < length; ++i) {
            if (m_p[i] != static_cast<unsigned char>(word[i])) {
                return false;
            }
        }
        m_p += length;
        return true;
    }

    Result scalar(unsigned char c)
    {
        bool go = true;
        if (c == '"') {
            if (!string()) {
                return Result::Malformed;
            }
            mark();
            go = m_handler.string(m_text);
        } else if (c == 't') {
            if (!literal("true", 4)) {
                return Result::Malformed;
            }
            mark();
            go = m_handler.boolean(true);
        } else if (c == 'f') {
            if (!literal("false", 5)) {
                return Result::Malformed;
            }
            mark();
            go = m_handler.boolean(false);
        } else if (c == 'n') {
            if (!literal("null", 4)) {
                return Result::Malformed;
            }
            mark();
            go = m_handler.null();
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            const Result r = number(&go);
            if (r != Result::Done) {
                return r;
            }
        } else {
            return Result::Malformed;
        }
        return go ? Result::Done : Result::Stopped;
    }

    // Reads the number at m_p as the library does: an integer that fits
    // 64 bits (unsigned, or signed when negative) as one, any other number
    // (a fraction, an exponent, a larger integer) as a double, correctly
    // rounded as the library's strtod rounds it. Malformed when it is not a
    // number, or when the double would not be finite (the library refuses
    // it then).
    Result number(bool *go)
    {
        const unsigned char *start = m_p;
        const bool negative = *m_p == '-';
        if (negative) {
            ++m_p;
        }
        const unsigned char *digits = m_p;
        skipDigits();
        const std::ptrdiff_t count = m_p - digits;
        if (count == 0 || (count > 1 && *digits == '0')) {
            return Result::Malformed;
        }
        bool integer = true;
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            if (!skipDigits()) {
                return Result::Malformed;
            }
            integer = false;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-')) {
                ++m_p;
            }
            if (!skipDigits()) {
                return Result::Malformed;
            }
            integer = false;
        }
        const char *first = reinterpret_cast<const char *>(start);
        const char *last = reinterpret_cast<const char *>(m_p);
        if (integer) {
            if (negative) {
                std::int64_t value = 0;
                if (const auto [end, ec] = std::from_chars(first, last, value); ec == std::errc() && end == last) {
                    mark();
                    *go = m_handler.number_integer(value);
                    return Result::Done;
                }
            } else {
                std::uint64_t value = 0;
                if (const auto [end, ec] = std::from_chars(first, last, value); ec == std::errc() && end == last) {
                    mark();
                    *go = m_handler.number_unsigned(value);
                    return Result::Done;
                }
            }
            // Beyond 64 bits: a double, as the library reads it.
        }
        std::string text(first, last);
        double value = 0;
        const auto [end, ec] = std::from_chars(first, last, value);
        if (ec != std::errc() || end != last) {
            // Too large (the library refuses it) or too small (the library
            // takes what strtod gives: zero or a subnormal). The text is a
            // good number: whatever else from_chars balks at, strtod reads.
            static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
            value = c ? strtod_l(text.c_str(), nullptr, c) : HUGE_VAL;
        }
        if (!std::isfinite(value)) {
            return Result::Malformed;
        }
        mark();
        *go = m_handler.number_float(value, text);
        return Result::Done;
    }

    // Passes the digits at m_p; false when there is none.
    bool skipDigits()
    {
        const unsigned char *from = m_p;
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9') {
            ++m_p;
        }
        return m_p != from;
    }

    // Reads the string at the quote `m_p` points to into m_text and leaves
    // m_p past its closing quote; false when it is not a good string.
    bool string()
    {
        m_text.clear();
        ++m_p;
        for (;;) {
            const unsigned char *run = m_p;
            while (m_p < m_end && *m_p >= 0x20 && *m_p < 0x80 && *m_p != '"' && *m_p != '\\') {
                ++m_p;
            }
            const std::size_t length = std::size_t(m_p - run);
            // Each step adds the run and at most four bytes after it. A long
            // string takes room for all of it at once: grown by doubling, it
            // would hold three times its length while it moves.
            if (m_text.capacity() - m_text.size() < length + 4 && m_text.size() + length > growAtOnceFrom) {
                m_text.reserve(m_text.size() + writtenLength(run) + 4);
            }
            m_text.append(reinterpret_cast<const char *>(run), length);
            if (m_p == m_end) {
                return false;
            }
            const unsigned char c = *m_p;
            if (c == '"') {
                ++m_p;
                return true;
            }
            if (c < 0x20) {
                return false;
            }
            if (c >= 0x80) {
                const int n = utf8Length(m_p, m_end);
                if (n == 0) {
                    return false;
                }
                m_text.append(reinterpret_cast<const char *>(m_p), std::size_t(n));
                m_p += n;
                continue;
            }
            // A backslash.
            if (m_end - m_p < 2) {
                return false;
            }
            const unsigned char e = m_p[1];
            m_p += 2;
            switch (e) {
            case '"':
            case '\\':
            case '/':
                m_text.push_back(char(e));
                break;
            case 'b':
                m_text.push_back('\b');
                break;
            case 'f':
                m_text.push_back('\f');
                break;
            case 'n':
                m_text.push_back('\n');
                break;
            case 'r':
                m_text.push_back('\r');
                break;
            case 't':
                m_text.push_back('\t');
                break;
            case 'u': {
                int unit = hex4();
                if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) {
                    return false;
                }
                std::uint32_t cp = std::uint32_t(unit);
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    // A high surrogate: a low one must follow at once.
                    if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u') {
                        return false;
                    }
                    m_p += 2;
                    const int low = hex4();
                    if (low < 0xDC00 || low > 0xDFFF) {
                        return false;
                    }
                    cp = 0x10000 + ((std::uint32_t(unit) - 0xD800) << 10) + (std::uint32_t(low) - 0xDC00);
                }
                appendUtf8(m_text, cp);
                break;
            }
            default:
                return false;
            }
        }
    }

    // The string's text from `from` to its closing quote (or the end of the
    // text) as written: never shorter than it is once read.
    std::size_t writtenLength(const unsigned char *from) const
    {
        const unsigned char *p = from;
        while (p < m_end && *p != '"') {
            p += *p == '\\' && m_end - p >= 2 ? 2 : 1;
        }
        return std::size_t(p - from);
    }

    // Four hex digits at m_p, read and passed; -1 when they are not.
    int hex4()
    {
        if (m_end - m_p < 4) {
            return -1;
        }
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(m_p[i]);
            if (digit < 0) {
                return -1;
            }
            value = value * 16 + digit;
        }
        m_p += 4;
        return value;
    }

    static constexpr std::size_t growAtOnceFrom = 4096; // bytes of a string

    const unsigned char *m_p;
    const unsigned char *const m_end;
    Handler &m_handler;
    const char **m_at;
    std::string m_text;       // the string or key just read
    std::vector<bool> m_open; // the open containers, innermost last: true for an object
};

} // namespace detail

template <typename Handler> Result read(const char *begin, const char *end, Handler &handler, const char **at = nullptr)
{
    return detail::Reader<Handler>(begin, end, handler, at).run();
}

} // namespace JsonScan
