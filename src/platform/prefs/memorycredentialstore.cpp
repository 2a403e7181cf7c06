/*
 * Backs the store with a hash: every write and remove succeeds, writes are counted, and an absent
 * key reads as a null QString.
 */
#include "platform/prefs/memorycredentialstore.h"

QString MemoryCredentialStore::read(const QString &key)
{
    return m_values.value(key);
}

bool MemoryCredentialStore::write(const QString &key, const QString &value)
{
    m_values.insert(key, value);
    ++m_writes;
    return true;
}

bool MemoryCredentialStore::remove(const QString &key)
{
    m_values.remove(key);
    return true;
}
