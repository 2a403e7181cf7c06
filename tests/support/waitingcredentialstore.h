#pragma once

#include "platform/prefs/credentialstore.h"

#include <QHash>

#include <functional>

// Keeps secrets in memory and answers as the platform's credential service
// does: each call waits in a nested event loop (user input held back), in
// which `meanwhile` runs once, and the wait ends once what it posted has
// been delivered. `answered` runs as each wait ends, before the call
// returns to its caller.
//
//     credentials->meanwhile = [&] { nav->replaceWithHome(); };
class WaitingCredentialStore : public CredentialStore
{
public:
    std::function<void()> meanwhile;
    std::function<void()> answered;

    QString read(const QString &key) override;
    bool write(const QString &key, const QString &value) override;
    bool remove(const QString &key) override;

    // Kept without a wait.
    void put(const QString &key, const QString &value) { m_values.insert(key, value); }
    int waits() const { return m_waits; }

private:
    void wait();

    QHash<QString, QString> m_values;
    int m_waits = 0;
};
