#include "demoshop.h"

#include "common/apppaths.h"
#include "common/clock.h"
#include "common/commons.h"
#include "common/utility.h"
#include "data/profile.h"
#include "models/boxes.h"
#include "models/recordadapters.h"
#include "models/records.h"
#include "models/recordtext.h"
#include "platform/device/deviceinfo.h"
#include "platform/net/httpclient.h"
#include "platform/net/jsontext.h"
#include "platform/net/recordmap.h"
#include "platform/net/serviceendpoint.h"
#include "platform/prefs/preferences.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "store/boxstore.h"
#include "standinservice.h"

#include <QCryptographicHash>
#include <QDir>
#include <QHostAddress>

using namespace Qt::StringLiterals;

namespace {

// Texts as the product record's fields keep them; typec is the menu category and stays null for
// shop items, which write turns into an empty text.
struct Item {
    QString nom;
    QString upcean;
    QString prix; // as the amount field keeps it, grouped by blanks
    QString quant;
    QString tpd;
    QString typec;
};

// Barcodes are EAN-13 with a valid check digit (a "2" prefix: in-store codes).
QString ean13(const QString &twelve)
{
    // Digits at even positions weigh 1 and at odd positions 3; the outer % 10 turns a sum already
    // a multiple of 10 into check digit 0. Example: 200000000001 gives 2×1 + 1×3 = 5, so check
    // digit 5 and code 2000000000015. Expects at least twelve digits.
    int sum = 0;
    for (int i = 0; i < 12; ++i) {
        sum += (twelve.at(i).digitValue()) * (i % 2 ? 3 : 1);
    }
    return twelve + QString::number((10 - sum % 10) % 10);
}

QList<Item> shopItems()
{
    // The phone top-up is a Service with quantity 0; every other item is a Produit.
    return {
        {u"Riz brisé 5 kg"_s, ean13(u"200000000001"_s), u"4 500"_s, u"40"_s, u"Produit"_s, {}},
        {u"Huile végétale 1 L"_s, ean13(u"200000000002"_s), u"1 350"_s, u"60"_s, u"Produit"_s, {}},
        {u"Sucre en morceaux 1 kg"_s, ean13(u"200000000003"_s), u"900"_s, u"35"_s, u"Produit"_s, {}},
        {u"Lait en poudre 400 g"_s, ean13(u"200000000004"_s), u"2 750"_s, u"24"_s, u"Produit"_s, {}},
        {u"Café Touba 250 g"_s, ean13(u"200000000005"_s), u"1 200"_s, u"30"_s, u"Produit"_s, {}},
        {u"Thé vert 100 g"_s, ean13(u"200000000006"_s), u"650"_s, u"50"_s, u"Produit"_s, {}},
        {u"Savon de Marseille"_s, ean13(u"200000000007"_s), u"500"_s, u"80"_s, u"Produit"_s, {}},
        {u"Eau minérale 1,5 L"_s, ean13(u"200000000008"_s), u"400"_s, u"120"_s, u"Produit"_s, {}},
        {u"Pâtes spaghetti 500 g"_s, ean13(u"200000000009"_s), u"550"_s, u"70"_s, u"Produit"_s, {}},
        {u"Concentré de tomate"_s, ean13(u"200000000010"_s), u"300"_s, u"90"_s, u"Produit"_s, {}},
        {u"Bougies (paquet)"_s, ean13(u"200000000011"_s), u"1 000"_s, u"15"_s, u"Produit"_s, {}},
        {u"Recharge téléphone"_s, ean13(u"200000000012"_s), u"1 000"_s, u"0"_s, u"Service"_s, {}},
    };
}

QList<Item> menuItems()
{
    return {
        {u"Salade niçoise"_s, ean13(u"210000000001"_s), u"2 500"_s, u"20"_s, u"Produit"_s, u"Entrées"_s},
        {u"Pastels au poisson"_s, ean13(u"210000000002"_s), u"1 500"_s, u"30"_s, u"Produit"_s, u"Entrées"_s},
        {u"Thiéboudienne"_s, ean13(u"210000000003"_s), u"3 500"_s, u"25"_s, u"Produit"_s, u"Plats"_s},
        {u"Yassa poulet"_s, ean13(u"210000000004"_s), u"3 000"_s, u"25"_s, u"Produit"_s, u"Plats"_s},
        {u"Mafé"_s, ean13(u"210000000005"_s), u"3 000"_s, u"20"_s, u"Produit"_s, u"Plats"_s},
        {u"Thiakry"_s, ean13(u"210000000006"_s), u"1 000"_s, u"30"_s, u"Produit"_s, u"Désserts"_s},
        {u"Salade de fruits"_s, ean13(u"210000000007"_s), u"1 200"_s, u"15"_s, u"Produit"_s, u"Désserts"_s},
        {u"Bissap"_s, ean13(u"210000000008"_s), u"500"_s, u"60"_s, u"Produit"_s, u"Boissons"_s},
        {u"Bouye"_s, ean13(u"210000000009"_s), u"500"_s, u"60"_s, u"Produit"_s, u"Boissons"_s},
        {u"Café Touba"_s, ean13(u"210000000010"_s), u"300"_s, u"80"_s, u"Produit"_s, u"Boissons"_s},
        {u"Chawarma"_s, ean13(u"210000000011"_s), u"2 000"_s, u"40"_s, u"Produit"_s, u"FastFood"_s},
        {u"Burger"_s, ean13(u"210000000012"_s), u"2 500"_s, u"40"_s, u"Produit"_s, u"FastFood"_s},
    };
}

// Gives each field of a fresh record an empty, non-null text before the caller sets the fields it
// needs, so the fields it leaves alone hold empty text.
template <typename T> std::shared_ptr<T> blank()
{
    auto record = std::make_shared<T>();
    for (int n = 0; n < record->fieldCount(); ++n) {
        record->setField(n, QString(u""_s));
    }
    return record;
}

// Each record takes its own id, one millisecond after the previous one.
class Ids
{
public:
    // Ids are the clock time at construction plus one millisecond per call, e.g. T, T+1, T+2, so
    // they stay distinct within a run even when records are made faster than the clock ticks.
    QString next() { return RecordText::idText(m_ms++); }

private:
    qint64 m_ms = Clock::nowMs();
};

void add(Box *box, const std::shared_ptr<Record> &record)
{
    QString error;
    // A negative return from Box::add is a failure; it becomes a BoxError, which write catches to
    // end the run with its message.
    if (box->add(BoxValue(BoxValue::Record(record)), &error) < 0) {
        throw BoxError(u"cannot write to the box %1: %2"_s.arg(box->name(), error));
    }
}

// The service is used when its address was given explicitly, or when the
// built-in address is on this computer: a demo never reaches out on its own.
bool serviceAllowed(QString *why)
{
    // An explicit address is always accepted, whatever host it names.
    if (qEnvironmentVariableIsSet("VUNO_SERVICE_URL")) {
        return true;
    }
    const QString host = ServiceEndpoint::host();
    const QHostAddress address(host);
    if (host == u"localhost" || (!address.isNull() && address.isLoopback())) {
        return true;
    }
    *why = u"the built-in service address is not on this computer; set VUNO_SERVICE_URL to use it"_s;
    return false;
}

struct Account {
    Profile profile;
    QString shopid;
};

// One more shop of the signed-up account, made on the service; its id.
std::optional<QString> createShop(const QString &token, const QString &phone, const QString &boutique,
                                  const QString &adresse, const QString &typebise, QString *why)
{
    // Blocks until the service answers; the city is fixed to 1 and the logo left empty.
    const HttpResponse shop = HttpClient::instance().postMultipartAndWait(ServiceEndpoint::url(u"createShop"_s),
                                                                          {{u"token"_s, token},
                                                                           {u"nom"_s, boutique},
                                                                           {u"telephone"_s, phone},
                                                                           {u"adresse"_s, adresse},
                                                                           {u"typebise"_s, typebise},
                                                                           {u"ville"_s, u"1"_s},
                                                                           {u"logo"_s, QString()}});
    // A success status alone is not enough: the body carries the new shop id, so an empty body is
    // a failure too; answered() tells a status apart from no reply at all.
    if (!shop.isOk() || shop.body.isEmpty()) {
        *why = shop.answered() ? u"shop creation answered %1"_s.arg(shop.status)
                               : u"no answer (%1)"_s.arg(shop.errorText);
        return std::nullopt;
    }
    return QString::fromUtf8(shop.body);
}

std::optional<Account> signUpAndCreateShop(const DemoShop::Options &options, const QString &typebise,
                                           const QString &boutique, const QString &adresse, QString *why)
{
    HttpClient &http = HttpClient::instance();
    // The uid sent here is a fresh RecordText::newId, not one from write's Ids sequence.
    const HttpResponse signUp = http.postMultipartAndWait(
        ServiceEndpoint::url(u"connexions"_s),
        {{u"nom"_s, options.ownerName}, {u"tel"_s, options.phone}, {u"uid"_s, RecordText::newId()},
         {u"signature"_s, QString()}});
    if (!signUp.isOk()) {
        *why = signUp.answered() ? u"sign-up answered %1"_s.arg(signUp.status)
                                 : u"no answer (%1)"_s.arg(signUp.errorText);
        return std::nullopt;
    }
    QString error;
    // The profile read from the sign-up answer supplies the token that createShop needs.
    const std::optional<Profile> profile = Profile::fromJson(signUp.body, &error);
    if (!profile) {
        *why = u"sign-up answer not understood: %1"_s.arg(error);
        return std::nullopt;
    }
    const std::optional<QString> shopid = createShop(profile->token, options.phone, boutique, adresse, typebise, why);
    if (!shopid) {
        return std::nullopt;
    }
    return Account{*profile, *shopid};
}

// One create change per record the demo writes, as the screens that make
// such records send them, so that the service's copy of the shop is whole
// and the first synchronisation brings every record back.
struct DemoChange {
    // Used both as the change's upid and as the record's own id (uid, tid, pid or tabid).
    QString upid;
    QString table;
    RecordMap map;
    // Kept so that a queued change can name the record's box key.
    std::shared_ptr<Record> record;
};

RecordMap contactMap(const AllUser &user)
{
    // A created contact's name and phone travel as cin and cit.
    return RecordMap()
        .add(u"uid"_s, user.uid)
        .add(u"cin"_s, user.nom)
        .add(u"cit"_s, user.telephone)
        .add(u"avatar"_s, user.avatar)
        .add(u"email"_s, user.email)
        .add(u"role"_s, user.role)
        .add(u"actif"_s, user.actif);
}

// The stand-in service scripts/run.sh starts for this folder keeps its state here.
QString standinDataFile(const QString &dir)
{
    return QDir(dir).filePath(u"standin-service.sqlite"_s);
}

// Without a running service, the account, the shop and later the shop's
// changes go straight into the data file of the stand-in that scripts/run.sh
// starts for the folder.
std::optional<Account> seedStandinFile(StandinService &local, const QString &file, const DemoShop::Options &options,
                                       const QString &typebise, const QString &boutique, const QString &adresse,
                                       QString *why)
{
    QString error;
    // Each failure is appended to *why after a semicolon, so the reason the service was not used
    // stays in front.
    if (!local.openData(file, &error)) {
        *why += u"; the stand-in's data file %1 cannot be used: %2"_s.arg(file, error);
        return std::nullopt;
    }
    const StandinAccount account = local.seedAccount(options.ownerName, options.phone);
    if (account.id.isEmpty()) {
        *why += u"; the stand-in's data file %1 refused the account"_s.arg(file);
        return std::nullopt;
    }
    StandinShop shop;
    shop.nom = boutique;
    shop.telephone = options.phone;
    shop.adresse = adresse;
    shop.typebise = typebise;
    shop.ville = u"1"_s;
    shop.logo = u"default.png"_s;
    shop.owner = account.id;
    const QString shopid = local.seedShop(shop);
    if (shopid.isEmpty()) {
        *why += u"; the stand-in's data file %1 refused the shop"_s.arg(file);
        return std::nullopt;
    }
    Account out;
    out.profile.id = account.id;
    out.profile.nom = account.nom;
    out.profile.uid = account.uid;
    out.profile.telephone = account.telephone;
    out.profile.avatar = account.avatar;
    out.profile.role = u"4"_s;
    out.profile.token = account.token;
    out.shopid = shopid;
    return out;
}

// Sends the changes in one upload; false when the service did not take them.
bool uploadChanges(const QList<DemoChange> &changes, const QString &token, const QString &shopid,
                   const QString &device, const QString &upid)
{
    Json entries = Json::array();
    // Entries are numbered 0, 1, 2 and so on in the order of the changes, as the key field of each
    // entry.
    qint64 key = 0;
    for (const DemoChange &c : changes) {
        Json entry = Json::object();
        // Every entry is a create change authored by the token, with the record's map as its only
        // data element.
        entry["upid"] = JsonText::key(c.upid);
        entry["auteur"] = JsonText::key(token);
        entry["table"] = JsonText::key(c.table);
        entry["action"] = "create";
        entry["data"] = Json::array({c.map.json()});
        entry["key"] = key++;
        entries.push_back(std::move(entry));
    }
    const HttpResponse answer = HttpClient::instance().postMultipartAndWait(
        ServiceEndpoint::url(u"updates"_s), {{u"token"_s, token},
                                             {u"shopid"_s, shopid},
                                             {u"upid"_s, upid},
                                             {u"data"_s, JsonText::writeString(entries)},
                                             {u"device"_s, device}});
    return answer.isServiceOk(); // a web page in its place is not the service taking them
}

// Queues the changes, as an offline screen would: the first synchronisation uploads them.
void queueChanges(const QList<DemoChange> &changes, const QString &token)
{
    for (const DemoChange &c : changes) {
        auto update = std::make_shared<AllUpdate>();
        update->upid = c.upid;
        update->table = c.table;
        // keyp is the record's box key, read after add has written the record.
        update->keyp = QString::number(c.record->boxKey());
        update->data = BoxValue::List{c.map.toBox()};
        update->auteur = token;
        update->action = u"create"_s;
        add(Boxes::getUpdates(), update);
    }
}

} // namespace

DemoShop::Result DemoShop::write(const Options &options)
{
    Result result;
    if (options.directory.isEmpty()) {
        result.error = u"no directory given"_s;
        return result;
    }
    // Made absolute so that the environment variable and the store both see the same path whatever
    // the working directory.
    const QString dir = QDir(options.directory).absolutePath();
    if (!AppPaths::ensurePrivateDir(dir)) {
        result.error = u"cannot create %1"_s.arg(dir);
        return result;
    }
    // The program finds its preferences and its token under this directory.
    qputenv("VUNO_DATA_DIR", QFile::encodeName(dir));

    BoxStore store;
    // The previous global store is remembered so that the guard below can put it back.
    BoxStore *previousStore = BoxStore::instance();
    BoxStore::setInstance(&store);
    std::unique_ptr<Preferences> prefs;
    // Restore is declared after prefs, so it runs first on the way out: the global Preferences is
    // reset to null before prefs is deleted, and the previous store is back before the local store
    // is destroyed, on every return and after the catch below.
    struct Restore {
        BoxStore *store;
        ~Restore()
        {
            Preferences::setInstance(nullptr);
            BoxStore::setInstance(store);
        }
    } restore{previousStore};

    try {
        store.init(dir);
        registerRecordAdapters(store);
        openRecordBoxes(store);
        // Any non-empty record box means the directory already holds data, and the run stops
        // before any record is added.
        for (const RecordKind &kind : recordKinds()) {
            if (store.box(kind.schema.box, &kind.type)->length() > 0) {
                result.error = u"%1 already holds a shop (box %2 is not empty)"_s.arg(dir, kind.schema.box);
                return result;
            }
        }
        // Created after VUNO_DATA_DIR is set above, so the preferences belong to the demo
        // directory.
        prefs = Preferences::createDefault();
        if (!prefs->load()) {
            result.error = u"cannot read the preferences: %1"_s.arg(prefs->errorString());
            return result;
        }
        // The preferences are checked as well, so a shop id kept there stops the run even when
        // every box is empty.
        if (prefs->containsKey(u"shopid"_s)) {
            result.error = u"%1 already holds a shop (its preferences name one)"_s.arg(dir);
            return result;
        }
        Preferences::setInstance(prefs.get());

        // typebise is 5 for a restaurant and 1 otherwise, sent to the service and kept in the
        // preferences alike.
        const QString typebise = options.restaurant ? u"5"_s : u"1"_s;
        const QString boutique = options.restaurant ? u"Chez Awa, restaurant"_s : u"Boutique Awa"_s;
        const QString adresse = u"Rue 10, Médina, Dakar"_s;
        // Spaces are removed for the stored phone number: 77 123 45 67 becomes 771234567; the ntel
        // preference keeps options.phone as given.
        const QString phoneDigits = QString(options.phone).remove(u' ');
        // An empty password option draws a random one, returned in the result since only its hash
        // is stored.
        const QString password = options.password.isEmpty() ? getRandomString() : options.password;
        Ids ids;

        // The account: from the service when it answers, else made here.
        Profile profile;
        profile.id = u"1"_s;
        profile.nom = options.ownerName;
        profile.uid = ids.next();
        profile.telephone = phoneDigits;
        profile.avatar = u"default.png"_s;
        profile.role = u"4"_s;
        QString shopid = u"demo"_s;
        QString why;
        if (serviceAllowed(&why)) {
            if (const auto account = signUpAndCreateShop(options, typebise, boutique, adresse, &why)) {
                profile = account->profile;
                shopid = account->shopid;
                result.online = true;
            }
        }
        StandinService local;
        bool seeded = false;
        if (!result.online) {
            if (const auto account =
                    seedStandinFile(local, standinDataFile(dir), options, typebise, boutique, adresse, &why)) {
                profile = account->profile;
                shopid = account->shopid;
                seeded = true;
                result.serviceFile = standinDataFile(dir);
            }
        }
        result.serviceNote = why;
        QList<DemoChange> changes;

        // Preferences, in the order the sign-up and the shop creation write them.
        const QList<std::pair<QString, QString>> values{
            {u"token"_s, profile.token},
            {u"uid"_s, profile.uid},
            {u"id"_s, profile.id},
            {u"name"_s, profile.nom},
            {u"telephone"_s, profile.telephone},
            {u"avatar"_s, profile.avatar},
            {u"lastpass"_s, u"1"_s},
            {u"role"_s, u"4"_s},
            {u"device"_s, DeviceInfo::toJsonText()},
            {u"shopid"_s, shopid},
            {u"valid"_s, u"1"_s},
            {u"myshop"_s, u"active"_s},
        };
        for (const auto &[key, value] : values) {
            // A null value is written as an empty text.
            prefs->setString(key, value.isNull() ? u""_s : value);
        }
        Utility::saveImage(u""_s); // no logo yet
        const QList<std::pair<QString, QString>> shopValues{
            {u"boutique"_s, boutique}, {u"ntel"_s, options.phone}, {u"ville"_s, u"1"_s},
            {u"adresseb"_s, adresse},  {u"typebise"_s, typebise},  {u"tva"_s, u"18"_s},
            {u"paperSize"_s, u"80"_s},
        };
        for (const auto &[key, value] : shopValues) {
            prefs->setString(key, value);
        }

        const QString now = RecordText::nowText();
        const QString uid = profile.uid;

        // The owner is always added to the users box, online or not.
        auto owner = blank<AllUser>();
        owner->uid = uid;
        owner->nom = profile.nom;
        owner->avatar = u"default.png"_s;
        owner->telephone = phoneDigits;
        owner->role = u"4"_s;
        owner->auteur = uid;
        owner->actif = u"1"_s;
        add(Boxes::getUsers(), owner);
        // A shop made through "?e=createShop" already holds its owner's contact.
        if (!result.online) {
            changes.append({uid, u"user"_s, contactMap(*owner), owner});
        }

        auto team = blank<AllTeam>();
        team->tid = ids.next();
        team->uid = uid;
        // Only the hex SHA-1 of the UTF-8 password is stored; the plain password leaves only
        // through result.password.
        team->password =
            QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha1).toHex());
        team->lastpass = u"1"_s;
        team->salaire = u"0"_s;
        team->date = now;
        team->telephone = phoneDigits;
        team->actif = u"1"_s;
        team->role = u"Gerant"_s;
        add(Boxes::getTeams(), team);
        // Each change lists the fields to send by name, so fields outside the list stay out of the
        // map.
        changes.append({team->tid, u"team"_s,
                        RecordMap::ofFields(*team, {u"tid"_s, u"uid"_s, u"password"_s, u"lastpass"_s, u"tmpass"_s,
                                                    u"salaire"_s, u"telephone"_s, u"date"_s, u"actif"_s,
                                                    u"naissance"_s, u"sexe"_s, u"role"_s}),
                        team});

        const QList<Item> items = options.restaurant ? menuItems() : shopItems();
        for (const Item &item : items) {
            auto product = blank<AllProduct>();
            product->pid = ids.next();
            product->nom = item.nom;
            product->upcean = item.upcean;
            product->prix = item.prix;
            product->image = u"default.png"_s;
            product->shopid = shopid;
            product->quant = item.quant;
            product->tpd = item.tpd;
            // A shop item's null typec becomes an empty text, as blank set it.
            product->typec = item.typec.isNull() ? u""_s : item.typec;
            product->auteur = uid;
            add(Boxes::getProducts(), product);
            changes.append({product->pid, u"product"_s,
                            RecordMap::ofFields(*product, {u"pid"_s, u"nom"_s, u"upcean"_s, u"prix"_s, u"image"_s,
                                                           u"shopid"_s, u"quant"_s, u"tpd"_s, u"typec"_s,
                                                           u"auteur"_s}),
                            product});
        }

        const QList<std::pair<QString, QString>> customers{{u"Moussa Diop"_s, u"776543210"_s},
                                                           {u"Fatou Sarr"_s, u"781112233"_s}};
        for (const auto &[nom, telephone] : customers) {
            auto customer = blank<AllUser>();
            customer->uid = ids.next();
            customer->nom = nom;
            customer->avatar = u"default.png"_s;
            customer->telephone = telephone;
            customer->role = u"1"_s;
            customer->auteur = uid;
            customer->actif = u"1"_s;
            add(Boxes::getUsers(), customer);
            // Customers are always sent as changes, online or not, unlike the owner's contact.
            changes.append({customer->uid, u"user"_s, contactMap(*customer), customer});
        }

        if (options.restaurant) {
            // Two tables, with 4 and 6 chairs, each its own record and change.
            for (const QString &chairs : {u"4"_s, u"6"_s}) {
                auto table = blank<AllTabale>();
                table->tabid = ids.next();
                table->nbc = chairs;
                table->date = now;
                table->auteur = uid; // not the token: a box file is no place for it
                add(Boxes::getTabales(), table);
                changes.append({table->tabid, u"tabale"_s,
                                RecordMap::ofFields(*table, {u"tabid"_s, u"nbc"_s, u"date"_s, u"auteur"_s}), table});
            }
        }

        // The service's copy of the shop: one create change per record.
        if (result.online) {
            // The upload's upid is one more id from the sequence; when the service does not take
            // the batch, the same changes go to the updates box so that the first synchronisation
            // sends them.
            if (!uploadChanges(changes, profile.token, shopid, prefs->getString(u"device"_s), ids.next())) {
                queueChanges(changes, profile.token);
                result.serviceNote = u"the service did not take the shop's records; they wait in the queue"_s;
            }
        } else if (seeded) {
            // Seeded one by one; an empty id from seedChange is a refusal and ends the run with an
            // error.
            for (const DemoChange &c : changes) {
                if (local.seedChange(shopid, c.table, u"create"_s, c.map.text(), profile.token, c.upid).isEmpty()) {
                    result.error = u"the stand-in's data file refused a change of table %1"_s.arg(c.table);
                    return result;
                }
            }
        }

        // A second shop of the same owner, with the owner's contact and
        // manager account, so that a switch to it keeps the manager pages.
        if (!options.secondShop.isEmpty()) {
            QList<DemoChange> ownerChanges;
            // The team change and, where it was recorded, the owner's contact change are copied
            // for the second shop; customers, products and tables stay with the first.
            for (const DemoChange &c : std::as_const(changes)) {
                if (c.table == u"team" || (c.table == u"user" && c.upid == uid)) {
                    ownerChanges.append(c);
                }
            }
            QString secondWhy;
            if (result.online) {
                // The second shop is made with typebise 1 whatever options.restaurant says; on
                // success its id goes to result.secondShopid.
                if (const auto id = createShop(profile.token, options.phone, options.secondShop, adresse, u"1"_s,
                                               &secondWhy)) {
                    result.secondShopid = *id;
                    // The service's shop creation already logs the owner's contact.
                    ownerChanges.removeIf([](const DemoChange &c) { return c.table == u"user"; });
                    if (!uploadChanges(ownerChanges, profile.token, *id, prefs->getString(u"device"_s),
                                       ids.next())) {
                        result.error = u"the service did not take the second shop's records"_s;
                        return result;
                    }
                }
            } else if (seeded) {
                StandinShop second;
                second.nom = options.secondShop;
                second.telephone = options.phone;
                second.adresse = adresse;
                second.typebise = u"1"_s;
                second.ville = u"1"_s;
                second.logo = u"default.png"_s;
                second.owner = profile.id;
                result.secondShopid = local.seedShop(second);
                for (const DemoChange &c : std::as_const(ownerChanges)) {
                    // A refused second shop (empty id) and a refused change both end the run.
                    if (result.secondShopid.isEmpty()
                        || local.seedChange(result.secondShopid, c.table, u"create"_s, c.map.text(), profile.token,
                                            c.upid)
                               .isEmpty()) {
                        result.error = u"the stand-in's data file refused the second shop"_s;
                        return result;
                    }
                }
            }
            if (result.secondShopid.isEmpty()) {
                result.error = u"the second shop needs the service or the stand-in's data file (%1)"_s.arg(
                    secondWhy.isEmpty() ? why : secondWhy);
                return result;
            }
        }

        store.syncNow();
        // Signed in last: a run that stopped half-way does not open on the shell.
        if (!prefs->setString(u"connect"_s, QStringLiteral(VUNO_LOGGED_IN_MARKER_TEXT))) {
            result.error = u"cannot write the preferences file %1"_s.arg(prefs->filePath());
            return result;
        }
        result.ok = true;
        result.shopid = shopid;
        result.phoneDigits = phoneDigits;
        result.password = password;
    } catch (const BoxError &e) {
        // A BoxError from the store setup or from any add lands here; the guard still resets the
        // globals.
        result.error = QString::fromUtf8(e.what());
    }
    return result;
}
