/*
 * Tests the program's start sequence against a temporary data directory. init installs a fresh
 * BoxStore, FakeConnectivity and data directory as the process-wide instances for each test.
 * startup() builds a Startup whose failure reports and write alerts are collected into m_reports
 * and m_alerts. A test shapes the directory and the preferences file first, calls openPreferences,
 * then calls run. It then checks the first screen, the window, the locale, the files on disk and
 * the alerts. Fault tests snapshot the directory before the run and compare it afterwards, which
 * shows that a failed start changed no file.
 */
#include "home.h"
#include "models/recordadapters.h"
#include "navigation/diskalert.h"
#include "navigation/logout.h"
#include "navigation/navigator.h"
#include "platform/net/fakeconnectivity.h"
#include "platform/prefs/memorycredentialstore.h"
#include "platform/prefs/preferences.h"
#include "registration/register.h"
#include "startup.h"
#include "store/boxfilesystem.h"
#include "store/boxstore.h"
#include "store/crc32.h"
#include "store/posixfilesystem.h"
#include "recordstore.h"
#include "refusingfilesystem.h"
#include "tempdatadir.h"
#include "windoweffects.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QTcpServer>
#include <QTest>
#include <QtEndian>

#include <cerrno>

namespace {

// Encodes v as four bytes, least significant first; for example 40 gives 0x28 0x00 0x00 0x00. The
// test uses it for hand-written frame lengths, keys, text sizes and checksums.
QByteArray le32(quint32 v)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i) {
        out[i] = char((v >> (8 * i)) & 0xFF);
    }
    return out;
}

// The box files and preferences of a directory, name by name (lock files
// aside: they are only ever empty).
QMap<QString, QByteArray> snapshot(const QString &dir)
{
    QMap<QString, QByteArray> out;
    // Only plain files are listed, so subdirectories are skipped; a file that cannot be opened is
    // left out of the map rather than stored as empty.
    const QStringList names = QDir(dir).entryList(QDir::Files);
    for (const QString &name : names) {
        if (name.endsWith(QStringLiteral(".lock"))) {
            continue;
        }
        QFile file(QDir(dir).filePath(name));
        if (file.open(QIODevice::ReadOnly)) {
            out.insert(name, file.readAll());
        }
    }
    return out;
}

// The file name of every record kind's box, sorted so it can be compared with a QDir listing
// sorted by name.
QStringList boxNames()
{
    QStringList names;
    for (const RecordKind &kind : recordKinds()) {
        names << kind.schema.box + QStringLiteral(".box");
    }
    names.sort();
    return names;
}

// Window effects that only record what Startup asks for. filesBefore counts the files in the data
// directory at the moment translucency is requested, which lets a test see whether any box existed
// yet. It stays -1 if translucency was never requested.
class RecordingEffects : public WindowEffects
{
public:
    explicit RecordingEffects(QString dir) : m_dir(std::move(dir)) {}
    void setTransparentEffect(QRgb colour) override
    {
        colours.append(colour);
        // Overwritten on each call, so it reflects the last request.
        filesBefore = QDir(m_dir).entryList(QDir::Files).size();
    }
    void setPreferredOrientations(const QList<Orientation> &requested) override { orientations = requested; }

    QList<QRgb> colours;
    QList<Orientation> orientations;
    int filesBefore = -1;

private:
    QString m_dir;
};

// The real file system, with writes that fail on demand.
class FailingFileSystem : public RefusingFileSystem
{
public:
    FailingFileSystem()
    {
        // Paths ending in .boxc follow failCompaction and every other path follows failWrites, so
        // compaction can fail while ordinary writes still go through.
        refuses = [this](const QString &path) {
            return path.endsWith(QStringLiteral(".boxc")) ? failCompaction : failWrites;
        };
    }

    bool failWrites = false;
    bool failCompaction = false; // writes to compaction files only
};

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempDataDir> m_dir;
    std::unique_ptr<BoxStore> m_store;
    std::shared_ptr<MemoryCredentialStore> m_credentials;
    std::unique_ptr<Preferences> m_prefs;
    std::unique_ptr<FakeConnectivity> m_connectivity;
    std::unique_ptr<Startup> m_startup;
    // Messages given to the failure reporter and to the write-failure alert, in arrival order;
    // init clears both before each test.
    QStringList m_reports;
    QStringList m_alerts;

    QString prefsFile() const { return m_dir->filePath(QStringLiteral("preferences.json")); }

    // The preferences as the program finds them; call once the file is as
    // the test wants it.
    void openPreferences()
    {
        // The same credential store as previousRun's Preferences, so both see the same stored
        // credentials.
        m_prefs = std::make_unique<Preferences>(prefsFile(), m_credentials);
        m_prefs->load();
        // Installed as the global instance only after load, so Startup finds the preferences
        // already read.
        Preferences::setInstance(m_prefs.get());
    }

    Startup &startup()
    {
        // Each call replaces any earlier Startup, and both callbacks append to this test object's
        // lists.
        m_startup = std::make_unique<Startup>();
        m_startup->setFailureReporter([this](const QString &message) { m_reports << message; });
        m_startup->setWriteFailureAlert([this](const QString &message) { m_alerts << message; });
        return *m_startup;
    }

    // A data directory that a previous run filled: every box file, one sale.
    void previousRun()
    {
        RecordStore::Options options;
        options.install = false;
        RecordStore store(m_dir->path(), options);
        auto vente = std::make_shared<AllVente>();
        // Every field gets its own text (v0, v1, ...), so the stored sale is not a row of
        // identical values.
        for (int n = 0; n < vente->fieldCount(); ++n) {
            vente->setField(n, QStringLiteral("v%1").arg(n));
        }
        // In the empty box the first add returns 0, which the test takes as proof the sale was
        // stored.
        QCOMPARE(store.box<AllVente>(QStringLiteral("allsventttes"))->add(BoxValue(vente)), qint64(0));
        // Flushes to disk so the files hold the sale before a test damages or snapshots them.
        store.syncNow();
        Preferences prefs(prefsFile(), m_credentials);
        QVERIFY(prefs.load());
        // Marks the run as logged in, so the next start would aim for Home rather than Register.
        prefs.setString(QStringLiteral("connect"), Startup::loggedInMarker());
    }

private slots:
    // Each test gets its own directory and fresh global instances, so state from one test cannot
    // leak into the next.
    void init()
    {
        m_dir = std::make_unique<TempDataDir>();
        m_store = std::make_unique<BoxStore>();
        BoxStore::setInstance(m_store.get());
        m_credentials = std::make_shared<MemoryCredentialStore>();
        m_connectivity = std::make_unique<FakeConnectivity>(false);
        Connectivity::setInstance(m_connectivity.get());
        m_reports.clear();
        m_alerts.clear();
    }

    void cleanup()
    {
        // The Startup goes first because it may still refer to the globals. Each global instance
        // is then cleared before the object it points to is destroyed.
        m_startup.reset();
        Connectivity::setInstance(nullptr);
        m_connectivity.reset();
        Preferences::setInstance(nullptr);
        m_prefs.reset();
        BoxStore::setInstance(nullptr);
        m_store.reset();
        m_dir.reset();
    }

    void firstScreen_data()
    {
        QTest::addColumn<QString>("connect");
        QTest::addColumn<bool>("home");
        const QString marker = Startup::loggedInMarker();
        // Only the exact marker counts as logged in. A null string (absent), another value, an
        // empty string, a change of case and a blank on either side all lead to Register.
        QTest::newRow("absent") << QString() << false;
        QTest::newRow("logged out") << QStringLiteral("teujou") << false;
        QTest::newRow("empty") << QStringLiteral("") << false;
        QTest::newRow("the marker") << marker << true;
        QTest::newRow("the marker in upper case") << marker.toUpper() << false;
        QTest::newRow("the marker after a blank") << QStringLiteral(" ") + marker << false;
        QTest::newRow("the marker before a blank") << marker + QStringLiteral(" ") << false;
    }

    void firstScreen()
    {
        QFETCH(QString, connect);
        QFETCH(bool, home);
        QVERIFY(!Startup::loggedInMarker().isEmpty());
        QVERIFY(Startup::loggedInMarker() != QStringLiteral("teujou"));
        QCOMPARE(Startup::isLoggedIn(connect), home);

        openPreferences();
        // A null string leaves the key unset, which differs from the empty row: that row stores
        // "".
        if (!connect.isNull()) {
            m_prefs->setString(QStringLiteral("connect"), connect);
        }
        m_prefs->setString(QStringLiteral("boutique"), QStringLiteral("Chez Awa"));
        QCOMPARE(startup().run(), 0);
        QVERIFY(m_reports.isEmpty());
        QWidget *page = m_startup->window()->currentPage();
        QCOMPARE(qobject_cast<Home *>(page) != nullptr, home);
        QCOMPARE(qobject_cast<Register *>(page) != nullptr, !home);
        if (!home) {
            // On the Register page the shop name stored under "boutique" must be shown.
            auto *label = page->findChild<QLabel *>(QStringLiteral("boutiqueLabel"));
            QVERIFY(label);
            QCOMPARE(label->text(), QStringLiteral("Chez Awa"));
        }
        // The start asks once; the login screen asks for itself (sign-up or offline card).
        QTRY_COMPARE(m_connectivity->checks(), home ? 1 : 2);
    }

    void emptyDirectoryGetsEveryBoxAndNoRequest()
    {
        // A local server stands in for the service through VUNO_SERVICE_URL. If the start made any
        // network request, it would show up as a pending connection.
        QTcpServer service;
        QVERIFY(service.listen(QHostAddress::LocalHost));
        qputenv("VUNO_SERVICE_URL", QByteArray("http://127.0.0.1:") + QByteArray::number(service.serverPort()) + '/');
        RecordingEffects effects(m_dir->path());
        openPreferences();

        Startup &s = startup();
        s.setWindowEffects(&effects);
        QCOMPARE(s.run(), 0);
        // Unset right after the run so later tests do not inherit it.
        qunsetenv("VUNO_SERVICE_URL");

        QDir dir(m_dir->path());
        QStringList boxes = dir.entryList({QStringLiteral("*.box")}, QDir::Files, QDir::Name);
        QCOMPARE(boxes, boxNames());
        for (const QString &box : boxes) {
            // A fresh directory gets every box, each one empty.
            QCOMPARE(QFileInfo(dir.filePath(box)).size(), qint64(0));
        }
        QCOMPARE(m_connectivity->checks(), 2); // the start's, and the login screen's own
        // Gives any late connection time to arrive before the check.
        QTest::qWait(100);
        QVERIFY(!service.hasPendingConnections());
        // Nothing was written to the preferences by the start itself.
        QVERIFY(!QFile::exists(prefsFile()));

        // The translucency and orientation requests come first, before any box file exists.
        QCOMPARE(effects.colours, QList<QRgb>{0x32000000});
        QCOMPARE(effects.orientations,
                 (QList<WindowEffects::Orientation>{WindowEffects::Orientation::PortraitUp,
                                                    WindowEffects::Orientation::PortraitDown}));
        // Zero files when translucency was requested shows the window requests came before any box
        // was created.
        QCOMPARE(effects.filesBefore, 0);
    }

    void boxFailureEndsTheStart_data()
    {
        // Each row names the box to damage, the fault to arrange and a piece of text that the
        // single failure report must contain.
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("lock held by another instance")
            << QStringLiteral("caisse") << QStringLiteral("lock") << QStringLiteral("Vuno est déjà ouvert sur cet ordinateur.");
        QTest::newRow("undecodable frame") << QStringLiteral("items") << QStringLiteral("frame") << QStringLiteral("key type");
        // Large enough to be decoded while the first screen is made.
        QTest::newRow("undecodable frame at the end of a large box")
            << QStringLiteral("items") << QStringLiteral("large") << QStringLiteral("key type");
        QTest::newRow("torn box, no room for its copy")
            << QStringLiteral("allsventttes") << QStringLiteral("full") << QStringLiteral("le disque est plein");
    }

    void boxFailureEndsTheStart()
    {
        QFETCH(QString, box);
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        previousRun();
        std::unique_ptr<BoxStore> holder;
        FailingFileSystem files;
        if (fault == QStringLiteral("lock")) {
            // A second store keeps the box open for the whole run, so its lock is held when
            // Startup opens the same directory.
            holder = std::make_unique<BoxStore>();
            holder->init(m_dir->path());
            registerRecordAdapters(*holder);
            holder->openBox<AllCaisse>(box);
        } else if (fault == QStringLiteral("frame") || fault == QStringLiteral("large")) {
            // A QByteArray, not the string builder that would refer to `body` once it is gone.
            const auto framed = [](QByteArray body) -> QByteArray {
                // The length counts the 4-byte length field, the body and the 4-byte checksum,
                // hence body + 8. The CRC covers the length and the body; a 6-byte body yields a
                // 14-byte frame.
                body.prepend(le32(quint32(body.size() + 8)));
                return body + le32(boxCrc32(reinterpret_cast<const unsigned char *>(body.constData()),
                                            std::size_t(body.size())));
            };
            QByteArray bytes;
            if (fault == QStringLiteral("large")) {
                // Frames of plain texts under keys 1 and on, about 400 KB.
                for (quint32 key = 1; key <= 3000; ++key) {
                    const QByteArray text(120, 'x');
                    // Each body is 1 + 4 + 1 + 4 + 120 = 130 bytes, so 138 bytes per frame. 3000
                    // frames come to 414000 bytes.
                    bytes += framed(QByteArray(1, '\0') + le32(key) + QByteArray(1, '\x04') + le32(quint32(text.size())) + text);
                }
            }
            // A whole frame with a good checksum whose key type does not exist.
            bytes += framed(QByteArray(1, '\x07') + le32(0) + QByteArray(1, '\0'));
            QFile file(m_dir->filePath(box + QStringLiteral(".box")));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        } else {
            // The sale, then a frame cut short; the disk takes no more bytes.
            QFile file(m_dir->filePath(box + QStringLiteral(".box")));
            // Appends only a length of 40 with no body after it. failWrites is then switched on,
            // so the store cannot write anything while it recovers.
            QVERIFY(file.open(QIODevice::Append));
            file.write(le32(40));
            files.failWrites = true;
            m_store->setFileSystem(&files);
        }
        // Taken after the damage, so the final comparison checks that the failed start added or
        // changed nothing.
        const QMap<QString, QByteArray> before = snapshot(m_dir->path());
        QCOMPARE(before.size(), 18); // seventeen boxes and the preferences
        openPreferences();

        // Declares the warning naming the box as expected, so it is not treated as an unexpected
        // message. QTest fails the test if the warning never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("« %1 »").arg(box)));
        const int status = startup().run();
        QVERIFY(status != 0);
        QCOMPARE(m_reports.size(), 1);
        QVERIFY2(m_reports.constFirst().contains(QStringLiteral("« %1 »").arg(box)), qPrintable(m_reports.constFirst()));
        QVERIFY2(m_reports.constFirst().contains(reason), qPrintable(m_reports.constFirst()));
        // A failed start leaves no window and never asks about connectivity.
        QVERIFY(m_startup->window() == nullptr);
        QCOMPARE(m_connectivity->checks(), 0);
        // The store is closed before the directory is read again for the comparison.
        m_store->closeAll();
        QCOMPARE(snapshot(m_dir->path()), before);
    }

    void unreadablePreferencesEndTheStart()
    {
        previousRun();
        QFile file(prefsFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A JSON object cut off inside a string, so loading the preferences cannot succeed.
        file.write("{\"connect\": \"vuno");
        file.close();
        const QMap<QString, QByteArray> before = snapshot(m_dir->path());
        openPreferences();

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("préférences")));
        QVERIFY(startup().run() != 0);
        QCOMPARE(m_reports.size(), 1);
        QVERIFY2(m_reports.constFirst().contains(QStringLiteral("préférences")), qPrintable(m_reports.constFirst()));
        QVERIFY(m_startup->window() == nullptr);
        m_store->closeAll();
        QCOMPARE(snapshot(m_dir->path()), before);
    }

    // The window appears once, already at its final size, and cannot be made smaller.
    void windowShowsAtItsFinalSize()
    {
        // Watches every object in the application through an event filter and records the
        // Navigator's size at each Show event. It returns false so every event still reaches its
        // target. Exactly one entry proves the window was shown once, already at its final size.
        struct ShowWatcher : QObject {
            QList<QSize> sizesAtShow;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() == QEvent::Show && qobject_cast<Navigator *>(watched)) {
                    sizesAtShow << static_cast<QWidget *>(watched)->size();
                }
                return false;
            }
        } watcher;
        qApp->installEventFilter(&watcher);
        openPreferences();
        QCOMPARE(startup().run(), 0);
        qApp->removeEventFilter(&watcher);

        Navigator *window = m_startup->window();
        QVERIFY(window->isVisible());
        QVERIFY(window->isWindow());
        QCOMPARE(watcher.sizesAtShow, QList<QSize>{QSize(1224, 800)});
        QCOMPARE(window->size(), QSize(1224, 800));
        QCOMPARE(window->minimumSize(), QSize(1224, 800));
        // A resize below the minimum size is held at 1224 x 800.
        window->resize(800, 600);
        QCOMPARE(window->size(), QSize(1224, 800));
    }

    void frenchAndPoppins()
    {
        openPreferences();
        QCOMPARE(startup().run(), 0);
        QCOMPARE(QLocale().language(), QLocale::French);
        QCOMPARE(QLocale().territory(), QLocale::France);
        // Translating a string from Qt's own catalogue shows Qt's French translations were
        // installed, not only the locale.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));
        QCOMPARE(QApplication::font().family(), QStringLiteral("Poppins"));
        // QFontInfo gives the font actually resolved, so this checks Poppins is available and not
        // merely requested.
        QCOMPARE(QFontInfo(m_startup->window()->font()).family(), QStringLiteral("Poppins"));
    }

    void failedWriteIsAlerted()
    {
        FailingFileSystem files;
        m_store->setFileSystem(&files);
        openPreferences();
        QCOMPARE(startup().run(), 0);

        // Writes are made to fail only after a successful start, so the failure hits a normal
        // save.
        files.failWrites = true;
        auto last = std::make_shared<AllLast>();
        last->lastid = QStringLiteral("0");
        last->auteur = QStringLiteral("");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("lasts.*No space left")));
        // The result of add is not checked; the alert arrives later, hence QTRY_COMPARE.
        m_store->box<AllLast>(QStringLiteral("lasts"))->add(BoxValue(last)); // nobody waits for it
        QTRY_COMPARE(m_alerts.size(), 1);
        QCOMPARE(m_alerts.constFirst(), QStringLiteral("Enregistrement impossible sur le disque : libérez de la place ou "
                                                       "vérifiez le disque. (disque plein)"));
        m_store->closeAll();
    }

    // A failed compaction leaves its record written: it is said saved only
    // once the sync after it went through. While the box's syncs fail, the
    // disk's one alert of the spell says it all, and the saved line comes
    // with the heal.
    void failedCompactionIsAlertedAsSuch_data()
    {
        QTest::addColumn<bool>("syncsFail");
        QTest::newRow("the sync goes through") << false;
        QTest::newRow("the syncs fail too") << true;
    }
    void failedCompactionIsAlertedAsSuch()
    {
        QFETCH(bool, syncsFail);
        FailingFileSystem files;
        // failing and refused are captured by reference, so the test can turn sync failures off
        // later and count them. Only syncs of lasts.box are refused.
        bool failing = syncsFail;
        int refused = 0;
        files.sync = [&failing, &refused](BoxFileSystem::File &real, const QString &path, bool metadata,
                                          QString *error) {
            if (failing && path.endsWith(QStringLiteral("/lasts.box"))) {
                ++refused;
                *error = QStringLiteral("Input/output error");
                return false;
            }
            return real.sync(metadata, error);
        };
        m_store->setFileSystem(&files);
        // A short retry interval makes the store's repeated sync attempts, counted below, come
        // quickly.
        m_store->setSyncRetryMs(20);
        openPreferences();
        QCOMPARE(startup().run(), 0);

        // Only writes to .boxc compaction files fail, so the records themselves are still written.
        files.failCompaction = true;
        Box *lasts = m_store->box<AllLast>(QStringLiteral("lasts"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("lasts.*No space left")));
        // One record written over 62 times: the 62nd write passes the
        // compaction rule (61 replaced frames).
        for (int i = 0; i < 62; ++i) {
            auto last = std::make_shared<AllLast>();
            last->lastid = QString::number(i);
            last->auteur = QStringLiteral("");
            QVERIFY(lasts->put(BoxKey(std::uint32_t(0)), BoxValue(last)));
        }
        QTRY_COMPARE(m_alerts.size(), 1);
        if (!syncsFail) {
            QCOMPARE(m_alerts.constFirst(), QStringLiteral("La boîte « lasts » n'a pas pu être compactée (disque "
                                                           "plein). L'enregistrement est bien sauvegardé."));
        } else {
            // While syncs fail, the single alert is the general write-failure text built from the
            // sync error, not the compaction text.
            QCOMPARE(m_alerts.constFirst(), Startup::writeFailureText(QStringLiteral("Input/output error")));
            // The store's own tries, failing: nothing more is said.
            const int before = refused;
            // Waits for at least three more refused syncs and then checks that they raised no new
            // alert.
            QTRY_VERIFY(refused >= before + 3);
            QCOMPARE(m_alerts.size(), 1);
            // Once syncs go through, the saved text follows as the second alert.
            failing = false;
            QTRY_COMPARE(m_alerts.size(), 2);
            QCOMPARE(m_alerts.at(1), DiskAlert::savedText());
        }
        // 62 puts under key 0 leave a single record.
        QCOMPARE(lasts->length(), 1);
        m_store->closeAll();
    }

    // The common disk errors in French, from the words the store's file
    // system gives for them; any other in the system's words. No line
    // says a prefix twice.
    void diskErrorsAreSaidInFrench_data()
    {
        QTest::addColumn<int>("err");
        QTest::addColumn<QString>("words");
        QTest::newRow("ENOSPC") << ENOSPC << QStringLiteral("disque plein");
        QTest::newRow("EDQUOT") << EDQUOT << QStringLiteral("quota du disque dépassé");
        QTest::newRow("EIO") << EIO << QStringLiteral("erreur d'entrée/sortie du disque");
        QTest::newRow("EROFS") << EROFS << QStringLiteral("disque en lecture seule");
        QTest::newRow("EACCES") << EACCES << QStringLiteral("accès refusé");
        QTest::newRow("EPERM") << EPERM << QStringLiteral("opération non permise");
        // Any code without its own French words keeps the system's text unchanged.
        QTest::newRow("another") << EBUSY << PosixFileSystem::systemWords(EBUSY);
    }
    void diskErrorsAreSaidInFrench()
    {
        QFETCH(int, err);
        QFETCH(QString, words);
        // Builds the message a store write error would carry, ending in the system's text for err.
        const QString message = QStringLiteral("Could not write /data/allsventttes.box: ") + PosixFileSystem::systemWords(err);
        const QString help = QStringLiteral(" : libérez de la place ou vérifiez le disque. (") + words + u')';
        QCOMPARE(Startup::writeFailureText(message), QStringLiteral("Enregistrement impossible sur le disque") + help);
        QCOMPARE(Logout::refusedText(message),
                 QStringLiteral("La déconnexion n'a pas pu être enregistrée sur le disque") + help);
        QCOMPARE(DiskAlert::compactionText(QStringLiteral("items"), message),
                 QStringLiteral("La boîte « items » n'a pas pu être compactée (") + words
                     + QStringLiteral("). L'enregistrement est bien sauvegardé."));
    }

    void recordChangedOnDiskIsAlerted()
    {
        openPreferences();
        QCOMPARE(startup().run(), 0);
        for (const QString &id : {QStringLiteral("first"), QStringLiteral("second")}) {
            auto last = std::make_shared<AllLast>();
            last->lastid = id;
            last->auteur = QStringLiteral("");
            QVERIFY(m_store->box<AllLast>(QStringLiteral("lasts"))->add(BoxValue(last)) >= 0);
        }
        // A new store and a new Startup reopen the same directory, so records are read back from
        // the file rather than from memory.
        m_startup.reset();
        m_store = std::make_unique<BoxStore>();
        BoxStore::setInstance(m_store.get());
        QCOMPARE(startup().run(), 0); // the records stay in their frames
        Box *lasts = m_store->box<AllLast>(QStringLiteral("lasts"));
        // Record 0 is not built yet, so the get below has to decode it from the damaged bytes.
        QVERIFY(!lasts->isBuilt(0));

        // Another program rewrites a byte of the first record.
        QFile file(QDir(m_store->directory()).filePath(QStringLiteral("lasts.box")));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // The first four bytes give the length of the first frame. Byte first - 5 is therefore the
        // last body byte, just before the 4-byte checksum. Flipping bit 0x20 there breaks that
        // frame's checksum.
        const auto first = qFromLittleEndian<std::uint32_t>(bytes.constData());
        bytes[qsizetype(first) - 5] = char(bytes[qsizetype(first) - 5] ^ 0x20);
        QVERIFY(file.seek(0));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("record 0 of box lasts failed")));
        // The damaged record reads as null while the other record is still returned.
        QVERIFY(lasts->get(BoxKey(std::uint32_t(0))).isNull());
        QCOMPARE(lasts->get(BoxKey(std::uint32_t(1))).as<AllLast>()->lastid, QStringLiteral("second"));
        QTRY_COMPARE(m_alerts.size(), 1);
        QCOMPARE(m_alerts.constFirst(), QStringLiteral("Un enregistrement de la boîte « lasts » est illisible : le "
                                                       "fichier a été modifié hors de l'application."));
        m_store->closeAll();
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
