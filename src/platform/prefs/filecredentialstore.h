#pragma once

#include "platform/prefs/credentialstore.h"

class BoxFileSystem;

// Keeps secrets in a JSON file readable by the owner only (mode 0600),
// replaced whole on every change (WholeFile::replace): a change the disk
// refuses leaves the file as it was, and one the file keeps after all (its
// folder's sync failed, the earlier text could not be put back) is
// reported done, since every read gives it. The fallback where no credential
// service answers.
class FileCredentialStore : public CredentialStore
{
public:
    explicit FileCredentialStore(const QString &filePath);

    QString read(const QString &key) override;
    bool write(const QString &key, const QString &value) override;
    bool remove(const QString &key) override;
    QString errorString() const override { return m_error; }

    QString filePath() const { return m_filePath; }
    // Not owned; nullptr is the real file system.
    void setFileSystem(BoxFileSystem *files) { m_files = files; }

private:
    BoxFileSystem &files() const;

    QString m_filePath;
    BoxFileSystem *m_files = nullptr;
    QString m_error;
};
