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
    // The fallback file's error; a service that refuses tells nothing.
    QString errorString() const override { return m_unavailable ? m_fallback.errorString() : QString(); }

    // How long one call waits for the service before it counts as absent.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    bool usesFallback() const { return m_unavailable; }

private:
    enum class Answer { Done, NotFound, Refused, NoService };
    Answer run(QKeychain::Job *job);
    void switchToFallback();

    QString m_service;
    FileCredentialStore m_fallback;
    int m_timeoutMs = 5000;
    bool m_unavailable = false;
};
