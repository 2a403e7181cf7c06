#pragma once

#include <QString>

// Where secrets such as the session token are kept, apart from the plain
// preference file. Calls are synchronous from the caller's view.
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;

    // The secret under `key`, or a null QString when there is none.
    virtual QString read(const QString &key) = 0;
    // False when the secret could not be kept.
    virtual bool write(const QString &key, const QString &value) = 0;
    virtual bool remove(const QString &key) = 0;
    // Why the last write or removal failed, when the store can tell (the
    // disk's error of a file), else empty.
    virtual QString errorString() const { return {}; }
};
