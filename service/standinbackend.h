#pragma once

#include "httprequest.h"
#include "standinstore.h"
#include "standintypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

struct StandinResponse {
    int status = 200;
    QByteArray contentType = "application/json; charset=utf-8";
    QByteArray body;
};

// The stand-in service without its sockets: accounts, shops and the per-shop
// change logs, and the answer to every operation. State lives in memory and,
// when a data file is open, is written through to it before an answer says
// that something was kept.
class StandinBackend
{
public:
    using OtpHandler = std::function<void(const QString &telephone, const QString &otp)>;

    StandinBackend();
    ~StandinBackend();
    StandinBackend(const StandinBackend &) = delete;
    StandinBackend &operator=(const StandinBackend &) = delete;

    // Loads the file's state (creating the file when new); call before use.
    bool openData(const QString &path, QString *error);

    // Never throws; a request it cannot make sense of gets a 4xx answer.
    StandinResponse handle(const HttpRequest &request);

    // Strict (the default): unknown tokens and shops a token may not use get
    // 403, a missing required field 400. Lenient: both pass, missing fields
    // read as empty, and changes are logged under whatever shop id came.
    void setStrict(bool strict) { m_strict = strict; }
    bool strict() const { return m_strict; }
    // Off (the default): team rows logged with `talephone` alone also get
    // `telephone`, and a settling payment brings updates closing the
    // customer's earlier payments into the download. On: rows are logged and
    // downloaded exactly as they came, as by a service that passes them through.
    void setRowsAsSent(bool on) { m_rowsAsSent = on; }
    // Pins the time the shop list's day and week sums are measured against.
    void setNow(const QDateTime &now) { m_now = now; }
    void setOtpHandler(OtpHandler handler) { m_otpHandler = std::move(handler); }
    // Answer every download with this body instead of the log (edge cases).
    void setDownloadBody(std::optional<QByteArray> body) { m_downloadBody = std::move(body); }

    // A phone as the service keys accounts and members by it: its digits only.
    static QString phoneDigits(const QString &telephone);

    // Seeding and inspection for tests.
    StandinAccount addAccount(const QString &nom, const QString &telephone, const QString &token);
    QString addShop(StandinShop shop);
    void addMember(const StandinMember &member);
    // rowsJson: one row object or an array of rows. Returns the service upid,
    // "" when the JSON is not usable.
    QString addChange(const QString &shopId, const QString &table, const QString &action, const QByteArray &rowsJson,
                      const QString &auteur, const QString &writerUpid);
    QList<StandinChange> changes(const QString &shopId) const;
    QByteArray downloadAnswer(const QString &shopId) const;
    QList<StandinShop> shops() const { return m_shops; }
    std::optional<StandinAccount> accountByPhone(const QString &telephone) const;
    std::optional<StandinAccount> accountByToken(const QString &token) const;

private:
    struct Incoming;
    struct ShopUpdate;

    StandinResponse dispatch(const HttpRequest &r);
    StandinResponse connexions(const HttpRequest &r);
    StandinResponse getShop(const HttpRequest &r);
    StandinResponse createShop(const HttpRequest &r);
    StandinResponse envelopeWrite(const HttpRequest &r);
    StandinResponse updates(const HttpRequest &r);
    StandinResponse indates(const HttpRequest &r);
    StandinResponse contacts(const HttpRequest &r);
    StandinResponse createCode(const HttpRequest &r);
    StandinResponse configs(const HttpRequest &r);
    StandinResponse switcher(const HttpRequest &r);
    StandinResponse updateShop(const HttpRequest &r);

    std::optional<StandinResponse> missing(const HttpRequest &r, std::initializer_list<QStringView> names) const;
    std::optional<StandinResponse> authorise(const QString &token, const QString &shopId) const;
    const StandinAccount *findAccountByToken(const QString &token) const;
    const StandinShop *findShop(const QString &id) const;
    bool canUse(const StandinAccount &account, const StandinShop &shop) const;
    QString nextShopId() const;

    // Logs the changes (after dedup and normalisation) and applies the shop
    // updates, all or nothing. upid: the service id of the last change.
    bool commitChanges(const QString &shopId, const QList<Incoming> &incoming, const QList<ShopUpdate> &shopUpdates,
                       QString *upid);
    bool saveAccount(const StandinAccount &account, const QByteArray &tokenDigest, bool isNew);
    bool saveShop(const StandinShop &shop);
    QString allocateUpid();

    StandinStore m_store;
    bool m_strict = true;
    bool m_rowsAsSent = false;
    QDateTime m_now;
    OtpHandler m_otpHandler;
    std::optional<QByteArray> m_downloadBody;

    QList<StandinAccount> m_accounts;
    QHash<QString, qsizetype> m_accountByPhone;
    QHash<QByteArray, QString> m_accountByDigest;
    QList<StandinShop> m_shops;
    QList<StandinMember> m_members;
    QHash<QString, QList<StandinChange>> m_log;
    QHash<QString, QHash<QByteArray, QString>> m_seen; // per shop: dedup key -> service upid
    qint64 m_seq = 0;
    qint64 m_shopUpdates = 0; // acknowledgements of shop settings (not logged)
};
