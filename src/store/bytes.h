#pragma once

#include "store/boxvalue.h"

#include <QByteArray>

#include <cstdint>

class BoxStore;
class TextPool;

// Appends bytes in the box-file encoding. Record adapters write through it.
class ByteWriter
{
public:
    explicit ByteWriter(const BoxStore &store);

    void writeByte(std::uint8_t b);
    void writeUint32(std::uint32_t v);
    void writeDouble(double v);
    // One value with its type byte; throws BoxError("Cannot write, unknown type: ...").
    void write(const BoxValue &value);
    void writeKey(const BoxKey &key);
    // n bytes as they are (no length prefix).
    void writeBytes(const char *data, qsizetype n);

    const QByteArray &bytes() const { return m_bytes; }
    QByteArray &bytes() { return m_bytes; }

private:
    friend class BoxCodec;
    const BoxStore &m_store;
    QByteArray m_bytes;
    int m_depth = 0;
};

// Reads bytes in the box-file encoding from a bounded range. Every read checks
// the bytes left first and throws BoxError("Not enough bytes available.").
class ByteReader
{
public:
    // Texts are shared through `pool` when one is given (see TextPool).
    ByteReader(const BoxStore &store, const char *data, qsizetype size, TextPool *pool = nullptr);
    // Reads n bytes as UTF-8 text; invalid UTF-8 throws. An empty text is
    // an empty, not a null, QString. With a pool, equal texts share one QString.
    QString readUtf8(qsizetype n);
    // Checks n bytes as readUtf8 would (throwing as it would) without
    // decoding them; returns where they lie.
    const char *checkUtf8(qsizetype n);

    qsizetype available() const { return m_size - m_pos; }
    // The bytes left to read, for a reader that parses them itself and
    // then skips them.
    const char *here() const { return m_data + m_pos; }
    qsizetype position() const { return m_pos; }
    std::uint8_t readByte();
    // The next byte, left to be read.
    std::uint8_t peekByte() const;
    std::uint32_t readUint32();
    double readDouble();
    BoxValue read();
    BoxKey readKey();
    void skip(qsizetype n);

private:
    friend class BoxCodec;
    const BoxStore &m_store;
    const char *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    int m_depth = 0;
    TextPool *m_pool = nullptr;
};
