/*
 * Reads one HTTP/1.x request from bytes that arrive in pieces: feed gathers bytes until a blank
 * line ends the head, parseHead checks the request line and headers, and parseTarget splits the
 * path from the query. feed then waits for Content-Length bytes of body, and decodeBody fills the
 * fields. The buffer, the status and the head's offsets carry state between feeds; once Complete
 * or Failed, every later feed returns that status unchanged. parse runs the same path on one whole
 * buffer.
 */
#include "httpparser.h"

#include "formdecoder.h"

using namespace Qt::StringLiterals;

namespace {

// The token characters of HTTP: letters, digits and these symbols; a space is not one.
bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView v)
{
    if (v.isEmpty()) {
        return false;
    }
    for (char c : v) {
        if (!isTokenChar(c)) {
            return false;
        }
    }
    return true;
}

// Bytes below 0x20 and DEL count, a tab only when allowTab is false; bytes from 0x80 upward pass.
bool hasControlChar(QByteArrayView v, bool allowTab)
{
    for (char c : v) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && !(allowTab && c == '\t')) || u == 0x7f) {
            return true;
        }
    }
    return false;
}

QByteArrayView trimmed(QByteArrayView v)
{
    qsizetype b = 0;
    qsizetype e = v.size();
    while (b < e && (v[b] == ' ' || v[b] == '\t')) {
        ++b;
    }
    while (e > b && (v[e - 1] == ' ' || v[e - 1] == '\t')) {
        --e;
    }
    return v.sliced(b, e - b);
}

} // namespace

HttpParser::Status HttpParser::failWith(const QString &error)
{
    // Clearing the buffer frees the held bytes; later feeds stop at the first check.
    m_error = error;
    m_status = Status::Failed;
    m_buffer.clear();
    return m_status;
}

HttpParser::Status HttpParser::feed(QByteArrayView bytes)
{
    if (m_status != Status::NeedMore) {
        return m_status;
    }
    if (!m_headDone) {
        // Blank lines before the request line are tolerated (RFC 9112 2.2).
        qsizetype lead = 0;
        // Leading CR and LF are dropped only while nothing is buffered, so a run of them split
        // over several feeds is dropped as well.
        if (m_buffer.isEmpty()) {
            while (lead < bytes.size() && (bytes[lead] == '\r' || bytes[lead] == '\n')) {
                ++lead;
            }
        }
        m_buffer.append(bytes.sliced(lead));
        // Rescanning from two bytes back finds a terminator split between feeds: if one feed ended
        // in "\n\r", the "\n" at the start of the next completes "\n\r\n".
        const qsizetype from = qMax<qsizetype>(0, m_scanFrom - 2);
        const qsizetype crlf = m_buffer.indexOf("\n\r\n", from);
        const qsizetype lf = m_buffer.indexOf("\n\n", from);
        qsizetype headEnd = -1;
        qsizetype bodyStart = -1;
        // The earlier of "\n\r\n" and "\n\n" wins; headEnd keeps the last line's "\n", and the
        // body starts just after the terminator.
        if (crlf >= 0 && (lf < 0 || crlf < lf)) {
            headEnd = crlf + 1;
            bodyStart = crlf + 3;
        } else if (lf >= 0) {
            headEnd = lf + 1;
            bodyStart = lf + 2;
        }
        if (headEnd < 0) {
            if (m_buffer.size() > MaxHeadBytes) {
                return failWith(u"request head too large"_s);
            }
            m_scanFrom = m_buffer.size();
            return m_status;
        }
        // A head that arrives whole in a single feed is still bounded here.
        if (headEnd > MaxHeadBytes) {
            return failWith(u"request head too large"_s);
        }
        if (!parseHead(QByteArrayView(m_buffer).first(headEnd))) {
            return failWith(m_error);
        }
        m_headDone = true;
        m_bodyStart = bodyStart;
    } else {
        m_buffer.append(bytes);
    }
    // With no body (Content-Length 0 or absent) this completes at once; otherwise it waits, with
    // the head still in the buffer.
    if (m_buffer.size() - m_bodyStart < m_contentLength) {
        return m_status;
    }
    // Bytes after the body (a pipelined request) are dropped: every answer
    // closes the connection.
    m_request.body = m_buffer.mid(m_bodyStart, m_contentLength);
    m_buffer.clear();
    m_buffer.squeeze();
    if (!decodeBody()) {
        return failWith(m_error);
    }
    m_status = Status::Complete;
    return m_status;
}

bool HttpParser::parseHead(QByteArrayView head)
{
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    // Lines split at "\n" with one trailing "\r" dropped, so CRLF and bare LF both work; the
    // head's final "\n" adds no empty line.
    while (start < head.size()) {
        qsizetype end = head.indexOf('\n', start);
        if (end < 0) {
            end = head.size();
        }
        QByteArrayView line = head.sliced(start, end - start);
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        lines.append(line);
        start = end + 1;
    }
    if (lines.isEmpty()) {
        m_error = u"empty request"_s;
        return false;
    }

    const QByteArrayView requestLine = lines.first();
    const qsizetype sp1 = requestLine.indexOf(' ');
    const qsizetype sp2 = sp1 < 0 ? -1 : requestLine.indexOf(' ', sp1 + 1);
    // Exactly two single spaces, with a non-empty method and a non-empty target between them.
    if (sp1 <= 0 || sp2 <= sp1 + 1 || requestLine.indexOf(' ', sp2 + 1) >= 0) {
        m_error = u"malformed request line"_s;
        return false;
    }
    const QByteArrayView method = requestLine.first(sp1);
    const QByteArrayView target = requestLine.sliced(sp1 + 1, sp2 - sp1 - 1);
    const QByteArrayView version = requestLine.sliced(sp2 + 1);
    if (!isToken(method)) {
        m_error = u"malformed method"_s;
        return false;
    }
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        m_error = u"unsupported HTTP version"_s;
        return false;
    }
    if (!parseTarget(target)) {
        return false;
    }
    m_request.method = method.toByteArray();

    bool haveLength = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines[i];
        if (line.isEmpty()) {
            continue;
        }
        if (line.front() == ' ' || line.front() == '\t') {
            m_error = u"folded header line"_s;
            return false;
        }
        const qsizetype colon = line.indexOf(':');
        // The name must be a token right up to the colon, so "Host : a" is refused.
        if (colon <= 0 || !isToken(line.first(colon))) {
            m_error = u"malformed header line"_s;
            return false;
        }
        const QByteArrayView value = trimmed(line.sliced(colon + 1));
        if (hasControlChar(value, true)) {
            m_error = u"control character in a header"_s;
            return false;
        }
        // Checked before appending, so at most MaxHeaders are kept.
        if (m_request.headers.size() >= MaxHeaders) {
            m_error = u"too many headers"_s;
            return false;
        }
        const QByteArrayView name = line.first(colon);
        m_request.headers.append({name.toByteArray(), value.toByteArray()});

        if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
            // At most 18 digits keep the value below 10^18, so the running sum cannot overflow
            // qint64; repeated equal values are accepted.
            if (value.isEmpty() || value.size() > 18) {
                m_error = u"malformed Content-Length"_s;
                return false;
            }
            qint64 length = 0;
            for (char c : value) {
                if (c < '0' || c > '9') {
                    m_error = u"malformed Content-Length"_s;
                    return false;
                }
                length = length * 10 + (c - '0');
            }
            if (haveLength && length != m_contentLength) {
                m_error = u"conflicting Content-Length headers"_s;
                return false;
            }
            haveLength = true;
            m_contentLength = length;
        } else if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0) {
            m_error = u"Transfer-Encoding is not supported; send a Content-Length"_s;
            return false;
        }
    }
    // The cap is checked after all headers, on the single agreed length.
    if (m_contentLength > MaxBodyBytes) {
        m_error = u"body over 20 MB"_s;
        return false;
    }
    // The bare lower-case media type is what decodeBody compares against.
    m_request.contentType = FormDecoder::mediaType(m_request.header("content-type"));
    return true;
}

bool HttpParser::parseTarget(QByteArrayView target)
{
    // Absolute-form and "*" targets fail the "/" test; a tab is refused here, while bytes from
    // 0x80 upward pass.
    if (!target.startsWith('/') || hasControlChar(target, false)) {
        m_error = u"malformed request target"_s;
        return false;
    }
    m_request.target = target.toByteArray();
    const qsizetype question = target.indexOf('?');
    const QByteArrayView path = question < 0 ? target : target.first(question);
    // The path is decoded with "+" kept as is, so "/a%2Fb" gives "/a/b"; the raw form stays in
    // target.
    m_request.path = QString::fromUtf8(FormDecoder::percentDecode(path, false));
    // decodeUrlEncoded fails only on its field cap, hence the message.
    if (question >= 0 && !FormDecoder::decodeUrlEncoded(target.sliced(question + 1), false, m_request.query)) {
        m_error = u"too many query parameters"_s;
        return false;
    }
    return true;
}

bool HttpParser::decodeBody()
{
    // Any other media type leaves the body raw and the fields empty.
    if (m_request.contentType == u"application/x-www-form-urlencoded") {
        if (!FormDecoder::decodeUrlEncoded(m_request.body, true, m_request.fields)) {
            m_error = u"too many form fields"_s;
            return false;
        }
    } else if (m_request.contentType == u"multipart/form-data") {
        // The whole header value is passed for its boundary parameter; decodeMultipart writes
        // m_error itself.
        if (!FormDecoder::decodeMultipart(m_request.body, m_request.header("content-type"), m_request.fields,
                                          m_request.files, &m_error)) {
            return false;
        }
    }
    return true;
}

HttpParser::Status HttpParser::parse(QByteArrayView bytes, HttpRequest *request, QString *error)
{
    HttpParser parser;
    // A single feed: a body shorter than Content-Length gives NeedMore, and the partly filled
    // request is still copied out.
    const Status status = parser.feed(bytes);
    if (request) {
        *request = parser.request();
    }
    if (error) {
        *error = parser.error();
    }
    return status;
}
