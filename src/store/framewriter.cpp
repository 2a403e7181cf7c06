/*
 * Encodes one whole frame at the end of the writer's buffer: a four-byte little-endian length
 * written first as a placeholder, the key, the value when there is one, then a CRC-32 over
 * everything from the length field onward.
 */
#include "store/framewriter.h"

#include "store/boxerror.h"
#include "store/boxformat.h"
#include "store/bytes.h"
#include "store/crc32.h"

#include <QtEndian>

std::uint32_t FrameWriter::append(ByteWriter &writer, const BoxKey &key, const BoxValue *value)
{
    QByteArray &bytes = writer.bytes();
    const qsizetype start = bytes.size();
    writer.writeUint32(0); // the length, known once the value is written
    writer.writeKey(key);
    if (value != nullptr) {
        writer.write(*value);
    }
    // The length counts the length field, key and value already written plus the checksum still to
    // come.
    const qsizetype length = bytes.size() - start + BoxFormat::kChecksumSize;
    if (length > qsizetype(0xFFFFFFFFU)) {
        throw BoxError(QStringLiteral("Cannot write, the value is larger than a frame can hold."));
    }
    qToLittleEndian(std::uint32_t(length), bytes.data() + start);
    // The checksum is taken only after the real length is patched in, so it covers the length
    // field too.
    const std::uint32_t crc = boxCrc32(reinterpret_cast<const unsigned char *>(bytes.constData() + start),
                                       std::size_t(bytes.size() - start));
    writer.writeUint32(crc);
    return std::uint32_t(length);
}
