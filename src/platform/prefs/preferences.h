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
// differs from an empty value. A write replaces the file whole before it
// returns (WholeFile::replace, through a file system tests can replace) and
// is seen by the next read once the file has it. When the disk refuses it,
// the file stays as it was and so does memory (values and key order): the
// write returns false with the disk's error, and nothing reads a value the
// next start would not find. The key `token` never reaches the file: it
// lives in the credential store, and memory follows that store the same way.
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
    // store stays empty, refuses every later write to the file (it may
    // still hold the user's settings) and leaves the file as it is.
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
    // is then as it was.
    bool setString(const QString &key, const QString &value, QString *error = nullptr);
    // Keys and values, in the order they are written.
    using Entries = QList<std::pair<QString, QString>>;
    // Writes them all as one: the file is replaced once, so file and memory
    // hold all of them or, refused, none (as they were). The token, kept
    // apart, stands or falls on its own. False (with the first error) when
    // anything could not be persisted. A null value among them refuses them
    // all before anything is written.
    bool setStrings(const Entries &entries, QString *error = nullptr);
    // Forgets `key`; false (with why) when the file or the credential store
    // refused, memory then as it was. An absent key is removed at once.
    bool remove(const QString &key, QString *error = nullptr);
    QStringList keys() const;

    static QString tokenKey() { return QStringLiteral("token"); }

private:
    bool persist(QString *error = nullptr);
    // Sets the token in the credential store; on refusal memory forgets
    // what it knew of it, so the next read asks the store again.
    bool writeToken(const QString &value, QString *error);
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
