// A box file read through a buffer a megabyte at a time must give what one
// scan of the whole file gives: the same frames in the same order, the same
// bad offset, the same error, frames across the buffer's edges included.
// Each case builds a file, damages it or not, and compares
// FrameReader::scanFile with FrameReader::scan.

#include "store/boxerror.h"
#include "store/boxstore.h"
#include "store/bytes.h"
#include "store/crc32.h"
#include "store/framereader.h"
#include "store/framewriter.h"
#include "testrecords.h"

#include <QRandomGenerator>
#include <QTest>
#include <QtEndian>

#include <cstring>
#include <optional>

namespace {

struct Seen
{
    BoxKey key;
    bool deletion = false;
    qint64 offset = 0;
    std::uint32_t length = 0;
    bool unbuilt = false;
    RecordDigest digest;
    std::uint32_t checksum = 0;
    QString value; // a plain value as text, or the note a record holds

    bool operator==(const Seen &) const = default;
};

struct Outcome
{
    qint64 bad = -2;
    QString error;
    std::vector<Seen> frames;
    bool operator==(const Outcome &) const = default;
};

Seen seen(const FrameReader::Frame &frame)
{
    Seen s{frame.key,    !frame.value.has_value(), frame.offset, frame.length,
           frame.unbuilt, frame.digest,             frame.checksum, {}};
    if (frame.value) {
        if (const auto note = frame.value->as<Note>()) {
            s.value = note->title + u'|' + note->body;
        } else {
            s.value = frame.value->toText() + QString::number(frame.value->toInt());
        }
    }
    return s;
}

} // namespace

class TestFrameReader : public QObject
{
    Q_OBJECT

    BoxStore m_store;
    QByteArray m_file;

    void append(const BoxKey &key, const BoxValue *value)
    {
        ByteWriter writer(m_store);
        FrameWriter::append(writer, key, value);
        m_file.append(writer.bytes());
    }
    void note(std::uint32_t key, const QString &title, qsizetype bodySize)
    {
        const BoxValue value(std::make_shared<Note>(title, QString(bodySize, u'x')));
        append(key, &value);
    }
    // Rising integer keys, most of them notes left in their frames, with a
    // few frames of every other kind and some large ones between them.
    void writeFile(quint32 seed)
    {
        QRandomGenerator random(seed);
        m_file.clear();
        for (std::uint32_t key = 0; key < 3000; ++key) {
            const quint32 kind = random.bounded(100U);
            if (kind < 90) {
                note(key, QStringLiteral("note %1").arg(key), qsizetype(random.bounded(300U)));
            } else if (kind < 93) {
                note(key, QStringLiteral("large %1").arg(key), qsizetype(random.bounded(20000U, 70000U)));
            } else if (kind < 96) {
                const BoxValue value(QStringLiteral("plain %1").arg(key));
                append(key, &value);
            } else if (kind < 98) {
                append(BoxKey(key / 2), nullptr); // a deletion
            } else {
                const BoxValue value{qint64(key)};
                append(BoxKey(QStringLiteral("text key %1").arg(key)), &value);
            }
        }
    }

    Outcome whole() const
    {
        Outcome out;
        try {
            out.bad = FrameReader::scan(m_store, m_file, [&out](FrameReader::Frame &&f) { out.frames.push_back(seen(f)); });
        } catch (const BoxError &e) {
            out = Outcome{-2, e.message(), {}};
        }
        return out;
    }
    Outcome buffered() const
    {
        Outcome out;
        const QByteArray &file = m_file;
        const auto read = [&file](qint64 offset, char *data, qint64 n) {
            const qint64 got = std::max<qint64>(0, std::min<qint64>(n, file.size() - offset));
            std::memcpy(data, file.constData() + offset, std::size_t(got));
            return got;
        };
        try {
            out.bad = FrameReader::scanFile(
                m_store, file.size(), read, [&out](FrameReader::Frame &&f) { out.frames.push_back(seen(f)); });
        } catch (const BoxError &e) {
            out = Outcome{-2, e.message(), {}};
        }
        return out;
    }
    void compareScans()
    {
        const Outcome expected = whole();
        const Outcome got = buffered();
        QVERIFY2(got == expected, qPrintable(QStringLiteral("buffered: bad %1 (%2 frames, \"%3\") against %4 (%5 "
                                                            "frames, \"%6\")")
                                                 .arg(got.bad)
                                                 .arg(got.frames.size())
                                                 .arg(got.error)
                                                 .arg(expected.bad)
                                                 .arg(expected.frames.size())
                                                 .arg(expected.error)));
    }

private slots:
    void initTestCase() { m_store.registerAdapter(std::make_shared<LazyNoteAdapter>(14)); }

    void bufferedScanGivesTheWholeScan_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed = 1; seed <= 6; ++seed) {
            QTest::addRow("seed %u", seed) << seed;
        }
    }
    void bufferedScanGivesTheWholeScan()
    {
        QFETCH(quint32, seed);
        writeFile(seed);
        QVERIFY(m_file.size() > 1024 * 1024); // more than one read buffer
        compareScans();
        QCOMPARE(whole().bad, -1);
    }

    // A damaged byte anywhere: the frames before it, and its offset.
    void damageIsFoundWhereOneScanFindsIt_data()
    {
        QTest::addColumn<double>("at");
        for (const double at : {0.0001, 0.2, 0.26, 0.5, 0.51, 0.74, 0.76, 0.99}) {
            QTest::addRow("at %.4f", at) << at;
        }
    }
    void damageIsFoundWhereOneScanFindsIt()
    {
        QFETCH(double, at);
        writeFile(7);
        const auto i = qsizetype(double(m_file.size()) * at);
        m_file[i] = char(m_file[i] ^ 0x5A);
        QVERIFY(whole().bad >= 0);
        compareScans();
    }

    void cutFileEndsWhereOneScanEnds_data()
    {
        QTest::addColumn<double>("at");
        for (const double at : {0.3, 0.5, 0.999}) {
            QTest::addRow("at %.3f", at) << at;
        }
    }
    void cutFileEndsWhereOneScanEnds()
    {
        QFETCH(double, at);
        writeFile(8);
        m_file.truncate(qsizetype(double(m_file.size()) * at));
        compareScans();
    }

    // A frame with a right checksum whose record does not decode refuses
    // the file, whichever piece it falls in, unless a damaged frame comes
    // first.
    void undecodableRecordFailsAsOneScanFails_data()
    {
        QTest::addColumn<double>("at");
        QTest::addColumn<bool>("damageBefore");
        for (const double at : {0.1, 0.6, 0.9}) {
            QTest::addRow("at %.1f", at) << at << false;
            QTest::addRow("at %.1f after a damaged frame", at) << at << true;
        }
    }
    void undecodableRecordFailsAsOneScanFails()
    {
        QFETCH(double, at);
        QFETCH(bool, damageBefore);
        writeFile(9);
        const QByteArray tail = m_file.mid(qsizetype(double(m_file.size()) * at));
        m_file.truncate(qsizetype(double(m_file.size()) * at));
        // Cut back to a frame boundary, then a note whose body is a number.
        const Outcome before = whole();
        m_file.truncate(before.frames.empty() ? 0 : before.frames.back().offset + before.frames.back().length);
        {
            ByteWriter writer(m_store);
            writer.writeUint32(0); // the length, set below
            writer.writeKey(BoxKey(std::uint32_t(900000)));
            writer.writeByte(14 + 32);
            writer.writeByte(2);
            writer.writeByte(0);
            writer.write(BoxValue(QStringLiteral("t")));
            writer.writeByte(1);
            writer.write(BoxValue(qint64(5)));
            QByteArray frame = writer.bytes();
            qToLittleEndian(std::uint32_t(frame.size() + 4), frame.data());
            const std::uint32_t crc = boxCrc32(reinterpret_cast<const unsigned char *>(frame.constData()),
                                               std::size_t(frame.size()));
            char bytes[4];
            qToLittleEndian(crc, bytes);
            frame.append(bytes, 4);
            m_file.append(frame);
        }
        m_file.append(tail);
        if (damageBefore) {
            const auto i = qsizetype(double(m_file.size()) * at / 2);
            m_file[i] = char(m_file[i] ^ 0x5A);
            QVERIFY(whole().bad >= 0);
        } else {
            QCOMPARE(whole().error, QStringLiteral("A note field is not a text."));
        }
        compareScans();
    }
};

QTEST_MAIN(TestFrameReader)
#include "tst_framereader.moc"
