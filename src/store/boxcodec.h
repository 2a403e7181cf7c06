#pragma once

#include "store/boxvalue.h"
#include "store/recordadapter.h"

#include <QString>

#include <typeinfo>

class ByteReader;
class ByteWriter;

// The value and key encodings of the box file. ByteWriter::write and
// ByteReader::read come here; nothing else decodes values.
class BoxCodec
{
public:
    static void writeValue(ByteWriter &writer, const BoxValue &value);
    static BoxValue readValue(ByteReader &reader);
    // Reads past one value exactly as readValue would, throwing what it
    // would throw, but builds nothing (a reference's short key aside): a
    // list of many thousand values is checked without holding any of them.
    static void checkValue(ByteReader &reader);
    // Checks the record that starts at the reader (its type byte, then the
    // adapter's bytes) as readValue would read it, nesting counted alike.
    static void checkRecord(ByteReader &reader, const RecordAdapter &adapter, RecordDigest *digest);
    static void writeKey(ByteWriter &writer, const BoxKey &key);
    static BoxKey readKey(ByteReader &reader);

    // Strict UTF-8 (no overlongs, no surrogates, nothing past U+10FFFF);
    // throws BoxError naming the first bad byte.
    static QString decodeUtf8(const char *data, qsizetype size);
    // Throws what decodeUtf8 would throw for the bytes, and builds nothing.
    static void checkUtf8(const char *data, qsizetype size);
    static bool isAscii(const char *data, qsizetype size);
    // What is wrong with the bytes as UTF-8, or a null QString when nothing is.
    static QString utf8Error(const char *data, qsizetype size);
    // A readable name for a C++ type, for error messages.
    static QString typeName(const std::type_info &type);
    // The key as text, as the program shows it ("12" or the text key).
    static QString keyText(const BoxKey &key);

    static QString notEnoughBytes() { return QStringLiteral("Not enough bytes available."); }
};
