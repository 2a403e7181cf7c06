/*
 * Tests the record layer end to end: the table of record kinds, writing records into box files and
 * reading them back after a reopen, the exact bytes of a value and its frame, which hand-built
 * frames an opening accepts or refuses, refusal of records with unset fields, when queued changes
 * are built from their frames, and parsing of profiles, city lists and shops from JSON. Helpers in
 * the anonymous namespace assemble values and frames byte by byte, so reads are checked against
 * bytes the store did not write. init gives each test a fresh data directory, and reopen syncs
 * before dropping the store so only what reached disk comes back.
 */
#include "common/clock.h"
#include "data/boutiquer.h"
#include "data/cityone.h"
#include "data/profile.h"
#include "models/recordadapters.h"
#include "models/recordtext.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "store/boxstore.h"
#include "store/bytes.h"
#include "store/crc32.h"
#include "recordstore.h"
#include "tempdatadir.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>
#include <functional>

namespace {

using Tag = std::function<QString(const QString &field)>;

// Sets every field of a new record of kind `typeId` to tag(field name),
// member by member, and lists the names in the order they are set (the
// documented field order). A member wired to the wrong field number shows up
// as a value under the wrong name.
std::shared_ptr<Record> filled(int typeId, const Tag &tag, QStringList &names)
{
// F(pid) sets r.pid to tag("pid") and appends "pid" to names; r is the reference declared in each
// case.
#define F(member) (r.member = tag(QStringLiteral(#member)), names << QStringLiteral(#member))
    // No case exists for 6, so that id, like any unknown one, falls through to nullptr.
    switch (typeId) {
    case 0: {
        auto p = std::make_shared<AllProduct>();
        auto &r = *p;
        F(pid), F(nom), F(upcean), F(prix), F(image), F(shopid), F(quant), F(tpd), F(typec), F(auteur);
        return p;
    }
    case 1: {
        auto p = std::make_shared<AllStock>();
        auto &r = *p;
        F(sid), F(productkey), F(achat), F(quant), F(provider), F(date), F(auteur);
        return p;
    }
    case 2: {
        auto p = std::make_shared<AllUser>();
        auto &r = *p;
        F(uid), F(nom), F(avatar), F(telephone), F(email), F(role), F(auteur), F(actif);
        return p;
    }
    case 3: {
        auto p = std::make_shared<AllVente>();
        auto &r = *p;
        F(vid), F(date), F(montant), F(client), F(type), F(recu), F(auteur), F(mode), F(tva), F(cpar), F(mtc),
            F(motif);
        return p;
    }
    case 4: {
        auto p = std::make_shared<AllItem>();
        auto &r = *p;
        F(id), F(vid), F(nom), F(pid), F(quant), F(prix);
        return p;
    }
    case 5: {
        auto p = std::make_shared<AllReglement>();
        auto &r = *p;
        F(rid), F(date), F(montant), F(client), F(auteur), F(regled);
        return p;
    }
    case 7: {
        auto p = std::make_shared<AllUpdate>();
        auto &r = *p;
        F(upid), F(table), F(keyp);
        // data is not a text, so only its name is listed here in its place in the order; callers
        // fill data themselves.
        names << QStringLiteral("data");
        F(auteur), F(action);
        return p;
    }
    case 8: {
        auto p = std::make_shared<AllIndate>();
        auto &r = *p;
        F(upid), F(inid);
        return p;
    }
    case 9: {
        auto p = std::make_shared<AllConfig>();
        auto &r = *p;
        F(cid), F(uid), F(role), F(pass), F(telephone), F(nom), F(avatar);
        return p;
    }
    case 10: {
        auto p = std::make_shared<AllInventory>();
        auto &r = *p;
        F(invid), F(productId), F(qtt), F(qtr), F(qte), F(ecr), F(date), F(auteur);
        return p;
    }
    case 11: {
        auto p = std::make_shared<AllAbime>();
        auto &r = *p;
        F(aid), F(productId), F(qtt), F(details), F(date), F(auteur);
        return p;
    }
    case 12: {
        auto p = std::make_shared<AllTabale>();
        auto &r = *p;
        F(tabid), F(nbc), F(date), F(auteur);
        return p;
    }
    case 13: {
        auto p = std::make_shared<AllVentab>();
        auto &r = *p;
        F(vtid), F(selecteds), F(tabid), F(vid), F(date), F(auteur);
        return p;
    }
    case 14: {
        auto p = std::make_shared<AllLast>();
        auto &r = *p;
        F(lastid), F(auteur);
        return p;
    }
    case 15: {
        auto p = std::make_shared<AllTeam>();
        auto &r = *p;
        F(tid), F(uid), F(password), F(lastpass), F(salaire), F(date), F(telephone), F(actif), F(naissance), F(sexe),
            F(role), F(tmpass);
        return p;
    }
    case 16: {
        auto p = std::make_shared<AllCaisse>();
        auto &r = *p;
        F(cid), F(auteur), F(datec), F(cash), F(om), F(wave), F(paypal), F(carte), F(credit), F(depense), F(fond),
            F(commentaire), F(etat), F(vcid);
        return p;
    }
    case 17: {
        auto p = std::make_shared<AllValidcaisse>();
        auto &r = *p;
        F(vcid), F(auteur), F(datevc), F(cid);
        return p;
    }
    }
#undef F
    // A null result is caught by the QVERIFY in roundTrip.
    return nullptr;
}

// Linear search of the kind table; an unknown id stops the run, since no test can go on without
// its kind.
const RecordKind &kindOf(int typeId)
{
    for (const RecordKind &kind : recordKinds()) {
        if (kind.schema.typeId == typeId) {
            return kind;
        }
    }
    qFatal("no record kind %d", typeId);
}

// A queued change's data: one map of texts, integers and a list of maps.
BoxValue::List sampleData()
{
    // Numbers kept as texts, such as "02", must come back as the same texts, which a conversion to
    // a number would not give.
    OrderedMap row;
    row.insert(QStringLiteral("pid"), QStringLiteral("1718000000001"));
    row.insert(QStringLiteral("qt"), QStringLiteral("02"));
    OrderedMap map;
    map.insert(QStringLiteral("vid"), QStringLiteral("1718000000000"));
    map.insert(QStringLiteral("key"), BoxValue(7));
    map.insert(QStringLiteral("items"), BoxValue(BoxValue::List{BoxValue(row)}));
    return BoxValue::List{BoxValue(map)};
}

// Little-endian: 0x01020304 becomes the bytes 04 03 02 01.
QByteArray le32(quint32 v)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i) {
        out[i] = char((v >> (8 * i)) & 0xFF);
    }
    return out;
}

// Type byte 4, the UTF-8 length in bytes, then the bytes: "é" gives 04 02 00 00 00 C3 A9.
QByteArray textValue(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return QByteArray(1, '\x04') + le32(quint32(utf8.size())) + utf8;
}

// Type byte 1 followed by the eight bytes of the double as the host stores them.
QByteArray intValue(double v)
{
    QByteArray out(1, '\x01');
    out.append(reinterpret_cast<const char *>(&v), 8);
    return out;
}

// One record value: the type byte, the count byte and (number, value) pairs.
QByteArray recordValue(int typeId, int count, const QList<std::pair<int, QByteArray>> &fields)
{
    QByteArray out;
    // The type byte is typeId plus 32, so kind 14 gives 0x2e; the count is written as given,
    // letting rows claim more fields than follow.
    out += char(typeId + 32);
    out += char(count);
    for (const auto &[number, value] : fields) {
        out += char(number);
        out += value;
    }
    return out;
}

// A whole frame setting the integer key to `value`, with its checksum.
QByteArray frame(quint32 key, const QByteArray &value)
{
    // A zero placeholder for the length, one zero byte, the key and the value; the length counts
    // the checksum too, then replaces the placeholder before the CRC is taken over the whole body.
    // A 15-byte value gives a 24-byte body, length 28 and a 28-byte frame.
    QByteArray body = le32(0) + QByteArray(1, '\0') + le32(key) + value;
    const quint32 length = quint32(body.size() + 4);
    body.replace(0, 4, le32(length));
    const quint32 crc = boxCrc32(reinterpret_cast<const unsigned char *>(body.constData()), std::size_t(body.size()));
    return body + le32(crc);
}

// An unreadable file gives empty bytes, which then fail any comparison with expected content.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Numbers fields from 0 in list order: {"p", "n"} gives (0, text p) and (1, text n).
QList<std::pair<int, QByteArray>> texts(const QStringList &values)
{
    QList<std::pair<int, QByteArray>> out;
    for (int n = 0; n < values.size(); ++n) {
        out.append({n, textValue(values.at(n))});
    }
    return out;
}

} // namespace

class TestRecords : public QObject
{
    Q_OBJECT

private:
    // The store keeps files in this directory, so cleanup resets the store before the directory.
    std::unique_ptr<TempDataDir> m_dir;
    std::unique_ptr<RecordStore> m_store;

    // With openBoxes false, a test opens one box by hand and can catch the error that opening
    // throws.
    void openStore(bool openBoxes = true)
    {
        RecordStore::Options options;
        options.openBoxes = openBoxes;
        options.install = false;
        m_store = std::make_unique<RecordStore>(m_dir->path(), options);
    }
    void reopen()
    {
        // Syncing first puts every added record into the files before the store is destroyed.
        m_store->syncNow();
        m_store.reset();
        openStore();
    }
    // "lasts" gives lasts.box in the test's data directory.
    QString boxFile(const QString &box) const { return m_dir->filePath(box + QStringLiteral(".box")); }

private slots:
    // Runs before each test, so every test starts from an empty data directory.
    void init()
    {
        m_dir = std::make_unique<TempDataDir>();
    }
    void cleanup()
    {
        m_store.reset();
        m_dir.reset();
        // Undoes any fixed time set by recordTexts, so later tests see the real clock.
        Clock::reset();
    }

    void schemasFollowTypeIdOrder()
    {
        // Kind 6 is absent from the table; box names are compared letter for letter, since they
        // name the files on disk.
        const QList<int> ids{0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
        const QStringList boxes{QStringLiteral("prodcts"),   QStringLiteral("stocks"),  QStringLiteral("ussers"),
                                QStringLiteral("allsventttes"), QStringLiteral("items"), QStringLiteral("reglments"),
                                QStringLiteral("updatess"),  QStringLiteral("indates"), QStringLiteral("configs"),
                                QStringLiteral("inventors"), QStringLiteral("abimes"),  QStringLiteral("tabales"),
                                QStringLiteral("ventabs"),   QStringLiteral("lasts"),   QStringLiteral("teamse"),
                                QStringLiteral("caisse"),    QStringLiteral("validcaisse")};
        // Kinds must appear in typeId order, with the box names at the same positions.
        QCOMPARE(int(recordKinds().size()), 17);
        for (int i = 0; i < 17; ++i) {
            const RecordKind &kind = recordKinds().at(std::size_t(i));
            QCOMPARE(kind.schema.typeId, ids.at(i));
            QCOMPARE(kind.schema.box, boxes.at(i));
            QCOMPARE(kind.createAdapter()->typeId(), ids.at(i));
            const auto made = kind.create();
            const auto &object = *made;
            QCOMPARE(typeid(object), kind.type);
            // The lookup by box name must return the very entry in the table, compared by address.
            QCOMPARE(recordKindForBox(boxes.at(i)), &kind);
        }
    }

    // Two rows per kind: one with a distinct text in every field and one with every field empty.
    void roundTrip_data()
    {
        QTest::addColumn<int>("typeId");
        QTest::addColumn<bool>("empty");
        for (const RecordKind &kind : recordKinds()) {
            QTest::newRow(qPrintable(kind.schema.name)) << kind.schema.typeId << false;
            QTest::newRow(qPrintable(kind.schema.name + QStringLiteral(" all empty"))) << kind.schema.typeId << true;
        }
    }

    // Every kind through a real box file and a reopen; every field holds a
    // text of its own, so a field stored under another number shows.
    void roundTrip()
    {
        QFETCH(int, typeId);
        QFETCH(bool, empty);
        const RecordKind &kind = kindOf(typeId);
        openStore();

        // Each field gets the kind name, its own name and non-ASCII characters, so a field read
        // under another number or with a bad encoding shows; the empty row uses "" everywhere.
        const Tag tag = [&](const QString &field) {
            return empty ? QStringLiteral("") : kind.schema.name + QStringLiteral(".") + field + QStringLiteral(" é€");
        };
        QStringList names;
        std::shared_ptr<Record> record = filled(typeId, tag, names);
        QVERIFY(record);
        // The schema's field order must match the order in which filled set the members.
        QCOMPARE(record->schema().fields, names);
        if (auto *update = dynamic_cast<AllUpdate *>(record.get())) {
            update->data = empty ? BoxValue::List{} : sampleData();
        }
        // A new product carries the marker "01"; setting it to "zz" shows what is stored does not
        // come from the member.
        if (auto *product = dynamic_cast<AllProduct *>(record.get())) {
            QCOMPARE(product->marker, QStringLiteral("01"));
            product->marker = QStringLiteral("zz"); // never stored as such
        }

        Box *box = m_store->box(kind.schema.box, &kind.type);
        QString error;
        // The first record in an empty box gets key 0, and the record learns that key.
        QCOMPARE(box->add(BoxValue(record), &error), qint64(0));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(record->boxKey(), qint64(0));

        reopen();
        box = m_store->box(kind.schema.box, &kind.type);
        QCOMPARE(box->length(), 1);
        const auto back = box->lastValue().as<Record>();
        QVERIFY(back);
        const Record &stored = *back;
        QCOMPARE(typeid(stored), kind.type);
        QCOMPARE(back->boxKey(), qint64(0));
        // Every field must come back set, both by number and by name, and as a non-null text even
        // in the empty row.
        for (int n = 0; n < names.size(); ++n) {
            QVERIFY2(back->isSet(n), qPrintable(names.at(n)));
            // data is not a text; it is compared as a whole value after the loop.
            if (names.at(n) == QStringLiteral("data")) {
                continue;
            }
            QCOMPARE(back->field(n), tag(names.at(n)));
            QCOMPARE(back->field(names.at(n)), tag(names.at(n)));
            QVERIFY(!back->field(n).isNull());
        }
        if (auto *update = dynamic_cast<AllUpdate *>(back.get())) {
            QVERIFY(update->data.has_value());
            QVERIFY(BoxValue(*update->data) == BoxValue(empty ? BoxValue::List{} : sampleData()));
        }
        if (auto *product = dynamic_cast<AllProduct *>(back.get())) {
            QCOMPARE(product->marker, QStringLiteral("01"));
        }
    }

    // The store is opened without its boxes, since only its byte writer and one box opened by hand
    // are needed.
    void goldenBytes()
    {
        openStore(false);
        auto last = std::make_shared<AllLast>();
        last->lastid = QStringLiteral("0");
        last->auteur = QStringLiteral("");
        ByteWriter writer(*m_store);
        writer.write(BoxValue(last));
        // 0x2e is kind 14 plus 32, 02 the field count, then field 0 as a text of length 1 holding
        // "0", and field 1 as a text of length 0.
        QCOMPARE(writer.bytes().toHex(' '), QByteArray("2e 02 00 04 01 00 00 00 30 01 04 00 00 00 00"));

        auto product = std::make_shared<AllProduct>();
        for (int n = 0; n < product->fieldCount(); ++n) {
            product->setField(n, QStringLiteral(""));
        }
        product->marker = QStringLiteral("zz");
        ByteWriter productWriter(*m_store);
        productWriter.write(BoxValue(product));
        const QByteArray bytes = productWriter.bytes();
        // 0x20 is kind 0 plus 32; 0x0b is 11 fields: the ten set ones plus the marker.
        QCOMPARE(bytes.left(2).toHex(' '), QByteArray("20 0b"));
        // The marker is written as field 10 with the text "01", whatever the member held.
        QVERIFY2(bytes.endsWith(QByteArray::fromHex("0a040200000030 31")), bytes.toHex(' ').constData());
        // Each empty text field takes 6 bytes (number, type, four length bytes), so 2 + 60, plus 8
        // for the marker field.
        QCOMPARE(bytes.size(), 2 + 10 * 6 + 8);

        // The same bytes are the value of the frame in the box file.
        m_store->openBox(QStringLiteral("lasts"), &typeid(AllLast));
        QCOMPARE(m_store->box<AllLast>(QStringLiteral("lasts"))->add(BoxValue(last)), qint64(0));
        m_store->syncNow();
        const QByteArray file = readAll(boxFile(QStringLiteral("lasts")));
        QCOMPARE(file.size(), 4 + 5 + 15 + 4);
        QCOMPARE(file.mid(9, 15).toHex(' '), QByteArray("2e 02 00 04 01 00 00 00 30 01 04 00 00 00 00"));
    }

    void readTolerance_data()
    {
        QTest::addColumn<int>("typeId");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QStringList>("expected"); // field texts when the read succeeds
        QTest::addColumn<QString>("error");        // part of the error when it fails

        // The ten product fields in order; the product kind reads these alongside a marker that is
        // not among them.
        const QStringList tenProduct{QStringLiteral("p"), QStringLiteral("n"), QStringLiteral("u"), QStringLiteral("1 500"),
                                     QStringLiteral("default.png"), QStringLiteral("s"), QStringLiteral("-3"),
                                     QStringLiteral("Produit"), QStringLiteral(""), QStringLiteral("t")};
        const QString ok;
        // Kind 8 has two text fields, upid then inid; fields may come in any order.
        QTest::newRow("shuffled fields")
            << 8 << recordValue(8, 2, {{1, textValue(QStringLiteral("b"))}, {0, textValue(QStringLiteral("a"))}})
            << QStringList{QStringLiteral("a"), QStringLiteral("b")} << ok;
        // An unknown field number is skipped.
        QTest::newRow("extra field")
            << 8
            << recordValue(8, 3,
                           {{0, textValue(QStringLiteral("a"))}, {20, textValue(QStringLiteral("z"))},
                            {1, textValue(QStringLiteral("b"))}})
            << QStringList{QStringLiteral("a"), QStringLiteral("b")} << ok;
        // A repeated number takes the later value.
        QTest::newRow("duplicated field keeps the later")
            << 8
            << recordValue(8, 3,
                           {{0, textValue(QStringLiteral("a"))}, {1, textValue(QStringLiteral("b"))},
                            {0, textValue(QStringLiteral("c"))}})
            << QStringList{QStringLiteral("c"), QStringLiteral("b")} << ok;
        // With or without a marker field in the bytes, the product reads its marker as "01".
        QTest::newRow("product without marker") << 0 << recordValue(0, 10, texts(tenProduct)) << tenProduct << ok;
        auto withMarker = texts(tenProduct);
        withMarker.append({10, textValue(QStringLiteral("99"))});
        QTest::newRow("product with another marker") << 0 << recordValue(0, 11, withMarker) << tenProduct << ok;

        // A field left out makes the opening fail, naming that field.
        QTest::newRow("missing field")
            << 8 << recordValue(8, 1, {{0, textValue(QStringLiteral("a"))}}) << QStringList() << QStringLiteral("inid");
        // Each field is judged by its last value: a number in a text field fails, but a later text
        // for the same number wins.
        QTest::newRow("number in a text field")
            << 8 << recordValue(8, 2, {{0, textValue(QStringLiteral("a"))}, {1, intValue(5)}}) << QStringList()
            << QStringLiteral("inid");
        QTest::newRow("text after a number keeps the text")
            << 8
            << recordValue(8, 3,
                           {{0, textValue(QStringLiteral("a"))}, {1, intValue(5)}, {1, textValue(QStringLiteral("b"))}})
            << QStringList{QStringLiteral("a"), QStringLiteral("b")} << ok;
        QTest::newRow("number after a text is of the wrong kind")
            << 8
            << recordValue(8, 3,
                           {{0, textValue(QStringLiteral("a"))}, {1, textValue(QStringLiteral("b"))}, {1, intValue(5)}})
            << QStringList() << QStringLiteral("inid");
        // A value of type 0 is refused in a text field.
        QTest::newRow("null in a text field")
            << 8 << recordValue(8, 2, {{0, textValue(QStringLiteral("a"))}, {1, QByteArray(1, '\0')}}) << QStringList()
            << QStringLiteral("inid");
        // The count promises three fields but only two follow.
        QTest::newRow("count beyond the data")
            << 8 << recordValue(8, 3, {{0, textValue(QStringLiteral("a"))}, {1, textValue(QStringLiteral("b"))}})
            << QStringList() << QStringLiteral("Not enough bytes available.");
        // Texts that are not plain ASCII, or that run short, are judged byte by byte.
        const auto rawText = [](const QByteArray &bytes, quint32 size) -> QByteArray {
            return QByteArray(1, '\x04') + le32(size) + bytes;
        };
        QTest::newRow("accented text")
            << 8 << recordValue(8, 2, {{0, textValue(QStringLiteral("a"))}, {1, textValue(QStringLiteral("é"))}})
            << QStringList{QStringLiteral("a"), QStringLiteral("é")} << ok;
        // Bytes that are not valid UTF-8 fail the opening.
        QTest::newRow("bad UTF-8 in a field")
            << 8 << recordValue(8, 2, {{0, textValue(QStringLiteral("a"))}, {1, rawText("\xC3\x28", 2)}})
            << QStringList() << QStringLiteral("Invalid UTF-8");
        // Even a text under an unknown field number, which is skipped, must be valid UTF-8.
        QTest::newRow("bad UTF-8 past the fields")
            << 8
            << recordValue(8, 3,
                           {{0, textValue(QStringLiteral("a"))}, {20, rawText("\xFF", 1)},
                            {1, textValue(QStringLiteral("b"))}})
            << QStringList() << QStringLiteral("Invalid UTF-8");
        // The length claims 9 bytes where only 1 follows.
        QTest::newRow("text longer than the data")
            << 8 << recordValue(8, 2, {{0, textValue(QStringLiteral("a"))}, {1, rawText("b", 9)}}) << QStringList()
            << QStringLiteral("Not enough bytes available.");
        // A queued change's six fields as texts; its data field, number 3, holding a text is
        // refused with a message naming data.
        auto update = texts({QStringLiteral("u"), QStringLiteral("vente"), QStringLiteral("0"), QStringLiteral("[]"),
                             QStringLiteral("a"), QStringLiteral("create")});
        QTest::newRow("queued change whose data is a text")
            << 7 << recordValue(7, 6, update) << QStringList() << QStringLiteral("data");
        // A queued change stays in its frame at the opening: its data is
        // checked where it lies, and must be refused as a read refuses it.
        const auto list = [](quint32 count, const QByteArray &values) -> QByteArray {
            // Type byte 0x0a, then the entry count, then the entries.
            return QByteArray(1, '\x0a') + le32(count) + values;
        };
        // Keeps fields 0 to 2 and 4 to 5 and puts every given value at field 3 in order, so with
        // two values the later one counts: changeWith({a, b}) has seven fields.
        const auto changeWith = [&update](const QList<QByteArray> &data) {
            auto fields = update.mid(0, 3);
            for (const QByteArray &value : data) {
                fields.append({3, value});
            }
            fields.append(update.mid(4));
            return recordValue(7, int(fields.size()), fields);
        };
        // Expected texts for an accepted change: data is no text, so its field reads as empty.
        const QStringList change{QStringLiteral("u"), QStringLiteral("vente"), QStringLiteral("0"), QString(),
                                 QStringLiteral("a"), QStringLiteral("create")};
        // Type byte 0x0b, one entry, the key text "n" and the number 0.
        const QByteArray map = QByteArray(1, '\x0b') + le32(1) + textValue(QStringLiteral("n")) + intValue(0);
        // A list of three entries: a map, a text and a value of type 0, which the data accepts
        // though a text field refuses it.
        QTest::newRow("queued change whose data is a list")
            << 7 << changeWith({list(3, map + textValue(QStringLiteral("é")) + QByteArray(1, '\0'))}) << change << ok;
        // As for texts and numbers, the later value decides: a list after a text is accepted, a
        // text after a list is refused.
        QTest::newRow("queued change whose data is a text, then a list")
            << 7 << changeWith({textValue(QStringLiteral("[]")), list(0, {})}) << change << ok;
        QTest::newRow("queued change whose data is a list, then a text")
            << 7 << changeWith({list(0, {}), textValue(QStringLiteral("[]"))}) << QStringList() << QStringLiteral("data");
        QTest::newRow("bad UTF-8 in a queued change's data")
            << 7 << changeWith({list(1, rawText("\xC3\x28", 2))}) << QStringList() << QStringLiteral("Invalid UTF-8");
        // A NaN number inside the data is refused.
        QTest::newRow("NaN in a queued change's data")
            << 7 << changeWith({list(1, intValue(std::nan("")))}) << QStringList() << QStringLiteral("out of range");
        QTest::newRow("unknown value in a queued change's data")
            << 7 << changeWith({list(1, QByteArray(1, '\x13'))}) << QStringList() << QStringLiteral("unknown typeId");
        // The list claims two entries but holds one.
        QTest::newRow("queued change's data longer than its frame")
            << 7 << changeWith({list(2, intValue(0))}) << QStringList() << QStringLiteral("Not enough bytes available.");
        // Seventy lists, each holding the one before, around a single value of type 0.
        QByteArray deep(1, '\0');
        for (int i = 0; i < 70; ++i) {
            deep = list(1, deep);
        }
        QTest::newRow("queued change's data nested too deeply")
            << 7 << changeWith({deep}) << QStringList() << QStringLiteral("nested too deeply");
    }

    // Each failing row fails the opening and leaves the file byte for byte.
    void readTolerance()
    {
        QFETCH(int, typeId);
        QFETCH(QByteArray, value);
        QFETCH(QStringList, expected);
        QFETCH(QString, error);
        const RecordKind &kind = kindOf(typeId);
        const QString path = boxFile(kind.schema.box);
        // The whole box file is one frame with key 0 around the row's value.
        const QByteArray bytes = frame(0, value);
        writeAll(path, bytes);
        openStore(false);

        // Failing rows must throw BoxError from openBox; reaching QFAIL means the box opened.
        if (!error.isEmpty()) {
            try {
                m_store->openBox(kind.schema.box, &kind.type);
                QFAIL("the box opened");
            } catch (const BoxError &e) {
                QVERIFY2(e.message().contains(error), qPrintable(e.message()));
            }
            // Both after a failure and after a success, the file must be left byte for byte as
            // written.
            QCOMPARE(readAll(path), bytes);
            return;
        }
        Box *box = m_store->openBox(kind.schema.box, &kind.type);
        QCOMPARE(box->length(), 1);
        const auto record = box->lastValue().as<Record>();
        QVERIFY(record);
        // The marker is not counted among the fields, so a product has ten.
        QCOMPARE(record->fieldCount(), expected.size());
        for (int n = 0; n < expected.size(); ++n) {
            QCOMPARE(record->field(n), expected.at(n));
        }
        if (auto *product = dynamic_cast<AllProduct *>(record.get())) {
            QCOMPARE(product->marker, QStringLiteral("01"));
        }
        QCOMPARE(readAll(path), bytes);
    }

    // One row per kind whose record is filled and then has a single field cleared.
    void unsetFieldFailsTheWrite_data()
    {
        QTest::addColumn<int>("typeId");
        QTest::addColumn<QString>("field");
        QTest::newRow("sale without montant") << 3 << QStringLiteral("montant");
        QTest::newRow("product without auteur") << 0 << QStringLiteral("auteur");
        QTest::newRow("queued change without data") << 7 << QStringLiteral("data");
        QTest::newRow("register closing without vcid") << 16 << QStringLiteral("vcid");
    }

    void unsetFieldFailsTheWrite()
    {
        QFETCH(int, typeId);
        QFETCH(QString, field);
        const RecordKind &kind = kindOf(typeId);
        openStore();
        QStringList names;
        // The tag is the field name itself, so every field starts set and non-empty.
        std::shared_ptr<Record> record = filled(typeId, [](const QString &f) { return f; }, names);
        auto *update = dynamic_cast<AllUpdate *>(record.get());
        if (update) {
            update->data = sampleData();
        }
        // Only the kind 7 row names data, so update is non-null here.
        if (field == QStringLiteral("data")) {
            update->data.reset();
        } else {
            // A null text unsets the field.
            record->setField(field, QString());
        }
        // The cleared field must be the first one reported unset.
        QCOMPARE(record->firstUnsetField(), field);

        Box *box = m_store->box(kind.schema.box, &kind.type);
        QString error;
        // The add fails with -1, the error names the field, the box stays empty and the record is
        // not marked as stored.
        QCOMPARE(box->add(BoxValue(record), &error), qint64(-1));
        QVERIFY2(error.contains(field), qPrintable(error));
        QCOMPARE(box->length(), 0);
        QVERIFY(!record->isInBox());
        m_store->syncNow();
        // Size 0, which is also what QFileInfo gives for a missing file: nothing was written
        // either way.
        QCOMPARE(QFileInfo(boxFile(kind.schema.box)).size(), qint64(0));

        reopen();
        QCOMPARE(m_store->box(kind.schema.box, &kind.type)->length(), 0);
    }

    // The queue's changes stay in their frames like the other records: one
    // added is dropped back once synced, and each is built when read.
    void queuedChangesStayInTheirFrames()
    {
        openStore();
        QStringList names;
        // Kind 7 is built as AllUpdate, so the static cast holds.
        auto change = std::static_pointer_cast<AllUpdate>(filled(7, [](const QString &f) { return f; }, names));
        change->data = sampleData();
        Box *box = m_store->box<AllUpdate>(QStringLiteral("updatess"));
        QCOMPARE(box->add(BoxValue(change)), qint64(0));
        // Dropping the test's pointer leaves the box holding the only copy of the object.
        change.reset();
        QCOMPARE(box->dropBuilt(), std::size_t(0)); // not on disk yet: the object is the only copy
        QVERIFY(box->isBuilt(0));
        QVERIFY(m_store->syncNow());
        // Once synced, the frame on disk can rebuild the object, so it is dropped and counted.
        QCOMPARE(box->dropBuilt(), std::size_t(1));
        QVERIFY(!box->isBuilt(0));
        const auto same = [](const std::shared_ptr<AllUpdate> &back) {
            return back && back->upid == QStringLiteral("upid") && back->action == QStringLiteral("action")
                && back->data && BoxValue(*back->data) == BoxValue(sampleData());
        };
        // valueAt builds the object and keeps it, so the record is built again afterwards.
        QVERIFY(same(box->valueAt(0).as<AllUpdate>()));
        QVERIFY(box->isBuilt(0));

        reopen();
        box = m_store->box<AllUpdate>(QStringLiteral("updatess"));
        QCOMPARE(box->length(), 1);
        QVERIFY(!box->isBuilt(0));
        // readAt builds the object without keeping it, so the record stays unbuilt.
        QVERIFY(same(box->readAt(0).as<AllUpdate>()));
        QVERIFY(!box->isBuilt(0));
        QVERIFY(same(box->valueAt(0).as<AllUpdate>()));
    }

    // newId gives the fixed clock's milliseconds as text; nowText gives the same instant as local
    // date and time with three-digit milliseconds.
    void recordTexts()
    {
        // 1718000000123 ms is 1718000000 s, which is 2024-06-10 06:13:20 UTC, plus 123 ms.
        Clock::setFixed(1718000000123);
        QCOMPARE(RecordText::newId(), QStringLiteral("1718000000123"));
        QCOMPARE(RecordText::newId().size(), 13);
        // Tests run in Africa/Dakar, which is UTC all year.
        QCOMPARE(RecordText::nowText(), QStringLiteral("2024-06-10 06:13:20.123"));
        // A whole second still prints three zero digits of milliseconds.
        Clock::setFixed(1718000000000);
        QCOMPARE(RecordText::nowText(), QStringLiteral("2024-06-10 06:13:20.000"));
    }

    void profileFromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error");
        // Every expected key as a text, plus an extra number key that must be ignored.
        const QByteArray full = R"({"id":"9","nom":"Awa","uid":"u1","telephone":"771234567","avatar":"default.png",)"
                                R"("lastpass":"1","otp":"1234","token":"t0k","role":"4","extra":1})";
        QTest::newRow("complete") << full << QString();
        // Each refusal names the key at fault: a missing otp, a number id, a null role.
        QTest::newRow("without otp") << QByteArray(full).replace(R"("otp":"1234",)", "") << QStringLiteral("otp");
        QTest::newRow("number id") << QByteArray(full).replace(R"("id":"9")", R"("id":9)") << QStringLiteral("id");
        QTest::newRow("null role") << QByteArray(full).replace(R"("role":"4")", R"("role":null)")
                                   << QStringLiteral("role");
        QTest::newRow("a list") << QByteArray("[]") << QStringLiteral("object");
        QTest::newRow("not JSON") << QByteArray(full).chopped(1) << QStringLiteral("JSON");
        QTest::newRow("text after the object") << QByteArray(full + " x") << QStringLiteral("JSON");
        // With a key twice, the last value counts: a number id followed by a text id is accepted.
        QTest::newRow("a key twice, the last a text")
            << QByteArray(full).replace(R"("id":"9")", R"("id":9)").replace(R"("extra":1)", R"("extra":1,"id":"9")")
            << QString();
        // Here the last id is a list, so the profile is refused.
        QTest::newRow("a key twice, the last not a text")
            << QByteArray(full).replace(R"("extra":1)", R"("id":[])") << QStringLiteral("id");
        // An otp nested in another object does not count as the top-level key.
        QTest::newRow("only nested") << QByteArray(full).replace(R"("otp":"1234",)", R"("x":{"otp":"1234"},)")
                                     << QStringLiteral("otp");
        // Escapes decode to "id" and "9", so this row reads like the complete one.
        QTest::newRow("escaped") << QByteArray(full).replace(R"("id":"9")", R"("\u0069d":"\u0039")") << QString();
    }

    void profileFromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        QString message;
        const std::optional<Profile> profile = Profile::fromJson(json, &message);
        if (!error.isEmpty()) {
            QVERIFY(!profile);
            QVERIFY2(message.contains(error), qPrintable(message));
            // A failure message must not carry the token's value.
            QVERIFY(!message.contains(QStringLiteral("t0k")));
            return;
        }
        QVERIFY(profile);
        QCOMPARE(profile->id, QStringLiteral("9"));
        QCOMPARE(profile->nom, QStringLiteral("Awa"));
        QCOMPARE(profile->uid, QStringLiteral("u1"));
        QCOMPARE(profile->telephone, QStringLiteral("771234567"));
        QCOMPARE(profile->avatar, QStringLiteral("default.png"));
        QCOMPARE(profile->lastpass, QStringLiteral("1"));
        QCOMPARE(profile->otp, QStringLiteral("1234"));
        QCOMPARE(profile->token, QStringLiteral("t0k"));
        QCOMPARE(profile->role, QStringLiteral("4"));
    }

    void cityOneFromJson()
    {
        // The extra key x is ignored, and the non-ASCII name comes through unchanged.
        const auto cities = CityOne::listFromJSON(R"([{"id":"1","nom":"Dakar"},{"id":"2","nom":"Thiès","x":0}])");
        QVERIFY(cities);
        QCOMPARE(cities->size(), 2);
        QCOMPARE(cities->at(1).id, QStringLiteral("2"));
        QCOMPARE(cities->at(1).nom, QStringLiteral("Thiès"));

        QString error;
        // A number id in any entry refuses the whole list, with "id" in the message.
        QVERIFY(!CityOne::listFromJSON(R"([{"id":"1","nom":"Dakar"},{"id":2,"nom":"Thiès"}])", &error));
        QVERIFY(error.contains(QStringLiteral("id")));
        // Without an error text, a missing nom, an object instead of a list or a list of texts is
        // still refused.
        QVERIFY(!CityOne::listFromJSON(R"([{"id":"1"}])"));
        QVERIFY(!CityOne::listFromJSON("{}"));
        QVERIFY(!CityOne::listFromJSON(R"(["Dakar"])"));
    }

    // A list of cities or categories, read as the built list would give it:
    // "1:Dakar|2:Thiès" for its entries, or the word its refusal names.
    void cityOneListsReadAsBuilt_data()
    {
        // entries joins "id:nom" of each entry with "|"; the empty list gives an empty text.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("entries");
        QTest::addColumn<QString>("error");
        QTest::newRow("good") << QByteArray(R"([{"id":"1","nom":"Dakar"},{"nom":"Thiès","id":"2"}])")
                              << QStringLiteral("1:Dakar|2:Thiès") << QString();
        QTest::newRow("empty") << QByteArray(" [ ] ") << QString() << QString();
        // Only each entry's own top-level keys count; ids and noms nested deeper are ignored.
        QTest::newRow("other keys, ids deeper")
            << QByteArray(R"([{"x":{"id":7,"nom":null},"id":"1","y":[{"id":"9"}],"nom":"Dakar","z":[[]]}])")
            << QStringLiteral("1:Dakar") << QString();
        // As for profiles, the last value of a repeated key decides.
        QTest::newRow("a key twice, the last a text")
            << QByteArray(R"([{"id":1,"nom":"Dakar","id":"1"}])") << QStringLiteral("1:Dakar") << QString();
        QTest::newRow("a key twice, the last not a text")
            << QByteArray(R"([{"id":"1","nom":"Dakar","id":{"a":"1"}}])") << QString() << QStringLiteral("\"id\"");
        // Empty texts are accepted, giving ":" for the entry.
        QTest::newRow("empty texts") << QByteArray(R"([{"id":"","nom":""}])") << QStringLiteral(":") << QString();
        QTest::newRow("escapes") << QByteArray(R"([{"id":"\u0031","nom":"Thi\u00e8s"}])")
                                 << QStringLiteral("1:Thiès") << QString();
        QTest::newRow("nom missing") << QByteArray(R"([{"id":"1","nom":"Dakar"},{"id":"2"}])") << QString()
                                     << QStringLiteral("\"nom\" is missing");
        QTest::newRow("nom null") << QByteArray(R"([{"id":"1","nom":null}])") << QString()
                                  << QStringLiteral("\"nom\" is not a text");
        QTest::newRow("an entry not an object")
            << QByteArray(R"([{"id":"1","nom":"Dakar"},"Thiès"])") << QString() << QStringLiteral("object");
        QTest::newRow("a list in the list") << QByteArray(R"([[{"id":"1","nom":"Dakar"}]])") << QString()
                                            << QStringLiteral("object");
        QTest::newRow("an object") << QByteArray(R"({"id":"1","nom":"Dakar"})") << QString()
                                   << QStringLiteral("list");
        QTest::newRow("null") << QByteArray("null") << QString() << QStringLiteral("list");
        QTest::newRow("cut short") << QByteArray(R"([{"id":"1","nom":"Dakar"})") << QString()
                                   << QStringLiteral("list");
        QTest::newRow("text after the list") << QByteArray(R"([{"id":"1","nom":"Dakar"}] x)") << QString()
                                             << QStringLiteral("list");
        // The expected word is "list", not "id": the text as a whole is judged before the bad
        // entry's id.
        QTest::newRow("a bad entry, then not JSON")
            << QByteArray(R"([{"id":2,"nom":"Dakar"},tru])") << QString() << QStringLiteral("list");
    }

    void cityOneListsReadAsBuilt()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, entries);
        QFETCH(QString, error);
        QString message;
        const std::optional<QList<CityOne>> list = CityOne::listFromJSON(text, &message);
        if (!error.isEmpty()) {
            QVERIFY(!list);
            QVERIFY2(message.contains(error), qPrintable(message));
            return;
        }
        QVERIFY2(list, qPrintable(message));
        QStringList read;
        for (const CityOne &entry : *list) {
            read.append(entry.id + u':' + entry.nom);
        }
        QCOMPARE(read.join(u'|'), entries);
    }

    void boutiquerKeepsWhatCame()
    {
        // The telephone is a JSON number and montant is null.
        const QJsonObject shop = QJsonDocument::fromJson(
                                     R"({"catalogue":"1","id":"5","nom":"Chez Awa","telephone":771234567,"montant":null})")
                                     .object();
        const Boutiquer b = Boutiquer::fromJson(shop);
        QCOMPARE(b.nom, QJsonValue(QStringLiteral("Chez Awa")));
        // Values are kept as the JSON had them: the telephone stays a number.
        QCOMPARE(b.telephone, QJsonValue(771234567));
        QVERIFY(b.montant.isNull());

        // Keys absent from the object stay undefined, unlike montant above, which was null.
        const Boutiquer bare = Boutiquer::fromJson(QJsonObject{});
        QVERIFY(bare.nom.isUndefined());
        QVERIFY(bare.montant.isUndefined());
    }
};

// Runs the tests with a core application and no GUI; the moc include is needed because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
