#include "platform/prefs/filecredentialstore.h"
#include "platform/prefs/keychaincredentialstore.h"
#include "platform/prefs/preferences.h"
#include "refusingfilesystem.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <qt6keychain/keychain.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A credential service that answers every job with `error` and `words`.
class RefusingKeychain : public KeychainCredentialStore
{
public:
    RefusingKeychain(const QString &fallbackFile, QKeychain::Error error, QString words)
        : KeychainCredentialStore(u"Vuno test"_s, fallbackFile)
        , m_error(error)
        , m_words(std::move(words))
    {
    }

protected:
    void startJob(QKeychain::Job *job) override { job->emitFinishedWithError(m_error, m_words); }

private:
    QKeychain::Error m_error;
    QString m_words;
};

} // namespace

// The credential stores tell their caller what they kept, and why not.
class TestCredentialStores : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &name) const { return m_dir->filePath(name); }

private slots:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    // A service that refuses a write or a removal says so, with its words
    // or without any of its own; the fallback file is not used instead.
    void aRefusingServiceSaysSo_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("words");
        QTest::addColumn<bool>("removal");
        QTest::newRow("write, denied with words")
            << int(QKeychain::AccessDenied) << u"Access to the wallet denied"_s << false;
        QTest::newRow("write, denied by the user, no words")
            << int(QKeychain::AccessDeniedByUser) << QString() << false;
        QTest::newRow("removal refused") << int(QKeychain::CouldNotDeleteEntry) << u"Entry locked"_s << true;
    }

    void aRefusingServiceSaysSo()
    {
        QFETCH(int, error);
        QFETCH(QString, words);
        QFETCH(bool, removal);
        const QString fallback = path(u"credentials.json"_s);
        RefusingKeychain keychain(fallback, QKeychain::Error(error), words);
        const bool done = removal ? keychain.remove(u"token"_s) : keychain.write(u"token"_s, u"secret-7"_s);
        QVERIFY(!done);
        QVERIFY(!keychain.errorString().isEmpty());
        if (!words.isEmpty()) {
            QVERIFY2(keychain.errorString().contains(words), qPrintable(keychain.errorString()));
        }
        QVERIFY(!keychain.usesFallback());
        QVERIFY(!readAll(fallback).contains("secret-7"));
    }

    // The session token given to the preferences: the caller gets the
    // service's refusal to say.
    void theTokensRefusalReachesTheCaller()
    {
        auto keychain = std::make_shared<RefusingKeychain>(path(u"credentials.json"_s), QKeychain::AccessDenied,
                                                           u"Access to the wallet denied"_s);
        Preferences prefs(path(u"preferences.json"_s), keychain);
        QVERIFY(prefs.load());
        QString error;
        QVERIFY(!prefs.setString(Preferences::tokenKey(), u"secret-7"_s, &error));
        QVERIFY2(error.contains(u"Access to the wallet denied"_s), qPrintable(error));
        // A screen shows it as it is, not as a full disk.
        QVERIFY(KeychainCredentialStore::isServiceRefusal(error));
        QVERIFY(error.startsWith(u"Le trousseau du système a refusé l'accès à la session"_s));
        QVERIFY(!KeychainCredentialStore::isServiceRefusal(u"No space left on device"_s));
    }

    // The file's folder refuses its sync after the rename. The earlier text
    // put back, the change is refused; that refused too, the file holds the
    // change, every read gives it, and the caller hears it was kept.
    void theCredentialFileSaysWhatItHolds_data()
    {
        QTest::addColumn<bool>("putBackRefused");
        QTest::newRow("put back") << false;
        QTest::newRow("putting back refused") << true;
    }

    void theCredentialFileSaysWhatItHolds()
    {
        QFETCH(bool, putBackRefused);
        FileCredentialStore store(path(u"credentials.json"_s));
        QVERIFY(store.write(u"token"_s, u"earlier"_s));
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
        files.refuses = [failed, putBackRefused](const QString &) { return *failed && putBackRefused; };
        store.setFileSystem(&files);

        if (putBackRefused) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"keeps its new text"_s));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"credential file keeps the change"_s));
        }
        const bool kept = store.write(u"token"_s, u"later"_s);
        QCOMPARE(kept, putBackRefused);
        QCOMPARE(store.read(u"token"_s), putBackRefused ? u"later"_s : u"earlier"_s);
        QCOMPARE(store.errorString(), putBackRefused ? QString() : u"Input/output error"_s);
    }
};

QTEST_GUILESS_MAIN(TestCredentialStores)
#include "tst_credentialstores.moc"
