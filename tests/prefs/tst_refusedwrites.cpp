/*
 * Qt Test cases for what Preferences keeps in memory when a write fails. Each row first stores
 * preferences and a token through a FileCredentialStore. It then makes one file fail at its write,
 * at its sync, or by being unreadable, and attempts one kind of write. The test then checks that
 * the write was refused with an error, that the file bytes did not change, and that both memory
 * and a fresh store show the same values. A second test covers a directory sync that fails after
 * the new file has already replaced the old one.
 */
#include "platform/prefs/filecredentialstore.h"
#include "platform/prefs/preferences.h"
#include "refusingfilesystem.h"
#include "tempdatadir.h"
#include "temppreferences.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Does nothing when the file cannot be opened; the later load then takes the missing-file path
// instead.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
    }
}

} // namespace

// A write the disk refuses (or that a file it could not read refuses)
// leaves memory as the file is: the program never acts on a value the next
// start would not find.
class TestRefusedWrites : public QObject
{
    Q_OBJECT

private slots:
    // Seven writers, each with a refused write or a refused sync, give 14 rows; two more rows pair
    // a writer with a preferences file that cannot be parsed.
    void aRefusedWriteLeavesMemoryAsTheFileIs_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("refusal");
        const QStringList writers{u"setString, a new key"_s,
                                  u"setString, a known key"_s,
                                  u"setStrings"_s,
                                  u"setStrings with the token"_s,
                                  u"remove"_s,
                                  u"token"_s,
                                  u"remove the token"_s};
        for (const QString &writer : writers) {
            for (const QString &refusal : {u"write"_s, u"sync"_s}) {
                QTest::addRow("%s, %s refused", qPrintable(writer), qPrintable(refusal)) << writer << refusal;
            }
        }
        for (const QString &writer : {u"setString, a new key"_s, u"setStrings"_s}) {
            QTest::addRow("%s, an unreadable file", qPrintable(writer)) << writer << u"unreadable"_s;
        }
    }

    void aRefusedWriteLeavesMemoryAsTheFileIs()
    {
        QFETCH(QString, writer);
        QFETCH(QString, refusal);
        const TempDataDir dir;
        const QString prefsFile = dir.filePath(u"preferences.json"_s);
        const QString secrets = dir.filePath(u"credentials.json"_s);
        auto store = std::make_shared<FileCredentialStore>(secrets);
        // Truncated JSON, so load fails and every write must be refused.
        if (refusal == u"unreadable") {
            writeFile(prefsFile, "{\"connect\": ");
        } else {
            Preferences prefs(prefsFile, store);
            QVERIFY(prefs.load());
            QVERIFY(prefs.setStrings({{u"uid"_s, u"u1"_s}, {u"shopid"_s, u"7"_s}, {u"connect"_s, u"in"_s}}));
            QVERIFY(prefs.setString(Preferences::tokenKey(), u"t1"_s));
        }
        const bool token = writer.contains(u"token");
        // Writers that touch only the token make credentials.json fail; "setStrings with the
        // token" makes the preferences file fail instead, so its token part can still succeed.
        const QString refused = token && writer != u"setStrings with the token" ? secrets : prefsFile;
        const QByteArray fileBefore = fileBytes(refused);

        RefusingFileSystem files;
        // The second argument is true only in sync rows, selecting whether the write itself or its
        // sync fails.
        files.failFiles([&refused](const QString &path) { return path.startsWith(refused); }, refusal == u"sync");
        store->setFileSystem(&files);
        Preferences prefs(prefsFile, store);
        prefs.setFileSystem(&files);
        // Load fails only for the unreadable file.
        QCOMPARE(prefs.load(), refusal != u"unreadable");
        const QStringList before = preferencesSeen(prefs);

        QString error;
        bool written = true;
        if (writer == u"setString, a new key") {
            written = prefs.setString(u"boutique"_s, u"Chez Awa"_s, &error);
        } else if (writer == u"setString, a known key") {
            written = prefs.setString(u"uid"_s, u"u2"_s, &error);
        } else if (writer == u"setStrings") {
            written = prefs.setStrings({{u"boutique"_s, u"Chez Awa"_s}, {u"shopid"_s, u"8"_s}}, &error);
        } else if (writer == u"setStrings with the token") {
            // The token is kept apart and taken; the file's keys are refused together.
            written = prefs.setStrings({{u"shopid"_s, u"8"_s}, {Preferences::tokenKey(), u"t2"_s}}, &error);
        } else if (writer == u"remove") {
            written = prefs.remove(u"shopid"_s, &error);
        } else if (writer == u"token") {
            written = prefs.setString(Preferences::tokenKey(), u"t2"_s, &error);
        } else {
            written = prefs.remove(Preferences::tokenKey(), &error);
        }
        QVERIFY(!written);
        QVERIFY(!error.isEmpty());
        QCOMPARE(fileBytes(refused), fileBefore);
        QStringList expected = before;
        if (writer == u"setStrings with the token") {
            // The token is stored in credentials.json, which does not fail here, so "t2" is kept
            // while the file's keys are refused together.
            expected.replace(expected.indexOf(u"token=t1"_s), u"token=t2"_s);
        }
        QCOMPARE(preferencesSeen(prefs), expected);

        // What a new start reads is what memory held.
        store->setFileSystem(nullptr);
        Preferences again(prefsFile, std::make_shared<FileCredentialStore>(secrets));
        // Not checked, because in unreadable rows this load is expected to fail.
        again.load();
        QCOMPARE(preferencesSeen(again), expected);
    }

    // The folder's sync refused after the rename, and the earlier text could
    // not be put back: the file holds the new values, and so does memory.
    void aWriteTheFileKeptIsKept()
    {
        const TempDataDir dir;
        const QString prefsFile = dir.filePath(u"preferences.json"_s);
        {
            Preferences prefs(prefsFile, nullptr);
            QVERIFY(prefs.load());
            QVERIFY(prefs.setString(u"shopid"_s, u"7"_s));
        }
        // Shared by both lambdas, so a failed directory sync makes every later file operation
        // fail, including any attempt to restore the earlier content.
        auto failed = std::make_shared<bool>(false);
        RefusingFileSystem files;
        files.syncsDirectory = [failed](const QString &, QString *error) {
            *failed = true;
            *error = u"Input/output error"_s;
            return false;
        };
        files.refuses = [failed](const QString &) { return *failed; };
        Preferences prefs(prefsFile, nullptr);
        prefs.setFileSystem(&files);
        QVERIFY(prefs.load());

        QVERIFY(prefs.setString(u"shopid"_s, u"8"_s));
        // The write still succeeds, and both memory and a fresh store read "8", because the rename
        // had already put the new file in place.
        QVERIFY(*failed);
        QCOMPARE(prefs.getString(u"shopid"_s), u"8"_s);
        Preferences again(prefsFile, nullptr);
        QVERIFY(again.load());
        QCOMPARE(again.getString(u"shopid"_s), u"8"_s);
    }
};

QTEST_GUILESS_MAIN(TestRefusedWrites)
#include "tst_refusedwrites.moc"
