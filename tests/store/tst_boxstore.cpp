/*
 * Tests BoxStore from the byte format up: how values and frames are encoded, how box files are
 * opened, checked and repaired, compaction, keys and record ownership, write and sync failures,
 * power cuts, records left in their frames until read, the lookup index, returning built records
 * to their frames, and the boxdump tool. Each test gets a fresh temporary directory from init().
 * store() builds a BoxStore on demand, on fs(): the real file system with a fixed clock, or a
 * MemoryFileSystem once useMemory() has run. reopen() destroys the store, so the next store() call
 * opens the files again. m_codec only encodes expected bytes, using the same adapters.
 */
#include "builtpath.h"
#include "memoryfilesystem.h"
#include "testrecords.h"

#include "store/boxcodec.h"
#include "store/boxerror.h"
#include "store/boxformat.h"
#include "store/boxstore.h"
#include "store/bytes.h"
#include "store/crc32.h"
#include "store/framereader.h"
#include "store/framewriter.h"
#include "store/posixfilesystem.h"
#include "store/workerthreads.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <tuple>

using namespace Qt::StringLiterals;

// Lets BoxValue serve as a QTest data column, which the addColumn<BoxValue> and QFETCH(BoxValue,
// ...) calls in the value tests need.
Q_DECLARE_METATYPE(BoxValue)

namespace {

// The real file system, with the console and the clock captured.
class CapturingFileSystem : public PosixFileSystem
{
public:
    // A fixed clock gives the repair copy the same name on every run, so tests can read it back as
    // "notes.box.corrupt-1700000000000".
    qint64 nowMs() override { return 1700000000000; }
    // Keeps each line the store prints so tests can compare printed() with messages such as
    // "Recovering corrupted box." instead of reading the console.
    void print(const QString &line) override { printed.append(line); }
    QStringList printed;
};

QByteArray hex(const char *text)
{
    // Strips the spaces first, so hex("0A 01") and hex("0A01") both give the two bytes 0x0A and
    // 0x01.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Runs f and gives the message of the BoxError it throws.
template <typename F> QString thrown(F &&f)
{
    // Only a BoxError is caught here; any other exception escapes and fails the test, so a row
    // that expects a message can tell a store error from a crash.
    try {
        f();
    } catch (const BoxError &e) {
        return e.message();
    }
    // Tests compare with this sentinel to assert that a call succeeded, as the adapter
    // registration rows for type ids 1 and 223 do.
    return QStringLiteral("<nothing thrown>");
}

std::uint32_t k(std::uint32_t key)
{
    // Returns its argument unchanged. Its std::uint32_t return type makes every literal key in the
    // tests an unsigned 32-bit value, the integer key kind that later code picks out of a BoxKey
    // with std::get_if<std::uint32_t>.
    return key;
}

} // namespace

// Each slot runs between init() and cleanup(). Tests that need a memory file system or lazy notes
// set that up before the first store() call, because the store keeps the file system pointer and
// the adapters it was first built with.
class TestBoxStore : public QObject
{
    Q_OBJECT

private:
    // --- fixture ---
    std::unique_ptr<QTemporaryDir> m_tmp;
    // Used whenever m_mem is null; its printed list is cleared in init() because this object lives
    // for the whole run.
    CapturingFileSystem m_real;
    std::unique_ptr<MemoryFileSystem> m_mem;
    std::unique_ptr<BoxStore> m_store;
    // initTestCase() gives it the same adapters as the stores under test, so encoded values match
    // what a store writes. It is never given a directory, and no box is opened on it.
    BoxStore m_codec; // encodes expected bytes; has no directory

    bool m_lazyNotes = false; // notes registered with LazyNoteAdapter
    bool m_filedNotes = false; // with FiledNoteAdapter

    // Every note adapter is registered under type id 14, so the same file bytes can be read
    // eagerly, lazily or with a lookup index. filedNotes is tested first, so it wins when both
    // flags are set.
    static void registerTestAdapters(BoxStore &s, bool lazyNotes = false, bool filedNotes = false)
    {
        if (filedNotes) {
            s.registerAdapter(std::make_shared<FiledNoteAdapter>(14));
        } else if (lazyNotes) {
            s.registerAdapter(std::make_shared<LazyNoteAdapter>(14));
        } else {
            s.registerAdapter(std::make_shared<NoteAdapter>(14));
        }
        s.registerAdapter(std::make_shared<TagAdapter<0>>());
        s.registerAdapter(std::make_shared<TagAdapter<17>>());
    }

    // Every box file lives in a "data" directory under the temporary directory; the store creates
    // that directory.
    QString dir() const { return m_tmp->path() + QStringLiteral("/data"); }
    QString path(const QString &file) const { return dir() + QLatin1Char('/') + file; }
    // Picks the memory file system once useMemory() has created it; store() passes this reference
    // on only when it first builds the store.
    BoxFileSystem &fs() { return m_mem ? static_cast<BoxFileSystem &>(*m_mem) : m_real; }
    QStringList &printed() { return m_mem ? m_mem->printed : m_real.printed; }
    void useMemory() { m_mem = std::make_unique<MemoryFileSystem>(); }

    // Builds the store only on first use. Flags changed after that, such as m_lazyNotes, take
    // effect only after reopen() has dropped it.
    BoxStore &store()
    {
        if (!m_store) {
            m_store = std::make_unique<BoxStore>();
            m_store->setFileSystem(&fs());
            registerTestAdapters(*m_store, m_lazyNotes, m_filedNotes);
            m_store->init(dir());
        }
        return *m_store;
    }
    Box *open(const QString &name = QStringLiteral("notes")) { return store().openBox(name); }
    Box *notes() { return store().openBox<Note>(QStringLiteral("notes")); }
    // Destroying the store closes its boxes and releases their locks; the lock-file test sees
    // notes.lock disappear here. Tests fetch a new Box pointer after calling it.
    void reopen() { m_store.reset(); }

    // On the real file system a missing file reads back as an empty array, the same as an empty
    // file, so tests that expect an empty box do not tell the two apart.
    QByteArray bytes(const QString &file = QStringLiteral("notes.box"))
    {
        if (m_mem) {
            return m_mem->contents(path(file));
        }
        QFile f(path(file));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // In memory the bytes are durable at once, as if synced. On disk the data directory is created
    // first, because a test may write a file before the store has created it. QVERIFY here only
    // returns from this helper.
    void write(const QByteArray &content, const QString &file = QStringLiteral("notes.box"))
    {
        if (m_mem) {
            m_mem->setContents(path(file), content);
            return;
        }
        QDir().mkpath(dir());
        QFile f(path(file));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    bool exists(const QString &file) { return fs().exists(path(file)); }
    // Both branches give plain file names only; the real directory listing is sorted by name, so
    // comparisons against fixed lists are stable.
    QStringList files() { return m_mem ? m_mem->fileNames() : QDir(dir()).entryList(QDir::Files, QDir::Name); }

    // Encodes one value with no key or frame around it; value(5), for example, gives the "integer
    // 5" row's type byte followed by eight bytes.
    QByteArray value(const BoxValue &v)
    {
        ByteWriter w(m_codec);
        w.write(v);
        return w.bytes();
    }
    // Encodes a complete frame for a put: length, key, value and checksum, as the store appends
    // it.
    QByteArray frame(const BoxKey &key, const BoxValue &v)
    {
        ByteWriter w(m_codec);
        FrameWriter::append(w, key, &v);
        return w.bytes();
    }
    // The same frame shape with no value; the store reads such a frame as the removal of its key.
    QByteArray deletion(const BoxKey &key)
    {
        ByteWriter w(m_codec);
        FrameWriter::append(w, key, nullptr);
        return w.bytes();
    }
    // A frame around any body (key and value bytes), with a right checksum.
    static QByteArray rawFrame(const QByteArray &body)
    {
        QByteArray out(4, '\0');
        qToLittleEndian(std::uint32_t(body.size() + 8), out.data());
        out += body;
        const std::uint32_t crc = boxCrc32(reinterpret_cast<const unsigned char *>(out.constData()), std::size_t(out.size()));
        char c[4];
        qToLittleEndian(crc, c);
        return out + QByteArray(c, 4);
    }
    static QByteArray corruptByte(QByteArray bytes, qsizetype at)
    {
        // Flipping bit 0x40 always changes the byte, whatever its value, so a checksum or a UTF-8
        // check is sure to see a difference.
        bytes[at] = char(bytes[at] ^ 0x40);
        return bytes;
    }
    // Only meaningful after useMemory(); m_mem is dereferenced without a check.
    void failAfter(qint64 n) { m_mem->failWriteAfter = n; }
    // From the next opening on, notes stay in their frames until read.
    void useLazyNotes()
    {
        m_lazyNotes = true;
        // The reopen makes the next store() call register LazyNoteAdapter; a box opened before
        // this stays with the old store.
        reopen();
    }
    // From the next opening on, notes are lazy and filed under their title.
    void useFiledNotes()
    {
        // Goes on through useLazyNotes() for the reopen; registerTestAdapters() tests the filed
        // flag first, so these notes are filed as well as lazy.
        m_filedNotes = true;
        useLazyNotes();
    }
    // Turns a brace list into a vector so it can be compared directly with the result of
    // Box::lookup.
    static std::vector<std::size_t> positions(std::initializer_list<std::size_t> list) { return list; }
    // Derives every note's body from its title, so checkNotes() and the digests can rebuild the
    // expected body from the title alone.
    static QString bodyOf(const QString &title) { return u"body of "_s + title; }
    static std::shared_ptr<Note> note(const QString &title) { return std::make_shared<Note>(title, bodyOf(title)); }
    QByteArray noteFrame(std::uint32_t key, const QString &title) { return frame(k(key), note(title)); }
    QByteArray manyNotes(const QString &prefix, int count)
    {
        QByteArray out;
        for (int n = 0; n < count; ++n) {
            // Long titles make each frame large, so 6000 of them give a box large enough to be
            // decoded on a thread of its own, as the comment above manyFrames says of boxes this
            // size.
            out += noteFrame(std::uint32_t(n), u"%1 %2, a title long enough to fill the box"_s.arg(prefix).arg(n));
        }
        return out;
    }
    // A box of n notes titled "t" + key, opened with the notes in their frames.
    Box *lazyTitledNotes(std::uint32_t n)
    {
        // Key n is written at position n, so for these boxes a key, a position and the number in a
        // title are the same value.
        QByteArray file;
        for (std::uint32_t key = 0; key < n; ++key) {
            file += noteFrame(key, u"t%1"_s.arg(key));
        }
        // The file is written before useLazyNotes() reopens, so the box is opened from these
        // frames with the notes left in them.
        write(file);
        useLazyNotes();
        return notes();
    }
    static QString titleOf(const BoxValue &value)
    {
        const auto n = value.as<Note>();
        // "<null>" stands for any value that is not a Note, including a null;
        // changedFrameReadsAsNull builds its expected lists from this string.
        return n ? n->title : u"<null>"_s;
    }
    // Each entry of the box, key by key, against `model` (key -> title): an
    // entry still in its frame carries its own note's digest, and each one
    // builds to its own note, tied to this box and key.
    void checkNotes(Box *box, const std::map<std::uint32_t, QString> &model)
    {
        // The model is a std::map, so its key order equals the box's position order when every key
        // is an integer; i walks both together.
        QCOMPARE(std::size_t(box->length()), model.size());
        std::size_t i = 0;
        for (const auto &[key, title] : model) {
            // The digest is checked only while the entry is unbuilt, because a built entry's
            // digest reads back as RecordDigest{}. The get() that follows must build it, which the
            // isBuilt check after it asserts.
            if (!box->isBuilt(i)) {
                QVERIFY(box->digestAt(i) == noteDigest(title.toUtf8(), bodyOf(title).toUtf8()));
            }
            const auto n = box->get(k(key)).as<Note>();
            QVERIFY2(n != nullptr, qPrintable(u"key %1 reads as null"_s.arg(key)));
            QCOMPARE(n->title, title);
            QCOMPARE(n->body, bodyOf(title));
            QCOMPARE(n->box(), box);
            QCOMPARE(n->intKey(), qint64(key));
            QVERIFY(box->isBuilt(i));
            ++i;
        }
    }
    std::vector<QString> texts(Box *box)
    {
        std::vector<QString> out;
        // toText() only suits boxes of texts; tests call it on untyped boxes written with texts.
        box->forEachValue([&out](const BoxValue &v) { out.push_back(v.toText()); });
        return out;
    }

    // From now on the n-th thread start (counted from 1 over every thread;
    // 0: each one) throws `what`; m_starts counts the starts tried.
    std::atomic<int> m_starts{0};
    // With n = 2 the first start goes through, the second throws and the third goes through again;
    // with n = 0 every start throws. "memory" throws std::bad_alloc, "threads" a system_error for
    // resource_unavailable_try_again, and anything else a runtime_error.
    void failThreadStart(int n, const QString &what)
    {
        // Counting restarts at each call, so n counts from the first start after the hook is set.
        m_starts = 0;
        WorkerThreads::setStartHook([this, n, what] {
            const int start = ++m_starts;
            if (n != 0 && start != n) {
                return;
            }
            if (what == u"memory"_s) {
                throw std::bad_alloc();
            }
            if (what == u"threads"_s) {
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            throw std::runtime_error("start refused");
        });
    }
    // A box file of texts of at least `size` bytes, key n holding the n-th
    // text; made once for all the rows that use it.
    struct TextFile {
        QByteArray bytes;
        std::vector<QString> texts;
    };
    std::map<QString, TextFile> m_textFiles;
    // The cache keeps the file for later rows. It only grows: asking again for a smaller size
    // returns the larger file already built, so the same prefix must always be asked with the same
    // size.
    const TextFile &textFile(const QString &prefix, qsizetype size)
    {
        TextFile &file = m_textFiles[prefix];
        while (file.bytes.size() < size) {
            // Keys count from 0, so texts[key] is the text stored under that key.
            const std::uint32_t key = std::uint32_t(file.texts.size());
            file.texts.push_back(u"%1 %2, a text long enough to fill the box"_s.arg(prefix).arg(key));
            file.bytes += frame(k(key), file.texts.back());
        }
        return file;
    }
    void checkTexts(Box *box, const TextFile &file)
    {
        QCOMPARE(texts(box), file.texts);
        // The key counter holds the largest key used, so a file of texts 0 to 99 gives 99.
        QCOMPARE(box->keyCounter(), qint64(file.texts.size()) - 1);
    }

private slots:
    // Runs once for the whole run, so m_codec keeps its adapters across tests.
    void initTestCase() { registerTestAdapters(m_codec); }
    void init()
    {
        m_lazyNotes = false;
        m_filedNotes = false;
        // A fresh directory per test, so files from one test never reach the next.
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
        m_real.printed.clear();
    }
    void cleanup()
    {
        // The store goes first: it holds a pointer into the memory file system reset below. The
        // worker-thread hook and core count are global, so they are reset here, or a failing row
        // would leave thread starts failing for later tests.
        m_store.reset();
        WorkerThreads::setStartHook({});
        WorkerThreads::setCores(0);
        m_mem.reset();
        m_tmp.reset();
    }

    // --- encoding ---

    void workedExamplesAreByteExact_data()
    {
        // Each row pairs bytes produced by the encoder with bytes fixed by hand, so a change to
        // the format fails here with both sides shown.
        QTest::addColumn<QByteArray>("actual");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("text abc under 0") << frame(k(0), u"abc"_s)
                                          << hex("15000000 00 00000000 04 03000000 616263 FB08D755");
        QTest::newRow("deletion of 0") << deletion(k(0)) << hex("0D000000 00 00000000 F9F34617");
        QTest::newRow("integer 5") << value(5) << hex("01 0000000000001440");
        QTest::newRow("double 5.0") << value(5.0) << hex("02 0000000000001440");
        QTest::newRow("record of two texts")
            << value(std::make_shared<Note>(u"0"_s, u""_s)) << hex("2E 02 00 04 01000000 30 01 04 00000000");
        // Only the leading byte is compared, the one that carries the record's type id; what
        // follows depends on the adapter's own write().
        QTest::newRow("record of type id 0") << value(std::make_shared<Tag<0>>()).left(1) << hex("20");
        QTest::newRow("record of type id 17") << value(std::make_shared<Tag<17>>()).left(1) << hex("31");
        QTest::newRow("list holding a null") << value(QStringList{u"a"_s, QString()})
                                             << hex("0A 02000000 04 01000000 61 00");
        QTest::newRow("text list") << value(QStringList{u"a"_s}) << hex("09 01000000 01000000 61");
    }
    void workedExamplesAreByteExact()
    {
        QFETCH(QByteArray, actual);
        QFETCH(QByteArray, expected);
        // Comparing spaced hex strings makes a failure print both byte sequences readably, instead
        // of two opaque byte arrays.
        QCOMPARE(actual.toHex(' '), expected.toHex(' '));
    }

    void checksumMatchesTheReferenceAtEveryLength()
    {
        // Bit by bit, straight from the polynomial: the fast paths must agree.
        const auto reference = [](const unsigned char *p, std::size_t n) {
            // The standard reflected CRC-32 with polynomial 0xEDB88320, initial value and final
            // value inverted, computed one bit at a time with no table.
            std::uint32_t c = 0xFFFFFFFFU;
            for (std::size_t i = 0; i < n; ++i) {
                c ^= p[i];
                for (int b = 0; b < 8; ++b) {
                    c = (c & 1U) ? (c >> 1U) ^ 0xEDB88320U : c >> 1U;
                }
            }
            return ~c;
        };
        // A fixed seed makes the 1100 bytes the same on every run.
        QRandomGenerator random(3);
        QByteArray data(1100, Qt::Uninitialized);
        for (char &c : data) {
            c = char(random.bounded(256));
        }
        const auto *p = reinterpret_cast<const unsigned char *>(data.constData());
        for (std::size_t n = 0; n < 1000; ++n) {
            // Starting at p + n % 7 moves the start across seven alignments, while n runs over
            // every length from 0 to 999. The furthest end, 6 + 999, stays inside the 1100 bytes.
            QCOMPARE(boxCrc32(p + n % 7, n), reference(p + n % 7, n));
        }
    }

    void valuesKeepTheirKindThroughTheFile_data()
    {
        QTest::addColumn<BoxValue>("written");
        QTest::addColumn<BoxValue>("expected");
        QTest::addColumn<int>("typeByte");
        // Most rows read back exactly what was written; only the text list holding a null is added
        // by hand, because it reads back as a different kind.
        const auto row = [](const char *name, const BoxValue &v, int type) {
            QTest::newRow(name) << v << v << type;
        };
        row("null", BoxValue(), 0);
        row("integer", BoxValue(5), 1);
        row("negative integer", BoxValue(qint64(-7)), 1);
        row("integer 2^53", BoxValue(qint64(1) << 53), 1);
        row("double 5.0", BoxValue(5.0), 2);
        row("double -0.5", BoxValue(-0.5), 2);
        row("true", BoxValue(true), 3);
        row("false", BoxValue(false), 3);
        row("empty text", BoxValue(u""_s), 4);
        row("non-ASCII text", BoxValue(u"Désserts \u2713 \U0001F600"_s), 4);
        row("text starting with U+FEFF", BoxValue(u"\uFEFFx"_s), 4);
        row("bytes", BoxValue(QByteArray("\x00\xFF\x10", 3)), 5);
        row("integer list", BoxValue::of(BoxIntList{{1, -2, 3}}), 6);
        row("double list", BoxValue::of(BoxDoubleList{{1.5, -2.0}}), 7);
        row("bool list", BoxValue::of(BoxBoolList{{true, false}}), 8);
        row("text list", BoxValue(QStringList{u"a"_s, u""_s, u"é"_s}), 9);
        QTest::newRow("text list holding a null")
            << BoxValue(QStringList{u"a"_s, QString()}) << BoxValue(BoxValue::List{BoxValue(u"a"_s), BoxValue()}) << 10;
        OrderedMap inner;
        inner.insert(u"z"_s, 1);
        inner.insert(u"a"_s, BoxValue::List{BoxValue(), 2.5});
        row("list of mixed values", BoxValue(BoxValue::List{1, u"a"_s, BoxValue(), inner, true}), 10);
        OrderedMap ordered;
        ordered.insert(u"zeta"_s, u"1"_s);
        ordered.insert(u"alpha"_s, 2);
        ordered.insert(u"mid"_s, BoxValue());
        row("map keeps its order", BoxValue(ordered), 11);
        row("references", BoxValue::of(BoxReferences{u"items"_s, {k(3), u"x"_s}}), 12);
        row("local date-time", BoxValue::of(BoxLocalDateTime{1718000000123.0}), 16);
        row("big integer", BoxValue::of(BoxBigInt{u"-123456789012345678901234567890"_s}), 17);
        row("date-time", BoxValue::of(BoxDateTime{1718000000123.0, true}), 18);
    }
    void valuesKeepTheirKindThroughTheFile()
    {
        QFETCH(BoxValue, written);
        QFETCH(BoxValue, expected);
        QFETCH(int, typeByte);
        QVERIFY(open()->put(k(0), written));
        // With an integer key, the value's type byte sits at offset 9 of the box file's first
        // frame; the column names the kind the store chose for the value.
        QCOMPARE(int(std::uint8_t(bytes().at(9))), typeByte);
        reopen();
        const BoxValue read = open()->get(k(0));
        // Comparing the variant index first catches a value that compares equal but comes back as
        // another kind, such as an integer read back as a double.
        QCOMPARE(read.data().index(), expected.data().index());
        QVERIFY(read == expected);
    }

    // A check reads past a value exactly as its read does: damaged or cut
    // anywhere, the value is refused by both with the same words, or passed
    // by both to the same byte.
    void valueCheckAgreesWithTheRead_data()
    {
        // Reuses every row of the value round trip; only the written column matters here, so the
        // two new rows leave the others as null.
        valuesKeepTheirKindThroughTheFile_data();
        const BoxValue note(std::make_shared<Note>(u"é"_s, u"b"_s));
        QTest::newRow("list holding a record") << BoxValue(BoxValue::List{note, 1}) << BoxValue() << 10;
        BoxValue deep;
        // kMaxNesting lists, one inside the other: the deepest a value may be, so it must still
        // check and read.
        for (int i = 0; i < BoxFormat::kMaxNesting; ++i) {
            deep = BoxValue(BoxValue::List{deep});
        }
        QTest::newRow("lists nested to the limit") << deep << BoxValue() << 10;
    }
    void valueCheckAgreesWithTheRead()
    {
        QFETCH(BoxValue, written);
        ByteWriter writer(store());
        writer.write(written);
        const QByteArray whole = writer.bytes();
        // Each outcome is the message, or the no-throw sentinel, plus the position the reader
        // stopped at. Two outcomes are equal only if check and read fail with the same words at
        // the same byte, or both pass and stop at the same byte.
        const auto outcome = [this](const QByteArray &bytes, bool check) -> QString {
            ByteReader reader(store(), bytes.constData(), bytes.size());
            return thrown([&] {
                       if (check) {
                           BoxCodec::checkValue(reader);
                       } else {
                           reader.read();
                       }
                   })
                + u" at "_s + QString::number(reader.position());
        };
        const auto agree = [&outcome](const QByteArray &bytes) { return outcome(bytes, true) == outcome(bytes, false); };
        // The untouched value must pass the check, or every comparison below could agree merely by
        // failing.
        QVERIFY(outcome(whole, true).startsWith(u"<nothing thrown>"_s));
        // In a list of its own: one level deeper, too deep for the last row.
        QVERIFY(agree(QByteArray("\x0a\x01\x00\x00\x00", 5) + whole));
        // Every proper prefix, from zero bytes up to one short of the whole value, must fail the
        // same way in both paths.
        for (qsizetype cut = 0; cut < whole.size(); ++cut) {
            QVERIFY2(agree(whole.left(cut)), qPrintable(u"cut at %1"_s.arg(cut)));
        }
        for (qsizetype at = 0; at < whole.size(); ++at) {
            // Four replacement bytes at every position; where the original byte already has that
            // value, the value is unchanged and both paths must pass.
            for (const char c : {'\x00', '\x0a', '\x80', '\xff'}) {
                QByteArray damaged = whole;
                damaged[at] = c;
                QVERIFY2(agree(damaged), qPrintable(u"byte %1 set to %2"_s.arg(at).arg(int(std::uint8_t(c)))));
            }
        }
    }

    void emptyTextReadsBackEmptyNotNull()
    {
        // A note with empty fields in a typed box, and an empty text in an untyped box: both kinds
        // of empty text must come back empty and not null.
        QVERIFY(notes()->put(k(0), std::make_shared<Note>(u""_s, u""_s)));
        QVERIFY(open(u"plain"_s)->put(k(0), u""_s));
        reopen();
        const auto note = notes()->get(k(0)).as<Note>();
        QVERIFY(note && !note->title.isNull() && note->title.isEmpty());
        QVERIFY(!open(u"plain"_s)->get(k(0)).toText().isNull());
    }

    void keysReachTheirLimitsAndSortIntegersFirst()
    {
        const QString longest = QString(127, QChar(0xE9)) + u"a"_s; // 255 bytes of UTF-8
        Box *box = open();
        // The longest allowed text key; the key one character longer below is 256 bytes, which
        // put() refuses by throwing.
        QVERIFY(box->put(longest, u"text"_s));
        QVERIFY(box->put(k(4294967295U), u"max"_s));
        QVERIFY(box->put(u"b"_s, u"b"_s));
        QVERIFY(box->put(k(0), u"zero"_s));
        QCOMPARE(thrown([&] { box->put(longest + u"a"_s, u"x"_s); }),
                 u"Text keys are at most 255 bytes of UTF-8."_s);
        QString error;
        // Key 4294967295 is already used, so add() has no integer key left: it returns -1 and
        // fills the error instead of throwing.
        QCOMPARE(box->add(u"no key left"_s, &error), qint64(-1));
        QVERIFY(!error.isEmpty());
        reopen();
        box = open();
        // Integer keys come first, in numeric order, then text keys in order, so "b" comes before
        // the key starting with U+00E9.
        QCOMPARE(texts(box), (std::vector<QString>{u"zero"_s, u"max"_s, u"b"_s, u"text"_s}));
        QCOMPARE(box->get(longest).toText(), u"text"_s);
    }

    void seededRandomValuesRoundTrip()
    {
        QRandomGenerator random(20240611);
        std::function<BoxValue(int)> make = [&](int depth) -> BoxValue {
            // Past depth 3 only kinds 0 to 5 are drawn, none of them a list or a map, so nesting
            // stops and every value stays within the nesting limit.
            switch (random.bounded(depth > 3 ? 6 : 8)) {
            case 0: return BoxValue();
            case 1: return BoxValue(qint64(random.bounded(2000000)) - 1000000);
            case 2: return BoxValue(random.generateDouble() * 1e6);
            case 3: return BoxValue(random.bounded(2) == 1);
            case 4: {
                QString s;
                for (int i = random.bounded(20); i > 0; --i) {
                    // Characters from U+0020 to U+201F, all in the Basic Multilingual Plane; a
                    // text built from them can hold several scripts in one value.
                    s += QChar(char16_t(0x20 + random.bounded(0x2000)));
                }
                // A zero-length draw leaves s a null QString; it is stored as an empty text
                // instead.
                return BoxValue(s.isNull() ? u""_s : s);
            }
            case 5: return BoxValue(u"F CFA"_s);
            case 6: {
                BoxValue::List list;
                for (int i = random.bounded(5); i > 0; --i) {
                    list.push_back(make(depth + 1));
                }
                return BoxValue(list);
            }
            default: {
                OrderedMap map;
                for (int i = random.bounded(5); i > 0; --i) {
                    map.insert(QString::number(random.bounded(1000)), make(depth + 1));
                }
                return BoxValue(map);
            }
            }
        };
        std::vector<BoxValue> written;
        for (int i = 0; i < 300; ++i) {
            written.push_back(make(0));
            // add() hands out keys 0, 1, 2 and so on in order, so the i-th value written gets key
            // i.
            QCOMPARE(open()->add(written.back()), qint64(i));
        }
        reopen();
        // values() come back in key order, which here is the order they were written in.
        QVERIFY(open()->values() == written);
    }

    // Opening shares the texts a file repeats; every text still reads back
    // exactly, whatever its length, script or neighbours.
    void repeatedTextsAreSharedAndReadExactly()
    {
        // Texts that differ by one character, and the same letter repeated 24 and 25 times, must
        // never be taken for one another when the store shares repeated texts.
        const QStringList common{u"1"_s, u"Cash"_s, u"Crédit"_s, QString(24, QChar(0xE9)), QString(25, QChar(0xE9)),
                                 u"uid-7f3a9c2e-0-4b1d-9e8a-2c6f0d5b7e91"_s, u"uid-7f3a9c2e-1-4b1d-9e8a-2c6f0d5b7e91"_s};
        QRandomGenerator random(5);
        std::vector<QString> written;
        Box *box = open();
        for (int i = 0; i < 3000; ++i) {
            // About a third of the texts are unique, a number followed by up to 29 copies of
            // U+00E9; the rest repeat from the common list.
            written.push_back(random.bounded(3) == 0 ? QString::number(random.generate()) + QString(random.bounded(30), u'é')
                                                     : common.at(random.bounded(common.size())));
            QCOMPARE(box->add(written.back()), qint64(i));
        }
        reopen();
        QCOMPARE(texts(open()), written);
        const auto values = open()->values();
        // From its second time on, a text is one shared QString.
        const auto second = std::find(std::find(written.begin(), written.end(), u"Cash"_s) + 1, written.end(), u"Cash"_s);
        // The last "Cash": base() of the reverse iterator points one past the element found, so
        // one is taken off.
        const auto last = std::find(written.rbegin(), written.rend(), u"Cash"_s).base() - 1;
        const auto textAt = [&values, &written](auto it) {
            // Compares the QString data pointers; two texts sharing one buffer give the same
            // pointer.
            return std::get<QString>(values[std::size_t(it - written.begin())].data()).constData();
        };
        // Makes sure the two occurrences are distinct, so equal pointers mean sharing and not the
        // same entry.
        QVERIFY(second < last);
        QCOMPARE(textAt(last), textAt(second));
    }

    // --- reading and repair ---

    void undecodableFrameFailsTheOpenAndLeavesTheFile_data()
    {
        // Each body gets a correct length and checksum from rawFrame(), so the failure can only
        // come from decoding the key or the value. A bad checksum, by contrast, leads to a repair.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        const QString unknown = u"Cannot read, unknown typeId: %1. Did you forget to register an adapter?"_s;
        const QString short_ = u"Not enough bytes available."_s;
        QTest::newRow("key type 2") << hex("02 00000000 04 00000000") << u"Unsupported key type. Frame might be corrupted."_s;
        QTest::newRow("value type 13") << hex("00 01000000 0D") << unknown.arg(13);
        QTest::newRow("value type 19") << hex("00 01000000 13") << unknown.arg(19);
        QTest::newRow("value type 31") << hex("00 01000000 1F") << unknown.arg(31);
        QTest::newRow("unregistered record") << hex("00 01000000 3C 00") << unknown.arg(60);
        QTest::newRow("invalid UTF-8 text") << hex("00 01000000 04 02000000 C328")
                                            << u"Invalid UTF-8: missing continuation byte at byte 0."_s;
        QTest::newRow("UTF-8 surrogate") << hex("00 01000000 04 03000000 EDA080")
                                         << u"Invalid UTF-8: encoded surrogate at byte 0."_s;
        QTest::newRow("invalid UTF-8 key") << hex("01 01 FF 00") << u"Invalid UTF-8: invalid byte at byte 0."_s;
        QTest::newRow("text past the checksum") << hex("00 01000000 04 FF000000 61") << short_;
        QTest::newRow("text key past the checksum") << hex("01 05 61") << short_;
        QTest::newRow("list count past the data") << hex("00 01000000 0A FFFFFFFF 00") << short_;
        QTest::newRow("map count past the data") << hex("00 01000000 0B 10000000 00 00") << short_;
        QTest::newRow("text list count past the data") << hex("00 01000000 09 00000040") << short_;
        QTest::newRow("integer list count past the data") << hex("00 01000000 06 02000000 0000000000001440") << short_;
        QTest::newRow("record field count past the data") << hex("00 01000000 2E 05 00 04 01000000 30") << short_;
        QTest::newRow("record of the wrong field kind")
            << hex("00 01000000 2E 02 00 01 0000000000001440 01 04 00000000") << u"A note field is not a text."_s;
        QTest::newRow("NaN integer") << hex("00 01000000 01 000000000000F87F")
                                     << u"Cannot read, integer value out of range."_s;
        QTest::newRow("huge integer") << hex("00 01000000 01 000000000000F07F")
                                      << u"Cannot read, integer value out of range."_s;
        QTest::newRow("NaN in an integer list") << hex("00 01000000 06 01000000 000000000000F87F")
                                                << u"Cannot read, integer value out of range."_s;
        // A "00 01000000" prefix, then 65 nested one-element lists around a null, which is more
        // nesting than a value may have.
        QByteArray deep = hex("00 01000000");
        for (int i = 0; i < 65; ++i) {
            deep += hex("0A 01000000");
        }
        deep += hex("00");
        QTest::newRow("lists nested 65 deep") << deep << u"Cannot read, values are nested too deeply."_s;
    }
    void undecodableFrameFailsTheOpenAndLeavesTheFile()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        // Good frames on both sides, so the failure is in the middle of the file, where it cannot
        // pass for a torn tail.
        const QByteArray original = frame(k(0), u"a"_s) + rawFrame(body) + frame(k(2), u"c"_s);
        write(original);
        // The open throws the decoder's message and leaves the box closed; nothing is cut or
        // copied.
        QCOMPARE(thrown([&] { notes(); }), message);
        QCOMPARE(bytes(), original);
        QCOMPARE(files(), QStringList{u"notes.box"_s}); // no backup, lock file gone
        QVERIFY(printed().isEmpty());
        QVERIFY(!store().isOpen(u"notes"_s));
        QCOMPARE(thrown([&] { notes(); }), message); // a later opening tries again
    }

    // Boxes large enough to be decoded on threads of their own.
    QByteArray manyFrames(const QString &prefix, int count = 6000)
    {
        QByteArray out;
        for (int n = 0; n < count; ++n) {
            out += frame(k(std::uint32_t(n)), u"%1 %2, a text long enough to fill the box"_s.arg(prefix).arg(n));
        }
        return out;
    }

    void openBoxesReportsTheFirstFailureInOrder_data()
    {
        QTest::addColumn<bool>("laterFails");
        QTest::newRow("one failing box") << false;
        QTest::newRow("a later box failing too") << true;
    }
    // The request "B" names the box b, since box names are matched without case. openBoxes returns
    // the index of the first request that failed; b, at index 1, breaks in the middle of its
    // frames.
    void openBoxesReportsTheFirstFailureInOrder()
    {
        QFETCH(bool, laterFails);
        const QByteArray a = manyFrames(u"a"_s);
        const QByteArray b = manyFrames(u"b"_s, 5000) + rawFrame(hex("02 00000000 04 00000000")) + manyFrames(u"b"_s, 10);
        // c fails to decode, or has a torn tail to repair; d has no file yet.
        const QByteArray c = laterFails ? rawFrame(hex("00 01000000 0D")) + manyFrames(u"c"_s)
                                        : manyFrames(u"c"_s) + frame(k(9999), u"torn"_s).left(9);
        write(a, u"a.box"_s);
        write(b, u"b.box"_s);
        write(c, u"c.box"_s);
        const std::vector<BoxStore::BoxRequest> requests{{u"a"_s}, {u"B"_s}, {u"c"_s}, {u"d"_s}};

        std::optional<BoxError> error;
        // Only a, the box before the failure, is opened; b, c and d are left as they were.
        QCOMPARE(store().openBoxes(requests, &error), 1);
        QVERIFY(error);
        QCOMPARE(error->message(), u"Unsupported key type. Frame might be corrupted."_s);
        QVERIFY(store().isOpen(u"a"_s));
        QCOMPARE(store().box(u"a"_s)->length(), 6000);
        QCOMPARE(store().box(u"a"_s)->get(k(5999)).toText(), u"a 5999, a text long enough to fill the box"_s);
        for (const QString &name : {u"b"_s, u"c"_s, u"d"_s}) {
            QVERIFY(!store().isOpen(name));
        }
        // Nothing after the failing box was repaired or created; only the open box holds its lock.
        QCOMPARE(files(), (QStringList{u"a.box"_s, u"a.lock"_s, u"b.box"_s, u"c.box"_s}));
        QCOMPARE(bytes(u"b.box"_s), b);
        QCOMPARE(bytes(u"c.box"_s), c);
        QVERIFY(printed().isEmpty());

        // Once b reads, the rest open as one at a time would open them.
        write(manyFrames(u"b"_s, 10), u"b.box"_s);
        error.reset();
        // In the laterFails case, c now fails and gives index 2. In the other case every box opens
        // and -1 comes back, with d created empty and c repaired.
        QCOMPARE(store().openBoxes(requests, &error), laterFails ? 2 : -1);
        QVERIFY(store().isOpen(u"b"_s));
        QCOMPARE(store().box(u"b"_s)->length(), 10);
        if (laterFails) {
            QCOMPARE(error->message(), u"Cannot read, unknown typeId: 13. Did you forget to register an adapter?"_s);
            QVERIFY(!store().isOpen(u"d"_s));
            QCOMPARE(bytes(u"c.box"_s), c);
        } else {
            QVERIFY(!error);
            QCOMPARE(store().box(u"c"_s)->length(), 6000);
            QCOMPARE(store().box(u"d"_s)->length(), 0);
            QCOMPARE(printed(), QStringList{u"Recovering corrupted box."_s});
            // The repaired c keeps its 6000 good frames, and the copy made before the cut holds
            // the bytes as they were written.
            QCOMPARE(bytes(u"c.box"_s), manyFrames(u"c"_s));
            QCOMPARE(bytes(u"c.box.corrupt-1700000000000"_s), c);
        }
    }

    void openBoxesCanFinishLargeBoxesLater()
    {
        write(manyFrames(u"a"_s), u"a.box"_s);
        write(manyFrames(u"b"_s, 7000) + frame(k(3), u"again"_s), u"b.box"_s);
        write(manyFrames(u"s"_s, 20), u"s.box"_s);
        std::optional<BoxError> error;
        // With Finish::Later the call returns before the large boxes are decoded; the small box s
        // is ready at once.
        QCOMPARE(store().openBoxes({{u"a"_s}, {u"b"_s}, {u"s"_s}}, &error, BoxStore::Finish::Later), -1);
        QCOMPARE(store().box(u"s"_s)->length(), 20);
        // The first use of a box still decoding waits for it.
        QCOMPARE(store().box(u"b"_s)->length(), 7000);
        QCOMPARE(store().box(u"b"_s)->get(k(3)).toText(), u"again"_s);
        // Waits for the boxes still decoding and reports any failure among them, here none.
        QCOMPARE(store().finishOpening(&error), -1);
        QVERIFY(!error);
        QCOMPARE(store().box(u"a"_s)->get(k(5999)).toText(), u"a 5999, a text long enough to fill the box"_s);
        // A second call finds nothing pending and returns -1 again.
        QCOMPARE(store().finishOpening(&error), -1); // nothing left
    }

    // A large box that fails while it decodes after the call is reported in
    // its turn: the boxes after it are closed again and their files left
    // as they were, whatever they needed.
    void openBoxesFinishingLaterReportsTheFirstFailureInOrder_data()
    {
        QTest::addColumn<QString>("small"); // the small box after the failing one
        QTest::addColumn<bool>("touch");    // the failing box used before the end
        // -1 when openBoxes leaves the report to finishOpening(); 1 when it reports b's failure
        // itself. The rows show that it does so when the small box after b fails to open or needs
        // a repair.
        QTest::addColumn<int>("fromOpen");  // what openBoxes itself says
        QTest::newRow("a good box after it") << u"good"_s << false << -1;
        QTest::newRow("used before the end") << u"good"_s << true << -1;
        QTest::newRow("an undecodable box after it") << u"undecodable"_s << false << 1;
        QTest::newRow("a torn box after it") << u"torn"_s << false << 1;
    }
    void openBoxesFinishingLaterReportsTheFirstFailureInOrder()
    {
        QFETCH(QString, small);
        QFETCH(bool, touch);
        QFETCH(int, fromOpen);
        const QByteArray b = manyFrames(u"b"_s, 5000) + rawFrame(hex("02 00000000 04 00000000")) + manyFrames(u"b"_s, 10);
        const QByteArray c = manyFrames(u"c"_s);
        QByteArray s = manyFrames(u"s"_s, 20);
        if (small == u"undecodable"_s) {
            s += rawFrame(hex("00 01000000 0D"));
        } else if (small == u"torn"_s) {
            s += frame(k(99), u"torn"_s).left(9);
        }
        write(manyFrames(u"a"_s), u"a.box"_s);
        write(b, u"b.box"_s);
        write(c, u"c.box"_s);
        write(s, u"s.box"_s);
        const std::vector<BoxStore::BoxRequest> requests{{u"a"_s}, {u"b"_s}, {u"c"_s}, {u"s"_s}};

        std::optional<BoxError> error;
        int failed = store().openBoxes(requests, &error, BoxStore::Finish::Later);
        QCOMPARE(failed, fromOpen);
        if (touch) {
            // Asking for b before the end finds no box, rather than waiting for it to finish
            // decoding.
            QCOMPARE(thrown([&] { store().box(u"b"_s); }), u"Box not found: \"b\". Open the box before using it."_s);
        }
        if (failed < 0) {
            QVERIFY(!error);
            // When openBoxes did not report, the failure comes from finishOpening().
            failed = store().finishOpening(&error);
        }
        QCOMPARE(failed, 1);
        QVERIFY(error);
        QCOMPARE(error->message(), u"Unsupported key type. Frame might be corrupted."_s);
        QCOMPARE(store().finishOpening(&error), -1); // told once
        QCOMPARE(store().box(u"a"_s)->length(), 6000);
        for (const QString &name : {u"b"_s, u"c"_s, u"s"_s}) {
            QVERIFY2(!store().isOpen(name), qPrintable(name));
        }
        // Only a holds a lock; b, c and s have no lock, no repair copy and no new file.
        QCOMPARE(files(), (QStringList{u"a.box"_s, u"a.lock"_s, u"b.box"_s, u"c.box"_s, u"s.box"_s}));
        QCOMPARE(bytes(u"b.box"_s), b);
        QCOMPARE(bytes(u"c.box"_s), c);
        QCOMPARE(bytes(u"s.box"_s), s);
        QVERIFY(printed().isEmpty());
    }

    void repairOfALargeBoxCopiesTheWholeFile()
    {
        // The scan lets the file's pages go as it reads; the copy kept before
        // the cut still holds every byte.
        const QByteArray good = manyFrames(u"big"_s, 20000);
        // Makes sure the box is over 1 MiB, so the repair runs on a large file.
        QVERIFY(good.size() > 1024 * 1024);
        const QByteArray original = good + frame(k(20000), u"torn"_s).left(7);
        write(original, u"big.box"_s);
        // The open cuts the seven torn bytes and keeps 20000 entries.
        QCOMPARE(open(u"big"_s)->length(), 20000);
        QCOMPARE(bytes(u"big.box"_s), good);
        QCOMPARE(bytes(u"big.box.corrupt-1700000000000"_s), original);
    }

    void openBoxesMatchesOneByOneOpening()
    {
        // The same entries, key counters and replaced counts as openBox.
        const QByteArray big = manyFrames(u"x"_s) + frame(k(5), u"again"_s) + deletion(k(7));
        write(big, u"x.box"_s);
        write(manyFrames(u"y"_s, 20), u"y.box"_s);
        std::optional<BoxError> error;
        // x is asked for twice in the list; the second request finds it already open and does not
        // fail.
        QCOMPARE(store().openBoxes({{u"x"_s}, {u"y"_s}, {u"x"_s}}, &error), -1);
        Box *x = store().box(u"x"_s);
        const std::vector<QString> together = texts(x);
        const auto counts = std::make_tuple(x->length(), x->keyCounter(), x->replacedCount());
        reopen();
        Box *alone = open(u"x"_s);
        QCOMPARE(texts(alone), together);
        QCOMPARE(std::make_tuple(alone->length(), alone->keyCounter(), alone->replacedCount()), counts);
        QCOMPARE(alone->length(), 5999);
        QCOMPARE(alone->replacedCount(), 2);
        // A box already open for another type is refused in its turn.
        QCOMPARE(store().openBoxes({{u"y"_s}, {u"x"_s, &typeid(Note)}}, &error), 1);
        QCOMPARE(error->message(), u"The box \"x\" is already open and of type untyped."_s);
        QVERIFY(store().isOpen(u"y"_s));
    }

    void largeBoxOpensAsOneScanReadsIt_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("adds only") << u""_s;
        QTest::newRow("a damaged byte") << u"damaged"_s;
        QTest::newRow("an earlier key put again") << u"put"_s;
        QTest::newRow("a deletion") << u"deletion"_s;
        QTest::newRow("a text key") << u"text key"_s;
        QTest::newRow("a record that does not decode") << u"undecodable"_s;
    }
    // A box file of many megabytes is checked on several threads where the
    // machine has them: the box must come out as one scan of the file in
    // order says, whatever the file holds and wherever it holds it.
    void largeBoxOpensAsOneScanReadsIt()
    {
        QFETCH(QString, change);
        QByteArray file;
        std::uint32_t key = 0;
        const auto addNotes = [&](qsizetype until) {
            while (file.size() < until) {
                file += frame(k(key), std::make_shared<Note>(u"t%1"_s.arg(key), QString(100, u'b')));
                ++key;
            }
        };
        addNotes(6 * 1024 * 1024);
        if (change == u"put"_s) {
            file += frame(k(10), std::make_shared<Note>(u"ten again"_s, u"b"_s));
        } else if (change == u"deletion"_s) {
            file += deletion(k(20));
        } else if (change == u"text key"_s) {
            file += frame(BoxKey(u"text"_s), std::make_shared<Note>(u"text"_s, u"b"_s));
        } else if (change == u"undecodable"_s) {
            ByteWriter body(m_codec);
            body.writeKey(k(key++));
            // A record byte for type id 14, then a note whose second field is an integer;
            // NoteAdapter refuses it, while its frame and checksum are correct.
            body.writeByte(14 + 32); // a note whose body is a number
            body.writeByte(2);
            body.writeByte(0);
            body.write(BoxValue(u"t"_s));
            body.writeByte(1);
            body.write(BoxValue(qint64(5)));
            file += rawFrame(body.bytes());
        }
        addNotes(13 * 1024 * 1024);
        if (change == u"damaged"_s) {
            // Flips a byte at 60% of the file, after the change, so the frames after it are cut
            // off.
            file = corruptByte(file, file.size() * 6 / 10);
        }
        write(file);
        useLazyNotes();

        // One scan in order, applied key by key.
        std::set<BoxKey> model;
        qint64 counter = -1;
        int replaced = 0;
        qint64 bad = -1;
        QString error;
        try {
            // FrameReader::scan reads the file once, in order, on this thread; it returns the
            // offset of the first bad frame, negative when there is none, and throws on a frame
            // that does not decode.
            bad = FrameReader::scan(store(), file, [&](FrameReader::Frame &&f) {
                // Counts a frame as a replacement whenever its key is already present, whether the
                // frame puts or deletes; a deletion of an absent key is not counted.
                replaced += model.count(f.key) != 0 ? 1 : 0;
                if (!f.value) {
                    model.erase(f.key);
                    return;
                }
                // Only integer keys that are put raise the counter; deletions and text keys leave
                // it as it is.
                if (const auto *i = std::get_if<std::uint32_t>(&f.key)) {
                    counter = std::max(counter, qint64(*i));
                }
                model.insert(f.key);
            });
        } catch (const BoxError &e) {
            error = e.message();
        }
        if (!error.isEmpty()) {
            // A frame that does not decode fails the open and leaves the file untouched, as in the
            // one-box case.
            QVERIFY_THROWS_EXCEPTION(BoxError, notes());
            QCOMPARE(bytes(), file);
            return;
        }
        QCOMPARE(bad >= 0, change == u"damaged"_s);
        Box *box = notes();
        QCOMPARE(std::size_t(box->length()), model.size());
        QCOMPARE(box->keyCounter(), counter);
        QCOMPARE(box->replacedCount(), replaced);
        // A damaged file is cut at the offset where the scan stopped.
        QCOMPARE(bytes(), bad >= 0 ? file.left(bad) : file);
        std::size_t i = 0;
        for (const BoxKey &key : model) {
            QVERIFY(box->keyAt(i) == key);
            // Spot checks every 997th entry and the last one, which keeps the check of this many
            // entries short.
            if (i % 997 == 0 || i + 1 == model.size()) {
                const auto *n = std::get_if<std::uint32_t>(&key);
                QCOMPARE(titleOf(box->valueAt(i)), n != nullptr ? u"t%1"_s.arg(*n) : u"text"_s);
            }
            ++i;
        }
        if (change == u"put"_s) {
            QCOMPARE(titleOf(box->get(k(10))), u"ten again"_s);
        }
    }

    void threadStartFailureStillOpens_data()
    {
        QTest::addColumn<QString>("opening"); // one box, boxes together, or left to finish later
        QTest::addColumn<int>("failAt");
        QTest::addColumn<QString>("what");
        QTest::newRow("one box, the second range thread, no memory") << u"one"_s << 2 << u"memory"_s;
        QTest::newRow("one box, every range thread, no memory") << u"one"_s << 0 << u"memory"_s;
        QTest::newRow("one box, the second range thread, no thread") << u"one"_s << 2 << u"threads"_s;
        QTest::newRow("one box, the first range thread, another error") << u"one"_s << 1 << u"other"_s;
        QTest::newRow("together, the second start, no memory") << u"together"_s << 2 << u"memory"_s;
        QTest::newRow("together, every start, no memory") << u"together"_s << 0 << u"memory"_s;
        QTest::newRow("finished later, the first start, no memory") << u"later"_s << 1 << u"memory"_s;
        QTest::newRow("finished later, the third start, no memory") << u"later"_s << 3 << u"memory"_s;
        QTest::newRow("finished later, every start, another error") << u"later"_s << 0 << u"other"_s;
    }
    // A thread that cannot be started while a box opens leaves its share to
    // the opening thread: the boxes open as they would have, their files as
    // they were.
    void threadStartFailureStillOpens()
    {
        QFETCH(QString, opening);
        QFETCH(int, failAt);
        QFETCH(QString, what);
        // Split the same on any machine: 13 MiB in three ranges, 9 MiB in two.
        WorkerThreads::setCores(8);
        // Cached across rows, so each row writes the same files.
        const TextFile &a = textFile(u"a"_s, 13 * 1024 * 1024);
        const TextFile &b = textFile(u"b"_s, 9 * 1024 * 1024);
        const TextFile &s = textFile(u"s"_s, 1024);
        write(a.bytes, u"a.box"_s);
        write(b.bytes, u"b.box"_s);
        write(s.bytes, u"s.box"_s);

        // The hook is set after the files are written and before the first store() call, so every
        // start counted belongs to the opening.
        failThreadStart(failAt, what);
        if (opening == u"one"_s) {
            checkTexts(open(u"a"_s), a);
        } else {
            std::optional<BoxError> error;
            const auto finish = opening == u"later"_s ? BoxStore::Finish::Later : BoxStore::Finish::Now;
            QCOMPARE(store().openBoxes({{u"a"_s}, {u"b"_s}, {u"s"_s}}, &error, finish), -1);
            QCOMPARE(store().finishOpening(&error), -1);
            QVERIFY(!error);
            checkTexts(store().box(u"a"_s), a);
            checkTexts(store().box(u"b"_s), b);
            checkTexts(store().box(u"s"_s), s);
        }
        // At least failAt starts, or one when every start fails, proves a start was refused;
        // otherwise the row would test nothing.
        QVERIFY2(m_starts >= std::max(failAt, 1), "no start failed");
        QCOMPARE(bytes(u"a.box"_s), a.bytes);
        QCOMPARE(bytes(u"b.box"_s), b.bytes);
        QCOMPARE(bytes(u"s.box"_s), s.bytes);
        QVERIFY(printed().isEmpty());
        // Only the three box files: no repair copy was made.
        QCOMPARE(files().filter(u".box"_s), (QStringList{u"a.box"_s, u"b.box"_s, u"s.box"_s}));
    }

    void tornTailIsDroppedAtEveryOffset()
    {
        const QByteArray good = frame(k(0), u"a"_s) + frame(k(1), u"bb"_s);
        const QByteArray last = frame(k(2), u"the torn one"_s);
        // Cuts the last frame after each of its bytes, from 1 to one short of its full size.
        for (qsizetype cut = 1; cut < last.size(); ++cut) {
            // Each cut starts from a fresh store, an empty print list and no data directory, since
            // this test runs on the real file system.
            reopen();
            m_real.printed.clear();
            QDir(dir()).removeRecursively();
            const QByteArray original = good + last.left(cut);
            write(original);
            Box *box = open();
            QCOMPARE(box->length(), 2);
            QCOMPARE(texts(box), (std::vector<QString>{u"a"_s, u"bb"_s}));
            QCOMPARE(bytes(), good);
            QCOMPARE(printed(), QStringList{u"Recovering corrupted box."_s});
            QCOMPARE(bytes(u"notes.box.corrupt-1700000000000"_s), original);
            // The counter comes from the surviving keys 0 and 1, so the next key is 2, and the
            // frame goes right after the good bytes.
            QCOMPARE(box->add(u"next"_s), qint64(2));
            QCOMPARE(bytes(), good + frame(k(2), u"next"_s));
        }
    }

    void repairKeepsADurableCopyBeforeCutting()
    {
        useMemory();
        // The byte flipped at offset 12 breaks the second frame, so only key 0 survives and key 2
        // goes with it.
        const QByteArray original = frame(k(0), u"a"_s) + corruptByte(frame(k(1), u"b"_s), 12) + frame(k(2), u"c"_s);
        write(original);
        QCOMPARE(open()->length(), 1);
        // The crash comes right after the open. Since the copy and the cut file both come back
        // after the reboot, both the copy and its directory entry were synced before the file was
        // cut.
        m_mem->crash();
        reopen();
        m_mem->reboot();
        QCOMPARE(bytes(u"notes.box.corrupt-1700000000000"_s), original);
        QCOMPARE(bytes(), frame(k(0), u"a"_s));
    }

    void repairWithoutRoomForTheCopyLeavesNothingBehind_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("copy written in part") << u"write"_s << u"No space left on device"_s;
        QTest::newRow("copy not synced") << u"sync"_s << u"Injected sync failure"_s;
    }
    // A full disk used to leave an empty copy per attempt and a box that
    // opened with its frames cut but no copy of them.
    void repairWithoutRoomForTheCopyLeavesNothingBehind()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        useMemory();
        const QByteArray original = frame(k(0), u"a"_s) + corruptByte(frame(k(1), u"b"_s), 12) + frame(k(2), u"c"_s);
        write(original);
        // Two attempts, so that a failed repair is shown to leave nothing behind either time.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (fault == u"write"_s) {
                // Five bytes free: too few for the copy, which lands in part and then fails as a
                // full disk.
                m_mem->spaceLeft = 5;
            } else {
                m_mem->failSync = true;
            }
            std::optional<BoxError> error;
            try {
                notes();
            } catch (const BoxError &e) {
                error = e;
            }
            QVERIFY(error.has_value());
            // Both faults come back as DiskFull, with the underlying message in the text.
            QCOMPARE(error->kind(), BoxError::Kind::DiskFull);
            QVERIFY2(error->message().startsWith(u"Disk full: the box \"notes\" is damaged"_s),
                     qPrintable(error->message()));
            QVERIFY(error->message().contains(message));
            // No copy is left behind, and the box file is not cut.
            QCOMPARE(files(), QStringList{u"notes.box"_s});
            QCOMPARE(bytes(), original);
            QVERIFY(!store().isOpen(u"notes"_s));
        }
        m_mem->failSync = false;
        m_mem->spaceLeft = -1;
        // With space again and syncs working, the same open repairs the box: one entry, and a copy
        // of the bytes as they were.
        QCOMPARE(notes()->length(), 1); // room again: the repair goes through
        QCOMPARE(bytes(u"notes.box.corrupt-1700000000000"_s), original);
    }

    void badFrameDropsItAndEverythingAfter_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<int>("extraSurvivors");
        // Length fields from 0 to 7, each followed by eight filler bytes; every one is dropped
        // with everything after it.
        for (int length = 0; length < 8; ++length) {
            QByteArray f(4, '\0');
            qToLittleEndian(std::uint32_t(length), f.data());
            QTest::addRow("length %d", length) << f + QByteArray(8, 'x') << 0;
        }
        QTest::newRow("partial length field") << hex("1500") << 0;
        QTest::newRow("length past the end") << hex("FF000000 00 00000000 00 00000000") << 0;
        // A good frame after a bad one is dropped too: the repair cuts at the first bad frame.
        QTest::newRow("wrong checksum, then a good frame")
            << corruptByte(frame(k(2), u"c"_s), 10) + frame(k(3), u"d"_s) << 0;
        // A trailing byte after a good frame costs only that byte, so key 2 survives.
        QTest::newRow("good frame, then garbage") << frame(k(2), u"c"_s) + hex("01") << 1;
    }
    void badFrameDropsItAndEverythingAfter()
    {
        QFETCH(QByteArray, tail);
        QFETCH(int, extraSurvivors);
        const QByteArray good = frame(k(0), u"a"_s) + frame(k(1), u"b"_s);
        const QByteArray survivors = extraSurvivors ? frame(k(2), u"c"_s) : QByteArray();
        write(good + tail);
        QCOMPARE(open()->length(), 2 + extraSurvivors);
        QCOMPARE(bytes(), good + survivors);
        QCOMPARE(printed(), QStringList{u"Recovering corrupted box."_s});
        QCOMPARE(bytes(u"notes.box.corrupt-1700000000000"_s), good + tail);
    }

    void laterFramesWinAndDeletionsRemove()
    {
        // Key 0 is written twice and key 1 deleted, which counts two replacements; the deletion of
        // key 7, which is absent, counts none. The counter is 1, the largest integer key ever put,
        // even though key 1 is gone.
        write(frame(k(0), u"a"_s) + frame(k(1), u"x"_s) + frame(k(0), u"b"_s) + deletion(k(1)) + deletion(k(7))
              + frame(u"t"_s, u"text key"_s));
        Box *box = open();
        QCOMPARE(texts(box), (std::vector<QString>{u"b"_s, u"text key"_s}));
        QCOMPARE(box->replacedCount(), 2);
        QCOMPARE(box->keyCounter(), qint64(1));
        // Later frames replacing earlier ones, and deletions, are normal file content: nothing is
        // repaired or printed.
        QVERIFY(printed().isEmpty());
    }

    // Puts between existing keys, removals and text keys, in any order, keep
    // the box in key order with each record tied to its key, before and
    // after a reopen that reads the frames out of key order.
    void keyOrderHoldsWhateverTheWriteOrder()
    {
        QRandomGenerator random(31);
        std::map<BoxKey, QString> model;
        std::map<BoxKey, std::shared_ptr<Note>> notesByKey;
        std::vector<std::shared_ptr<Note>> made;
        Box *box = notes();
        for (int i = 0; i < 600; ++i) {
            // About one draw in eight is a text key among 20; the others are integer keys below
            // 200, so puts often land between or on keys already there.
            const BoxKey key = random.bounded(8) == 0 ? BoxKey(u"t%1"_s.arg(random.bounded(20)))
                                                      : BoxKey(std::uint32_t(random.bounded(200)));
            if (random.bounded(5) == 0) {
                // remove() returns true whether or not the key is present; about a fifth of the
                // draws are removals.
                QVERIFY(box->remove(key));
                model.erase(key);
                notesByKey.erase(key);
            } else {
                auto note = std::make_shared<Note>(u"n%1"_s.arg(i), u""_s);
                QVERIFY(box->put(key, note));
                made.push_back(note);
                model[key] = note->title;
                notesByKey[key] = note;
            }
        }
        // add() takes the largest integer key put so far plus one, so the key it returns equals
        // the new keyCounter().
        const qint64 added = box->add(std::make_shared<Note>(u"added"_s, u""_s));
        QCOMPARE(added, box->keyCounter());
        model[std::uint32_t(added)] = u"added"_s;

        const auto check = [&model](Box *b) {
            const auto entries = b->toMap();
            QCOMPARE(entries.size(), model.size());
            QCOMPARE(std::size_t(b->length()), model.size());
            auto expected = model.begin();
            for (const auto &[key, value] : entries) {
                QVERIFY(key == expected->first);
                const auto note = value.as<Note>();
                // Each record must point back to its box and key, and get() must give the same
                // object that toMap() did.
                QVERIFY(note && note->box() == b && note->key() == key);
                QCOMPARE(note->title, expected->second);
                QCOMPARE(b->get(key).as<Note>(), note);
                ++expected;
            }
            QVERIFY(!b->containsKey(u"absent"_s) && !b->containsKey(k(100000)));
        };
        check(box);
        // A replaced or removed record is free again.
        for (const auto &note : made) {
            // A note is current only if it is the object most recently put under its key and that
            // key still exists.
            const bool current = note->key() && notesByKey[*note->key()] == note;
            QCOMPARE(note->isInBox(), current);
        }
        const int replaced = box->replacedCount();
        const qint64 counter = box->keyCounter();
        reopen();
        box = notes();
        check(box);
        QCOMPARE(box->replacedCount(), replaced);
        QCOMPARE(box->keyCounter(), counter);
    }

    void emptyOrMissingFileOpensAnEmptyBox()
    {
        // An empty file opens as an empty box; a missing one, "fresh", is created empty.
        write(QByteArray());
        QCOMPARE(open()->length(), 0);
        QCOMPARE(open(u"fresh"_s)->length(), 0);
        QVERIFY(exists(u"fresh.box"_s));
        QCOMPARE(bytes(u"fresh.box"_s), QByteArray());
        // A new box starts its keys at 0.
        QCOMPARE(open(u"fresh"_s)->add(u"a"_s), qint64(0));
    }

    void filesArePrivate()
    {
        const QString nested = m_tmp->path() + u"/a/b"_s;
        BoxStore s;
        s.setFileSystem(&m_real);
        // The store creates the nested directories a and b.
        s.init(nested);
        // The box name is lower-cased, so its files are shops.box and shops.lock.
        Box *box = s.openBox(u"Shops"_s);
        box->add(u"x"_s);
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(nested).constData(), &st), 0);
        // Only the permission bits are compared: 0700 on the directory, and 0600 on the box and
        // lock files below.
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
        for (const char *name : {"shops.box", "shops.lock"}) {
            QCOMPARE(::stat(QFile::encodeName(nested + u"/"_s + QLatin1String(name)).constData(), &st), 0);
            QCOMPARE(st.st_mode & 0777, mode_t(0600));
        }
    }

    void secondCopyCannotOpenALockedBox()
    {
        open();
        BoxStore other;
        // A second store on the same directory with its default file system; its openBox must fail
        // on the lock held by the first.
        other.init(dir());
        // The upper-case name still maps to notes.lock.
        const QString message = thrown([&] { other.openBox(u"NOTES"_s); });
        QVERIFY2(message.startsWith(u"Could not lock "_s), qPrintable(message));
        QVERIFY(exists(u"notes.lock"_s)); // the holder's lock file stays
        reopen();
        QVERIFY(!exists(u"notes.lock"_s));
        // Once the first store is gone, the second opens the box.
        QCOMPARE(other.openBox(u"notes"_s)->length(), 0);
    }

    void boxNeedsADirectory()
    {
        BoxStore bare;
        QCOMPARE(thrown([&] { bare.openBox(u"x"_s); }),
                 u"You need to initialize the box store or provide a path to store the box \"x\"."_s);
    }

    // --- compaction ---

    void leftoverCompactionFile_data()
    {
        QTest::addColumn<bool>("hasBox");
        QTest::addColumn<bool>("hasCompaction");
        QTest::addColumn<QString>("expected"); // which content the box ends with
        QTest::newRow("box and compaction file") << true << true << u"box"_s;
        QTest::newRow("compaction file only") << false << true << u"compaction"_s;
        QTest::newRow("neither") << false << false << u"empty"_s;
    }
    // A .boxc file means a compaction was cut short. With the box file still there it is
    // discarded; alone, it takes the box's place and "Restoring compacted file." is printed; with
    // neither file the box opens empty.
    void leftoverCompactionFile()
    {
        QFETCH(bool, hasBox);
        QFETCH(bool, hasCompaction);
        QFETCH(QString, expected);
        const QByteArray boxBytes = frame(k(0), u"old"_s) + frame(k(0), u"box"_s);
        const QByteArray compacted = frame(k(0), u"compaction"_s);
        if (hasBox) {
            write(boxBytes);
        }
        if (hasCompaction) {
            write(compacted, u"notes.boxc"_s);
        }
        Box *box = open();
        QVERIFY(!exists(u"notes.boxc"_s));
        if (expected == u"empty"_s) {
            QCOMPARE(box->length(), 0);
        } else {
            QCOMPARE(box->get(k(0)).toText(), expected);
        }
        QCOMPARE(bytes(), expected == u"box"_s ? boxBytes : expected == u"compaction"_s ? compacted : QByteArray());
        QCOMPARE(printed(), expected == u"compaction"_s ? QStringList{u"Restoring compacted file."_s} : QStringList{});
    }

    void compactionRule_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("overwrites");
        QTest::addColumn<bool>("compacted");
        QTest::newRow("100 entries, 60 overwrites") << 100 << 60 << false;
        QTest::newRow("100 entries, 61 overwrites") << 100 << 61 << true;
        QTest::newRow("500 entries, 61 overwrites") << 500 << 61 << false;
        QTest::newRow("500 entries, 75 overwrites") << 500 << 75 << false;
        QTest::newRow("500 entries, 76 overwrites") << 500 << 76 << true;
    }
    // The rows bracket the trigger: with 100 entries it fires between 60 and 61 replacements, with
    // 500 entries between 75 and 76.
    void compactionRule()
    {
        QFETCH(int, entries);
        QFETCH(int, overwrites);
        QFETCH(bool, compacted);
        Box *box = open();
        QByteArray live;
        for (int i = 0; i < entries; ++i) {
            box->add(u"v"_s);
        }
        for (int i = 0; i < overwrites; ++i) {
            // Each put overwrites one of the added keys, so each one adds a replacement.
            box->put(k(std::uint32_t(i)), u"w"_s);
        }
        for (int i = 0; i < entries; ++i) {
            live += frame(k(std::uint32_t(i)), i < overwrites ? u"w"_s : u"v"_s);
        }
        QCOMPARE(box->replacedCount(), compacted ? 0 : overwrites);
        // "v" and "w" frames are the same size. Uncompacted, the file holds every frame written,
        // 100 plus 60 in the first row; compacted, only the live ones.
        QCOMPARE(bytes().size(), compacted ? live.size() : live.size() + overwrites * frame(k(0), u"v"_s).size());
    }

    void compactedFileHoldsTheLiveFramesInFileOrder()
    {
        Box *box = open();
        std::map<std::uint32_t, std::pair<int, QString>> lastWrite; // key -> (write order, value)
        int order = 0;
        const auto put = [&](std::uint32_t key, const QString &v) {
            QVERIFY(box->put(k(key), v));
            // Remembers the write order of each key's last frame; compaction keeps that order
            // rather than key order.
            lastWrite[key] = {order++, v};
        };
        for (std::uint32_t i = 0; i < 100; ++i) {
            put(i, u"v%1"_s.arg(i));
        }
        QRandomGenerator random(7);
        for (int i = 0; i < 60; ++i) {
            put(std::uint32_t(random.bounded(100)), u"w%1"_s.arg(i));
        }
        QVERIFY(box->replacedCount() == 60);
        // With 100 entries the 61st replacement triggers compaction, and here that replacement is
        // a deletion.
        QVERIFY(box->remove(k(5))); // the 61st replacement: a deletion
        lastWrite.erase(5);
        QCOMPARE(box->replacedCount(), 0);

        std::vector<std::pair<int, QByteArray>> frames;
        for (const auto &[key, w] : lastWrite) {
            frames.emplace_back(w.first, frame(k(key), w.second));
        }
        // Sorting by the order of the last write gives the expected file.
        std::sort(frames.begin(), frames.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        QByteArray expected;
        for (const auto &f : frames) {
            expected += f.second;
        }
        QCOMPARE(bytes(), expected);
        QVERIFY(!exists(u"notes.boxc"_s));
        // The counter is unchanged by compaction, so key 100 goes at the new end.
        QVERIFY(box->add(u"after"_s) == 100); // appended at the new end
        expected += frame(k(100), u"after"_s);
        QCOMPARE(bytes(), expected);
        const auto values = box->values();
        reopen();
        QVERIFY(open()->values() == values);
    }

    void compactionFailureIsReportedAndTheFileKept_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("file shorter than a frame") << u"short"_s << u"Could not compact box: Unexpected EOF."_s;
        QTest::newRow("rename fails") << u"rename"_s << u"Injected rename failure"_s;
        // Room for the writes, not for a copy of the box.
        QTest::newRow("disk full") << u"space"_s << u"No space left on device"_s;
    }
    void compactionFailureIsReportedAndTheFileKept()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        useMemory();
        Box *box = open();
        for (int i = 0; i < 100; ++i) {
            box->add(u"v"_s);
        }
        for (std::uint32_t i = 0; i < 60; ++i) {
            box->put(k(i), u"w"_s);
        }
        QSignalSpy failed(&store(), &BoxStore::compactionFailed);
        QSignalSpy writeFailed(&store(), &BoxStore::writeFailed);
        // "space" leaves 1500 bytes, enough for the frame but not for a copy of the box; "short"
        // makes reads find the end of file at once; "rename" fails the rename.
        const auto setFault = [&](bool on) {
            if (fault == u"space"_s) {
                m_mem->spaceLeft = on ? 1500 : -1;
            } else {
                (fault == u"short"_s ? m_mem->shortReads : m_mem->failRename) = on;
            }
        };
        setFault(true);
        QString error;
        // The put succeeds: its frame is written before the compaction is tried.
        QVERIFY(box->put(k(60), u"w"_s, &error)); // its own frame is written
        QVERIFY(error.isEmpty());
        const QByteArray after = bytes();
        QCOMPARE(after.right(frame(k(60), u"w"_s).size()), frame(k(60), u"w"_s));
        // The compaction failure arrives as a signal after the call, so QTRY waits for it.
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0), (QList<QVariant>{u"notes"_s, message}));
        QVERIFY(writeFailed.isEmpty()); // the record is saved: no write failure
        QVERIFY(!exists(u"notes.boxc"_s));
        QCOMPARE(box->replacedCount(), 61);

        // Not tried again before as many more writes as started it.
        for (std::uint32_t i = 61; i < 121; ++i) {
            QVERIFY(box->put(k(i % 100), u"x"_s));
        }
        QCOMPARE(box->replacedCount(), 121);
        QCoreApplication::processEvents();
        QCOMPARE(failed.count(), 1);
        setFault(false);
        // The 122nd replacement, with the fault gone, compacts.
        QVERIFY(box->put(k(21), u"y"_s)); // the 61st
        QCOMPARE(box->replacedCount(), 0);
        QVERIFY(!exists(u"notes.boxc"_s));
        const auto values = box->values();
        // Every live value is a one-character text under a key below 100, so all frames are the
        // size of a "v" frame.
        QCOMPARE(bytes().size(), qsizetype(values.size()) * frame(k(0), u"v"_s).size());
        reopen();
        QVERIFY(open()->values() == values);
    }

    void failedCompactionIsTriedAgainAtTheNextOpening()
    {
        useMemory();
        Box *box = open();
        for (int i = 0; i < 100; ++i) {
            box->add(u"v"_s);
        }
        for (std::uint32_t i = 0; i < 60; ++i) {
            box->put(k(i), u"w"_s);
        }
        // 100 bytes is room for the put's frame but not for a compaction copy.
        m_mem->spaceLeft = 100;
        QVERIFY(box->put(k(60), u"w"_s));
        QCOMPARE(box->replacedCount(), 61);
        m_mem->spaceLeft = -1;
        reopen();
        box = open();
        // On reopening, the count is rebuilt from the replaced frames still in the file, and the
        // next replacement compacts.
        QCOMPARE(box->replacedCount(), 61); // counted again from the dead frames
        QVERIFY(box->put(k(61), u"w"_s));
        QCOMPARE(box->replacedCount(), 0);
        QCOMPARE(bytes().size(), 100 * frame(k(0), u"v"_s).size());
    }

    // --- store behaviour ---

    void addGivesKeysFromTheCounter()
    {
        Box *box = open();
        QCOMPARE(box->add(u"a"_s), qint64(0));
        QCOMPARE(box->add(u"b"_s), qint64(1));
        QVERIFY(box->put(k(57), u"c"_s));
        // After key 57 is put, add() goes on from the largest key, so it gives 58.
        QCOMPARE(box->add(u"d"_s), qint64(58));
        // clear() returns the four entries removed, resets the counter and empties the file, so
        // the next add() is key 0 again.
        QCOMPARE(box->clear(), 4);
        QCOMPARE(box->add(u"e"_s), qint64(0));
        QCOMPARE(bytes(), frame(k(0), u"e"_s));
    }

    void reopenedBoxContinuesAfterItsLargestKey()
    {
        QByteArray file;
        for (std::uint32_t i = 0; i < 10; ++i) {
            file += frame(k(i), u"x"_s);
        }
        write(file);
        // The counter is the largest key in the file, 9, so the next add() gives 10.
        QCOMPARE(open()->keyCounter(), qint64(9));
        QCOMPARE(open()->add(u"y"_s), qint64(10));
    }

    void addRightAfterAnUnawaitedClearSurvives()
    {
        Box *box = open();
        box->add(u"a"_s);
        box->add(u"b"_s);
        box->clear();
        // An add right after clear, with nothing awaited between them, must land after the
        // truncation.
        QCOMPARE(box->add(u"c"_s), qint64(0));
        QCOMPARE(bytes(), frame(k(0), u"c"_s));
        reopen();
        QCOMPARE(texts(open()), std::vector<QString>{u"c"_s});
    }

    void lastValueIsTheRecordJustAdded()
    {
        Box *box = notes();
        std::vector<std::shared_ptr<Note>> added;
        for (int i = 0; i < 3; ++i) {
            added.push_back(std::make_shared<Note>(QString::number(i), u""_s));
            box->add(added.back());
            QCOMPARE(box->lastRecord<Note>(), added.back());
            QCOMPARE(box->lastRecord<Note>()->intKey(), qint64(i));
            QCOMPARE(box->lastRecord<Note>()->box(), box);
        }
        // records() gives back the very objects that were added, so changing one is seen through
        // get().
        QCOMPARE(box->records<Note>(), added); // the stored objects, not copies
        added[1]->body = u"changed"_s;
        QCOMPARE(box->get(k(1)).as<Note>()->body, u"changed"_s);
    }

    void puttingARecordBackKeepsItsPlace()
    {
        Box *box = notes();
        for (int i = 0; i < 3; ++i) {
            box->add(std::make_shared<Note>(QString::number(i), u""_s));
        }
        auto middle = box->records<Note>()[1];
        middle->body = u"sold"_s;
        // save() rewrites the record under its own key: same position, one replacement.
        QVERIFY(box->save(middle));
        QCOMPARE(box->length(), 3);
        QCOMPARE(box->records<Note>()[1], middle);
        QCOMPARE(box->replacedCount(), 1);
        reopen();
        QCOMPARE(notes()->records<Note>()[1]->body, u"sold"_s);
    }

    void sameBoxForAnyCaseOfTheName()
    {
        // The name is lower-cased; any case of it names the same box, and the files are named in
        // lower case.
        Box *box = store().openBox(u"Providers"_s);
        QCOMPARE(store().openBox(u"PROVIDERS"_s), box);
        QCOMPARE(store().box(u"providers"_s), box);
        QCOMPARE(box->name(), u"providers"_s);
        QVERIFY(exists(u"providers.box"_s));
        // A box is opened with one type; asking for it with another type throws and names the type
        // it has.
        QCOMPARE(thrown([&] { store().openBox<Note>(u"Providers"_s); }),
                 u"The box \"providers\" is already open and of type untyped."_s);
        notes();
        QCOMPARE(thrown([&] { store().box(u"Notes"_s); }),
                 u"The box \"notes\" is already open and of type Note."_s);
        QCOMPARE(thrown([&] { store().box<Note>(u"shops"_s); }),
                 u"Box not found: \"shops\". Open the box before using it."_s);
    }

    void typedBoxTakesOnlyItsRecords()
    {
        Box *box = notes();
        // A typed box refuses plain values and records of other types, and the refusals leave no
        // frame in the file.
        QCOMPARE(thrown([&] { box->add(u"text"_s); }),
                 u"The box \"notes\" holds Note records; it cannot store a value that is not a record."_s);
        QCOMPARE(thrown([&] { box->add(std::make_shared<Tag<0>>()); }),
                 u"The box \"notes\" holds Note records; it cannot store Tag<0>."_s);
        QCOMPARE(box->length(), 0);
        QCOMPARE(bytes(), QByteArray());
    }

    void oneObjectBelongsToOneBoxAndKey()
    {
        Box *first = notes();
        Box *second = open(u"others"_s);
        auto note = std::make_shared<Note>(u"n"_s, u""_s);
        QCOMPARE(first->add(note), qint64(0));
        // A stored object belongs to one box and one key; putting it elsewhere throws and leaves
        // every box as it was.
        QCOMPARE(thrown([&] { second->put(k(0), note); }),
                 u"The same instance of a box-store object cannot be stored in two different boxes (it is in \"notes\", not \"others\")."_s);
        QCOMPARE(thrown([&] { first->put(k(5), note); }),
                 u"The same instance of a box-store object cannot be stored with two different keys (\"0\" and \"5\")."_s);
        QCOMPARE(thrown([&] { second->add(note); }).left(63), u"The same instance of a box-store object cannot be stored in two"_s);
        QCOMPARE(second->length(), 0);
        QCOMPARE(second->keyCounter(), qint64(-1));
        QCOMPARE(first->length(), 1);
        QCOMPARE(first->keyCounter(), qint64(0));
        QCOMPARE(note->box(), first);
        QCOMPARE(note->intKey(), qint64(0));

        auto replacement = std::make_shared<Note>(u"r"_s, u""_s);
        QVERIFY(first->put(k(0), replacement));
        // Replacing a record frees the old object, which can then be added to another box.
        QVERIFY(!note->isInBox()); // a replaced record is free again
        QCOMPARE(second->add(note), qint64(0));
        // clear() frees every record: no box, key -1.
        first->clear();
        QVERIFY(!replacement->isInBox());
        QCOMPARE(replacement->intKey(), qint64(-1));
    }

    void adapterRegistrationIsChecked_data()
    {
        QTest::addColumn<int>("typeId");
        QTest::addColumn<QString>("message");
        // Type ids from 0 to 223 are accepted; -1 and 224 are refused, as is an id already taken.
        QTest::newRow("-1") << -1 << u"TypeId -1 not allowed."_s;
        QTest::newRow("224") << 224 << u"TypeId 224 not allowed."_s;
        QTest::newRow("taken") << 14 << u"There is already a TypeAdapter for typeId 14."_s;
        QTest::newRow("223") << 223 << u"<nothing thrown>"_s;
        QTest::newRow("1") << 1 << u"<nothing thrown>"_s;
    }
    void adapterRegistrationIsChecked()
    {
        QFETCH(int, typeId);
        QFETCH(QString, message);
        QCOMPARE(thrown([&] { store().registerAdapter(std::make_shared<NoteAdapter>(typeId)); }), message);
    }

    void adapterIsChosenByExactClassFirst()
    {
        class Special : public Note
        {
        };
        class SpecialAdapter : public TypedRecordAdapter<Special>
        {
        public:
            using TypedRecordAdapter::TypedRecordAdapter;
            void write(ByteWriter &writer, const BoxObject &) const override { writer.writeByte(0); }
            std::shared_ptr<BoxObject> read(ByteReader &reader) const override
            {
                reader.readByte();
                return std::make_shared<Special>();
            }
        };
        Special special;
        // NoteAdapter accepts the subclass, so with no adapter of its own Special is written under
        // 14; once one is registered, the exact match wins.
        QCOMPARE(store().adapterFor(special)->typeId(), 14); // the first that accepts it
        store().registerAdapter(std::make_shared<SpecialAdapter>(40));
        QCOMPARE(store().adapterFor(special)->typeId(), 40);
        QCOMPARE(store().adapterFor(Note())->typeId(), 14);
    }

    void valueWithoutAdapterIsNotWritten()
    {
        Box *box = open();
        box->add(u"kept"_s);
        const QByteArray before = bytes();
        QString error;
        // The add fails without throwing, using the error out-parameter, and writes nothing.
        QCOMPARE(box->add(std::make_shared<Tag<5>>(), &error), qint64(-1));
        QCOMPARE(error, u"Cannot write, unknown type: Tag<5>. Did you forget to register an adapter?"_s);
        QVERIFY(!box->put(k(0), std::make_shared<Note>(), &error)); // a field never set
        QCOMPARE(error, u"Field title was never set."_s);
        QCOMPARE(texts(box), std::vector<QString>{u"kept"_s});
        QCOMPARE(bytes(), before);
        // The failed add still used key 1, so the next add() gets key 2.
        QCOMPARE(box->add(u"next"_s), qint64(2)); // the failed add used key 1
    }

    void closedBoxRefusesWork()
    {
        Box *box = open();
        box->add(u"a"_s);
        // closeAll() releases the lock; the Box pointer stays valid but refuses work with an
        // error.
        store().closeAll();
        QVERIFY(!exists(u"notes.lock"_s));
        QString error;
        QCOMPARE(box->add(u"b"_s, &error), qint64(-1));
        QCOMPARE(error, u"Box has already been closed."_s);
        QCOMPARE(box->clear(&error), -1);
        QCOMPARE(error, u"Box has already been closed."_s);
        QCOMPARE(bytes(), frame(k(0), u"a"_s));
    }

    void emptyBoxHasNoFirstOrLastValue()
    {
        QCOMPARE(thrown([&] { open()->lastValue(); }), u"The box \"notes\" is empty."_s);
        QCOMPARE(thrown([&] { open()->firstValue(); }), u"The box \"notes\" is empty."_s);
    }

    // --- failures and durability ---

    void failedWriteLeavesFileAndIndexAsBefore_data()
    {
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<int>("landed");
        // Ten rows: an add or an overwrite, failing after 0, 1, 4, 9 or 20 bytes of its frame have
        // landed.
        for (bool overwrite : {false, true}) {
            for (int landed : {0, 1, 4, 9, 20}) {
                QTest::addRow("%s, %d bytes landed", overwrite ? "overwrite" : "add", landed) << overwrite << landed;
            }
        }
    }
    void failedWriteLeavesFileAndIndexAsBefore()
    {
        QFETCH(bool, overwrite);
        QFETCH(int, landed);
        useMemory();
        Box *box = notes();
        auto first = std::make_shared<Note>(u"first"_s, u""_s);
        box->add(first);
        box->add(std::make_shared<Note>(u"second"_s, u""_s));
        const QByteArray before = bytes();
        const auto valuesBefore = box->values();
        auto next = std::make_shared<Note>(u"next, long enough"_s, u""_s);
        failAfter(landed);
        QString error;
        const bool ok = overwrite ? box->put(k(0), next, &error) : box->add(next, &error) >= 0;
        QVERIFY(!ok);
        QCOMPARE(error, u"Injected write failure"_s);
        // The bytes that landed are taken off again, so the file is as it was.
        QCOMPARE(bytes(), before);
        QVERIFY(box->values() == valuesBefore);
        QCOMPARE(box->replacedCount(), 0);
        QVERIFY(!next->isInBox());
        QCOMPARE(first->box(), box); // the restored record is tied to its key again
        QCOMPARE(first->intKey(), qint64(0));
        // The overwrite, a put to key 0, left the counter at 1, so the next add() gives 2. The
        // failed add used key 2, so the next one gives 3.
        QCOMPARE(box->add(std::make_shared<Note>(u"third"_s, u""_s)), overwrite ? qint64(2) : qint64(3));
        reopen();
        QCOMPARE(notes()->length(), 3);
    }

    // The writeFailed signal carries the box name, the key as text and the message, and is queued
    // rather than emitted during the call.
    void unawaitedFailureIsSignalled()
    {
        useMemory();
        Box *box = open();
        box->add(u"a"_s);
        QSignalSpy failed(&store(), &BoxStore::writeFailed);
        failAfter(3);
        QCOMPARE(box->add(u"b"_s), qint64(-1));
        QCOMPARE(failed.count(), 0); // reported once the call is over
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0), (QList<QVariant>{u"notes"_s, u"1"_s, u"Injected write failure"_s}));
        QCOMPARE(box->length(), 1);
    }

    void clearThatCannotTruncateKeepsTheBox()
    {
        useMemory();
        Box *box = notes();
        auto note = std::make_shared<Note>(u"n"_s, u""_s);
        box->add(note);
        m_mem->failTruncate = true;
        QString error;
        // A failed truncate leaves every entry, and each record's tie to its key.
        QCOMPARE(box->clear(&error), -1);
        QCOMPARE(error, u"Injected truncate failure"_s);
        QCOMPARE(box->length(), 1);
        QCOMPARE(note->box(), box);
        QCOMPARE(box->add(std::make_shared<Note>(u"m"_s, u""_s)), qint64(1));
    }

    void writesAreSyncedOncePerBoxPerTurn()
    {
        useMemory();
        Box *a = open(u"a"_s);
        Box *b = open(u"b"_s);
        QCoreApplication::processEvents();
        const int before = m_mem->syncCount;
        // The adds to a and to b happen in one event-loop turn; nothing is synced until the turn
        // ends.
        for (int i = 0; i < 1000; ++i) {
            a->add(i);
        }
        b->add(u"x"_s);
        b->clear();
        QCOMPARE(m_mem->syncCount, before);
        QCoreApplication::processEvents();
        // One sync per box written in the turn: two. A further turn with no writes adds none.
        QCOMPARE(m_mem->syncCount, before + 2);
        QCoreApplication::processEvents();
        QCOMPARE(m_mem->syncCount, before + 2);
        a->add(1);
        // syncNow() syncs the box written since then at once: one more.
        store().syncNow();
        QCOMPARE(m_mem->syncCount, before + 3);
    }

    void failedSyncIsSignalled()
    {
        useMemory();
        Box *box = open();
        QSignalSpy failed(&store(), &BoxStore::writeFailed);
        m_mem->failSync = true;
        box->add(u"a"_s);
        QTRY_COMPARE(failed.count(), 1);
        // A sync failure has no key, so the middle argument is a null QString.
        QCOMPARE(failed.at(0), (QList<QVariant>{u"notes"_s, QString(), u"Injected sync failure"_s}));
    }

    // A box whose sync failed is synced again by a later sync, which says
    // synced only once it is: what a crash then keeps is the record.
    void failedSyncIsTriedAgain()
    {
        useMemory();
        // Retries come every 20 ms, so QTRY below sees a good sync within its timeout.
        store().setSyncRetryMs(20);
        Box *box = open();
        QSignalSpy failed(&store(), &BoxStore::writeFailed);
        m_mem->failSync = true;
        box->add(u"a"_s);
        QString error;
        QVERIFY(!store().syncNow(&error));
        QCOMPARE(error, u"Injected sync failure"_s);
        QVERIFY(!store().syncNow());
        // Syncing the same failed writes again does not signal again; a new write followed by a
        // failed sync does.
        QCOMPARE(failed.count(), 1); // the same writes: told once
        box->add(u"b"_s);
        QVERIFY(!store().syncNow());
        QCOMPARE(failed.count(), 2);
        m_mem->failSync = false;
        // Once syncs work again, syncNow() succeeds, and both records survive the crash and
        // reboot.
        QTRY_VERIFY(store().syncNow()); // within the retry interval
        m_mem->crash();
        m_mem->reboot();
        reopen();
        QCOMPARE(notes()->length(), 2);
    }

    // A failed sync dropped what it covered, as Linux does: the next sync
    // writes it again before it says synced, whichever sync it is, so a
    // power cut after it keeps every write. The failure is told once.
    void aFailedSyncIsNeverTrustedOnItsRetry_data()
    {
        QTest::addColumn<QString>("writes");
        QTest::addColumn<int>("failedSyncs");
        QTest::addColumn<QString>("goodSync");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("an add") << u"add"_s << 1 << u"syncNow"_s << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("a clear then adds") << u"clear"_s << 1 << u"syncNow"_s << QStringList{u"c"_s, u"d"_s};
        QTest::newRow("an add after a failed write")
            << u"failed write"_s << 1 << u"syncNow"_s << QStringList{u"a"_s, u"d"_s};
        QTest::newRow("failing three times, told once") << u"add"_s << 3 << u"syncNow"_s << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("good at the store's own retry") << u"clear"_s << 2 << u"retry"_s << QStringList{u"c"_s, u"d"_s};
        QTest::newRow("good at the closing") << u"add"_s << 1 << u"closing"_s << QStringList{u"a"_s, u"b"_s};
    }
    void aFailedSyncIsNeverTrustedOnItsRetry()
    {
        QFETCH(QString, writes);
        QFETCH(int, failedSyncs);
        QFETCH(QString, goodSync);
        QFETCH(QStringList, kept);
        useMemory();
        // Failed syncs drop what they covered, so only a sync that rewrites those writes keeps
        // them after a power cut.
        m_mem->dropFailedSyncs = true;
        store().setSyncRetryMs(20);
        Box *box = open();
        box->add(u"a"_s);
        // The first add is made durable before syncs start failing, so every row starts from "a"
        // on disk.
        QVERIFY(store().syncNow());
        QSignalSpy failed(&store(), &BoxStore::writeFailed);
        m_mem->failSync = true;
        if (writes == u"add"_s) {
            box->add(u"b"_s);
        } else if (writes == u"clear"_s) {
            box->clear();
            box->add(u"c"_s);
            box->add(u"d"_s);
        } else {
            failAfter(3);
            QString error;
            // Three bytes of "b" land before the write fails; they are taken off, so only "d"
            // counts among the later writes.
            QCOMPARE(box->add(u"b"_s, &error), qint64(-1));
            box->add(u"d"_s);
        }
        for (int i = 0; i < failedSyncs; ++i) {
            QVERIFY(!store().syncNow());
        }
        m_mem->failSync = false;
        if (goodSync == u"syncNow"_s) {
            QTRY_VERIFY(store().syncNow());
        } else if (goodSync == u"retry"_s) {
            // Nothing calls syncNow() here; the store's own retry timer has to produce the good
            // sync.
            const int syncs = m_mem->syncCount;
            QTRY_VERIFY(m_mem->syncCount > syncs); // nothing asked
        } else {
            reopen();
        }
        // However many syncs failed, the failure is signalled once.
        QCOMPARE(failed.count(), 1);
        m_mem->crash();
        reopen();
        m_mem->reboot();
        std::vector<QString> expected(kept.begin(), kept.end());
        QCOMPARE(texts(open()), expected);
    }

    // While the disk keeps failing, the syncs at the end of the turns that
    // wrote (a long download's) write again what a failed one may have
    // dropped, yet all together only a few times what was appended, not its
    // square. Once the disk works, the sync that says synced has written
    // everything again, whichever sync it is (one asked for comes within
    // the retry interval): a power cut keeps every record.
    void aFailingDiskCostsWritesInProportion_data()
    {
        QTest::addColumn<QString>("goodSync");
        QTest::newRow("asked") << u"syncNow"_s;
        QTest::newRow("at the end of a turn") << u"turn"_s;
        QTest::newRow("at the closing") << u"closing"_s;
    }
    void aFailingDiskCostsWritesInProportion()
    {
        QFETCH(QString, goodSync);
        useMemory();
        m_mem->dropFailedSyncs = true;
        // An hour-long retry interval keeps timer retries out, so only the syncs at the ends of
        // turns run.
        store().setSyncRetryMs(3600 * 1000); // no try for the time passed
        Box *box = open();
        std::vector<QString> written{u"first"_s};
        box->add(written.back());
        QVERIFY(store().syncNow());
        m_mem->failSync = true;
        const qint64 lengthBefore = bytes().size();
        const qint64 writtenBefore = m_mem->bytesWritten;
        const auto addInATurn = [&](int i) {
            written.push_back(QString(500, u'x') + QString::number(i));
            box->add(written.back());
            // Each add is followed by a turn end, which tries a sync that fails.
            QCoreApplication::processEvents(); // the turn's sync
        };
        for (int i = 0; i < 400; ++i) {
            addInATurn(i);
        }
        const qint64 appended = bytes().size() - lengthBefore;
        const qint64 rewritten = m_mem->bytesWritten - writtenBefore;
        // Everything written while syncs fail, rewrites included, stays within four times what was
        // appended.
        QVERIFY2(rewritten <= 4 * appended, qPrintable(u"%1 bytes written for %2"_s.arg(rewritten).arg(appended)));
        QVERIFY(!store().syncNow()); // still failing

        m_mem->failSync = false;
        const int syncsBefore = m_mem->syncCount;
        if (goodSync == u"syncNow"_s) {
            store().setSyncRetryMs(20);
            QTRY_VERIFY(store().syncNow());
        } else if (goodSync == u"turn"_s) {
            // Tried again within as many bytes as it held (a heal syncs
            // piece by piece: more than one sync).
            for (int i = 400; i < 800 && m_mem->syncCount == syncsBefore; ++i) {
                addInATurn(i);
            }
            QVERIFY(m_mem->syncCount > syncsBefore);
        } else {
            reopen();
        }
        m_mem->crash();
        reopen();
        m_mem->reboot();
        QCOMPARE(texts(open()), written);
    }

    // The pages a failed sync dropped evicted at once: a compaction after
    // it copies what was written, not what the disk still holds.
    void compactionAfterAFailedSyncCopiesWhatWasWritten()
    {
        useMemory();
        m_mem->dropFailedSyncs = true;
        m_mem->evictDropped = true;
        Box *box = open();
        for (int i = 0; i < 100; ++i) {
            box->add(u"v%1"_s.arg(i));
        }
        QVERIFY(store().syncNow());
        // Thirty replacements, then a failed sync; with evictDropped set, those pages read back as
        // the disk holds them.
        for (std::uint32_t i = 0; i < 30; ++i) {
            box->put(k(i), u"w%1"_s.arg(i));
        }
        m_mem->failSync = true;
        QVERIFY(!store().syncNow());
        m_mem->failSync = false;
        // Keys 30 to 60 bring the replacements to 61, which compacts the box over the dropped
        // writes.
        for (std::uint32_t i = 30; i < 61; ++i) {
            box->put(k(i), u"w%1"_s.arg(i));
        }
        QCOMPARE(box->replacedCount(), 0); // compacted
        const std::vector<QString> compacted = texts(box);
        m_mem->crash();
        reopen();
        m_mem->reboot();
        QCOMPARE(texts(open()), compacted);
    }

    void powerCutLosesNoSyncedBatch_data()
    {
        QTest::addColumn<int>("seed");
        for (int seed = 1; seed <= 12; ++seed) {
            QTest::addRow("seed %d", seed) << seed;
        }
    }
    void powerCutLosesNoSyncedBatch()
    {
        QFETCH(int, seed);
        useMemory();
        QRandomGenerator random{std::uint32_t(seed)};
        std::vector<QString> synced; // what the store last reported on disk
        Box *box = open();
        // Between 150 and 449 operations per seed.
        const int operations = 150 + random.bounded(300);
        for (int i = 0; i < operations; ++i) {
            const int what = random.bounded(100);
            // About 45% adds, 52% puts over a key no larger than the counter, and 3% clears; an
            // empty box always gets an add.
            if (what < 45 || box->length() == 0) {
                box->add(u"add %1"_s.arg(i));
            } else if (what < 97) {
                box->put(k(std::uint32_t(random.bounded(std::uint32_t(box->keyCounter() + 1)))), u"put %1"_s.arg(i));
            } else {
                box->clear();
            }
            if (random.bounded(10) == 0) {
                // Half the sync points call syncNow(), the other half end a turn; after each one
                // the box's texts are recorded as durable.
                if (random.bounded(2) == 0) {
                    store().syncNow();
                } else {
                    QCoreApplication::processEvents(); // the end of the turn
                }
                synced = texts(box);
            }
        }
        // No event-loop turn runs between sync points, so nothing after the last snapshot is
        // synced, and the reboot must bring back exactly that snapshot.
        m_mem->crash();
        reopen();
        m_mem->reboot();
        QCOMPARE(texts(open()), synced);
    }

    void compactionSurvivesAPowerCutRightAfterIt()
    {
        useMemory();
        Box *box = open();
        for (int i = 0; i < 100; ++i) {
            box->add(u"v"_s);
        }
        // The 100 adds are made durable first; the compaction triggered by the 61st put must then
        // be durable on its own.
        store().syncNow();
        for (std::uint32_t i = 0; i < 61; ++i) {
            box->put(k(i), u"w"_s);
        }
        QCOMPARE(box->replacedCount(), 0); // compacted, nothing synced since
        const std::vector<QString> compacted = texts(box);
        m_mem->crash();
        reopen();
        m_mem->reboot();
        QCOMPARE(texts(open()), compacted);
    }

    // --- records built on first read ---

    void lazyRecordIsBuiltOnFirstRead_data()
    {
        QTest::addColumn<QString>("read");
        QTest::addColumn<int>("position"); // the one entry the read builds; -1: all of them
        QTest::newRow("get") << u"get"_s << 1;
        QTest::newRow("firstValue") << u"firstValue"_s << 0;
        QTest::newRow("lastValue") << u"lastValue"_s << 2;
        QTest::newRow("valueAt") << u"valueAt"_s << 1;
        QTest::newRow("values") << u"values"_s << -1;
        QTest::newRow("toMap") << u"toMap"_s << -1;
        QTest::newRow("forEachValue") << u"forEachValue"_s << -1;
        QTest::newRow("valueSpan") << u"valueSpan"_s << -1;
        QTest::newRow("records") << u"records"_s << -1;
    }
    void lazyRecordIsBuiltOnFirstRead()
    {
        QFETCH(QString, read);
        QFETCH(int, position);
        // Three notes; the second title holds U+00E9, so its UTF-8 bytes differ from its character
        // count.
        const QByteArray file = noteFrame(0, u"zero"_s) + noteFrame(1, u"caf\u00e9"_s) + noteFrame(2, u"two"_s);
        const QStringList titles{u"zero"_s, u"caf\u00e9"_s, u"two"_s};
        write(file);
        useLazyNotes();
        Box *box = notes();
        QCOMPARE(box->length(), 3);
        for (std::size_t i = 0; i < 3; ++i) {
            QVERIFY(!box->isBuilt(i));
            // A lazy entry holds no value, only the digest its frame gave at opening.
            QVERIFY(box->storedValues()[i].isNull());
            QVERIFY(box->digestAt(i) == noteDigest(titles[i].toUtf8(), bodyOf(titles[i]).toUtf8()));
        }

        QString got;
        if (read == u"get"_s) {
            got = titleOf(box->get(k(1)));
        } else if (read == u"firstValue"_s) {
            got = titleOf(box->firstValue());
        } else if (read == u"lastValue"_s) {
            got = titleOf(box->lastValue());
        } else if (read == u"valueAt"_s) {
            got = titleOf(box->valueAt(1));
        } else if (read == u"values"_s) {
            got = titleOf(box->values().at(1));
        } else if (read == u"toMap"_s) {
            got = titleOf(box->toMap().at(1).second);
        } else if (read == u"forEachValue"_s) {
            box->forEachValue([&got](const BoxValue &v) { got += titleOf(v); });
        } else if (read == u"valueSpan"_s) {
            got = titleOf(box->valueSpan()[1]);
        } else {
            got = box->records<Note>().at(1)->title;
        }
        // A read that builds one entry returns that entry's title. forEachValue visits all three,
        // so its titles are joined. The other whole-box reads return entry 1.
        const QString expected = position >= 0             ? titles[position]
                                 : read == u"forEachValue"_s ? titles.join(QString())
                                                             : titles[1];
        QCOMPARE(got, expected);

        for (std::size_t i = 0; i < 3; ++i) {
            const bool built = position < 0 || std::size_t(position) == i;
            QCOMPARE(box->isBuilt(i), built);
            if (!built) {
                continue;
            }
            // Once built, an entry's digest is empty.
            QVERIFY(box->digestAt(i) == RecordDigest{});
            const auto n = box->storedValues()[i].as<Note>();
            QVERIFY(n != nullptr);
            QCOMPARE(n->title, titles[i]);
            QCOMPARE(n->body, bodyOf(titles[i]));
            QCOMPARE(n->box(), box);
            QCOMPARE(n->intKey(), qint64(i));
            // From then on get() returns the stored object, not a fresh build.
            QCOMPARE(box->get(k(std::uint32_t(i))).as<Note>(), n); // from now on the box's own object
        }
        // Building records never writes to the file.
        QCOMPARE(bytes(), file);
    }

    // A frame checked at opening must be refused for what would make read()
    // refuse it, with read()'s message, and leave the file as it was; also
    // when the box is decoded on a thread of its own.
    void lazyCheckRefusesWhatReadRefuses_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        const QString notText = u"A note field is not a text."_s;
        const QString short_ = u"Not enough bytes available."_s;
        QTest::newRow("title missing") << hex("00 01000000 2E 01 01 04 00000000") << notText;
        QTest::newRow("title of another kind") << hex("00 01000000 2E 02 00 01 0000000000001440 01 04 00000000")
                                               << notText;
        QTest::newRow("invalid UTF-8 title") << hex("00 01000000 2E 02 00 04 02000000 C328 01 04 00000000")
                                             << u"Invalid UTF-8: missing continuation byte at byte 0."_s;
        QTest::newRow("UTF-8 surrogate in the body") << hex("00 01000000 2E 02 00 04 00000000 01 04 03000000 EDA080")
                                                     << u"Invalid UTF-8: encoded surrogate at byte 0."_s;
        QTest::newRow("title past the checksum") << hex("00 01000000 2E 02 00 04 FF000000 61") << short_;
        QTest::newRow("field count past the data") << hex("00 01000000 2E 05 00 04 01000000 30") << short_;
        QTest::newRow("unknown value in a field")
            << hex("00 01000000 2E 02 00 0D 01 04 00000000")
            << u"Cannot read, unknown typeId: 13. Did you forget to register an adapter?"_s;
        // read() runs inside the record's own level of nesting.
        QByteArray deep = hex("00 01000000 2E 03 00 04 00000000 01 04 00000000 02");
        // Sixty-four nested lists in a third field; the record itself adds one more level, making
        // 65.
        for (int i = 0; i < 64; ++i) {
            deep += hex("0A 01000000");
        }
        deep += hex("00");
        QTest::newRow("extra field nested 64 deep") << deep << u"Cannot read, values are nested too deeply."_s;
    }
    void lazyCheckRefusesWhatReadRefuses()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        const QByteArray original = noteFrame(0, u"a"_s) + rawFrame(body) + noteFrame(2, u"c"_s);
        write(original);
        // Each row is tried with the eager adapter and the lazy one: the message and the untouched
        // file must be the same.
        for (const bool lazy : {false, true}) {
            m_lazyNotes = lazy;
            reopen();
            QCOMPARE(thrown([&] { notes(); }), message);
            QCOMPARE(bytes(), original);
            QCOMPARE(files(), QStringList{u"notes.box"_s});
            QVERIFY(!store().isOpen(u"notes"_s));
        }

        // Two boxes large enough to be decoded on threads of their own.
        const QByteArray others = manyNotes(u"o"_s, 6000);
        const QByteArray large = manyNotes(u"n"_s, 6000) + rawFrame(body);
        write(others, u"others.box"_s);
        write(large);
        reopen();
        std::optional<BoxError> error;
        // Both requests are typed; the second box fails on its last frame and gives index 1, while
        // the first stays open.
        QCOMPARE(store().openBoxes({{u"others"_s, &typeid(Note)}, {u"notes"_s, &typeid(Note)}}, &error), 1);
        QVERIFY(error);
        QCOMPARE(error->message(), message);
        QCOMPARE(bytes(), large);
        QCOMPARE(titleOf(store().box<Note>(u"others"_s)->get(k(5999))),
                 u"o 5999, a title long enough to fill the box"_s);
    }

    // The file changed behind the store's back after the opening: an entry
    // whose frame is no longer the one checked then reads as null, never as
    // some other record, the others still build, the file is left alone and
    // the failure is told once, after the read.
    void changedFrameReadsAsNull_data()
    {
        QTest::addColumn<QByteArray>("changed");
        QTest::addColumn<QString>("survivors"); // the keys that still build
        QTest::addColumn<bool>("oneByOne");     // get() key by key, else valueSpan()
        const QByteArray f0 = noteFrame(0, u"t0"_s);
        const QByteArray f1 = noteFrame(1, u"t1"_s);
        const QByteArray f2 = noteFrame(2, u"t2"_s);
        const QByteArray all = f0 + f1 + f2;
        // Each row sets which keys still build afterwards; a key whose frame changed must read as
        // null.
        const std::pair<const char *, std::pair<QByteArray, QString>> rows[] = {
            {"another key's frame in its place", {f0 + f2 + f2, u"0 2"_s}},
            {"byte of its title flipped", {f0 + corruptByte(f1, 18) + f2, u"0 2"_s}},
            {"file cut inside it", {all.left(f0.size() + 10), u"0"_s}},
            {"file emptied", {QByteArray(), u""_s}},
            {"another note under its key", {f0 + noteFrame(1, u"t9"_s) + f2, u"0 2"_s}},
        };
        for (const auto &[name, row] : rows) {
            for (const bool oneByOne : {true, false}) {
                QTest::addRow("%s, %s", name, oneByOne ? "one by one" : "all at once")
                    << row.first << row.second << oneByOne;
            }
        }
    }
    void changedFrameReadsAsNull()
    {
        QFETCH(QByteArray, changed);
        QFETCH(QString, survivors);
        QFETCH(bool, oneByOne);
        write(noteFrame(0, u"t0"_s) + noteFrame(1, u"t1"_s) + noteFrame(2, u"t2"_s));
        useLazyNotes();
        Box *box = notes();
        QSignalSpy failed(&store(), &BoxStore::readFailed);
        // Overwrites the file after the box was opened on the three original frames.
        write(changed);

        QStringList read;
        const auto readAll = [&] {
            read.clear();
            if (oneByOne) {
                // The changed entry first, before a read-ahead holds its old bytes.
                const QString first = titleOf(box->get(k(1)));
                read << titleOf(box->get(k(0))) << first << titleOf(box->get(k(2)));
            } else {
                for (const BoxValue &v : box->valueSpan()) {
                    read << titleOf(v);
                }
            }
        };
        {
            // A read of bytes the file no longer has must not bring the
            // program down: tried first in a child, so that a crash fails
            // this row instead of ending the run.
            const pid_t child = ::fork();
            // The child runs the reads and exits with 0. If a read of bytes no longer in the file
            // kills it with a signal, WIFEXITED fails in the parent.
            if (child == 0) {
                ::signal(SIGBUS, SIG_DFL); // no crash report from the child
                ::signal(SIGSEGV, SIG_DFL);
                readAll();
                ::_exit(0);
            }
            QVERIFY(child > 0);
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY2(WIFEXITED(status), qPrintable(u"the read ended on signal %1"_s.arg(WTERMSIG(status))));
        }
        // The same reads in this process, now that the child showed they end normally.
        readAll();
        QCOMPARE(failed.count(), 0); // told once the read is over
        QStringList expected;
        for (const QString &key : {u"0"_s, u"1"_s, u"2"_s}) {
            expected << (survivors.contains(key) ? u"t"_s + key : u"<null>"_s);
        }
        QCOMPARE(read, expected);
        QTRY_COMPARE(failed.count(), 1);
        // The first entry found changed: key 1, read first one by one.
        const QString firstBad = oneByOne ? u"1"_s : QString::number(expected.indexOf(u"<null>"_s));
        QCOMPARE(failed.at(0), (QList<QVariant>{u"notes"_s, firstBad,
                                                u"The record no longer reads from the box file: the file was "
                                                "changed after the box was opened."_s}));
        readAll();
        // A second pass reads the same nulls and does not signal again.
        QCOMPARE(read, expected); // still null, and not told again
        QCoreApplication::processEvents();
        QCOMPARE(failed.count(), 1);
        QCOMPARE(bytes(), changed);
    }

    // Writes shift entries, move frames in the file and restore entries on
    // failure: an entry left in its frame must go on building to its own
    // record wherever its frame now lies.
    void unbuiltRecordsSurviveWrites_data()
    {
        QTest::addColumn<QString>("change");
        for (const char *change : {"add", "put between keys", "put over an unbuilt key", "failed put between keys",
                                   "failed put over an unbuilt key", "failed removal of an unbuilt key", "removal",
                                   "compaction", "failed clear", "clear"}) {
            QTest::newRow(change) << QString::fromLatin1(change);
        }
    }
    void unbuiltRecordsSurviveWrites()
    {
        QFETCH(QString, change);
        useMemory();
        std::map<std::uint32_t, QString> model;
        QByteArray file;
        // Keys 0, 2, 4 up to 38: twenty entries, with gaps so puts can land between keys. Key n
        // sits at position n / 2.
        for (std::uint32_t key = 0; key < 40; key += 2) {
            model[key] = u"t%1"_s.arg(key);
            file += noteFrame(key, model[key]);
        }
        write(file);
        useLazyNotes();
        Box *box = notes();
        QSignalSpy failed(&store(), &BoxStore::readFailed);
        // Fills the read-ahead with the frames as they lie now.
        QCOMPARE(titleOf(box->get(k(2))), u"t2"_s);

        QString error;
        if (change == u"add"_s) {
            // The counter is 38, so add() gives 39.
            QCOMPARE(box->add(note(u"added"_s)), qint64(39));
            model[39] = u"added"_s;
        } else if (change == u"put between keys"_s) {
            QVERIFY(box->put(k(5), note(u"put"_s)));
            model[5] = u"put"_s;
        } else if (change == u"put over an unbuilt key"_s) {
            // Key 6 is at position 3, still unbuilt; the put replaces it.
            QVERIFY(box->put(k(6), note(u"put"_s)));
            model[6] = u"put"_s;
        } else if (change == u"failed put between keys"_s) {
            failAfter(3);
            QVERIFY(!box->put(k(5), note(u"lost"_s), &error));
        } else if (change == u"failed put over an unbuilt key"_s) {
            failAfter(3);
            QVERIFY(!box->put(k(6), note(u"lost"_s), &error));
            QVERIFY(!box->isBuilt(3));
        } else if (change == u"failed removal of an unbuilt key"_s) {
            // failAfter(0) makes the deletion frame fail before any byte lands, so key 6 stays in
            // its frame.
            failAfter(0);
            QVERIFY(!box->remove(k(6), &error));
            QVERIFY(!box->isBuilt(3));
        } else if (change == u"removal"_s) {
            QVERIFY(box->remove(k(6)));
            model.erase(6);
        } else if (change == u"compaction"_s) {
            // Key 0's frames pile up at the end; the compaction moves every
            // other frame forward.
            for (int i = 0; i <= 60; ++i) {
                QVERIFY(box->put(k(0), note(u"put %1"_s.arg(i))));
            }
            QCOMPARE(box->replacedCount(), 0);
            model[0] = u"put 60"_s;
            // After compaction the file holds the nineteen original frames other than key 0's,
            // plus key 0's last frame.
            QCOMPARE(bytes().size(), file.size() - noteFrame(0, u"t0"_s).size() + noteFrame(0, u"put 60"_s).size());
        } else if (change == u"failed clear"_s) {
            m_mem->failTruncate = true;
            QCOMPARE(box->clear(&error), -1);
            m_mem->failTruncate = false;
        } else {
            // Clearing twenty entries returns 20, and the add after it starts again at key 0.
            QCOMPARE(box->clear(), 20);
            model.clear();
            QCOMPARE(box->add(note(u"after"_s)), qint64(0));
            model[0] = u"after"_s;
        }
        // Only the failed changes fill the error.
        QCOMPARE(error.isEmpty(), !change.startsWith(u"failed"_s));

        checkNotes(box, model);
        // No read failure may be signalled after any of the changes.
        QCoreApplication::processEvents();
        QCOMPARE(failed.count(), 0);
        reopen();
        checkNotes(notes(), model);
    }

    void largeBoxReadOneByOneIsBuiltInOnePass()
    {
        constexpr std::uint32_t n = 5000;
        Box *box = lazyTitledNotes(n);
        // Reading the last entry first, then going backwards, so the reads never reach an entry a
        // read-ahead already holds.
        const auto last = box->get(k(n - 1)).as<Note>();
        // Backwards, so that the read-ahead never holds the next one.
        std::uint32_t reads = 1;
        // The loop ends once entry 0 has been built by something other than these reads. That
        // happens only if building one entry builds the rest in one pass.
        while (!box->isBuilt(0) && reads < n) {
            const std::uint32_t key = n - 1 - reads++;
            QCOMPARE(titleOf(box->get(k(key))), u"t%1"_s.arg(key));
        }
        QVERIFY2(reads < n, "every entry was built one by one");
        // The entry built first is still the same object.
        QCOMPARE(box->get(k(n - 1)).as<Note>(), last);
        for (std::uint32_t key = 0; key < n; ++key) {
            QVERIFY(box->isBuilt(key));
            const auto built = box->storedValues()[key].as<Note>();
            QVERIFY(built != nullptr);
            QCOMPARE(built->title, u"t%1"_s.arg(key));
            QCOMPARE(built->intKey(), qint64(key));
        }
    }

    // --- lookup index ---

    // The index answers from the words noted at opening, follows every kind
    // of write after it was made, and builds nothing.
    void lookupFollowsEveryWrite()
    {
        useMemory();
        write(noteFrame(0, u"a"_s) + noteFrame(1, u"b"_s) + noteFrame(2, u"a"_s));
        useFiledNotes();
        Box *box = notes();
        // The words were noted from the frames at opening, so lookup answers without building any
        // entry.
        QVERIFY(box->lookup(titleWord(u"a"_s)) == positions({0, 2}));
        QVERIFY(box->lookup(titleWord(u"c"_s)).empty());
        for (std::size_t i = 0; i < 3; ++i) {
            QVERIFY(!box->isBuilt(i));
            QCOMPARE(box->lookupWordAt(i), titleWord(i == 1 ? u"b"_s : u"a"_s));
        }

        // Written after the index was made.
        QCOMPARE(box->add(note(u"a"_s)), qint64(3));
        QVERIFY(box->lookup(titleWord(u"a"_s)) == positions({0, 2, 3}));
        QVERIFY(box->put(k(1), note(u"a"_s)));
        QVERIFY(box->lookup(titleWord(u"a"_s)) == positions({0, 1, 2, 3}));
        QVERIFY(box->lookup(titleWord(u"b"_s)).empty());
        // Keys 0 to 3 sit at positions 0 to 3, so key 10 takes position 4. Key 5 then goes between
        // 3 and 10, taking 4 and moving key 10 to 5.
        QVERIFY(box->put(k(10), note(u"c"_s))); // past a gap: a new place at the end
        QVERIFY(box->lookup(titleWord(u"c"_s)) == positions({4}));
        QVERIFY(box->put(k(5), note(u"c"_s))); // between two keys: the last one moves
        QVERIFY(box->lookup(titleWord(u"c"_s)) == positions({4, 5}));
        QVERIFY(box->remove(k(0)));
        // Removing key 0 shifts every position down by one, so "a" at keys 1, 2 and 3 is at 0, 1
        // and 2.
        QVERIFY(box->lookup(titleWord(u"a"_s)) == positions({0, 1, 2}));
        QVERIFY(!box->isBuilt(1)); // key 2, still in its frame

        // Many adds in a row (the recent ones merged into the sorted ones).
        for (int n = 0; n < 5000; ++n) {
            box->add(note(n % 2 == 0 ? u"even"_s : u"odd"_s));
        }
        QCOMPARE(box->lookup(titleWord(u"even"_s)).size(), std::size_t(2500));
        // The keys 1, 2, 3, 5 and 10 sit at positions 0 to 4. The first add, "even", takes key 11
        // at 5, and the first "odd" takes key 12 at 6.
        QCOMPARE(box->lookup(titleWord(u"odd"_s)).front(), std::size_t(6));
        QVERIFY(box->lookup(titleWord(u"a"_s)) == positions({0, 1, 2}));

        // A failed write leaves the index as it was.
        failAfter(0);
        // With failAfter(0) the add fails before a byte lands, and its title is not filed.
        QVERIFY(box->add(note(u"a"_s), nullptr) < 0);
        QVERIFY(box->lookup(titleWord(u"a"_s)) == positions({0, 1, 2}));
        failAfter(-1);

        reopen();
        box = notes();
        QVERIFY(box->lookup(titleWord(u"a"_s)) == positions({0, 1, 2}));
        QCOMPARE(box->lookup(titleWord(u"odd"_s)).size(), std::size_t(2500));
        QVERIFY(box->clear() > 0);
        QVERIFY(box->lookup(titleWord(u"a"_s)).empty());
        box->add(note(u"a"_s));
        QVERIFY(box->lookup(titleWord(u"a"_s)) == positions({0}));
        QCOMPARE(titleOf(box->valueAt(0)), u"a"_s);
    }

    // --- built records dropped back to their frames ---

    // Dropped, the entry is in its frame again with its digest, and reads
    // back as it was written, tied to its box and key; the file is as it was.
    void droppedRecordReadsBackAsWritten()
    {
        const QByteArray file = noteFrame(0, u"zero"_s) + noteFrame(1, u"caf\u00e9"_s) + noteFrame(2, u"two"_s);
        write(file);
        useLazyNotes();
        Box *box = notes();
        QCOMPARE(titleOf(box->get(k(1))), u"caf\u00e9"_s);
        box->values(); // every one built
        // dropBuilt() returns how many entries went back to their frames: here all three.
        QCOMPARE(box->dropBuilt(), std::size_t(3));
        for (std::size_t i = 0; i < 3; ++i) {
            QVERIFY(!box->isBuilt(i));
            QVERIFY(box->storedValues()[i].isNull());
        }
        QVERIFY(box->digestAt(1) == noteDigest(u"caf\u00e9"_s.toUtf8(), bodyOf(u"caf\u00e9"_s).toUtf8()));
        checkNotes(box, {{0, u"zero"_s}, {1, u"caf\u00e9"_s}, {2, u"two"_s}});
        // Entries built again by checkNotes can be dropped again.
        QCOMPARE(box->dropBuilt(), std::size_t(3)); // and again
        QCOMPARE(titleOf(box->lastValue()), u"two"_s);
        QCOMPARE(bytes(), file);
    }

    void recordChangedInPlaceIsNeverDropped_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("changed in place") << u"changed"_s;
        QTest::newRow("changed and changed back") << u"changed back"_s;
        QTest::newRow("held elsewhere") << u"held"_s;
        QTest::newRow("saved") << u"saved"_s;
        QTest::newRow("read without being kept") << u"readAt"_s;
    }
    // Only a record that nothing but the box holds and that is what its
    // frame says goes back to it; the others stay the box's objects.
    void recordChangedInPlaceIsNeverDropped()
    {
        QFETCH(QString, what);
        write(noteFrame(0, u"zero"_s) + noteFrame(1, u"one"_s));
        useLazyNotes();
        Box *box = notes();
        auto one = box->get(k(1)).as<Note>();
        QVERIFY(one != nullptr);
        const Note *object = one.get();
        std::shared_ptr<Note> held;
        QString title = u"one"_s;
        if (what == u"changed"_s) {
            // Changing a field the frame says otherwise keeps the record built.
            one->title = title = u"one, changed"_s;
        } else if (what == u"changed back"_s) {
            one->body = u"other"_s;
            one.reset();
            QCOMPARE(box->dropBuilt(), std::size_t(0)); // looked over while changed: built from then on
            one = box->get(k(1)).as<Note>();
            QCOMPARE(one.get(), object);
            one->body = bodyOf(u"one"_s);
        } else if (what == u"held"_s) {
            held = one;
        } else if (what == u"saved"_s) {
            one->title = title = u"one, saved"_s;
            QVERIFY(box->save(one));
        }
        if (what == u"readAt"_s) {
            one.reset();
            box->dropBuilt();
            // readAt() builds a separate copy that belongs to no box and leaves the entry unbuilt.
            const auto copy = box->readAt(1).as<Note>();
            QCOMPARE(copy->title, u"one"_s);
            QVERIFY(!copy->isInBox());
            QVERIFY(!box->isBuilt(1));
            return;
        }
        one.reset();
        // With no other holder, the record still stays built, because its content differs from its
        // frame or it is held elsewhere.
        QCOMPARE(box->dropBuilt(), std::size_t(0));
        QVERIFY(box->isBuilt(1));
        const auto again = box->get(k(1)).as<Note>();
        QCOMPARE(again.get(), object);
        QCOMPARE(again->title, title);
        if (what == u"held"_s) {
            QCOMPARE(held.get(), object);
            held.reset();
            QCOMPARE(box->dropBuilt(), std::size_t(0)); // `again` holds it now
        }
    }

    // A large box the reads built part of goes back to its frames by
    // itself a while after, once nothing else holds the records.
    void storeDropsBuiltRecordsByItself()
    {
        constexpr std::uint32_t n = 4096;
        Box *box = lazyTitledNotes(n);
        // Key 7 is held by the test; key 9 is read and let go at once.
        auto kept = box->get(k(7)).as<Note>();
        QCOMPARE(titleOf(box->get(k(9))), u"t9"_s);
        QVERIFY(box->isBuilt(9));
        // The store's own pass drops key 9 within ten seconds and keeps key 7 while it is held.
        QTRY_VERIFY_WITH_TIMEOUT(!box->isBuilt(9), 10000);
        QVERIFY(box->isBuilt(7));
        kept.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!box->isBuilt(7), 10000);
        QCOMPARE(titleOf(box->get(k(7))), u"t7"_s);
    }

    void dropInSlicesJudgesEachRecordWhenReached_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QList<int>>("built"); // keys still built at the end
        QTest::newRow("nothing") << u""_s << QList<int>{};
        QTest::newRow("a later record held") << u"held"_s << QList<int>{7};
        QTest::newRow("a later record changed in place") << u"changed"_s << QList<int>{7};
        QTest::newRow("a dropped record read and held again") << u"reread"_s << QList<int>{1};
        QTest::newRow("a record added") << u"added"_s << QList<int>{10};
    }
    // The pass in slices of three entries, with the box used between the
    // first slice and the rest: only what nothing holds and what is still
    // its frame goes back to it, and every entry reads as it should.
    void dropInSlicesJudgesEachRecordWhenReached()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QList<int>, built);
        Box *box = lazyTitledNotes(10);
        box->values(); // every one built
        const QByteArray file = bytes();
        std::size_t next = 0;
        std::size_t kept = 0;
        // Each call handles three entries from next and advances it; kept collects the entries
        // skipped for now.
        QCOMPARE(box->dropBuilt(&next, 3, &kept), std::size_t(3));
        QCOMPARE(next, std::size_t(3));
        QVERIFY(!box->isBuilt(1));
        QVERIFY(box->isBuilt(3));

        std::map<std::uint32_t, QString> model;
        for (std::uint32_t key = 0; key < 10; ++key) {
            model[key] = u"t%1"_s.arg(key);
        }
        std::shared_ptr<Note> held;
        const std::uint32_t heldKey = meanwhile == u"held"_s ? 7 : 1;
        if (meanwhile == u"held"_s) {
            // Key 7 lies beyond the first slice, so it is held before the pass reaches it.
            held = box->get(k(7)).as<Note>();
        } else if (meanwhile == u"changed"_s) {
            const auto seven = box->get(k(7)).as<Note>();
            seven->title = model[7] = u"t7, changed"_s;
            seven->body = bodyOf(model[7]);
        } else if (meanwhile == u"reread"_s) {
            // Key 1 was dropped in the first slice; reading it rebuilds it, and holding it keeps
            // it built.
            held = box->get(k(1)).as<Note>();
        } else if (meanwhile == u"added"_s) {
            // The add gives key 10, unsynced, so the pass keeps it.
            QCOMPARE(box->add(note(u"t10"_s)), qint64(10));
            model[10] = u"t10"_s;
        }
        const BoxObject *object = held.get();

        std::size_t slices = 1;
        std::size_t dropped = 3;
        while (next < std::size_t(box->length())) {
            dropped += box->dropBuilt(&next, 3, &kept);
            ++slices;
        }
        // One slice per three entries, rounded up: 10 entries take 4 slices, and so do 11.
        QCOMPARE(slices, std::size_t(box->length() + 2) / 3);
        // Holding or changing key 7 keeps it built, so nine are dropped. Key 1 was already counted
        // in the first slice, and adding key 10 makes 11 entries with one kept, so both of those
        // rows count 10.
        QCOMPARE(dropped, std::size_t(meanwhile == u"held"_s || meanwhile == u"changed"_s ? 9 : 10));
        for (std::size_t i = 0; i < std::size_t(box->length()); ++i) {
            const bool stays = built.contains(int(i));
            QVERIFY2(box->isBuilt(i) == stays, qPrintable(u"entry %1"_s.arg(i)));
        }
        if (held) {
            QCOMPARE(box->get(k(heldKey)).as<Note>().get(), object);
            held.reset();
        }
        // Every dropped entry builds again from its frame; key 7 changed in place still holds its
        // new title.
        checkNotes(box, model); // the dropped ones build from their frames again
        if (meanwhile != u"added"_s) {
            QCOMPARE(bytes(), file);
        }
    }

    void addedRecordGoesBackToItsFrameOnceSynced_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("nothing") << u""_s << true;
        QTest::newRow("added after a clear") << u"cleared"_s << true;
        QTest::newRow("held between add and drop") << u"held"_s << false;
        QTest::newRow("not synced yet") << u"unsynced"_s << false;
        QTest::newRow("its sync failed") << u"sync failed"_s << false;
        QTest::newRow("changed in place") << u"changed"_s << false;
        QTest::newRow("put back over its entry") << u"saved"_s << false;
    }
    // A record added to the box is what its frame says once written: it
    // goes back to it like one a read built, once nothing else holds it and
    // the frame is synced, and builds again to an equal record. One held,
    // unsynced or changed since stays the box's object; one put back too.
    void addedRecordGoesBackToItsFrameOnceSynced()
    {
        QFETCH(QString, meanwhile);
        QFETCH(bool, dropped);
        useMemory();
        useLazyNotes();
        Box *box = notes();
        if (meanwhile == u"cleared"_s) {
            box->add(note(u"old"_s));
            // The clear comes after a sync, so the record added next lands on a synced truncation.
            store().syncNow();
            QCOMPARE(box->clear(), 1);
        }
        auto one = note(u"one"_s);
        const qint64 key = box->add(one);
        QCOMPARE(key, qint64(0));
        const Note *object = one.get();
        QString title = u"one"_s;
        if (meanwhile == u"changed"_s || meanwhile == u"saved"_s) {
            one->title = title = u"one, "_s + meanwhile;
            one->body = bodyOf(title);
            if (meanwhile == u"saved"_s) {
                QVERIFY(box->save(one));
            }
        }
        // In the "held" row the test keeps a second reference, which blocks the drop.
        std::shared_ptr<Note> held = meanwhile == u"held"_s ? one : nullptr;
        one.reset();
        // The sync fails only in that row, so the frame is not durable when dropBuilt() runs.
        m_mem->failSync = meanwhile == u"sync failed"_s;
        if (meanwhile != u"unsynced"_s) {
            store().syncNow();
        }
        m_mem->failSync = false;
        std::size_t kept = 0;
        QCOMPARE(box->dropBuilt(&kept), std::size_t(dropped ? 1 : 0));
        QCOMPARE(box->isBuilt(0), !dropped);
        const bool stays = meanwhile == u"changed"_s || meanwhile == u"saved"_s;
        // Held, unsynced or failed-sync records count as kept, to be looked at again later.
        // Changed and saved records stay built for good and are not counted.
        QCOMPARE(kept, std::size_t(dropped || stays ? 0 : 1)); // looked at again later
        if (!dropped) {
            QCOMPARE(box->get(k(0)).as<Note>().get(), object);
        }
        checkNotes(box, {{0, title}});

        // Let go, and synced with the next write: only the changed stays.
        held.reset();
        box->add(note(u"two"_s));
        store().syncNow();
        // Once released and synced, the entry goes back to its frame with the new one, except a
        // record changed in place.
        QCOMPARE(box->dropBuilt(), std::size_t(stays ? 1 : 2));
        QCOMPARE(box->isBuilt(0), stays);
        checkNotes(box, {{0, title}, {1, u"two"_s}});
        reopen();
        // The change in place was never saved, so after the reopen key 0 holds the original title.
        checkNotes(notes(), {{0, meanwhile == u"changed"_s ? u"one"_s : title}, {1, u"two"_s}});
    }

    // The store's own pass takes added records too, once synced.
    void storeDropsAddedRecordsByItself()
    {
        constexpr std::uint32_t n = 4096;
        Box *box = lazyTitledNotes(n);
        // The added record, key 4096, is synced by the store and then dropped like one a read
        // built.
        QCOMPARE(box->add(note(u"t%1"_s.arg(n))), qint64(n));
        QVERIFY(box->isBuilt(n));
        QTRY_VERIFY_WITH_TIMEOUT(!box->isBuilt(n), 10000);
        QCOMPARE(titleOf(box->get(k(n))), u"t%1"_s.arg(n));
    }

    // The store's own pass goes back to the event loop between slices: a
    // record taken in a turn between two of them, ahead of the pass, is
    // kept, and dropped once let go.
    void storeDropsInSlicesBetweenEvents()
    {
        constexpr std::uint32_t n = 4 * 4096;
        Box *box = lazyTitledNotes(n);
        // Slice time 0: the pass returns to the event loop after each slice.
        store().setDropSliceMs(0);
        box->values(); // every one built: the store looks them over a while after
        const Note *last = box->get(k(n - 1)).as<Note>().get();
        std::shared_ptr<Note> held;
        int turnsWithin = 0;
        QTimer turns;
        turns.setInterval(0);
        connect(&turns, &QTimer::timeout, this, [&] {
            // Turns in which entry 0 is already dropped but n - 2 is still built fall inside the
            // pass; the first of them takes a hold on the last entry.
            if (!box->isBuilt(0) && box->isBuilt(n - 2)) {
                ++turnsWithin;
                if (!held) {
                    held = box->get(k(n - 1)).as<Note>();
                }
            }
        });
        turns.start();
        QTRY_VERIFY_WITH_TIMEOUT(!box->isBuilt(n - 2), 10000);
        turns.stop();
        // At least two turns inside the pass show that it gives back control between slices.
        QVERIFY2(turnsWithin >= 2, qPrintable(u"%1 turns within the pass"_s.arg(turnsWithin)));
        QVERIFY(held != nullptr);
        QCOMPARE(held.get(), last);
        // The record taken during the pass stays built until it is let go.
        QVERIFY(box->isBuilt(n - 1));
        QCOMPARE(titleOf(box->get(k(n - 1))), u"t%1"_s.arg(n - 1));
        held.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!box->isBuilt(n - 1), 20000);
        QCOMPARE(titleOf(box->get(k(n - 2))), u"t%1"_s.arg(n - 2));
    }

    void boxdumpPrintsEveryEntryWithoutWriting()
    {
#ifndef BOXDUMP_PATH
        QSKIP("boxdump is not built");
#else
        {
            // A separate store in its own scope, so its boxes are closed and unlocked before the
            // tool runs.
            BoxStore writer;
            registerTestAdapters(writer);
            writer.init(dir());
            writer.openBox(u"Notes"_s)->add(std::make_shared<Note>(u"caf\u00e9 \"1\""_s, u"x"_s));
            OrderedMap map;
            map.insert(u"nom"_s, u"Sow"_s);
            map.insert(u"id"_s, 3);
            Box *shops = writer.openBox(u"Shops"_s);
            shops->add(map);
            shops->add(BoxValue::List{1.5, 2.0, true, BoxValue()});
        }
        // Appends two bytes to notes.box, a tail that does not read, so the tool must report the
        // cut without making it.
        write(bytes() + hex("0700"));
        const QByteArray before = bytes();

        QProcess dump;
        dump.start(builtPath(BOXDUMP_PATH), {dir()});
        QVERIFY(dump.waitForFinished(30000));
        const QString report = QString::fromUtf8(dump.readAllStandardError());
        QVERIFY2(dump.exitCode() == 0, qPrintable(report));
        // One line of JSON per entry, in box and key order.
        const QList<QByteArray> lines = dump.readAllStandardOutput().trimmed().split('\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(QString::fromUtf8(lines[0]),
                 u"{\"box\":\"notes\",\"key\":0,\"value\":{\"lastid\":\"caf\u00e9 \\\"1\\\"\",\"auteur\":\"x\"}}"_s);
        QCOMPARE(lines[1], QByteArray(R"({"box":"shops","key":0,"value":{"nom":"Sow","id":3}})"));
        QCOMPARE(lines[2], QByteArray(R"({"box":"shops","key":1,"value":[1.5,2.0,true,null]})"));
        QVERIFY2(report.contains(u"would truncate it to"_s), qPrintable(report));
        // The box file is unchanged, and the tool created no lock or other file.
        QCOMPARE(bytes(), before);
        QCOMPARE(files(), (QStringList{u"notes.box"_s, u"shops.box"_s}));
#endif
    }
};

// Runs with a QCoreApplication, with no GUI; the event loop it provides drives the syncs, signals
// and drop passes these tests wait on.
QTEST_GUILESS_MAIN(TestBoxStore)
#include "tst_boxstore.moc"
