/*
 * Qt Test cases for Preferences, which keeps string settings in a JSON file inside a temporary
 * data directory and sends the token key to a separate credential store. Before each test, init
 * gives it an empty directory and an empty MemoryCredentialStore. Tests open a store through
 * open(), write to it, then open a second Preferences on the same file to check what a later start
 * would read. Failing disks are simulated by giving a RefusingFileSystem to both Preferences and
 * FileCredentialStore through setFileSystem. WaitingCredentialStore checks what happens while a
 * credential call waits inside a nested event loop.
 */
#include "platform/prefs/filecredentialstore.h"
#include "platform/prefs/keychaincredentialstore.h"
#include "platform/prefs/memorycredentialstore.h"
#include "platform/prefs/preferences.h"
#include "refusingfilesystem.h"
#include "tempdatadir.h"
#include "waitingcredentialstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTest>

#include <sys/stat.h>

namespace {

// Returns only the permission bits from POSIX stat, so a regular file with mode 0100600 gives
// 0600; returns -1 when stat fails, which never matches an expected mode.
int modeOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return -1;
    }
    return int(st.st_mode & 0777);
}

// A file that cannot be opened reads as an empty array, so a missing file and an empty file
// compare equal here.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Kept at namespace scope because qInstallMessageHandler takes a plain function with no context;
// tokenFallsBackToAPrivateFile clears it before installing collect.
QStringList g_messages;
void collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages.append(message);
}

} // namespace

class TestPrefs : public QObject
{
    Q_OBJECT

private:
    // Recreated by init and reset by cleanup, so no test sees files from an earlier one.
    std::unique_ptr<TempDataDir> m_dir;
    // Shared with every Preferences made by open(), so a token written by one store is visible to
    // the next store opened in the same test.
    std::shared_ptr<MemoryCredentialStore> m_credentials;

    QString prefsFile() const { return m_dir->filePath(QStringLiteral("preferences.json")); }
    // A failed load only logs a warning and still returns the store; tests that depend on loading
    // check isLoaded or load() themselves.
    std::unique_ptr<Preferences> open()
    {
        auto prefs = std::make_unique<Preferences>(prefsFile(), m_credentials);
        if (!prefs->load()) {
            qWarning("load failed: %s", qPrintable(prefs->errorString()));
        }
        return prefs;
    }

private slots:
    // Qt Test calls this before each test function and each data row.
    void init()
    {
        m_dir = std::make_unique<TempDataDir>();
        m_credentials = std::make_shared<MemoryCredentialStore>();
    }
    void cleanup()
    {
        // oneSharedStore registers a store that is destroyed when that test ends; clearing the
        // instance here means no later test can reach a pointer to it.
        Preferences::setInstance(nullptr);
        m_dir.reset();
    }

    // A null QString means the key is absent and an empty one is a stored value; the reopened
    // store must keep that difference, and a key never set ("boutique") stays null.
    void absentDiffersFromEmpty()
    {
        auto prefs = open();
        QVERIFY(prefs->getString(QStringLiteral("tva")).isNull());
        QVERIFY(!prefs->containsKey(QStringLiteral("tva")));

        QVERIFY(prefs->setString(QStringLiteral("tva"), QStringLiteral("")));
        QVERIFY(prefs->containsKey(QStringLiteral("tva")));
        QVERIFY(!prefs->getString(QStringLiteral("tva")).isNull());
        QVERIFY(prefs->getString(QStringLiteral("tva")).isEmpty());

        auto again = open();
        QVERIFY(again->containsKey(QStringLiteral("tva")));
        QVERIFY(!again->getString(QStringLiteral("tva")).isNull());
        QVERIFY(again->getString(QStringLiteral("boutique")).isNull());
    }

    void absentValueIsRefused()
    {
        auto prefs = open();
        // The refusal must log a warning that names the key and says "absent"; ignoreMessage both
        // expects that warning and keeps it out of the log.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("\"connect\".*absent")));
        QVERIFY(!prefs->setString(QStringLiteral("connect"), QString()));
        QVERIFY(!prefs->containsKey(QStringLiteral("connect")));
        // Nothing was ever stored, so the refused write must not create the file.
        QVERIFY(!QFile::exists(prefsFile()));
    }

    // One absent value among others refuses the whole set before anything
    // is written, token included, and says so in words of its own.
    void anAbsentValueRefusesTheWholeSet()
    {
        auto prefs = open();
        QVERIFY(prefs->setString(QStringLiteral("boutique"), QStringLiteral("Chez Awa")));
        // Taken after one accepted write, so the file exists and the comparison below checks its
        // exact bytes.
        const QByteArray before = readAll(prefsFile());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("\"logo\".*absent")));
        QString error;
        QVERIFY(!prefs->setStrings({{QStringLiteral("boutique"), QStringLiteral("Chez Fatou")},
                                    {QStringLiteral("token"), QStringLiteral("t2")},
                                    {QStringLiteral("logo"), QString()}},
                                   &error));
        QCOMPARE(error, QStringLiteral("la valeur de « logo » manque"));
        QCOMPARE(readAll(prefsFile()), before);
        QCOMPARE(prefs->getString(QStringLiteral("boutique")), QStringLiteral("Chez Awa"));
        // The token goes to the credential store, not the file, yet the refusal also holds it
        // back.
        QVERIFY(prefs->getString(QStringLiteral("token")) != QStringLiteral("t2"));
    }

    // Every write is on disk when it returns: a second store opened on the
    // same file right after sees it, and so does the writer's next read.
    void writesPersistAtOnce()
    {
        auto writer = open();
        writer->setString(QStringLiteral("boutique"), QStringLiteral("Chez Awa — Thiès"));
        QCOMPARE(writer->getString(QStringLiteral("boutique")), QStringLiteral("Chez Awa — Thiès"));
        writer->setString(QStringLiteral("connect"), QStringLiteral("teujou"));
        writer->setString(QStringLiteral("boutique"), QStringLiteral("Chez Fatou"));

        auto reader = open();
        QCOMPARE(reader->getString(QStringLiteral("boutique")), QStringLiteral("Chez Fatou"));
        QCOMPARE(reader->getString(QStringLiteral("connect")), QStringLiteral("teujou"));
        // Keys come back in first-write order: "boutique" stays first even though it was rewritten
        // after "connect" was added.
        QCOMPARE(reader->keys(), (QStringList{QStringLiteral("boutique"), QStringLiteral("connect")}));
        // No temporary file is left beside it.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("preferences.json")});
    }

    void tokenStaysOutOfTheFile()
    {
        const QString token = QStringLiteral("secret-token-4711");
        auto prefs = open();
        prefs->setString(QStringLiteral("uid"), QStringLiteral("u1"));
        QVERIFY(prefs->setString(QStringLiteral("token"), token));
        QCOMPARE(prefs->getString(QStringLiteral("token")), token);
        // keys() lists the token even though the file never holds it, so callers see one set of
        // keys across both stores.
        QVERIFY(prefs->keys().contains(QStringLiteral("token")));
        QCOMPARE(m_credentials->read(QStringLiteral("token")), token);

        const QByteArray file = readAll(prefsFile());
        QVERIFY(file.contains("u1"));
        QVERIFY(!file.contains(token.toUtf8()));
        // Checks both the value and the quoted key name, so the token can appear in the file
        // neither as a value nor as an empty entry.
        QVERIFY(!file.contains("\"token\""));

        auto again = open();
        QCOMPARE(again->getString(QStringLiteral("token")), token);
    }

    // A "token" entry written straight into the JSON is not read as the token: getString takes it
    // only from the credential store, which is empty here, so it is null.
    void tokenInTheFileIsIgnored()
    {
        QFile file(prefsFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"token":"from-file","uid":"u1"})");
        file.close();
        auto prefs = open();
        QVERIFY(prefs->getString(QStringLiteral("token")).isNull());
        QCOMPARE(prefs->getString(QStringLiteral("uid")), QStringLiteral("u1"));
    }

    void filesArePrivate()
    {
        // Only the path of the default store is used; the writes go through own, which uses this
        // test's credential store.
        const std::unique_ptr<Preferences> prefs = Preferences::createDefault();
        QCOMPARE(prefs->filePath(), QDir(m_dir->path()).filePath(QStringLiteral("preferences.json")));
        Preferences own(prefs->filePath(), m_credentials);
        QVERIFY(own.load());
        QVERIFY(own.setString(QStringLiteral("connect"), QStringLiteral("teujou")));
        QCOMPARE(modeOf(prefs->filePath()), 0600);
        // The data directory itself must be owner-only (0700), not just the files in it.
        QCOMPARE(modeOf(m_dir->path()), 0700);
        // A second write replaces the file and keeps it private.
        QVERIFY(own.setString(QStringLiteral("connect"), QStringLiteral("x")));
        QCOMPARE(modeOf(prefs->filePath()), 0600);

        FileCredentialStore secrets(m_dir->filePath(QStringLiteral("credentials.json")));
        QVERIFY(secrets.write(QStringLiteral("token"), QStringLiteral("t")));
        // The file credential store keeps its file owner-only too, and a key it never wrote reads
        // back as null.
        QCOMPARE(modeOf(secrets.filePath()), 0600);
        QCOMPARE(secrets.read(QStringLiteral("token")), QStringLiteral("t"));
        QVERIFY(secrets.read(QStringLiteral("other")).isNull());
    }

    void unreadableFileIsLeftAlone_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Rows cover a truncated document, a top-level array, and a value that is a number instead
        // of a string.
        QTest::newRow("not JSON") << QByteArray("{\"connect\": ");
        QTest::newRow("a list") << QByteArray("[\"connect\"]");
        QTest::newRow("a number value") << QByteArray("{\"tva\": 18}");
    }

    void unreadableFileIsLeftAlone()
    {
        QFETCH(QByteArray, content);
        QFile file(prefsFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        Preferences prefs(prefsFile(), m_credentials);
        // A file that cannot be parsed leaves the store unloaded with an error message, and every
        // later write is refused, so the unread content is never overwritten.
        QVERIFY(!prefs.load());
        QVERIFY(!prefs.isLoaded());
        QVERIFY(!prefs.errorString().isEmpty());
        QVERIFY(!prefs.setString(QStringLiteral("connect"), QStringLiteral("teujou")));
        QVERIFY(prefs.getString(QStringLiteral("connect")).isNull());
        // The bytes on disk are the exact bytes written above.
        QCOMPARE(readAll(prefsFile()), content);
    }

    // A text that begins with U+FEFF (which QJsonDocument dropped on
    // reading) comes back whole after a restart, from the preferences and
    // from the file credential store; the keys keep the order written.
    void textsKeepALeadingByteOrderMark_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Each row puts U+FEFF at the start of the value; the last row also puts it at the start
        // of the key.
        const QString mark(QChar(0xFEFF));
        QTest::newRow("shop id") << QStringLiteral("shopid") << mark + QStringLiteral("12");
        QTest::newRow("shop name") << QStringLiteral("boutique") << mark + QStringLiteral("Chez Awa — Thiès");
        QTest::newRow("shop address") << QStringLiteral("adresseb") << mark + QStringLiteral("Rue 10, Dakar");
        QTest::newRow("owner's name") << QStringLiteral("name") << mark + QStringLiteral("Awa Ndiaye");
        QTest::newRow("a mark alone") << QStringLiteral("ntel") << mark;
        QTest::newRow("two marks") << QStringLiteral("ville") << mark + mark + QStringLiteral("7");
        QTest::newRow("a key with a mark") << mark + QStringLiteral("cle") << mark + QStringLiteral("x");
    }

    void textsKeepALeadingByteOrderMark()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        {
            // The scope destroys the first store before the reopen, so nothing carries over in
            // memory.
            auto prefs = open();
            QVERIFY(prefs->setString(QStringLiteral("uid"), QStringLiteral("u1")));
            QVERIFY(prefs->setString(key, value));
            QVERIFY(prefs->setString(QStringLiteral("connect"), QStringLiteral("teujou")));
        }
        auto again = open();
        QVERIFY(again->isLoaded());
        QCOMPARE(again->getString(key), value);
        // The marked key must stay in the middle, between "uid" and "connect", so it is neither
        // dropped nor moved on reading.
        QCOMPARE(again->keys(), (QStringList{QStringLiteral("uid"), key, QStringLiteral("connect")}));

        const QString secrets = m_dir->filePath(QStringLiteral("credentials.json"));
        // Each call builds a new FileCredentialStore, so every read below comes from the file and
        // not from memory.
        QVERIFY(FileCredentialStore(secrets).write(key, value));
        QVERIFY(FileCredentialStore(secrets).write(QStringLiteral("token"), value + QStringLiteral("tok")));
        QCOMPARE(FileCredentialStore(secrets).read(key), value);
        QCOMPARE(FileCredentialStore(secrets).read(QStringLiteral("token")), value + QStringLiteral("tok"));
    }

    // Files as the earlier version wrote them (QJsonDocument, indented, keys
    // sorted) read, and take a write.
    void earlierFilesStillRead_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("values");
        const QString mark(QChar(0xFEFF));
        QTest::newRow("preferences") << QByteArray("{\n"
                                                   "    \"adresseb\": \"\xEF\xBB\xBFRue 10\",\n"
                                                   "    \"boutique\": \"Chez Awa \\\"Thi\xC3\xA8s\\\"\\n\",\n"
                                                   "    \"connect\": \"teujou\",\n"
                                                   "    \"shopid\": \"12\"\n"
                                                   "}\n")
                                     << QStringList{QStringLiteral("adresseb"), QStringLiteral("boutique"),
                                                    QStringLiteral("connect"), QStringLiteral("shopid")}
                                     << QStringList{mark + QStringLiteral("Rue 10"),
                                                    QStringLiteral("Chez Awa \"Thiès\"\n"), QStringLiteral("teujou"),
                                                    QStringLiteral("12")};
        // A name cut inside a surrogate pair, as the earlier version wrote it:
        // the half character reads as "?", as it is whenever written as UTF-8.
        QTest::newRow("a lone surrogate") << QByteArray("{\n"
                                                        "    \"boutique\": \"Chez Awa\",\n"
                                                        "    \"name\": \"Awa \\ud83d\"\n"
                                                        "}\n")
                                          << QStringList{QStringLiteral("boutique"), QStringLiteral("name")}
                                          << QStringList{QStringLiteral("Chez Awa"), QStringLiteral("Awa ?")};
        // A file holding only whitespace must load as an empty store, not fail.
        QTest::newRow("a blank file") << QByteArray(" \n") << QStringList() << QStringList();
    }

    void earlierFilesStillRead()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, values);
        // Both files get the same bytes, so the preferences reader and the credential reader are
        // tested on the same input; each QFile closes at the end of its loop pass, before open()
        // reads.
        for (const QString &name : {QStringLiteral("preferences.json"), QStringLiteral("credentials.json")}) {
            QFile out(m_dir->filePath(name));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(file);
        }
        auto prefs = open();
        QVERIFY(prefs->isLoaded());
        QCOMPARE(prefs->keys(), keys);
        FileCredentialStore secrets(m_dir->filePath(QStringLiteral("credentials.json")));
        for (qsizetype i = 0; i < keys.size(); ++i) {
            QCOMPARE(prefs->getString(keys[i]), values[i]);
            QCOMPARE(secrets.read(keys[i]), values[i]);
        }

        QVERIFY(prefs->setString(QStringLiteral("uid"), QStringLiteral("u9")));
        QVERIFY(secrets.write(QStringLiteral("token"), QStringLiteral("t9")));
        auto again = open();
        // The new key is added after the keys already in the file, which keep their order.
        QCOMPARE(again->keys(), keys + QStringList{QStringLiteral("uid")});
        QCOMPARE(again->getString(QStringLiteral("uid")), QStringLiteral("u9"));
        QCOMPARE(secrets.read(QStringLiteral("token")), QStringLiteral("t9"));
        // The blank-file row has no keys, so the check that the old first value survives the
        // rewrite runs only when there is one.
        if (!keys.isEmpty()) {
            QCOMPARE(again->getString(keys[0]), values[0]);
            QCOMPARE(secrets.read(keys[0]), values[0]);
        }
    }

    // A write or a sync the disk refuses, of the preferences or of the
    // credential file: the write returns false with the disk's error, the
    // file is as it was, and a new start reads what it held before.
    void aRefusedWriteLeavesTheFileAsItWas_data()
    {
        QTest::addColumn<bool>("credentials");
        QTest::addColumn<bool>("sync");
        // Each row picks which file is refused (preferences or credentials) and at which step
        // (writing the data or syncing it).
        QTest::newRow("preferences, write") << false << false;
        QTest::newRow("preferences, sync") << false << true;
        QTest::newRow("credentials, write") << true << false;
        QTest::newRow("credentials, sync") << true << true;
    }

    void aRefusedWriteLeavesTheFileAsItWas()
    {
        QFETCH(bool, credentials);
        QFETCH(bool, sync);
        const QString secrets = m_dir->filePath(QStringLiteral("credentials.json"));
        auto store = std::make_shared<FileCredentialStore>(secrets);
        {
            // This first pass runs on the real disk: "connect" goes to the preferences file and
            // the token goes through the file store to credentials.json.
            Preferences prefs(prefsFile(), store);
            QVERIFY(prefs.load());
            QVERIFY(prefs.setString(QStringLiteral("connect"), QStringLiteral("teujou")));
            QVERIFY(prefs.setString(QStringLiteral("token"), QStringLiteral("t1")));
        }
        const QString file = credentials ? secrets : prefsFile();
        const QByteArray before = readAll(file);
        QVERIFY(!before.isEmpty());

        RefusingFileSystem files;
        // Matches any path that begins with the target's path, not only the target itself; in sync
        // rows nothing is refused at write time.
        files.refuses = [&file, sync](const QString &path) { return !sync && path.startsWith(file); };
        // In sync rows the data is written but its sync fails with an I/O error; every other file
        // syncs for real.
        files.sync = [&file, sync](BoxFileSystem::File &real, const QString &path, bool metadata, QString *error) {
            if (sync && path.startsWith(file)) {
                *error = QStringLiteral("Input/output error");
                return false;
            }
            return real.sync(metadata, error);
        };
        // Both stores get the failing file system, because a token write goes through the
        // credential store and not through Preferences.
        store->setFileSystem(&files);
        Preferences prefs(prefsFile(), store);
        prefs.setFileSystem(&files);
        QVERIFY(prefs.load());
        const QString key = credentials ? QStringLiteral("token") : QStringLiteral("connect");
        QString error;
        QVERIFY(!prefs.setString(key, QStringLiteral("changed"), &error));
        // A refused write reports "No space left on device" and a refused sync reports the I/O
        // error, so the caller gets the disk's own message.
        QCOMPARE(error, sync ? QStringLiteral("Input/output error") : QStringLiteral("No space left on device"));
        // Memory keeps the value from the first pass, matching what is still on disk.
        QCOMPARE(prefs.getString(key), credentials ? QStringLiteral("t1") : QStringLiteral("teujou"));
        QCOMPARE(readAll(file), before);
        // No temporary file is left beside the two real files after the failure.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files),
                 (QStringList{QStringLiteral("credentials.json"), QStringLiteral("preferences.json")}));

        // Detached before a new store reads the files from the real disk.
        store->setFileSystem(nullptr);
        Preferences again(prefsFile(), std::make_shared<FileCredentialStore>(secrets));
        QVERIFY(again.load());
        QCOMPARE(again.getString(QStringLiteral("connect")), QStringLiteral("teujou"));
        QCOMPARE(again.getString(QStringLiteral("token")), QStringLiteral("t1"));
    }

    // Several preferences written as one: the file takes them all in one
    // replacement, or, refused, none of them, and neither does memory.
    void severalAreWrittenAsOne()
    {
        // With no credential store, this test covers only the preferences file.
        Preferences prefs(prefsFile(), nullptr);
        QVERIFY(prefs.load());
        QVERIFY(prefs.setString(QStringLiteral("shopid"), QStringLiteral("1")));
        const QByteArray before = readAll(prefsFile());
        RefusingFileSystem files;
        int replaced = 0;
        bool refusing = true;
        // Counts only renames onto preferences.json, then lets the standard file system do the
        // rename, so a count of 1 means a single replacement of the file.
        files.renames = [&replaced](const QString &from, const QString &to, QString *error) {
            replaced += QFileInfo(to).fileName() == QStringLiteral("preferences.json") ? 1 : 0;
            return BoxFileSystem::standard()->rename(from, to, error);
        };
        files.refuses = [&refusing](const QString &) { return refusing; };
        prefs.setFileSystem(&files);
        const Preferences::Entries entries = {{QStringLiteral("shopid"), QStringLiteral("2")},
                                              {QStringLiteral("boutique"), QStringLiteral("Chez Awa")},
                                              {QStringLiteral("connect"), QStringLiteral("in")}};
        QString error;
        // While every path is refused, none of the three entries reach disk or memory: "boutique"
        // stays absent and "shopid" keeps 1.
        QVERIFY(!prefs.setStrings(entries, &error));
        QCOMPARE(error, QStringLiteral("No space left on device"));
        QCOMPARE(readAll(prefsFile()), before);
        QVERIFY(prefs.getString(QStringLiteral("boutique")).isNull());
        QCOMPARE(prefs.getString(QStringLiteral("shopid")), QStringLiteral("1"));

        refusing = false;
        QVERIFY(prefs.setStrings(entries));
        // Three entries cause exactly one rename onto the file, not one per key.
        QCOMPARE(replaced, 1);
        Preferences again(prefsFile(), nullptr);
        QVERIFY(again.load());
        for (const auto &[key, value] : entries) {
            QCOMPARE(again.getString(key), value);
        }
    }

    void oneSharedStore()
    {
        auto prefs = open();
        Preferences::setInstance(prefs.get());
        // instance() returns a reference to the registered store itself, so writes through it
        // appear in prefs.
        QCOMPARE(&Preferences::instance(), prefs.get());
        Preferences::instance().setString(QStringLiteral("shopid"), QStringLiteral("12"));
        QCOMPARE(prefs->getString(QStringLiteral("shopid")), QStringLiteral("12"));
    }

    // Headless: no credential service answers, so the token goes to a 0600
    // file beside the preferences, with one console line that never holds it.
    void tokenFallsBackToAPrivateFile()
    {
        // Points the D-Bus session bus at a socket that does not exist, so no credential service
        // can answer; it is set before the keychain store is built.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vuno-test-bus");
        const QString token = QStringLiteral("secret-token-9090");
        const QString fallback = m_dir->filePath(QStringLiteral("credentials.json"));
        auto keychain = std::make_shared<KeychainCredentialStore>(QStringLiteral("Vuno test"), fallback);
        // Limits each wait for a service that will never answer to two seconds.
        keychain->setTimeoutMs(2000);

        g_messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collect);
        Preferences prefs(prefsFile(), keychain);
        prefs.load();
        const bool written = prefs.setString(QStringLiteral("token"), token);
        prefs.setString(QStringLiteral("uid"), QStringLiteral("u1"));
        // A direct write after the store has fallen back to the file still adds no message, so the
        // count below checks that the fallback is reported once for all three writes.
        keychain->write(QStringLiteral("token"), token);
        qInstallMessageHandler(previous);

        QVERIFY(written);
        QVERIFY(keychain->usesFallback());
        QCOMPARE(g_messages.size(), 1);
        QVERIFY(g_messages.constFirst().contains(fallback));
        QVERIFY(!g_messages.constFirst().contains(token));
        // The fallback file is owner-only, holds the token, and the preferences file still does
        // not.
        QCOMPARE(modeOf(fallback), 0600);
        QVERIFY(readAll(fallback).contains(token.toUtf8()));
        QVERIFY(!readAll(prefsFile()).contains(token.toUtf8()));

        // The default handler is back in place, so a new keychain store that finds no service must
        // log this warning, which ignoreMessage expects.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No credential service")));
        Preferences reopened(prefsFile(), std::make_shared<KeychainCredentialStore>(QStringLiteral("Vuno test"), fallback));
        QVERIFY(reopened.load());
        // The new store finds the token in the fallback file written before.
        QCOMPARE(reopened.getString(QStringLiteral("token")), token);
    }

    // The credential service answers through a nested event loop. Whatever
    // an event of that loop lets go (a page replaced meanwhile) outlives the
    // call, so that its caller's code goes on with a live object, and goes
    // once control is back in the event loop.
    void credentialWaitsFreeNothing_data()
    {
        QTest::addColumn<QString>("call");
        QTest::newRow("read") << QStringLiteral("read");
        QTest::newRow("write") << QStringLiteral("write");
        QTest::newRow("remove") << QStringLiteral("remove");
    }

    void credentialWaitsFreeNothing()
    {
        QFETCH(QString, call);
        auto credentials = std::make_shared<WaitingCredentialStore>();
        // Seeds the token so that read and remove have a value to work on.
        credentials->put(Preferences::tokenKey(), QStringLiteral("tok-1"));
        Preferences prefs(prefsFile(), credentials);
        QVERIFY(prefs.load());
        QPointer<QObject> asked = new QObject;
        QPointer<QObject> other = new QObject;
        // Runs inside the nested wait and schedules both objects for deletion with deleteLater.
        credentials->meanwhile = [&] {
            asked->deleteLater();
            other->deleteLater();
        };
        bool aliveAtAnswer = false;
        // Records whether both objects were still alive when the store answered; QPointer turns
        // null once its object is deleted.
        credentials->answered = [&] { aliveAtAnswer = asked && other; };
        if (call == u"read") {
            QCOMPARE(prefs.getString(Preferences::tokenKey()), QStringLiteral("tok-1"));
        } else if (call == u"write") {
            QVERIFY(prefs.setString(Preferences::tokenKey(), QStringLiteral("tok-2")));
        } else {
            prefs.remove(Preferences::tokenKey());
        }
        // Each operation waits on the credential service exactly once.
        QCOMPARE(credentials->waits(), 1);
        QVERIFY(aliveAtAnswer);
        QVERIFY(asked && other);
        // Deletion happens only once control is back in the main event loop, which QTRY_VERIFY
        // runs until both pointers are null.
        QTRY_VERIFY(!asked && !other);
    }
};

// Uses a QCoreApplication because these tests need no GUI; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestPrefs)
#include "tst_prefs.moc"
