/*
 * Declares a credential store held only in a hash and lost with the object; writeCount() tells how
 * many writes reached it.
 */
#pragma once

#include "platform/prefs/credentialstore.h"

#include <QHash>

// Keeps secrets in memory only (tests).
class MemoryCredentialStore : public CredentialStore
{
public:
    QString read(const QString &key) override;
    bool write(const QString &key, const QString &value) override;
    bool remove(const QString &key) override;

    int writeCount() const { return m_writes; }

private:
    QHash<QString, QString> m_values;
    int m_writes = 0;
};
