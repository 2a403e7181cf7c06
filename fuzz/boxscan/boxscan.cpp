// Feeds arbitrary bytes to the opening of a box: the frame scan, the value
// decoding, the repair of a torn or damaged tail, then an append and a
// reopening. Whatever the bytes, the store must not crash, must either open
// or refuse with a BoxError, and must never write what it cannot read back.

#include "genericrecord.h"
#include "memoryfilesystem.h"

#include "store/boxcodec.h"
#include "store/crc32.h"
#include "store/boxerror.h"
#include "store/boxstore.h"
#include "store/bytes.h"
#include "store/framereader.h"
#include "store/framewriter.h"

#include <QStringDecoder>
#include <QtEndian>

#include <cstdlib>

namespace {

const QString kDir = QStringLiteral("/fuzz");
const QString kFile = QStringLiteral("/fuzz/b.box");

void registerAdapters(BoxStore &store)
{
    // Some type ids known, the others not: both roads get exercised.
    for (int typeId = 0; typeId < 18; ++typeId) {
        store.registerAdapter(std::make_shared<GenericRecordAdapter>(typeId));
    }
}

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

QByteArray encode(const BoxStore &store, const BoxKey &key, const BoxValue &value)
{
    ByteWriter writer(store);
    FrameWriter::append(writer, key, &value);
    return writer.bytes();
}

// Every decoded value is written again; its bytes read back and written once
// more must give the same bytes.
void checkRoundTrip(const BoxStore &store, const FrameReader::Frame &frame)
{
    if (!frame.value) {
        return;
    }
    const QByteArray once = encode(store, frame.key, *frame.value);
    BoxValue again;
    const qint64 bad = FrameReader::scan(store, once, [&again](FrameReader::Frame &&f) { again = *f.value; });
    if (bad != -1) {
        fail("a written frame does not scan");
    }
    if (encode(store, frame.key, again) != once) {
        fail("a value does not survive a write and a read");
    }
}

void checkUtf8(const uint8_t *data, size_t size)
{
    const auto *chars = reinterpret_cast<const char *>(data);
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(QByteArrayView(chars, qsizetype(size)));
    if (decoder.hasError() == BoxCodec::utf8Error(chars, qsizetype(size)).isNull()) {
        fail("Qt's UTF-8 decoder and the store's validator disagree");
    }
    if (!decoder.hasError() && text.toUtf8() != QByteArrayView(chars, qsizetype(size))) {
        fail("valid UTF-8 does not come back byte for byte");
    }
}

// A random checksum is right once in 2^32 tries, so the fuzzer would hardly
// get past it. When the first byte is odd, the rest of the input gets the
// right checksum in every whole frame, and the decoding is explored instead.
QByteArray withFixedChecksums(QByteArray bytes)
{
    qsizetype p = 0;
    while (bytes.size() - p >= 8) {
        const qsizetype length = qFromLittleEndian<std::uint32_t>(bytes.constData() + p);
        if (length < 8 || length > bytes.size() - p) {
            break;
        }
        const std::uint32_t crc = boxCrc32(reinterpret_cast<const unsigned char *>(bytes.constData() + p),
                                           std::size_t(length - 4));
        qToLittleEndian(crc, bytes.data() + p + length - 4);
        p += length;
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    checkUtf8(data + 1, size - 1);
    QByteArray input(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if ((data[0] & 1U) != 0) {
        input = withFixedChecksums(input);
    }
    size = std::size_t(input.size());

    static BoxStore *codec = [] {
        auto *store = new BoxStore;
        registerAdapters(*store);
        return store;
    }();
    qint64 bad = -1;
    bool decodable = true;
    try {
        bad = FrameReader::scan(*codec, input, [](FrameReader::Frame &&frame) { checkRoundTrip(*codec, frame); });
    } catch (const BoxError &) {
        decodable = false;
    }
    if (bad < -1 || bad >= qint64(size)) {
        fail("bad frame offset outside the file");
    }

    MemoryFileSystem fs;
    fs.setContents(kFile, input);
    {
        BoxStore store;
        store.setFileSystem(&fs);
        registerAdapters(store);
        store.init(kDir);
        Box *box = nullptr;
        try {
            box = store.openBox(QStringLiteral("b"));
        } catch (const BoxError &) {
            if (decodable) {
                fail("a decodable file was refused");
            }
            if (fs.contents(kFile) != input || fs.fileNames() != QStringList{QStringLiteral("b.box")}) {
                fail("a refused file was changed");
            }
            return 0;
        }
        if (!decodable) {
            fail("an undecodable file was opened");
        }
        const QByteArray kept = bad < 0 ? input : input.left(bad);
        if (fs.contents(kFile) != kept) {
            fail("the file was not cut at the bad frame");
        }
        const bool written = box->keyCounter() < qint64(0xFFFFFFFFU)
            ? box->add(BoxValue(QStringLiteral("après"))) >= 0
            : box->put(QStringLiteral("après"), BoxValue(true));
        if (!written) {
            fail("a write failed");
        }
    }
    BoxStore again;
    again.setFileSystem(&fs);
    registerAdapters(again);
    again.init(kDir);
    try {
        again.openBox(QStringLiteral("b"));
    } catch (const BoxError &) {
        fail("a box written by the store cannot be opened");
    }
    return 0;
}
