#pragma once

#include "standintypes.h"

#include <QString>

// The SQLite file behind the stand-in service (--data). The service keeps its
// whole state in memory; this file only makes it survive a restart, so it is
// read once at start and written through on every change.
class StandinStore
{
public:
    struct Snapshot {
        QList<StandinAccount> accounts;
        QList<QPair<QByteArray, QString>> tokens; // digest, account id
        QList<StandinShop> shops;
        QList<StandinMember> members;
        QList<StandinChange> changes;
        qint64 seq = 0;
    };

    StandinStore();
    ~StandinStore();
    StandinStore(const StandinStore &) = delete;
    StandinStore &operator=(const StandinStore &) = delete;

    bool open(const QString &path, QString *error);
    bool isOpen() const { return m_open; }
    bool load(Snapshot *out, QString *error);

    // Each returns false when SQLite refuses the write.
    bool saveAccount(const StandinAccount &account);
    bool addToken(const QByteArray &digest, const QString &accountId);
    bool saveShop(const StandinShop &shop);
    bool saveMember(const StandinMember &member);
    bool appendChange(const StandinChange &change);
    bool saveSeq(qint64 seq);

    bool begin();
    bool commit();
    void rollback();

private:
    QString m_connection;
    bool m_open = false;
};
