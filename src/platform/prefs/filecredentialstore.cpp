/*
 * Keeps secrets as string values of one JSON object in a private file. Each write or remove reads
 * the whole object, changes one key and saves the object back through PrivateFile. The save goes
 * through the set file system, or the standard one when none is set. Any failure text is kept in
 * m_error, which is cleared at the start of each change.
 */
#include "platform/prefs/filecredentialstore.h"

#include "platform/prefs/privatefile.h"
#include "store/boxfilesystem.h"

#include <QDebug>

FileCredentialStore::FileCredentialStore(const QString &filePath)
    : m_filePath(filePath)
{
}

namespace {

bool save(BoxFileSystem &files, const QString &path, const Json &values, QString *error)
{
    // Starts as Earlier, so a failure that does not say otherwise counts as leaving the old file
    // in place.
    WholeFile::Holds holds = WholeFile::Holds::Earlier;
    if (PrivateFile::writeObject(files, path, values, error, &holds)) {
        return true;
    }
    if (holds == WholeFile::Holds::New) {
        // Every read gives the change now: callers go on as the file does.
        qWarning().noquote() << "the credential file keeps the change though its folder's sync failed:" << *error;
        error->clear();
        return true;
    }
    return false;
}

} // namespace

BoxFileSystem &FileCredentialStore::files() const
{
    return m_files ? *m_files : *BoxFileSystem::standard();
}

QString FileCredentialStore::read(const QString &key)
{
    Json values;
    // No error text is asked for, so a missing or unreadable file reads as no secret.
    if (!PrivateFile::readObject(m_filePath, &values, nullptr)) {
        return {};
    }
    return JsonText::stringAt(values, key);
}

bool FileCredentialStore::write(const QString &key, const QString &value)
{
    m_error.clear();
    Json values;
    // An unreadable file is not overwritten: it may hold other secrets.
    if (!PrivateFile::readObject(m_filePath, &values, &m_error)) {
        return false;
    }
    values[JsonText::key(key)] = JsonText::key(value);
    return save(files(), m_filePath, values, &m_error);
}

bool FileCredentialStore::remove(const QString &key)
{
    m_error.clear();
    Json values;
    if (!PrivateFile::readObject(m_filePath, &values, &m_error)) {
        return false;
    }
    const auto it = values.find(JsonText::key(key));
    // Removing a key that is not there counts as success and leaves the file untouched.
    if (it == values.end()) {
        return true;
    }
    values.erase(it);
    return save(files(), m_filePath, values, &m_error);
}
