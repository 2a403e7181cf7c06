#include "platform/prefs/filecredentialstore.h"

#include "platform/prefs/privatefile.h"

FileCredentialStore::FileCredentialStore(const QString &filePath)
    : m_filePath(filePath)
{
}

QString FileCredentialStore::read(const QString &key)
{
    Json values;
    if (!PrivateFile::readObject(m_filePath, &values, nullptr)) {
        return {};
    }
    return JsonText::stringAt(values, key);
}

bool FileCredentialStore::write(const QString &key, const QString &value)
{
    Json values;
    // An unreadable file is not overwritten: it may hold other secrets.
    if (!PrivateFile::readObject(m_filePath, &values, nullptr)) {
        return false;
    }
    values[JsonText::key(key)] = JsonText::key(value);
    return PrivateFile::writeObject(m_filePath, values, nullptr);
}

bool FileCredentialStore::remove(const QString &key)
{
    Json values;
    if (!PrivateFile::readObject(m_filePath, &values, nullptr)) {
        return false;
    }
    const auto it = values.find(JsonText::key(key));
    if (it == values.end()) {
        return true;
    }
    values.erase(it);
    return PrivateFile::writeObject(m_filePath, values, nullptr);
}
