#include "builtpath.h"
#include "allocationcount.h"
#include "cpubudget.h"
#include "limitedstartrun.h"
#include "recordstore.h"
#include "tempdatadir.h"

#include "models/allupdate.h"
#include "models/boxes.h"
#include "platform/net/jsontext.h"
#include "store/box.h"
#include "sync/outbox.h"

#include <QFile>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A change's line as the program writes it, its sale's upid `upid`.
QByteArray goodLine(int id, const QByteArray &upid)
{
    return "{\"add\":" + QByteArray::number(id) + R"(,"changes":[{"upid":")" + upid
        + R"(","table":"vente","keyp":"3","auteur":"t","action":"create","data":[{"vid":"V)" + upid
        + R"(","montant":"1500"}]}]})";
}

// A change's line whose data is `data`.
QByteArray changeLine(int id, const QByteArray &data)
{
    return "{\"add\":" + QByteArray::number(id)
        + R"(,"changes":[{"upid":"666","table":"vente","keyp":"3","auteur":"t","action":"create","data":)" + data
        + "}]}";
}

// Damaged lines of about `size` bytes that hold millions of tiny values,
// each of another shape, that would build tens of times their length:
// empty containers cost their own allocation too.
void addDamagedRows(qsizetype size)
{
    QTest::addColumn<QByteArray>("line");
    const QByteArray zeros = QByteArray("0,").repeated(size / 2) + "0";
    QTest::newRow("a list of zeros") << QByteArray("[" + zeros + "]");
    QTest::newRow("an object holding zeros") << QByteArray(R"({"add":2,"x":[)" + zeros + "]}");
    QTest::newRow("a change's data of zeros") << changeLine(2, "[" + zeros + "]");
    QTest::newRow("a record holding zeros") << changeLine(2, R"([{"vid":"V","rows":[)" + zeros + "]}]");
    QTest::newRow("a record of as many keys")
        << changeLine(2, "[{" + QByteArray(R"("a":0,)").repeated(size / 6) + R"("b":0}])");
    QTest::newRow("empty changes") << QByteArray(R"({"add":2,"changes":[)" + QByteArray("{},").repeated(size / 3)
                                                 + "{}]}");
    QTest::newRow("lists in a record") << changeLine(2,
                                                     R"([{"rows":[)" + QByteArray("[],").repeated(size / 3) + "[]]}]");
}

QByteArray noteAround(const QByteArray &line)
{
    return goodLine(1, "101") + '\n' + line + '\n' + goodLine(3, "103") + '\n';
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A sale's record of `count` cart rows, as text.
QByteArray saleOfRows(int count)
{
    QByteArray rows;
    for (int i = 0; i < count; ++i) {
        rows += QByteArray(i ? "," : "") + "{\"pid\":\"P" + QByteArray::number(i)
            + "\",\"nom\":\"Riz\",\"qte\":\"2\",\"prix\":\"500\"}";
    }
    return "{\"vid\":\"V1\",\"montant\":\"1500\",\"rows\":[" + rows + "]}";
}

std::shared_ptr<AllUpdate> saleChange(const QString &upid, const BoxValue &record)
{
    auto change = std::make_shared<AllUpdate>();
    change->upid = upid;
    change->table = u"vente"_s;
    change->keyp = u"3"_s;
    change->data = BoxValue::List{record};
    change->auteur = u"t"_s;
    change->action = u"create"_s;
    return change;
}

// `count` change lines of `length` bytes each whose data is a list of
// zeros, as the program notes them, their upids "1" up.
QByteArray linesOfZeros(int count, qsizetype length)
{
    QByteArray text;
    for (int id = 1; id <= count; ++id) {
        const QByteArray n = QByteArray::number(id);
        const QByteArray head = "{\"add\":" + n + R"(,"changes":[{"upid":")" + n
            + R"(","table":"vente","keyp":"3","auteur":"t","action":"create","data":[)";
        const QByteArray tail = "0]}]}\n";
        text += head + QByteArray("0,").repeated((length - head.size() - tail.size() + 1) / 2) + tail;
    }
    return text;
}

// A record of `count` keys, each with a text of its own, in the order written.
BoxValue recordOfKeys(int count)
{
    OrderedMap record;
    for (int n = 0; n < count; ++n) {
        record.append(BoxValue(u"key%1"_s.arg(n, 6, 10, QChar(u'0'))), BoxValue(u"v%1"_s.arg(n)));
    }
    return BoxValue(std::move(record));
}

QStringList queuedUpids()
{
    QStringList upids;
    for (const auto &u : Boxes::getUpdates()->records<AllUpdate>()) {
        upids << u->upid;
    }
    return upids;
}

} // namespace

class TestDamagedNote : public QObject
{
    Q_OBJECT

private slots:
    // A note whose one line holds tens of millions of tiny values, on a
    // machine with 1.5 GiB of address space: the start reads it, queues the
    // changes of the lines around it and goes on.
    void aLineOfTinyValuesStillStarts_data() { addDamagedRows(60 * 1024 * 1024); }

    void aLineOfTinyValuesStillStarts()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer reserves more address space than the limit leaves");
#endif
        QFETCH(QByteArray, line);
        QTemporaryDir data;
        QVERIFY(data.isValid());
        QVERIFY(writeFile(data.filePath(Outbox::fileName()), noteAround(line)));
        line = QByteArray(); // the start's memory is its own
        const std::optional<QStringList> queued = limitedStart(data.path());
        QVERIFY(queued.has_value());
        QCOMPARE(*queued, (QStringList{u"101"_s, u"103"_s}));
    }

    // Such lines smaller, in this program: nothing of a line that would
    // build tens of times its length is built, the start holds the line
    // itself (which grows by doubling while it is read) and a piece.
    void aLineOfTinyValuesIsReadWithinThriceItsLength_data()
    {
        addDamagedRows(8 * 1024 * 1024);
    }

    void aLineOfTinyValuesIsReadWithinThriceItsLength()
    {
        QFETCH(QByteArray, line);
        QVERIFY(AllocationCount::counts());
        TempDataDir dir;
        QVERIFY(writeFile(dir.filePath(Outbox::fileName()), noteAround(line)));
        const RecordStore store(dir.path());
        std::size_t held = 0;
        int queued = -1;
        {
            const AllocationCount::Peak peak;
            queued = Outbox::recover();
            held = peak.bytes();
        }
        QCOMPARE(queued, 2);
        QCOMPARE(queuedUpids(), (QStringList{u"101"_s, u"103"_s}));
        QVERIFY2(held <= 3 * std::size_t(line.size()) + (std::size_t(2) << 20),
                 qPrintable(u"%1 MiB held for a line of %2 MiB"_s.arg(held >> 20).arg(line.size() >> 20)));
    }

    // A note of 2,048 changes of 32 KiB, each a list of zeros (64 MiB), on
    // a machine with 1.5 GiB of address space: the start queues them all.
    // Built, they would take 1.5 GiB; the note's read holds a line at a
    // time, and the queue's changes go back to their frames each time its
    // file is synced.
    void aNoteOfManyCostlyChangesStillStarts()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer reserves more address space than the limit leaves");
#endif
        constexpr int lines = 2048;
        QTemporaryDir data;
        QVERIFY(data.isValid());
        QVERIFY(writeFile(data.filePath(Outbox::fileName()), linesOfZeros(lines, 32 * 1024)));
        const std::optional<QStringList> queued = limitedStart(data.path());
        QVERIFY(queued.has_value());
        QStringList upids;
        for (int id = 1; id <= lines; ++id) {
            upids << QString::number(id);
        }
        QCOMPARE(*queued, upids);
    }

    // Such a note smaller, in this program: finding what it holds builds
    // one line at a time, whatever the number of changes left in it.
    void aNoteIsReadInTheMemoryOfOneLine()
    {
        QVERIFY(AllocationCount::counts());
        constexpr qsizetype length = 32 * 1024;
        TempDataDir dir;
        QVERIFY(writeFile(dir.filePath(Outbox::fileName()), linesOfZeros(256, length)));
        const RecordStore store(dir.path());
        std::size_t held = 0;
        int pending = 0;
        {
            const AllocationCount::Peak peak;
            pending = Outbox::pending();
            held = peak.bytes();
        }
        QCOMPARE(pending, 256);
        // One line's values within their bound (32 times its length and
        // 1 MiB), the line, and a piece of the file.
        QVERIFY2(held <= 34 * std::size_t(length) + (std::size_t(2) << 20), qPrintable(u"%1 KiB held"_s.arg(held >> 10)));
        QCOMPARE(Outbox::recover(), 256);
        QCOMPARE(queuedUpids().size(), 256);
        QCOMPARE(queuedUpids().constLast(), u"256"_s);
    }

    // A change whose record holds 64,000 keys is noted, and read back by
    // the next start, each in a fraction of a second: neither looks a key
    // up among those before it (which took 40 s at that size).
    void aChangeOfManyKeysIsNotedAndReadBackQuickly()
    {
        TempDataDir dir;
        const BoxValue record = recordOfKeys(64000);
        auto first = std::make_unique<RecordStore>(dir.path());
        {
            const CpuBudget budget(10);
            QVERIFY(budget.holds());
            QVERIFY(Outbox::note({saleChange(u"401"_s, record)}) != 0);
        }
        first->closeAll();
        const RecordStore next(dir.path());
        {
            const CpuBudget budget(10);
            QVERIFY(budget.holds());
            QCOMPARE(Outbox::recover(), 1);
        }
        const auto queued = Boxes::getUpdates()->records<AllUpdate>();
        QCOMPARE(queued.size(), std::size_t(1));
        QVERIFY(queued[0]->data.has_value() && queued[0]->data->size() == 1);
        QVERIFY(queued[0]->data->front() == record);
    }

    // A large change of many short texts (a sale of thousands of rows) is
    // noted, and a start after a cut queues it as it was.
    void aLargeChangeIsNotedAndReadBack()
    {
        TempDataDir dir;
        const Json record = *JsonText::read(saleOfRows(20000));
        const auto change = saleChange(u"201"_s, JsonText::toBox(record));
        auto first = std::make_unique<RecordStore>(dir.path());
        QString error;
        QVERIFY2(Outbox::note({change}, &error) != 0, qPrintable(error));
        first->closeAll();
        {
            const RecordStore next(dir.path());
            QCOMPARE(Outbox::recover(), 1);
            const auto queued = Boxes::getUpdates()->records<AllUpdate>();
            QCOMPARE(queued.size(), std::size_t(1));
            QCOMPARE(queued[0]->upid, u"201"_s);
            QVERIFY(queued[0]->data.has_value());
            QCOMPARE(JsonText::write(JsonText::fromBox(BoxValue(*queued[0]->data))),
                     JsonText::write(Json::array({record})));
        }
    }

    // A change whose line would build many times its length (tiny values by
    // the million) is not noted: the caller queues it instead, and nothing
    // is left in the note that a start could not read.
    void aChangeTooCostlyToReadBackIsNotNoted()
    {
        TempDataDir dir;
        const RecordStore store(dir.path());
        BoxValue::List values(std::size_t(2) << 20, BoxValue(qint64(0)));
        OrderedMap record;
        record.insert(u"rows"_s, BoxValue(std::move(values)));
        const auto change = saleChange(u"301"_s, BoxValue(std::move(record)));
        QString error;
        QCOMPARE(Outbox::note({change}, &error), quint64(0));
        QVERIFY(!error.isEmpty());
        QCOMPARE(Outbox::pending(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDamagedNote)
#include "tst_damagednote.moc"
