#include "platform/prefs/filecredentialstore.h"

#include "platform/prefs/privatefile.h"

#include <QJsonObject>

FileCredentialStore::FileCredentialStore(const QString &filePath)
    : m_filePath(filePath)
{
}

QString FileCredentialStore::read(const QString &key)
{
    QJsonObject values;
    if (!PrivateFile::readObject(m_filePath, &values, nullptr)) {
        return {};
    }
    const QJsonValue value = values.value(key);
    return value.isString() ? value.toString() : QString();
}

bool FileCredentialStore::write(const QString &key, const QString &value)
{
    QJsonObject values;
    // An unreadable file is not overwritten: it may hold other secrets.
    if (!PrivateFile::readObject(m_filePath, &values, nullptr)) {
        return false;
    }
    values.insert(key, value);
    return PrivateFile::writeObject(m_filePath, values, nullptr);
}

bool FileCredentialStore::remove(const QString &key)
{
    QJsonObject values;
    if (!PrivateFile::readObject(m_filePath, &values, nullptr)) {
        return false;
    }
    if (!values.contains(key)) {
        return true;
    }
    values.remove(key);
    return PrivateFile::writeObject(m_filePath, values, nullptr);
}
