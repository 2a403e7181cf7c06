/*
 * Answers the service's HTTP operations from in-memory accounts, shops, shop members and per-shop
 * change logs, optionally mirrored in a store opened by openData. handle wraps dispatch, which
 * checks any data field and then picks a handler by the e query parameter. Handlers check fields
 * and tokens through missing and authorise, which act only in strict mode. Writes go through
 * saveAccount, saveShop or commitChanges, which write to the store first and change memory only
 * once that succeeds. Logged changes take sequence numbers from m_seq, and downloadAnswer replays
 * a shop's log as batches.
 */
#include "standinbackend.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// Deeper JSON than any change the client writes is refused before parsing, so
// that neither the parser nor the writer recurses without bound.
constexpr int MaxJsonDepth = 64;

// Counts bracket nesting outside string literals, skipping the character after each backslash so
// an escaped quote does not end a string. [["a"]] reaches depth 2, while in ["[["] the brackets
// inside the string are not counted, so the depth is 1. Unbalanced or malformed text passes here
// and is left for the parser to reject.
bool depthWithin(std::string_view text, int limit)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return false;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

std::optional<Json> parseJson(const QByteArray &utf8)
{
    const std::string_view view(utf8.constData(), std::size_t(utf8.size()));
    if (!depthWithin(view, MaxJsonDepth)) {
        return std::nullopt;
    }
    // With exceptions turned off, bad input yields a discarded value instead of throwing, and
    // is_discarded detects it.
    Json j = Json::parse(view.begin(), view.end(), nullptr, false);
    if (j.is_discarded()) {
        return std::nullopt;
    }
    return j;
}

std::optional<Json> parseJson(const QString &text)
{
    return parseJson(text.toUtf8());
}

// Compact, UTF-8 left as it is.
QByteArray dump(const Json &j)
{
    // An indent of -1 gives the compact form, ensure_ascii false keeps non-ASCII characters as
    // UTF-8, and the replace handler substitutes invalid UTF-8 instead of throwing.
    return QByteArray::fromStdString(j.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::string s(const QString &text)
{
    return text.toStdString();
}

// The string under key, or nullopt when absent or not a string.
std::optional<QString> text(const Json &object, const char *key)
{
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(it->get<std::string>());
}

QByteArray digestOf(const QString &token)
{
    // Tokens are kept only as the hex SHA-256 of their UTF-8 text, so lookups hash the presented
    // token and compare digests.
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex();
}

QString randomToken()
{
    // Four 32-bit words from the system generator give 16 bytes, written out as 32 hexadecimal
    // characters.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

QString randomOtp()
{
    // bounded gives 0 to 999999, padded to six digits, so 4271 becomes 004271.
    return u"%1"_s.arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
}

StandinResponse answer(const Json &j)
{
    return {200, "application/json; charset=utf-8", dump(j)};
}

StandinResponse failure(int status, const QString &why)
{
    Json j = Json::object();
    j["error"] = s(why);
    return {status, "application/json; charset=utf-8", dump(j)};
}

qint64 amountOf(const QString &montant)
{
    // Whitespace is dropped before parsing so grouped amounts read as one number: "12 500" gives
    // 12500, while "12,5" or an empty text gives 0.
    QString compact;
    for (QChar c : montant) {
        if (!c.isSpace()) {
            compact.append(c);
        }
    }
    bool ok = false;
    const qint64 v = compact.toLongLong(&ok);
    return ok ? v : 0;
}

// "team" rows from the user-creation form carry the phone as `talephone`; the
// download reads `telephone`.
Json normaliseRows(const QString &table, const Json &rows)
{
    if (table != u"team") {
        return rows;
    }
    Json out = Json::array();
    for (const Json &row : rows) {
        if (!row.contains("talephone") || row.contains("telephone")) {
            out.push_back(row);
            continue;
        }
        // The row is rebuilt key by key so telephone lands right after talephone in the ordered
        // object: {"nom":"A","talephone":"77"} becomes
        // {"nom":"A","talephone":"77","telephone":"77"}. Rows that already have telephone, or lack
        // talephone, pass unchanged.
        Json copy = Json::object();
        for (auto it = row.begin(); it != row.end(); ++it) {
            copy[it.key()] = it.value();
            if (it.key() == "talephone") {
                copy["telephone"] = it.value();
            }
        }
        out.push_back(copy);
    }
    return out;
}

// Operations answered by envelopeWrite, which logs each change they carry; dispatch checks this
// list only after its own named operations.
const QStringList envelopeOperations = {
    u"users"_s,   u"createVente"_s, u"ventabs"_s,     u"createCaisse"_s,    u"createValidCaisse"_s,
    u"tabales"_s, u"products"_s,    u"createStock"_s, u"createInventory"_s, u"reglement"_s,
};

} // namespace

// One change object as received (an envelope or an upload entry).
struct StandinBackend::Incoming {
    // writerUpid is empty when the object had no upid. Once readChangeObject accepts an object,
    // rows is always an array of objects.
    QString writerUpid;
    QString auteur;
    QString table;
    QString action;
    Json rows;
};

// Settings for one shop from an updates call; each optional left empty keeps the shop's current
// value when commitChanges applies the update.
struct StandinBackend::ShopUpdate {
    QString shopId;
    std::optional<QString> nom, telephone, adresse, logo, typebise;
};

namespace {

// An envelope or upload entry: {upid, auteur, table, action, data: [rows], key}.
// Only table, action and data are needed to log it; other keys are accepted.
bool readChangeObject(const Json &object, QString *upid, QString *auteur, QString *table, QString *action, Json *rows)
{
    // All checks run before any output is written, so on false the caller's fields are untouched.
    // An empty table, a row that is not an object, or a non-string upid or auteur rejects the
    // whole object.
    if (!object.is_object()) {
        return false;
    }
    const auto t = text(object, "table");
    const auto a = text(object, "action");
    const auto d = object.find("data");
    if (!t || t->isEmpty() || !a || d == object.end() || !d->is_array()) {
        return false;
    }
    for (const Json &row : *d) {
        if (!row.is_object()) {
            return false;
        }
    }
    for (const char *key : {"upid", "auteur"}) {
        if (object.contains(key) && !object[key].is_string()) {
            return false;
        }
    }
    *upid = text(object, "upid").value_or(QString());
    *auteur = text(object, "auteur").value_or(QString());
    *table = *t;
    *action = *a;
    *rows = *d;
    return true;
}

} // namespace

// Keeps only ASCII digits, so "(77) 12-34" and "771234" map to the same account key.
QString StandinBackend::phoneDigits(const QString &telephone)
{
    QString digits;
    for (QChar c : telephone) {
        if (c >= u'0' && c <= u'9') {
            digits.append(c);
        }
    }
    return digits;
}

StandinBackend::StandinBackend() = default;
StandinBackend::~StandinBackend() = default;

bool StandinBackend::openData(const QString &path, QString *error)
{
    // On any failure the in-memory state is left as it was, since nothing is replaced before load
    // succeeds.
    if (!m_store.open(path, error)) {
        return false;
    }
    StandinStore::Snapshot snap;
    if (!m_store.load(&snap, error)) {
        return false;
    }
    m_accounts = snap.accounts;
    m_accountByPhone.clear();
    // m_accountByPhone maps digits to an index into m_accounts, so the two must be rebuilt
    // together.
    for (qsizetype i = 0; i < m_accounts.size(); ++i) {
        m_accountByPhone.insert(m_accounts[i].telephone, i);
    }
    m_accountByDigest.clear();
    for (const auto &t : std::as_const(snap.tokens)) {
        m_accountByDigest.insert(t.first, t.second);
    }
    m_shops = snap.shops;
    m_members = snap.members;
    m_log.clear();
    m_seen.clear();
    for (const StandinChange &c : std::as_const(snap.changes)) {
        m_log[c.shopId].append(c);
        // Built in the same layout commitChanges uses, so a change resent after a restart is still
        // recognised as a duplicate and answered with its first upid.
        const QByteArray key
            = c.writerUpid.toUtf8() + '\x1f' + c.table.toUtf8() + '\x1f' + c.action.toUtf8() + '\x1f' + c.data;
        m_seen[c.shopId].insert(key, c.upid);
    }
    m_seq = snap.seq;
    return true;
}

StandinResponse StandinBackend::handle(const HttpRequest &request)
{
    try {
        // Any std::exception from a handler, such as a JSON type error, becomes a 500 answer
        // instead of escaping to the caller.
        return dispatch(request);
    } catch (const std::exception &e) {
        return failure(500, u"internal error: %1"_s.arg(QString::fromUtf8(e.what())));
    }
}

StandinResponse StandinBackend::dispatch(const HttpRequest &r)
{
    // Every `data` field is JSON text on this protocol; anything else is bad input.
    if (r.hasField(u"data"_s) && !parseJson(r.field(u"data"_s))) {
        // This refusal comes before any handler runs. That is why envelopeWrite and updates
        // dereference parseJson of the data field without testing it again.
        return failure(400, u"field data is not JSON"_s);
    }
    // An absent e reads as empty and ends at the 404 below.
    const QString e = r.queryValue(u"e"_s);
    if (e == u"connexions") {
        return connexions(r);
    }
    if (e == u"getShop") {
        return getShop(r);
    }
    if (e == u"catalogue") {
        return answer(
            Json::parse(R"([{"id":"1","nom":"Boutique"},{"id":"2","nom":"Quincallerie"},)"
                        R"({"id":"3","nom":"Salon"},{"id":"4","nom":"Pharmacie"},{"id":"5","nom":"Restaurant"}])"));
    }
    if (e == u"ville") {
        return answer(
            Json::parse(R"([{"id":"1","nom":"Dakar"},{"id":"2","nom":"Thiès"},{"id":"3","nom":"Saint-Louis"},)"
                        R"({"id":"4","nom":"Kaolack"},{"id":"5","nom":"Ziguinchor"},{"id":"6","nom":"Touba"}])"));
    }
    if (e == u"createShop") {
        return createShop(r);
    }
    if (envelopeOperations.contains(e)) {
        return envelopeWrite(r);
    }
    if (e == u"updates") {
        return updates(r);
    }
    if (e == u"indates") {
        return indates(r);
    }
    if (e == u"contacts") {
        return contacts(r);
    }
    if (e == u"createCode") {
        return createCode(r);
    }
    if (e == u"configs") {
        return configs(r);
    }
    if (e == u"switcher") {
        return switcher(r);
    }
    if (e == u"updateShop") {
        return updateShop(r);
    }
    return failure(404, u"unknown operation"_s);
}

std::optional<StandinResponse> StandinBackend::missing(const HttpRequest &r,
                                                       std::initializer_list<QStringView> names) const
{
    // In lenient mode no field is required. In strict mode the first absent name in the list is
    // reported, for example "missing field nom".
    if (!m_strict) {
        return std::nullopt;
    }
    for (QStringView name : names) {
        if (!r.hasField(name.toString())) {
            return failure(400, u"missing field "_s + name);
        }
    }
    return std::nullopt;
}

const StandinAccount *StandinBackend::findAccountByToken(const QString &token) const
{
    // An empty token never matches, whatever digests are stored.
    if (token.isEmpty()) {
        return nullptr;
    }
    // The digest index gives an account id, which is then looked up in m_accounts; a digest whose
    // id is not there yields null.
    const auto it = m_accountByDigest.constFind(digestOf(token));
    if (it == m_accountByDigest.cend()) {
        return nullptr;
    }
    for (const StandinAccount &a : m_accounts) {
        if (a.id == *it) {
            return &a;
        }
    }
    return nullptr;
}

const StandinShop *StandinBackend::findShop(const QString &id) const
{
    for (const StandinShop &shop : m_shops) {
        if (shop.id == id) {
            return &shop;
        }
    }
    return nullptr;
}

bool StandinBackend::canUse(const StandinAccount &account, const StandinShop &shop) const
{
    // An empty owner never matches, so a shop created without an account can be used only through
    // membership.
    if (!shop.owner.isEmpty() && shop.owner == account.id) {
        return true;
    }
    for (const StandinMember &m : m_members) {
        // Membership goes by phone digits, so it applies to any account that later registers with
        // that phone.
        if (m.shopId == shop.id && m.telephone == account.telephone) {
            return true;
        }
    }
    return false;
}

std::optional<StandinResponse> StandinBackend::authorise(const QString &token, const QString &shopId) const
{
    // Lenient mode lets everything through, including unknown tokens and shops.
    if (!m_strict) {
        return std::nullopt;
    }
    const StandinAccount *account = findAccountByToken(token);
    if (!account) {
        return failure(403, u"unknown token"_s);
    }
    const StandinShop *shop = findShop(shopId);
    if (!shop || !canUse(*account, *shop)) {
        return failure(403, u"shop not usable with this token"_s);
    }
    return std::nullopt;
}

QString StandinBackend::nextShopId() const
{
    // A new shop gets one more than the highest numeric id, and a non-numeric id counts as 0. With
    // shops 1 and 3 the next id is 4.
    qint64 highest = 0;
    for (const StandinShop &shop : m_shops) {
        highest = qMax(highest, shop.id.toLongLong());
    }
    return QString::number(highest + 1);
}

QString StandinBackend::allocateUpid()
{
    // The store is written before m_seq moves, so memory never runs ahead of a failed save; an
    // empty result means the save failed.
    if (m_store.isOpen() && !m_store.saveSeq(m_seq + 1)) {
        return {};
    }
    ++m_seq;
    // The id is S followed by the sequence number, the same form commitChanges gives logged
    // changes, so both draw from one counter.
    return u"S"_s + QString::number(m_seq);
}

bool StandinBackend::saveAccount(const StandinAccount &account, const QByteArray &tokenDigest, bool isNew)
{
    if (m_store.isOpen()) {
        // The account row (only when new) and its token digest are written in one transaction and
        // rolled back together on failure.
        if (!m_store.begin()) {
            return false;
        }
        if ((isNew && !m_store.saveAccount(account)) || !m_store.addToken(tokenDigest, account.id)
            || !m_store.commit()) {
            m_store.rollback();
            return false;
        }
    }
    if (isNew) {
        m_accounts.append(account);
        // The index stored is the appended account's position, which later lookups read through
        // m_accounts[index].
        m_accountByPhone.insert(account.telephone, m_accounts.size() - 1);
    }
    m_accountByDigest.insert(tokenDigest, account.id);
    return true;
}

bool StandinBackend::saveShop(const StandinShop &shop)
{
    // Replaces the shop with the same id or appends a new one; memory is touched only after the
    // store accepts the shop.
    if (m_store.isOpen() && !m_store.saveShop(shop)) {
        return false;
    }
    for (StandinShop &existing : m_shops) {
        if (existing.id == shop.id) {
            existing = shop;
            return true;
        }
    }
    m_shops.append(shop);
    return true;
}

StandinResponse StandinBackend::connexions(const HttpRequest &r)
{
    if (auto bad = missing(r, {u"nom", u"tel", u"uid"})) {
        return *bad;
    }
    // Accounts are keyed by phone digits, so a differently formatted tel does not create a second
    // account.
    const QString digits = phoneDigits(r.field(u"tel"_s));
    if (digits.isEmpty()) {
        return failure(400, u"tel holds no digits"_s);
    }
    // A phone number is one account; each sign-up issues a fresh token and
    // code, and earlier tokens stay valid for the devices that hold them.
    StandinAccount account;
    const bool isNew = !m_accountByPhone.contains(digits);
    if (isNew) {
        // A new id is the account count plus one, so the third account gets id 3.
        account.id = QString::number(m_accounts.size() + 1);
        account.nom = r.field(u"nom"_s);
        account.uid = r.field(u"uid"_s);
        if (account.uid.isEmpty()) {
            // Without a uid, the current time in milliseconds is used instead.
            account.uid = QString::number(QDateTime::currentMSecsSinceEpoch());
        }
        account.telephone = digits;
        account.avatar = u"default.png"_s;
        account.lastpass = u"0"_s;
        account.role = u"4"_s;
    } else {
        account = m_accounts[m_accountByPhone.value(digits)];
    }
    const QString token = randomToken();
    const QString otp = randomOtp();
    // The OTP handler runs only after the account and token are kept, so a code is never shown for
    // a token that failed to save.
    if (!saveAccount(account, digestOf(token), isNew)) {
        return failure(500, u"cannot keep the account"_s);
    }
    if (m_otpHandler) {
        m_otpHandler(digits, otp);
    }
    Json j = Json::object();
    j["id"] = s(account.id);
    j["nom"] = s(account.nom);
    j["uid"] = s(account.uid);
    j["telephone"] = s(account.telephone);
    j["avatar"] = s(account.avatar);
    j["lastpass"] = s(account.lastpass);
    j["otp"] = s(otp);
    // The plain token appears only in this answer; the backend keeps just its digest.
    j["token"] = s(token);
    j["role"] = s(account.role);
    return answer(j);
}

StandinResponse StandinBackend::getShop(const HttpRequest &r)
{
    // The code screen's second call names the shop (and, recommended, the token);
    // its answer is not read.
    if (r.hasField(u"shopid"_s)) {
        // This branch answers an empty object. Lenient mode accepts any shop; strict mode checks
        // the token against the shop when one is given, or else only that the shop exists.
        const QString shopId = r.field(u"shopid"_s);
        if (m_strict) {
            if (r.hasField(u"token"_s)) {
                if (auto denied = authorise(r.field(u"token"_s), shopId)) {
                    return *denied;
                }
            } else if (!findShop(shopId)) {
                return failure(403, u"unknown shop"_s);
            }
        }
        return answer(Json::object());
    }
    if (auto bad = missing(r, {u"token"})) {
        return *bad;
    }
    const StandinAccount *account = findAccountByToken(r.field(u"token"_s));
    if (!account && m_strict) {
        return failure(403, u"unknown token"_s);
    }
    // Only a shop the account owns ("0" when none): a member's token may use
    // her shop, but the sign-up must not attach it as hers.
    Json j = Json::object();
    const StandinShop *first = nullptr;
    if (account) {
        for (const StandinShop &shop : m_shops) {
            // The first owned shop in m_shops order is the one reported.
            if (!shop.owner.isEmpty() && shop.owner == account->id) {
                first = &shop;
                break;
            }
        }
    }
    // Without an owned shop, id is "0" and every other field is empty.
    j["id"] = first ? s(first->id) : "0";
    j["logo"] = first ? s(first->logo) : "";
    j["nom"] = first ? s(first->nom) : "";
    j["telephone"] = first ? s(first->telephone) : "";
    j["adresse"] = first ? s(first->adresse) : "";
    j["typebise"] = first ? s(first->typebise) : "";
    return answer(j);
}

StandinResponse StandinBackend::createShop(const HttpRequest &r)
{
    if (auto bad = missing(r, {u"token", u"nom", u"telephone", u"adresse", u"typebise", u"ville", u"logo"})) {
        return *bad;
    }
    const StandinAccount *account = findAccountByToken(r.field(u"token"_s));
    if (!account && m_strict) {
        return failure(403, u"unknown token"_s);
    }
    StandinShop shop;
    shop.id = nextShopId();
    shop.nom = r.field(u"nom"_s);
    shop.telephone = r.field(u"telephone"_s);
    shop.adresse = r.field(u"adresse"_s);
    shop.typebise = r.field(u"typebise"_s);
    shop.ville = r.field(u"ville"_s);
    shop.logo = r.field(u"logo"_s);
    // An unknown token in lenient mode creates a shop with no owner, which no account can then use
    // through ownership.
    shop.owner = account ? account->id : QString();
    if (!saveShop(shop)) {
        return failure(500, u"cannot keep the shop"_s);
    }
    // The owner's contact is the shop's first change: nothing in the
    // onboarding sends it, and without it the owner could not log in after
    // a logout nor be found by another computer's code check.
    if (account) {
        Json row = Json::object();
        row["uid"] = s(account->uid);
        row["cin"] = s(account->nom);
        row["cit"] = s(account->telephone);
        row["avatar"] = s(account->avatar);
        row["email"] = "";
        row["role"] = "4";
        row["actif"] = "1";
        Incoming contact;
        // The shop id serves as writer upid, so this contact's duplicate key is tied to this shop.
        contact.writerUpid = shop.id;
        contact.auteur = account->uid;
        contact.table = u"user"_s;
        contact.action = u"create"_s;
        contact.rows = Json::array({row});
        QString upid;
        if (!commitChanges(shop.id, {contact}, {}, &upid)) {
            return failure(500, u"cannot keep the owner's contact"_s);
        }
    }
    // The client takes the whole body as the id: no JSON, no newline.
    return {200, "text/plain; charset=utf-8", shop.id.toUtf8()};
}

StandinResponse StandinBackend::envelopeWrite(const HttpRequest &r)
{
    // The contact update and the user creation from the team page may come
    // without the (recommended) envelope: taken, answered, nothing to log.
    const bool dataOptional = r.queryValue(u"e"_s) == u"users" && (r.hasQuery(u"update"_s) || r.hasQuery(u"config"_s));
    if (auto bad = missing(r, {u"token", u"shopid"})) {
        return *bad;
    }
    // Strict mode requires data unless the request is one of the users update or config calls
    // above.
    if (!dataOptional) {
        if (auto bad = missing(r, {u"data"})) {
            return *bad;
        }
    }
    const QString shopId = r.field(u"shopid"_s);
    if (auto denied = authorise(r.field(u"token"_s), shopId)) {
        return *denied;
    }
    // Also reached in lenient mode. A users call without data still draws a upid from the
    // sequence, but nothing is logged under it.
    if (!r.hasField(u"data"_s)) {
        if (!dataOptional) {
            return failure(400, u"missing field data"_s);
        }
        const QString upid = allocateUpid();
        if (upid.isEmpty()) {
            return failure(500, u"cannot keep the change"_s);
        }
        Json j = Json::object();
        j["upid"] = s(upid);
        return answer(j);
    }
    // Dereferencing is safe here because dispatch has already refused a data field that is not
    // JSON.
    const Json data = *parseJson(r.field(u"data"_s));
    // An empty list is refused here, whereas updates accepts one.
    if (!data.is_array() || data.empty()) {
        return failure(400, u"data is not a list of changes"_s);
    }
    QList<Incoming> incoming;
    for (const Json &object : data) {
        Incoming in;
        // One malformed object refuses the whole request before anything is committed.
        if (!readChangeObject(object, &in.writerUpid, &in.auteur, &in.table, &in.action, &in.rows)) {
            return failure(400, u"data holds a malformed change"_s);
        }
        incoming.append(in);
    }
    QString upid;
    // upid receives the id of the last change, or of the already logged change that an identical
    // resent one matches.
    if (!commitChanges(shopId, incoming, {}, &upid)) {
        return failure(500, u"cannot keep the change"_s);
    }
    Json j = Json::object();
    j["upid"] = s(upid);
    return answer(j);
}

StandinResponse StandinBackend::updates(const HttpRequest &r)
{
    if (auto bad = missing(r, {u"token", u"shopid", u"data"})) {
        return *bad;
    }
    const QString token = r.field(u"token"_s);
    const QString shopId = r.field(u"shopid"_s);
    if (auto denied = authorise(token, shopId)) {
        return *denied;
    }
    // In lenient mode data may be missing and is treated as an empty list, which commits nothing
    // and answers an empty object.
    const Json data = r.hasField(u"data"_s) ? *parseJson(r.field(u"data"_s)) : Json::array();
    if (!data.is_array()) {
        return failure(400, u"data is not a list of changes"_s);
    }
    // Looked up once for the shop rows below; it may be null in lenient mode.
    const StandinAccount *account = findAccountByToken(token);
    QList<Incoming> incoming;
    QList<ShopUpdate> shopUpdates;
    for (const Json &object : data) {
        Incoming in;
        if (!readChangeObject(object, &in.writerUpid, &in.auteur, &in.table, &in.action, &in.rows)) {
            return failure(400, u"data holds a malformed change"_s);
        }
        if (in.table != u"shop") {
            incoming.append(in);
            continue;
        }
        // Shop settings queued by the shop editor update the shop itself and
        // are not part of the log: the download has no table for them.
        for (const Json &row : in.rows) {
            ShopUpdate update;
            // A row without shopid targets the shop named by the request.
            update.shopId = text(row, "shopid").value_or(shopId);
            const StandinShop *shop = findShop(update.shopId);
            // Rows for unknown shops, or in strict mode for shops this token cannot use, are
            // skipped silently rather than failing the request.
            if (!shop || (m_strict && (!account || !canUse(*account, *shop)))) {
                continue;
            }
            update.nom = text(row, "boutique");
            update.telephone = text(row, "tel");
            update.adresse = text(row, "adresse");
            update.logo = text(row, "logo");
            update.typebise = text(row, "typebise");
            shopUpdates.append(update);
        }
    }
    QString upid;
    if (!commitChanges(shopId, incoming, shopUpdates, &upid)) {
        return failure(500, u"cannot keep the changes"_s);
    }
    return answer(Json::object());
}

bool StandinBackend::commitChanges(const QString &shopId, const QList<Incoming> &incoming,
                                   const QList<ShopUpdate> &shopUpdates, QString *upid)
{
    // These reference this shop's existing log and duplicate keys; operator[] creates empty
    // entries for a shop seen for the first time.
    const QList<StandinChange> &log = m_log[shopId];
    const QHash<QByteArray, QString> &seen = m_seen[shopId];
    const StandinShop *shop = findShop(shopId);
    const StandinAccount *owner = nullptr;
    if (shop) {
        // The owner's phone is used below to keep the owner out of the member list.
        for (const StandinAccount &a : m_accounts) {
            if (a.id == shop->owner) {
                owner = &a;
            }
        }
    }

    QList<StandinChange> pending;
    QHash<QByteArray, QString> pendingKeys;
    QList<StandinMember> members;
    // Everything is built in local copies first, and memory changes only after the store has
    // accepted all of it. A failure therefore leaves the backend as it was.
    qint64 seq = m_seq;

    for (const Incoming &in : incoming) {
        // createStock changes are logged under the table stock.
        const QString table = in.table == u"createStock" ? u"stock"_s : in.table;
        // m_rowsAsSent keeps rows exactly as received, which turns off both the team renaming and
        // the settlement replay below.
        const Json rows = m_rowsAsSent ? in.rows : normaliseRows(table, in.rows);
        const QByteArray data = dump(rows);
        // The duplicate key joins writer upid, table, action and the compact rows with a separator
        // byte, so identical resends map to one logged change.
        const QByteArray key
            = in.writerUpid.toUtf8() + '\x1f' + table.toUtf8() + '\x1f' + in.action.toUtf8() + '\x1f' + data;
        // A duplicate, whether already logged or earlier in this same call, is not logged again:
        // its existing upid is reported and no sequence number is used.
        if (seen.contains(key) || pendingKeys.contains(key)) {
            *upid = seen.contains(key) ? seen.value(key) : pendingKeys.value(key);
            continue;
        }

        StandinChange change;
        // Sequence numbers come from the local seq: with m_seq at 7, two new changes get 8 and 9,
        // with upids S8 and S9.
        change.seq = ++seq;
        change.shopId = shopId;
        change.upid = u"S"_s + QString::number(change.seq);
        change.writerUpid = in.writerUpid;
        change.auteur = in.auteur;
        change.table = table;
        change.action = in.action;
        change.data = data;

        // A full settlement closes every earlier payment of the customer on the
        // writer's computer, but only the new payment is sent: replay that on
        // the earlier ones so a fresh download does not count them as open.
        if (!m_rowsAsSent && table == u"reglement" && in.action == u"create") {
            Json settled = Json::array();
            for (const Json &row : rows) {
                const auto client = text(row, "client");
                // Only rows marked regled "1" that name a client trigger the replay.
                if (text(row, "regled") != u"1"_s || !client) {
                    continue;
                }
                auto collect = [&](const StandinChange &earlier) {
                    if (earlier.table != u"reglement" || earlier.action != u"create") {
                        return;
                    }
                    const auto earlierRows = parseJson(earlier.data);
                    if (!earlierRows || !earlierRows->is_array()) {
                        return;
                    }
                    // Each copy of an earlier row for that client is marked regled "1" and has its
                    // paie key removed.
                    for (Json copy : *earlierRows) {
                        if (text(copy, "client") == client) {
                            copy["regled"] = "1";
                            copy.erase("paie");
                            settled.push_back(copy);
                        }
                    }
                };
                // Both the stored log and the changes queued earlier in this call are searched, so
                // a payment and its settlement in one request still link.
                for (const StandinChange &earlier : log) {
                    collect(earlier);
                }
                for (const StandinChange &earlier : std::as_const(pending)) {
                    collect(earlier);
                }
            }
            if (!settled.empty()) {
                Json extra = Json::array();
                Json update = Json::object();
                update["table"] = "reglement";
                update["action"] = "update";
                update["data"] = settled;
                extra.push_back(update);
                // The replay is stored beside the change as extra, and downloadAnswer sends it as
                // an update in the same batch.
                change.extra = dump(extra);
            }
        }

        // Staff created in a shop may use it once they sign up with that phone.
        if (table == u"user" && in.action != u"update") {
            for (const Json &row : rows) {
                const QString role = text(row, "role").value_or(QString());
                // cit is preferred over telephone, and the result is reduced to digits.
                const QString phone
                    = phoneDigits(text(row, "cit").value_or(text(row, "telephone").value_or(QString())));
                // Rows with no role, role 1 or 2, no phone, or the owner's own phone do not make
                // members.
                if (role.isEmpty() || role == u"1" || role == u"2" || phone.isEmpty()
                    || (owner && owner->telephone == phone)) {
                    continue;
                }
                members.append({shopId, phone, role});
            }
        }

        pending.append(change);
        // Recording the key now lets a repeat later in the same call be caught.
        pendingKeys.insert(key, change.upid);
        *upid = change.upid;
    }

    QList<StandinShop> updatedShops;
    for (const ShopUpdate &u : shopUpdates) {
        const StandinShop *current = findShop(u.shopId);
        if (!current) {
            continue;
        }
        StandinShop next = *current;
        // Starting from an update already built for this shop makes several updates in one call
        // cumulative. The loop does not break, so the last one built is the base.
        for (const StandinShop &earlier : std::as_const(updatedShops)) {
            if (earlier.id == next.id) {
                next = earlier;
            }
        }
        // Only keys present in the row replace a value; absent ones keep it.
        next.nom = u.nom.value_or(next.nom);
        next.telephone = u.telephone.value_or(next.telephone);
        next.adresse = u.adresse.value_or(next.adresse);
        next.logo = u.logo.value_or(next.logo);
        next.typebise = u.typebise.value_or(next.typebise);
        updatedShops.append(next);
    }

    if (m_store.isOpen()) {
        // One transaction covers changes, members, shops and the new sequence. The && chain stops
        // writing at the first failure, and everything is then rolled back.
        bool ok = m_store.begin();
        for (const StandinChange &c : std::as_const(pending)) {
            ok = ok && m_store.appendChange(c);
        }
        for (const StandinMember &m : std::as_const(members)) {
            ok = ok && m_store.saveMember(m);
        }
        for (const StandinShop &shopRow : std::as_const(updatedShops)) {
            ok = ok && m_store.saveShop(shopRow);
        }
        ok = ok && m_store.saveSeq(seq) && m_store.commit();
        if (!ok) {
            m_store.rollback();
            return false;
        }
    }

    for (const StandinChange &c : std::as_const(pending)) {
        m_log[shopId].append(c);
    }
    // Inserting another hash adds all its entries, replacing equal keys.
    m_seen[shopId].insert(pendingKeys);
    for (const StandinMember &m : std::as_const(members)) {
        bool known = false;
        // A known member takes the newest role; otherwise the member is added.
        for (StandinMember &existing : m_members) {
            if (existing.shopId == m.shopId && existing.telephone == m.telephone) {
                existing.role = m.role;
                known = true;
            }
        }
        if (!known) {
            m_members.append(m);
        }
    }
    for (const StandinShop &shopRow : std::as_const(updatedShops)) {
        for (StandinShop &existing : m_shops) {
            if (existing.id == shopRow.id) {
                existing = shopRow;
            }
        }
    }
    // m_seq advances only by the changes actually logged, so duplicates leave it unchanged.
    m_seq = seq;
    return true;
}

StandinResponse StandinBackend::indates(const HttpRequest &r)
{
    if (auto bad = missing(r, {u"token", u"shopid"})) {
        return *bad;
    }
    const QString shopId = r.field(u"shopid"_s);
    if (auto denied = authorise(r.field(u"token"_s), shopId)) {
        return *denied;
    }
    // A preset body, when set, replaces the computed download for every shop.
    if (m_downloadBody) {
        return {200, "application/json; charset=utf-8", *m_downloadBody};
    }
    return {200, "application/json; charset=utf-8", downloadAnswer(shopId)};
}

QByteArray StandinBackend::downloadAnswer(const QString &shopId) const
{
    Json batches = Json::array();
    // Each logged change becomes one batch, whose data is the change list as JSON text rather than
    // nested JSON.
    for (const StandinChange &c : m_log.value(shopId)) {
        Json changes = Json::array();
        Json change = Json::object();
        change["table"] = s(c.table);
        change["action"] = s(c.action);
        change["data"] = parseJson(c.data).value_or(Json::array());
        changes.push_back(change);
        if (!c.extra.isEmpty()) {
            // Extra entries follow the change in the same batch, so a settling payment and its
            // replayed updates arrive together.
            for (const Json &more : parseJson(c.extra).value_or(Json::array())) {
                changes.push_back(more);
            }
        }
        Json batch = Json::object();
        // id is the sequence number as a string; upid is the same number prefixed with S.
        batch["id"] = std::to_string(c.seq);
        batch["upid"] = s(c.upid);
        batch["shopid"] = s(c.shopId);
        batch["auteur"] = s(c.auteur);
        batch["data"] = std::string(dump(changes).toStdString());
        batches.push_back(batch);
    }
    return dump(batches);
}

StandinResponse StandinBackend::contacts(const HttpRequest &r)
{
    const QString shopId = r.queryValue(u"shopid"_s);
    // contacts reads shopid and role from the query, not from form fields.
    if (m_strict && !r.hasQuery(u"shopid"_s)) {
        return failure(400, u"missing parameter shopid"_s);
    }
    // The client sends no token here; the shop must at least exist.
    if (m_strict && !findShop(shopId)) {
        return failure(403, u"unknown shop"_s);
    }
    // The role defaults to "2" when the parameter is absent.
    const QString role = r.hasQuery(u"role"_s) ? r.queryValue(u"role"_s) : u"2"_s;

    struct Contact {
        QString uid, nom, telephone, role;
    };
    QList<Contact> contactsSeen;
    auto find = [&](const QString &uid) -> Contact * {
        for (Contact &c : contactsSeen) {
            if (c.uid == uid) {
                return &c;
            }
        }
        return nullptr;
    };
    // The log is replayed in order. The first create for a uid fixes the contact, later creates
    // for it are ignored, and updates overwrite only the keys they carry.
    for (const StandinChange &c : m_log.value(shopId)) {
        if (c.table != u"user") {
            continue;
        }
        const Json rows = parseJson(c.data).value_or(Json::array());
        for (const Json &row : rows) {
            const auto uid = text(row, "uid");
            if (!uid) {
                continue;
            }
            if (c.action == u"update") {
                if (Contact *known = find(*uid)) {
                    known->nom = text(row, "nom").value_or(known->nom);
                    known->telephone = text(row, "telephone").value_or(known->telephone);
                    known->role = text(row, "role").value_or(known->role);
                }
                continue;
            }
            if (find(*uid)) {
                continue;
            }
            // Create rows carry the name in cin or nom and the phone in cit or telephone, with cin
            // and cit preferred.
            contactsSeen.append({*uid, text(row, "cin").value_or(text(row, "nom").value_or(QString())),
                                 text(row, "cit").value_or(text(row, "telephone").value_or(QString())),
                                 text(row, "role").value_or(QString())});
        }
    }
    Json list = Json::array();
    for (const Contact &c : std::as_const(contactsSeen)) {
        // Filtering by role happens after the replay, so an update that changes a role moves the
        // contact into or out of the list.
        if (c.role != role) {
            continue;
        }
        Json j = Json::object();
        j["uid"] = s(c.uid);
        j["nom"] = s(c.nom);
        j["telephone"] = s(c.telephone);
        list.push_back(j);
    }
    return answer(list);
}

StandinResponse StandinBackend::createCode(const HttpRequest &r)
{
    if (auto bad = missing(r, {u"shopid", u"token"})) {
        return *bad;
    }
    if (auto denied = authorise(r.field(u"token"_s), r.field(u"shopid"_s))) {
        return *denied;
    }
    // Only checks access and acknowledges; no code is generated here.
    Json j = Json::object();
    j["status"] = "ok";
    return answer(j);
}

StandinResponse StandinBackend::configs(const HttpRequest &r)
{
    if (m_strict && !r.hasQuery(u"token"_s)) {
        return failure(400, u"missing parameter token"_s);
    }
    const StandinAccount *account = findAccountByToken(r.queryValue(u"token"_s));
    if (!account) {
        // Lenient mode answers an unknown token with an empty list instead of an error.
        return m_strict ? failure(403, u"unknown token"_s) : answer(Json::array());
    }
    // When m_now is valid it fixes the clock, so the sums come out the same on every call.
    const QDateTime now = m_now.isValid() ? m_now : QDateTime::currentDateTime();
    const QDate today = now.date();
    const QDate yesterday = today.addDays(-1);
    // This is the Monday of the current week: on a Thursday dayOfWeek is 4, so the date goes back
    // 3 days.
    const QDate monday = today.addDays(-(today.dayOfWeek() - 1));

    Json list = Json::array();
    for (const StandinShop &shop : std::as_const(m_shops)) {
        if (!canUse(*account, shop)) {
            continue;
        }
        QString role = u"4"_s;
        // The owner is reported with role 4. Since canUse passed, any other user has a membership
        // row for this shop, and its role is reported.
        if (shop.owner != account->id) {
            for (const StandinMember &m : std::as_const(m_members)) {
                if (m.shopId == shop.id && m.telephone == account->telephone) {
                    role = m.role;
                }
            }
        }
        // The last row logged for a sale id is the sale as it stands.
        QHash<QString, Json> sales;
        QStringList order;
        for (const StandinChange &c : m_log.value(shop.id)) {
            if (c.table != u"vente") {
                continue;
            }
            for (const Json &row : parseJson(c.data).value_or(Json::array())) {
                // Rows without vid are keyed by their change's sequence number, so within one
                // change they share a key and the last such row is kept.
                const QString vid = text(row, "vid").value_or(u"#"_s + QString::number(c.seq));
                if (!sales.contains(vid)) {
                    order.append(vid);
                }
                // Later rows replace earlier ones for the same vid, while order keeps the position
                // where each vid was first seen.
                sales.insert(vid, row);
            }
        }
        qint64 sumToday = 0;
        qint64 sumYesterday = 0;
        qint64 sumWeek = 0;
        for (const QString &vid : std::as_const(order)) {
            const Json &row = sales[vid];
            // Only sales whose type is "1" and whose date starts with a valid yyyy-MM-dd are
            // summed.
            if (text(row, "type") != u"1"_s) {
                continue;
            }
            const QDate day = QDate::fromString(text(row, "date").value_or(QString()).left(10), u"yyyy-MM-dd"_s);
            if (!day.isValid()) {
                continue;
            }
            const qint64 montant = amountOf(text(row, "montant").value_or(QString()));
            if (day == today) {
                sumToday += montant;
            }
            if (day == yesterday) {
                sumYesterday += montant;
            }
            // A sale can count in several sums: today's sale also counts for the week, and so does
            // yesterday's unless today is Monday.
            if (day >= monday) {
                sumWeek += montant;
            }
        }
        Json j = Json::object();
        j["shopid"] = s(shop.id);
        j["nom"] = s(shop.nom);
        j["logo"] = s(shop.logo);
        j["telephone"] = s(shop.telephone);
        j["adresse"] = s(shop.adresse);
        j["role"] = s(role);
        j["typebise"] = s(shop.typebise);
        // The sums are sent as decimal strings.
        j["today"] = std::to_string(sumToday);
        j["yesterday"] = std::to_string(sumYesterday);
        j["week"] = std::to_string(sumWeek);
        list.push_back(j);
    }
    return answer(list);
}

StandinResponse StandinBackend::switcher(const HttpRequest &r)
{
    if (auto bad = missing(r, {u"token", u"shopid"})) {
        return *bad;
    }
    const QString shopId = r.field(u"shopid"_s);
    if (auto denied = authorise(r.field(u"token"_s), shopId)) {
        return *denied;
    }
    Json j = Json::object();
    // Echoes the shop id once access is granted; nothing else changes.
    j["shopid"] = s(shopId);
    return answer(j);
}

StandinResponse StandinBackend::updateShop(const HttpRequest &r)
{
    if (auto bad = missing(r, {u"token", u"shopid"})) {
        return *bad;
    }
    // Only someone who may use the shop changes it.
    if (auto denied = authorise(r.field(u"token"_s), r.field(u"shopid"_s))) {
        return *denied;
    }
    // The shop's settings are not a logged change: their id comes from a
    // count of their own and leaves the log's ids as they are.
    Json acknowledged = Json::object();
    // The counter rises on every authorised call, even when no shop is found and nothing changes.
    acknowledged["upid"] = s(u"shop-"_s + QString::number(++m_shopUpdates));
    const StandinShop *current = findShop(r.field(u"shopid"_s));
    if (!current) {
        return answer(acknowledged); // lenient mode: nothing to change
    }
    StandinShop next = *current;
    // Only fields present in the request overwrite values, so ville and owner are never changed
    // here.
    auto take = [&r](const QString &name, QString &into) {
        if (r.hasField(name)) {
            into = r.field(name);
        }
    };
    take(u"nom"_s, next.nom);
    take(u"telephone"_s, next.telephone);
    take(u"adresse"_s, next.adresse);
    take(u"logo"_s, next.logo);
    take(u"typebise"_s, next.typebise);
    if (!saveShop(next)) {
        return failure(500, u"cannot keep the shop"_s);
    }
    return answer(acknowledged);
}

StandinAccount StandinBackend::addAccount(const QString &nom, const QString &telephone, const QString &token)
{
    const QString digits = phoneDigits(telephone);
    StandinAccount account;
    const bool isNew = !m_accountByPhone.contains(digits);
    if (isNew) {
        account.id = QString::number(m_accounts.size() + 1);
        account.nom = nom;
        // A new uid is built from the account count rather than the clock, so the same sequence of
        // calls always yields the same uids.
        account.uid = QString::number(1700000000000 + m_accounts.size() + 1);
        account.telephone = digits;
        account.avatar = u"default.png"_s;
        account.lastpass = u"0"_s;
        account.role = u"4"_s;
    } else {
        account = m_accounts[m_accountByPhone.value(digits)];
    }
    // A given token is kept as it is; otherwise a random one is made. Either way the returned
    // account carries the plain token, while only its digest is saved.
    account.token = token.isEmpty() ? randomToken() : token;
    if (!saveAccount(account, digestOf(account.token), isNew)) {
        // A default-constructed account, with an empty id, means saving failed.
        return {};
    }
    return account;
}

QString StandinBackend::addShop(StandinShop shop)
{
    // An empty id takes the next numeric id, and a given id replaces any shop that has it.
    if (shop.id.isEmpty()) {
        shop.id = nextShopId();
    }
    return saveShop(shop) ? shop.id : QString();
}

void StandinBackend::addMember(const StandinMember &member)
{
    StandinMember m = member;
    // Phones are reduced to digits so membership matches the way accounts are keyed.
    m.telephone = phoneDigits(m.telephone);
    // A failed store write returns here and leaves memory unchanged.
    if (m_store.isOpen() && !m_store.saveMember(m)) {
        return;
    }
    for (StandinMember &existing : m_members) {
        if (existing.shopId == m.shopId && existing.telephone == m.telephone) {
            existing.role = m.role;
            return;
        }
    }
    m_members.append(m);
}

QString StandinBackend::addChange(const QString &shopId, const QString &table, const QString &action,
                                  const QByteArray &rowsJson, const QString &auteur, const QString &writerUpid)
{
    const auto parsed = parseJson(rowsJson);
    if (!parsed || !(parsed->is_object() || parsed->is_array())) {
        return {};
    }
    Incoming in;
    in.writerUpid = writerUpid;
    in.auteur = auteur;
    in.table = table;
    in.action = action;
    // A single object is taken as a one-row list. Any row that is not an object refuses the change
    // with an empty upid.
    in.rows = parsed->is_object() ? Json::array({*parsed}) : *parsed;
    for (const Json &row : in.rows) {
        if (!row.is_object()) {
            return {};
        }
    }
    QString upid;
    // An empty result means the store refused the write; a duplicate returns the upid of the
    // change already logged.
    if (!commitChanges(shopId, {in}, {}, &upid)) {
        return {};
    }
    return upid;
}

QList<StandinChange> StandinBackend::changes(const QString &shopId) const
{
    // Returns the shop's log, empty for an unknown shop.
    return m_log.value(shopId);
}

std::optional<StandinAccount> StandinBackend::accountByPhone(const QString &telephone) const
{
    // The phone is reduced to digits first, matching how accounts are keyed.
    const auto it = m_accountByPhone.constFind(phoneDigits(telephone));
    if (it == m_accountByPhone.cend()) {
        return std::nullopt;
    }
    return m_accounts[*it];
}

std::optional<StandinAccount> StandinBackend::accountByToken(const QString &token) const
{
    const StandinAccount *a = findAccountByToken(token);
    return a ? std::optional<StandinAccount>(*a) : std::nullopt;
}
