#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

class BoxFileSystem;
class CredentialStore;

// The program's string preferences: one store per user account, loaded once
// and shared. A key that was never written is absent (a null QString), which
// differs from an empty value. A write is seen by the next read at once and
// replaces the file whole before it returns (WholeFile::replace, through a
// file system tests can replace): when the disk refuses it, the file stays
// as it was and the write returns false with the disk's error. The key
// `token` never reaches the file: it lives in the credential store.
class Preferences
{
public:
    Preferences(const QString &filePath, std::shared_ptr<CredentialStore> credentials);
    ~Preferences();
    Preferences(const Preferences &) = delete;
    Preferences &operator=(const Preferences &) = delete;

    // The program's store, made and loaded at the first call (see
    // createDefault()); tests install their own with setInstance().
    static Preferences &instance();
    // Does not take ownership; nullptr goes back to the default store.
    static void setInstance(Preferences *preferences);

    // The private configuration directory (created 0700): VUNO_DATA_DIR
    // when set, else the platform's per-user configuration location.
    static QString defaultDirectory();
    // A store on defaultDirectory()/preferences.json whose token goes to the
    // platform's credential service, falling back to a 0600 file beside it.
    static std::unique_ptr<Preferences> createDefault();

    // Reads the file (a missing file is an empty store). On failure the
    // store stays empty, keeps later writes in memory only and leaves the
    // file as it is.
    bool load();
    bool isLoaded() const { return m_loaded; }
    // Why load() failed, or empty.
    QString errorString() const { return m_error; }
    QString filePath() const { return m_filePath; }
    // Not owned; nullptr is the real file system.
    void setFileSystem(BoxFileSystem *files) { m_files = files; }

    QString getString(const QString &key) const;
    bool containsKey(const QString &key) const;
    // A null value is refused (an absent value cannot be written). Returns
    // false (with why in `error`, when given) when the value could not be
    // persisted (the file, or the credential store for the token); memory
    // keeps it anyway.
    bool setString(const QString &key, const QString &value, QString *error = nullptr);
    // Keys and values, in the order they are written.
    using Entries = QList<std::pair<QString, QString>>;
    // Writes them all as one: memory takes each, and the file is replaced
    // once, so it holds all of them or, refused, none (as it was). False
    // (with the first error) when anything could not be persisted.
    bool setStrings(const Entries &entries, QString *error = nullptr);
    void remove(const QString &key);
    QStringList keys() const;

    static QString tokenKey() { return QStringLiteral("token"); }

private:
    bool persist(QString *error = nullptr);
    const QString &token() const;

    QString m_filePath;
    std::shared_ptr<CredentialStore> m_credentials;
    BoxFileSystem *m_files = nullptr;
    QHash<QString, QString> m_values;
    QStringList m_order;
    mutable std::optional<QString> m_token;
    bool m_loaded = false;
    bool m_readOnly = false;
    QString m_error;
};
