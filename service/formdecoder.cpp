/*
 * Turns form bodies and query strings into name/value pairs: percentDecode undoes %XX escapes,
 * decodeUrlEncoded splits on "&" and "=", and decodeMultipart walks a body from delimiter to
 * delimiter. Header values such as Content-Type and Content-Disposition go through
 * splitParameters, whose first segment and lower-cased parameters feed mediaType and parameter.
 * Everything works on views of complete input and appends to the caller's lists, and a failure
 * comes back as false.
 */
#include "formdecoder.h"

using namespace Qt::StringLiterals;

namespace {

// Key trimmed and lower-cased, value unquoted; a key without "=" has an empty value.
struct Parameter {
    QByteArray key;
    QByteArray value;
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Strips spaces and tabs only; an all-blank view gives an empty one.
QByteArrayView trimmedView(QByteArrayView v)
{
    qsizetype b = 0;
    qsizetype e = v.size();
    while (b < e && isBlank(v[b])) {
        ++b;
    }
    while (e > b && isBlank(v[e - 1])) {
        --e;
    }
    return v.sliced(b, e - b);
}

int hexValue(char c)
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

} // namespace

// A broken escape ("%zz", a lone "%") is kept as it came: the client is
// supposed to encode everything, and guessing would change the value.
QByteArray FormDecoder::percentDecode(QByteArrayView in, bool plusIsSpace)
{
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        // Both digits must be present and hex: "%41" gives 'A', while "%4" at the end or "%g1" is
        // copied as is. Output is never rescanned, so "%2B" stays "+" even with plusIsSpace.
        if (c == '%' && i + 2 < in.size() && hexValue(in[i + 1]) >= 0 && hexValue(in[i + 2]) >= 0) {
            out.append(char(hexValue(in[i + 1]) * 16 + hexValue(in[i + 2])));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.append(' ');
        } else {
            out.append(c);
        }
    }
    return out;
}

namespace {

// Splits "type; a=1; b=\"x;y\"" into its first segment and its parameters.
// False when a quoted value is not closed.
bool splitParameters(QByteArrayView v, QByteArrayView *first, QList<Parameter> *params)
{
    const qsizetype n = v.size();
    qsizetype i = 0;
    while (i < n && v[i] != ';') {
        ++i;
    }
    if (first) {
        *first = trimmedView(v.first(i));
    }
    // Each pass reads one parameter after a ";"; an empty key, as in ";;", is dropped.
    while (i < n) {
        ++i; // the ';'
        while (i < n && isBlank(v[i])) {
            ++i;
        }
        const qsizetype keyStart = i;
        while (i < n && v[i] != '=' && v[i] != ';') {
            ++i;
        }
        // Lower-cased so lookups by "name", "filename" or "boundary" match any case the client
        // sends.
        const QByteArray key = trimmedView(v.sliced(keyStart, i - keyStart)).toByteArray().toLower();
        if (i >= n || v[i] == ';') {
            if (!key.isEmpty()) {
                params->append({key, {}});
            }
            continue;
        }
        ++i; // the '='
        while (i < n && isBlank(v[i])) {
            ++i;
        }
        QByteArray value;
        // Inside quotes a backslash takes the next byte literally and ";" does not end the value:
        // b="x;y" gives x;y. An unclosed quote, a lone trailing backslash included, fails the
        // whole split and leaves the earlier parameters in params.
        if (i < n && v[i] == '"') {
            ++i;
            bool closed = false;
            while (i < n) {
                const char c = v[i];
                if (c == '\\' && i + 1 < n) {
                    value.append(v[i + 1]);
                    i += 2;
                    continue;
                }
                ++i;
                if (c == '"') {
                    closed = true;
                    break;
                }
                value.append(c);
            }
            if (!closed) {
                return false;
            }
            // Bytes between the closing quote and the next ";" are dropped.
            while (i < n && v[i] != ';') {
                ++i;
            }
        } else {
            const qsizetype start = i;
            while (i < n && v[i] != ';') {
                ++i;
            }
            value = trimmedView(v.sliced(start, i - start)).toByteArray();
        }
        params->append({key, value});
    }
    return true;
}

// Returns false so that a failure is a single return statement; the message is kept only when the
// caller asked for one.
bool fail(QString *error, const QString &text)
{
    if (error) {
        *error = text;
    }
    return false;
}

} // namespace

bool FormDecoder::decodeUrlEncoded(QByteArrayView text, bool plusIsSpace, QList<QPair<QString, QString>> &out)
{
    qsizetype start = 0;
    // The "<=" lets the piece after the last "&" be read; empty pieces, as in "a&&b", a trailing
    // "&" or an empty text, add nothing.
    while (start <= text.size()) {
        qsizetype end = text.indexOf('&', start);
        if (end < 0) {
            end = text.size();
        }
        const QByteArrayView pair = text.sliced(start, end - start);
        if (!pair.isEmpty()) {
            // out is appended to and never cleared, so the cap also counts what it held before the
            // call.
            if (out.size() >= MaxFields) {
                return false;
            }
            // Only the first "=" splits: "c=x=y" gives name c and value "x=y".
            const qsizetype eq = pair.indexOf('=');
            const QByteArrayView name = eq < 0 ? pair : pair.first(eq);
            const QByteArrayView value = eq < 0 ? QByteArrayView() : pair.sliced(eq + 1);
            out.append({QString::fromUtf8(percentDecode(name, plusIsSpace)),
                        QString::fromUtf8(percentDecode(value, plusIsSpace))});
        }
        start = end + 1;
    }
    return true;
}

QString FormDecoder::mediaType(QByteArrayView contentType)
{
    QByteArrayView first;
    QList<Parameter> ignored;
    // The result is ignored because the first segment is set before any parameter is read, so an
    // unclosed quote still leaves the media type.
    splitParameters(contentType, &first, &ignored);
    return QString::fromLatin1(first).toLower();
}

QByteArray FormDecoder::parameter(QByteArrayView headerValue, QByteArrayView name, bool *found)
{
    QList<Parameter> params;
    *found = false;
    if (!splitParameters(headerValue, nullptr, &params)) {
        return {};
    }
    // Keys are lower case, so name must be given in lower case too; with duplicates the first one
    // wins.
    for (const Parameter &p : std::as_const(params)) {
        if (p.key == name) {
            *found = true;
            return p.value;
        }
    }
    return {};
}

bool FormDecoder::decodeMultipart(QByteArrayView body, QByteArrayView contentType,
                                  QList<QPair<QString, QString>> &fields, QList<HttpFilePart> &files, QString *error)
{
    bool found = false;
    // found tells a missing boundary from "boundary=" with an empty value; both are refused.
    const QByteArray boundary = parameter(contentType, "boundary", &found);
    if (!found || boundary.isEmpty()) {
        return fail(error, u"multipart body without boundary"_s);
    }
    if (boundary.size() > 200) {
        return fail(error, u"multipart boundary too long"_s);
    }
    // Inner delimiters carry their leading CRLF, so a boundary counts only at the start of a line
    // and that CRLF is not part of the previous part's content.
    const QByteArray delimiter = "--" + boundary;
    const QByteArray nextDelimiter = "\r\n" + delimiter;

    qsizetype pos = 0;
    if (!body.startsWith(delimiter)) {
        // A preamble before the first delimiter is allowed and skipped.
        const qsizetype first = body.indexOf(nextDelimiter);
        if (first < 0) {
            return fail(error, u"multipart boundary not found in the body"_s);
        }
        // pos lands on the "--", as it does after each part, so every pass of the loop skips
        // exactly delimiter.size() bytes.
        pos = first + 2;
    }
    for (;;) {
        pos += delimiter.size();
        if (body.sliced(pos).startsWith("--")) {
            return true; // the close delimiter; what follows is an epilogue
        }
        while (pos < body.size() && isBlank(body[pos])) {
            ++pos;
        }
        if (!body.sliced(pos).startsWith("\r\n")) {
            return fail(error, u"malformed multipart delimiter line"_s);
        }
        pos += 2;

        QByteArrayView disposition;
        QByteArrayView partType;
        bool hasDisposition = false;
        // At most 51 header lines are read, the ending empty one included; only
        // Content-Disposition and Content-Type are kept, a repeated one replacing the earlier.
        for (int lines = 0;; ++lines) {
            const qsizetype eol = body.indexOf("\r\n", pos);
            if (eol < 0 || lines > 50) {
                return fail(error, u"malformed multipart part headers"_s);
            }
            const QByteArrayView line = body.sliced(pos, eol - pos);
            pos = eol + 2;
            if (line.isEmpty()) {
                break;
            }
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                return fail(error, u"malformed multipart part header"_s);
            }
            const QByteArrayView name = line.first(colon);
            const QByteArrayView value = trimmedView(line.sliced(colon + 1));
            if (name.compare("content-disposition", Qt::CaseInsensitive) == 0) {
                disposition = value;
                hasDisposition = true;
            } else if (name.compare("content-type", Qt::CaseInsensitive) == 0) {
                partType = value;
            }
        }
        if (!hasDisposition) {
            return fail(error, u"multipart part without Content-Disposition"_s);
        }
        QByteArrayView kind;
        QList<Parameter> params;
        if (!splitParameters(disposition, &kind, &params) || kind.compare("form-data", Qt::CaseInsensitive) != 0) {
            return fail(error, u"multipart part is not form-data"_s);
        }
        const Parameter *name = nullptr;
        const Parameter *filename = nullptr;
        // The first "name" and the first "filename" parameters win.
        for (const Parameter &p : std::as_const(params)) {
            if (p.key == "name" && !name) {
                name = &p;
            } else if (p.key == "filename" && !filename) {
                filename = &p;
            }
        }
        if (!name) {
            return fail(error, u"multipart part without a name"_s);
        }
        // The only successful return is at the close delimiter, so a body that ends before another
        // delimiter fails here.
        const qsizetype end = body.indexOf(nextDelimiter, pos);
        if (end < 0) {
            return fail(error, u"multipart part not terminated"_s);
        }
        if (fields.size() + files.size() >= MaxFields) {
            return fail(error, u"too many multipart parts"_s);
        }
        const QByteArrayView content = body.sliced(pos, end - pos);
        // Any filename parameter, even an empty one, makes the part a file with its raw bytes;
        // otherwise the content becomes a field read as UTF-8.
        if (filename) {
            files.append({QString::fromUtf8(name->value), QString::fromUtf8(filename->value),
                          QString::fromLatin1(partType), content.toByteArray()});
        } else {
            fields.append({QString::fromUtf8(name->value), QString::fromUtf8(content)});
        }
        pos = end + 2;
    }
}
