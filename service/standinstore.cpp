#include "standinstore.h"

#include <QAtomicInteger>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

// Qt SQL connection names are shared by the whole process, so each store needs a name of its own;
// the counter is atomic, so stores built on different threads still get different numbers.
QAtomicInteger<int> connectionCounter;

// open() runs these in order. IF NOT EXISTS leaves the tables and rows of an existing file as they
// are. changes.seq is the INTEGER PRIMARY KEY, so a second change with the same seq cannot be
// inserted.
const char *const schema[] = {
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT)",
    "CREATE TABLE IF NOT EXISTS accounts(id TEXT PRIMARY KEY, nom TEXT, uid TEXT,"
    " telephone TEXT, avatar TEXT, lastpass TEXT, role TEXT)",
    "CREATE TABLE IF NOT EXISTS tokens(digest TEXT PRIMARY KEY, account TEXT)",
    "CREATE TABLE IF NOT EXISTS shops(id TEXT PRIMARY KEY, nom TEXT, telephone TEXT,"
    " adresse TEXT, typebise TEXT, ville TEXT, logo TEXT, owner TEXT)",
    "CREATE TABLE IF NOT EXISTS members(shop TEXT, telephone TEXT, role TEXT,"
    " PRIMARY KEY(shop, telephone))",
    "CREATE TABLE IF NOT EXISTS changes(seq INTEGER PRIMARY KEY, shop TEXT, upid TEXT,"
    " writer_upid TEXT, auteur TEXT, tbl TEXT, action TEXT,"
    " data BLOB, extra BLOB)",
};

// Lets each failure path fill the optional error text and return false in one statement.
bool setError(QString *error, const QString &text)
{
    if (error) {
        *error = text;
    }
    return false;
}

} // namespace

// For example, the first store gets "vuno-standin-0" and the next one "vuno-standin-1".
StandinStore::StandinStore()
    : m_connection(u"vuno-standin-%1"_s.arg(connectionCounter.fetchAndAddRelaxed(1)))
{
}

StandinStore::~StandinStore()
{
    // A store that was never opened has no connection to remove.
    if (QSqlDatabase::contains(m_connection)) {
        {
            // The inner block drops this handle before removeDatabase, because Qt warns when a
            // connection is removed while a handle to it still exists.
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
    }
}

bool StandinStore::open(const QString &path, QString *error)
{
    // The connection stays registered even when opening fails, and the destructor removes it
    // either way.
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connection);
    db.setDatabaseName(path);
    if (!db.open()) {
        return setError(error, u"cannot open %1: %2"_s.arg(path, db.lastError().text()));
    }
    // The file holds account data and the tokens inside logged changes.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QSqlQuery q(db);
    // A failing statement stops opening here and leaves m_open false.
    for (const char *statement : schema) {
        if (!q.exec(QString::fromLatin1(statement))) {
            return setError(error, u"cannot prepare %1: %2"_s.arg(path, q.lastError().text()));
        }
    }
    // isOpen() becomes true only once every table exists.
    m_open = true;
    return true;
}

bool StandinStore::load(Snapshot *out, QString *error)
{
    // false: fetch the existing connection without trying to open it again.
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    // Each result is read once and in order, so the driver need not keep rows it has passed.
    q.setForwardOnly(true);

    if (!q.exec(u"SELECT value FROM meta WHERE key = 'seq'"_s)) {
        return setError(error, q.lastError().text());
    }
    // The counter is kept as text in meta. A file that holds no such row starts at 0.
    out->seq = q.next() ? q.value(0).toString().toLongLong() : 0;

    // ORDER BY rowid gives insertion order. An upsert keeps the rowid, so an account saved again
    // keeps its first place.
    if (!q.exec(u"SELECT id, nom, uid, telephone, avatar, lastpass, role FROM accounts ORDER BY rowid"_s)) {
        // A failure returns with out->seq already set, and any lists read before the failing query
        // stay filled in out.
        return setError(error, q.lastError().text());
    }
    while (q.next()) {
        StandinAccount a;
        a.id = q.value(0).toString();
        a.nom = q.value(1).toString();
        a.uid = q.value(2).toString();
        a.telephone = q.value(3).toString();
        a.avatar = q.value(4).toString();
        a.lastpass = q.value(5).toString();
        a.role = q.value(6).toString();
        out->accounts.append(a);
    }

    if (!q.exec(u"SELECT digest, account FROM tokens ORDER BY rowid"_s)) {
        return setError(error, q.lastError().text());
    }
    while (q.next()) {
        // The digest was stored as Latin-1 text, and converting it back gives the same bytes.
        out->tokens.append({q.value(0).toString().toLatin1(), q.value(1).toString()});
    }

    if (!q.exec(u"SELECT id, nom, telephone, adresse, typebise, ville, logo, owner FROM shops ORDER BY rowid"_s)) {
        return setError(error, q.lastError().text());
    }
    while (q.next()) {
        StandinShop s;
        s.id = q.value(0).toString();
        s.nom = q.value(1).toString();
        s.telephone = q.value(2).toString();
        s.adresse = q.value(3).toString();
        s.typebise = q.value(4).toString();
        s.ville = q.value(5).toString();
        s.logo = q.value(6).toString();
        s.owner = q.value(7).toString();
        out->shops.append(s);
    }

    if (!q.exec(u"SELECT shop, telephone, role FROM members ORDER BY rowid"_s)) {
        return setError(error, q.lastError().text());
    }
    while (q.next()) {
        out->members.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
    }

    if (!q.exec(u"SELECT seq, shop, upid, writer_upid, auteur, tbl, action, data, extra FROM changes ORDER BY seq"_s)) {
        return setError(error, q.lastError().text());
    }
    while (q.next()) {
        StandinChange c;
        c.seq = q.value(0).toLongLong();
        c.shopId = q.value(1).toString();
        c.upid = q.value(2).toString();
        c.writerUpid = q.value(3).toString();
        c.auteur = q.value(4).toString();
        c.table = q.value(5).toString();
        c.action = q.value(6).toString();
        c.data = q.value(7).toByteArray();
        c.extra = q.value(8).toByteArray();
        out->changes.append(c);
        // seq ends as the larger of the stored counter and the highest logged seq. For example,
        // meta holding 5 with a change at seq 7 gives 7.
        out->seq = qMax(out->seq, c.seq);
    }
    return true;
}

bool StandinStore::saveAccount(const StandinAccount &a)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // When the id already exists, the other columns are rewritten in place, so the row keeps its
    // rowid and its position in load().
    q.prepare(u"INSERT INTO accounts(id, nom, uid, telephone, avatar, lastpass, role) VALUES(?, ?, ?, ?, ?, ?, ?)"
              " ON CONFLICT(id) DO UPDATE SET nom = excluded.nom, uid = excluded.uid, telephone = excluded.telephone,"
              " avatar = excluded.avatar, lastpass = excluded.lastpass, role = excluded.role"_s);
    // Bound in the column order of the INSERT.
    for (const QString *v : {&a.id, &a.nom, &a.uid, &a.telephone, &a.avatar, &a.lastpass, &a.role}) {
        q.addBindValue(*v);
    }
    return q.exec();
}

bool StandinStore::addToken(const QByteArray &digest, const QString &accountId)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // Adding a digest that is already stored still succeeds, and its account stays the first one
    // given.
    q.prepare(u"INSERT OR IGNORE INTO tokens(digest, account) VALUES(?, ?)"_s);
    q.addBindValue(QString::fromLatin1(digest));
    q.addBindValue(accountId);
    return q.exec();
}

bool StandinStore::saveShop(const StandinShop &s)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(
        u"INSERT INTO shops(id, nom, telephone, adresse, typebise, ville, logo, owner) VALUES(?, ?, ?, ?, ?, ?, ?, ?)"
        " ON CONFLICT(id) DO UPDATE SET nom = excluded.nom, telephone = excluded.telephone,"
        " adresse = excluded.adresse, typebise = excluded.typebise, ville = excluded.ville,"
        " logo = excluded.logo, owner = excluded.owner"_s);
    for (const QString *v : {&s.id, &s.nom, &s.telephone, &s.adresse, &s.typebise, &s.ville, &s.logo, &s.owner}) {
        q.addBindValue(*v);
    }
    return q.exec();
}

bool StandinStore::saveMember(const StandinMember &m)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // Rows are keyed by shop and phone, so saving the same pair again only changes the role.
    q.prepare(u"INSERT INTO members(shop, telephone, role) VALUES(?, ?, ?)"
              " ON CONFLICT(shop, telephone) DO UPDATE SET role = excluded.role"_s);
    q.addBindValue(m.shopId);
    q.addBindValue(m.telephone);
    q.addBindValue(m.role);
    return q.exec();
}

bool StandinStore::appendChange(const StandinChange &c)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // A plain INSERT, so a seq that is already logged makes exec fail and return false.
    q.prepare(u"INSERT INTO changes(seq, shop, upid, writer_upid, auteur, tbl, action, data, extra)"
              " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
    q.addBindValue(c.seq);
    q.addBindValue(c.shopId);
    q.addBindValue(c.upid);
    q.addBindValue(c.writerUpid);
    q.addBindValue(c.auteur);
    q.addBindValue(c.table);
    q.addBindValue(c.action);
    q.addBindValue(c.data);
    q.addBindValue(c.extra);
    return q.exec();
}

bool StandinStore::saveSeq(qint64 seq)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // Stored as decimal text, which load() turns back into a number with toLongLong.
    q.prepare(u"INSERT INTO meta(key, value) VALUES('seq', ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value"_s);
    q.addBindValue(QString::number(seq));
    return q.exec();
}

bool StandinStore::begin()
{
    // Writes made between begin() and commit() land together, and rollback() discards them.
    return QSqlDatabase::database(m_connection, false).transaction();
}

bool StandinStore::commit()
{
    return QSqlDatabase::database(m_connection, false).commit();
}

void StandinStore::rollback()
{
    QSqlDatabase::database(m_connection, false).rollback();
}
