#pragma once

#include "platform/prefs/credentialstore.h"

// Keeps secrets in a JSON file readable by the owner only (mode 0600),
// replaced atomically on every change. The fallback where no credential
// service answers.
class FileCredentialStore : public CredentialStore
{
public:
    explicit FileCredentialStore(const QString &filePath);

    QString read(const QString &key) override;
    bool write(const QString &key, const QString &value) override;
    bool remove(const QString &key) override;

    QString filePath() const { return m_filePath; }

private:
    QString m_filePath;
};
