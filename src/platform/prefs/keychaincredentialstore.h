#pragma once

#include "platform/prefs/credentialstore.h"
#include "platform/prefs/filecredentialstore.h"

namespace QKeychain {
class Job;
}

// Keeps secrets in the platform's credential service (Secret Service,
// KWallet, macOS Keychain, Windows Credential Manager) through QtKeychain.
// Where no service answers (a headless machine), it falls back to a 0600
// file and says so once on the console.
class KeychainCredentialStore : public CredentialStore
{
public:
    KeychainCredentialStore(const QString &service, const QString &fallbackFile);

    QString read(const QString &key) override;
    bool write(const QString &key, const QString &value) override;
    bool remove(const QString &key) override;
    // The service's refusal, else the fallback file's error.
    QString errorString() const override { return m_error.isEmpty() ? m_fallback.errorString() : m_error; }

    // The line a screen shows for a refusal of the service (which is no
    // disk's fault), and whether an error is one.
    static QString serviceRefusalText(const QString &why);
    static bool isServiceRefusal(const QString &error);

    // How long one call waits for the service before it counts as absent.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    bool usesFallback() const { return m_unavailable; }

protected:
    // Starts the job, whose answer comes through its finished(). Tests
    // answer it themselves.
    virtual void startJob(QKeychain::Job *job);

private:
    enum class Answer { Done, NotFound, Refused, NoService };
    Answer run(QKeychain::Job *job);
    void refused(const QKeychain::Job &job);
    void switchToFallback();

    QString m_service;
    FileCredentialStore m_fallback;
    int m_timeoutMs = 5000;
    bool m_unavailable = false;
    QString m_error;
};
