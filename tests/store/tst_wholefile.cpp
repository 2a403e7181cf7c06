/*
 * Tests WholeFile::replace and WholeFile::read in a fresh temporary folder per test function. Each
 * test runs against the standard file system or a RefusingFileSystem whose hooks fail one chosen
 * step or swap in a link. Each test sets the folder up, calls WholeFile, then checks the file's
 * bytes, its permission bits through stat, and the folder's whole listing, so a leftover temporary
 * or a moved-aside entry shows.
 */
#include "refusingfilesystem.h"
#include "store/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Permission bits only: masking with 0777 drops the file type, so results compare directly with
// 0600 or 0644. Returns -1 when stat fails, as for a missing path; stat follows links, so a link
// gives its target's mode.
int modeOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return -1;
    }
    return int(st.st_mode & 0777);
}

// nullopt when the file cannot be opened, which lets a test tell an absent file from an empty one.
std::optional<QByteArray> contents(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

// True only if the open succeeded and every byte went out; WriteOnly truncates what the file held
// before.
bool put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Files replaced whole: each step the disk may refuse, and what may be
// found in the temporary file's place.
class TestWholeFile : public QObject
{
    Q_OBJECT

private:
    // Replaced by init before each test function, so each starts in an empty folder and the
    // previous one is deleted with its QTemporaryDir.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &name = u"settings.json"_s) const { return m_dir->filePath(name); }
    QStringList entries() const
    {
        // Names of every entry but . and .., with System so entries that are neither plain files
        // nor folders are listed too; tests compare the whole list, so any extra entry fails them.
        return QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    }

private slots:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    // The old text is longer than the new, so a write over it that kept its length would leave its
    // tail behind.
    void replacesTheFileWholeAndPrivately()
    {
        QVERIFY(put(path(), "an older and longer text"));
        QString error;
        QVERIFY(WholeFile::replace(*BoxFileSystem::standard(), path(), "new", &error));
        QCOMPARE(contents(path()), QByteArray("new"));
        QCOMPARE(modeOf(path()), 0600);
        QCOMPARE(entries(), QStringList{u"settings.json"_s});
        QCOMPARE(WholeFile::read(*BoxFileSystem::standard(), path(), &error), QByteArray("new"));
    }

    // Whichever step fails, the file is as it was (or still absent), no
    // temporary is left, and the caller has the disk's error.
    void aRefusedStepLeavesTheFileAsItWas_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("existed");
        // Five steps, each with the file present and absent: ten rows.
        for (const char *step : {"open", "write", "sync", "rename", "folder sync"}) {
            QTest::addRow("%s, over a file", step) << QString::fromLatin1(step) << true;
            QTest::addRow("%s, no file before", step) << QString::fromLatin1(step) << false;
        }
    }

    void aRefusedStepLeavesTheFileAsItWas()
    {
        QFETCH(QString, step);
        QFETCH(bool, existed);
        const QByteArray before = "{\"connect\":\"marker\",\"shopid\":\"12\"}\n";
        if (existed) {
            QVERIFY(put(path(), before));
        }
        // Taken after the old file is put, so a failure must leave exactly this listing, with no
        // temporary.
        const QStringList entriesBefore = entries();
        const QString refusal = u"Input/output error"_s;
        auto refuse = [refusal](QString *error) {
            *error = refusal;
            return false;
        };
        RefusingFileSystem files;
        if (step == u"open") {
            files.opens = [refuse](const QString &, BoxFileSystem::OpenMode, QString *error) {
                refuse(error);
                return std::unique_ptr<BoxFileSystem::File>();
            };
        } else if (step == u"write") {
            files.refuses = [](const QString &) { return true; };
        } else if (step == u"sync") {
            files.sync
                = [refuse](BoxFileSystem::File &, const QString &, bool, QString *error) { return refuse(error); };
        } else if (step == u"rename") {
            files.renames = [refuse](const QString &, const QString &, QString *error) { return refuse(error); };
        } else {
            // Only the first: putting the earlier text back goes through.
            auto refused = std::make_shared<bool>(false);
            // The flag sits behind a shared_ptr because the lambda's captures are const and a bool
            // captured by value could not be set.
            files.syncsDirectory = [refused, refuse](const QString &folder, QString *error) {
                if (!*refused) {
                    *refused = true;
                    return refuse(error);
                }
                return BoxFileSystem::standard()->syncDirectory(folder, error);
            };
        }

        QString error;
        QVERIFY(!WholeFile::replace(files, path(), "{}\n", &error));
        // A refused write is expected to report that the disk is full rather than the hook's text;
        // every other step reports the refusal text as the hook gave it.
        const QString expected = step == u"write" ? u"No space left on device"_s : refusal;
        QCOMPARE(error, expected);
        QCOMPARE(contents(path()), existed ? std::optional<QByteArray>(before) : std::nullopt);
        QCOMPARE(entries(), entriesBefore);
    }

    // A symbolic link or a folder where the temporary file goes is moved
    // aside, never followed nor written into: the link's target keeps its
    // text and its mode, and the write goes through.
    void whatStandsInTheTemporarysPlaceIsMovedAside_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("a symbolic link") << true;
        QTest::newRow("a folder") << false;
    }

    void whatStandsInTheTemporarysPlaceIsMovedAside()
    {
        QFETCH(bool, link);
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(u"someone-elses.txt"_s);
        QVERIFY(put(target, "not ours"));
        // Mode 0644 set explicitly, so a chmod carried through the link to the target would show.
        QVERIFY(QFile::setPermissions(target,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                          | QFileDevice::ReadOther));
        const QString temporary = path() + u".tmp"_s;
        if (link) {
            QVERIFY(QFile::link(target, temporary));
        } else {
            QVERIFY(QDir().mkpath(temporary));
            QVERIFY(put(temporary + u"/inside.txt"_s, "kept"));
        }

        QString error;
        QVERIFY2(WholeFile::replace(*BoxFileSystem::standard(), path(), "new", &error), qPrintable(error));
        QCOMPARE(contents(path()), QByteArray("new"));
        QCOMPARE(contents(target), QByteArray("not ours"));
        QCOMPARE(modeOf(target), 0644);
        // isSymbolicLink is checked as well because exists follows links and is false for one
        // whose target is gone.
        QVERIFY(!QFileInfo(temporary).isSymbolicLink() && !QFileInfo::exists(temporary));
        const QStringList aside
            = QDir(m_dir->path()).entryList({u"settings.json.tmp.aside-*"_s}, QDir::AllEntries | QDir::System);
        QCOMPARE(aside.size(), 1);
        const QFileInfo moved(m_dir->filePath(aside[0]));
        if (link) {
            QCOMPARE(moved.symLinkTarget(), target);
        } else {
            QCOMPARE(contents(moved.filePath() + u"/inside.txt"_s), QByteArray("kept"));
        }
    }

    // A symbolic link or a folder is not read: the link's target keeps its mode.
    void readsNoLinkNorFolder_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("a symbolic link") << true;
        QTest::newRow("a folder") << false;
    }

    void readsNoLinkNorFolder()
    {
        QFETCH(bool, link);
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(u"someone-elses.txt"_s);
        QVERIFY(put(target, "not ours"));
        QVERIFY(
            QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        if (link) {
            QVERIFY(QFile::link(target, path()));
        } else {
            QVERIFY(QDir().mkpath(path()));
        }
        QVERIFY(!WholeFile::isPlainFile(path()));
        QString error;
        // A link or folder gives nullopt with an error, unlike the missing file below.
        QVERIFY(!WholeFile::read(*BoxFileSystem::standard(), path(), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(modeOf(target), 0604);

        // error still holds the last message, so this also checks that read clears it: a missing
        // file is no error.
        QVERIFY(!WholeFile::read(*BoxFileSystem::standard(), path(u"missing.json"_s), &error));
        QVERIFY(error.isEmpty());
    }

    // A symbolic link put in the file's place after the check that found a
    // plain file there is not followed: nothing is read through it and its
    // target keeps its mode. A plain file only read keeps its own mode.
    void aLinkSwappedInIsNotFollowed()
    {
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(u"someone-elses.txt"_s);
        QVERIFY(put(target, "not ours"));
        QVERIFY(QFile::setPermissions(target,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                          | QFileDevice::ReadOther));
        QVERIFY(put(path(), "ours"));
        RefusingFileSystem files;
        // On opening the file itself, removes it and puts a link to target in its place just
        // before the real open, as if swapped after WholeFile checked it.
        files.opens = [this, target](const QString &opened, BoxFileSystem::OpenMode mode, QString *error) {
            if (opened == path() && QFile::remove(opened)) {
                QFile::link(target, opened);
            }
            return BoxFileSystem::standard()->open(opened, mode, error);
        };
        QString error;
        QCOMPARE(WholeFile::read(files, path(), &error), std::nullopt);
        QVERIFY(!error.isEmpty());
        QCOMPARE(modeOf(target), 0644);
        QCOMPARE(contents(target), QByteArray("not ours"));

        const QString plain = path(u"plain.json"_s);
        QVERIFY(put(plain, "{}"));
        QVERIFY(
            QFile::setPermissions(plain, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        QCOMPARE(WholeFile::read(*BoxFileSystem::standard(), plain, &error), QByteArray("{}"));
        QCOMPARE(modeOf(plain), 0640);
    }

    // The folder's sync fails after the rename: the earlier text goes back
    // when it can; when that write is refused too, the file keeps the new
    // text and the caller hears so.
    void theCallerHearsWhatTheFileHolds_data()
    {
        QTest::addColumn<bool>("putBackRefused");
        QTest::newRow("put back") << false;
        QTest::newRow("putting back refused") << true;
    }

    void theCallerHearsWhatTheFileHolds()
    {
        QFETCH(bool, putBackRefused);
        QVERIFY(put(path(), "earlier"));
        // Set once the first folder sync has failed, which happens only after the rename; the
        // write refusal below keys on it.
        auto failed = std::make_shared<bool>(false);
        RefusingFileSystem files;
        files.syncsDirectory = [failed](const QString &folder, QString *error) {
            if (!*failed) {
                *failed = true;
                *error = u"Input/output error"_s;
                return false;
            }
            return BoxFileSystem::standard()->syncDirectory(folder, error);
        };
        // Refuses writes only after that failure and only in the refused row, so the new text is
        // written and renamed in and only putting the earlier text back is refused.
        files.refuses = [failed, putBackRefused](const QString &) { return *failed && putBackRefused; };

        QString error;
        auto holds = WholeFile::Holds::New;
        QVERIFY(!WholeFile::replace(files, path(), "new", &error, &holds));
        QCOMPARE(error, u"Input/output error"_s);
        QCOMPARE(holds, putBackRefused ? WholeFile::Holds::New : WholeFile::Holds::Earlier);
        QCOMPARE(contents(path()), putBackRefused ? QByteArray("new") : QByteArray("earlier"));
        QCOMPARE(entries(), QStringList{u"settings.json"_s});

        // After a success holds is New again; in the put-back row it was Earlier before this call.
        QVERIFY(WholeFile::replace(*BoxFileSystem::standard(), path(), "later", &error, &holds));
        QCOMPARE(holds, WholeFile::Holds::New);
    }
};

QTEST_GUILESS_MAIN(TestWholeFile)
#include "tst_wholefile.moc"
