#include "platform/prefs/keychaincredentialstore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QtDebug>

#include <qt6keychain/keychain.h>

#include <memory>

KeychainCredentialStore::KeychainCredentialStore(const QString &service, const QString &fallbackFile)
    : m_service(service)
    , m_fallback(fallbackFile)
{
}

KeychainCredentialStore::Answer KeychainCredentialStore::run(QKeychain::Job *job)
{
    // The jobs answer through the event loop; without an application there
    // is no loop to wait in, so the service counts as absent.
    if (QCoreApplication::instance() == nullptr) {
        delete job;
        return Answer::NoService;
    }
    job->setAutoDelete(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&finished, &loop] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(m_timeoutMs, &loop, &QEventLoop::quit);
    startJob(job);
    if (!finished) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!finished) {
        // A service that never answers is as good as none; the job cleans
        // itself up should it answer later.
        job->setAutoDelete(true);
        return Answer::NoService;
    }
    const QKeychain::Error error = job->error();
    job->deleteLater();
    switch (error) {
    case QKeychain::NoError:
        return Answer::Done;
    case QKeychain::EntryNotFound:
        return Answer::NotFound;
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
    case QKeychain::CouldNotDeleteEntry:
        return Answer::Refused;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError:
        break;
    }
    return Answer::NoService;
}

void KeychainCredentialStore::startJob(QKeychain::Job *job)
{
    job->start();
}

void KeychainCredentialStore::refused(const QKeychain::Job &job)
{
    // Kept for the caller to say; a service may refuse without a word of its own.
    const QString why = job.errorString();
    m_error = serviceRefusalText(why.isEmpty() ? QStringLiteral("erreur %1").arg(int(job.error())) : why);
}

namespace {
const QString &refusalLead()
{
    static const QString lead = QStringLiteral("Le trousseau du système a refusé l'accès à la session");
    return lead;
}
} // namespace

QString KeychainCredentialStore::serviceRefusalText(const QString &why)
{
    return refusalLead() + QStringLiteral(" : autorisez Vuno dans le trousseau puis réessayez. (%1)").arg(why);
}

bool KeychainCredentialStore::isServiceRefusal(const QString &error)
{
    return error.startsWith(refusalLead());
}

void KeychainCredentialStore::switchToFallback()
{
    if (m_unavailable) {
        return;
    }
    m_unavailable = true;
    qWarning().noquote() << QStringLiteral("No credential service answers: the session token is kept in %1 "
                                           "(readable by this account only).")
                                .arg(m_fallback.filePath());
}

QString KeychainCredentialStore::read(const QString &key)
{
    if (!m_unavailable) {
        auto *job = new QKeychain::ReadPasswordJob(m_service);
        job->setKey(key);
        const Answer answer = run(job);
        if (answer == Answer::Done) {
            return job->textData();
        }
        if (answer == Answer::Refused) {
            return {};
        }
        if (answer == Answer::NoService) {
            switchToFallback();
        }
    }
    // Not found in the service: a token kept while no service answered
    // (an earlier headless run) is still the user's session.
    return m_fallback.read(key);
}

bool KeychainCredentialStore::write(const QString &key, const QString &value)
{
    m_error.clear();
    if (!m_unavailable) {
        auto *job = new QKeychain::WritePasswordJob(m_service);
        job->setKey(key);
        job->setTextData(value);
        const Answer answer = run(job);
        if (answer == Answer::Done) {
            // The service holds it now; an older copy in the file must not outlive it.
            m_fallback.remove(key);
            return true;
        }
        if (answer != Answer::NoService) {
            refused(*job);
            return false;
        }
        switchToFallback();
    }
    return m_fallback.write(key, value);
}

bool KeychainCredentialStore::remove(const QString &key)
{
    m_error.clear();
    bool ok = true;
    if (!m_unavailable) {
        auto *job = new QKeychain::DeletePasswordJob(m_service);
        job->setKey(key);
        const Answer answer = run(job);
        if (answer == Answer::NoService) {
            switchToFallback();
        } else {
            ok = answer == Answer::Done || answer == Answer::NotFound;
            if (!ok) {
                refused(*job);
            }
        }
    }
    return m_fallback.remove(key) && ok;
}
