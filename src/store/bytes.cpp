/*
 * Implements the little-endian primitives of the box-file encoding. ByteWriter appends to one
 * growing QByteArray; ByteReader walks a borrowed range by a position, so that range must outlive
 * it. Both hand whole values and keys to BoxCodec, which calls back into these primitives.
 */
#include "store/bytes.h"

#include "store/boxcodec.h"
#include "store/boxerror.h"
#include "store/boxformat.h"
#include "store/textpool.h"

#include <QtEndian>

#include <cstring>

ByteWriter::ByteWriter(const BoxStore &store)
    : m_store(store)
{
    // Reserving up front keeps many small appends from reallocating the buffer again and again.
    m_bytes.reserve(BoxFormat::kWriteBuffer);
}

void ByteWriter::writeByte(std::uint8_t b)
{
    m_bytes.append(char(b));
}

void ByteWriter::writeUint32(std::uint32_t v)
{
    char buf[4];
    qToLittleEndian(v, buf);
    m_bytes.append(buf, 4);
}

void ByteWriter::writeDouble(double v)
{
    quint64 bits;
    // Copying the bits through memcpy avoids aliasing the double; all 64 bits, NaN payloads
    // included, are written as they are.
    std::memcpy(&bits, &v, 8);
    char buf[8];
    qToLittleEndian(bits, buf);
    m_bytes.append(buf, 8);
}

void ByteWriter::writeBytes(const char *data, qsizetype n)
{
    m_bytes.append(data, n);
}

void ByteWriter::write(const BoxValue &value)
{
    BoxCodec::writeValue(*this, value);
}

void ByteWriter::writeKey(const BoxKey &key)
{
    BoxCodec::writeKey(*this, key);
}

ByteReader::ByteReader(const BoxStore &store, const char *data, qsizetype size, TextPool *pool)
    : m_store(store)
    , m_data(data)
    , m_size(size)
    , m_pool(pool)
{
}

std::uint8_t ByteReader::readByte()
{
    if (m_pos >= m_size) {
        throw BoxError(BoxCodec::notEnoughBytes());
    }
    return std::uint8_t(m_data[m_pos++]);
}

std::uint8_t ByteReader::peekByte() const
{
    if (m_pos >= m_size) {
        throw BoxError(BoxCodec::notEnoughBytes());
    }
    return std::uint8_t(m_data[m_pos]);
}

std::uint32_t ByteReader::readUint32()
{
    // Testing the bytes left rather than adding 4 to the position cannot overflow; with 3 bytes
    // left it throws and the position stays where it was.
    if (m_size - m_pos < 4) {
        throw BoxError(BoxCodec::notEnoughBytes());
    }
    const auto v = qFromLittleEndian<std::uint32_t>(m_data + m_pos);
    m_pos += 4;
    return v;
}

double ByteReader::readDouble()
{
    if (m_size - m_pos < 8) {
        throw BoxError(BoxCodec::notEnoughBytes());
    }
    const auto bits = qFromLittleEndian<quint64>(m_data + m_pos);
    m_pos += 8;
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

QString ByteReader::readUtf8(qsizetype n)
{
    // A negative length throws the same error as too few bytes, and the position does not move on
    // any throw.
    if (n < 0 || m_size - m_pos < n) {
        throw BoxError(BoxCodec::notEnoughBytes());
    }
    QString text = m_pool != nullptr ? m_pool->text(m_data + m_pos, n) : BoxCodec::decodeUtf8(m_data + m_pos, n);
    m_pos += n;
    return text;
}

const char *ByteReader::checkUtf8(qsizetype n)
{
    if (n < 0 || m_size - m_pos < n) {
        throw BoxError(BoxCodec::notEnoughBytes());
    }
    const char *at = m_data + m_pos;
    // A failed check throws before the position advances, so the reader still points at the start
    // of the text.
    BoxCodec::checkUtf8(at, n);
    m_pos += n;
    return at;
}

BoxValue ByteReader::read()
{
    return BoxCodec::readValue(*this);
}

BoxKey ByteReader::readKey()
{
    return BoxCodec::readKey(*this);
}

void ByteReader::skip(qsizetype n)
{
    if (n < 0 || m_size - m_pos < n) {
        throw BoxError(BoxCodec::notEnoughBytes());
    }
    m_pos += n;
}
