/*
 * Applies downloaded changes to the local boxes, one row at a time. A static table of rules gives
 * each synced table its box, how its action is read, and which record field takes which row or
 * batch value; tableOf turns a rule into field numbers once per download. apply finds the record
 * to update through per-box, per-field id indexes built on first use and kept current by add and
 * moveInIndexes, or creates a new record, and then runs the side effects of stock, vente and
 * reglement rows. Product quantities changed along the way stay pending until flush, which the
 * destructor also calls, or until discard drops them. A write the box refuses throws RefusedWrite.
 */
#include "sync/downloadrules.h"

#include "models/boxes.h"
#include "models/recordadapters.h"
#include "models/records.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "store/boxstore.h"
#include "sync/downloadvalue.h"

#include <QDebug>
#include <QtNumeric>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Where an assignment takes its value: the row under the assignment's key, or the batch's "auteur"
// or "shopid" whatever the key says.
enum class Source { Row, BatchAuteur, BatchShopid };

// One record field filled from one value. For example, {"productkey", "pid"} writes the row's pid
// text into the field productkey, and {"auteur", "", Source::BatchAuteur} writes the batch's
// auteur and never reads the empty key.
struct Assign {
    const char *field; // the record's field
    const char *key;   // the row's key (Source::Row)
    Source source = Source::Row;
    // Read only when `key` gives no text, as the team rule does with talephone for telephone.
    const char *otherKey = nullptr; // read when the row lacks `key`
};

// Actions: "product", "tabale", "ventab" and "inventory" know "create" and
// "update" only; the other tables update on "update" and create on anything else.
enum class Family { CreateOrUpdate, UpdateElseCreate };

// create and update are applied in their listed order; apply pairs the n-th assignment with the
// n-th number that fieldNumbers found for it.
struct TableRule {
    const char *table;
    const char *box;
    Family family;
    // The row's text under this key is looked up in the box's index over the field of the same
    // name.
    const char *idField; // the field an update is found by
    std::vector<Assign> create;
    std::vector<Assign> update;
};

// A field filled from the row key of the same name.
Assign row(const char *field)
{
    return {field, field, Source::Row};
}

// Built once, on the first call. ruleFor hands out pointers into this vector, and since it never
// changes they stay valid; tableOf compares them to tell tables apart.
const std::vector<TableRule> &tableRules()
{
    static const std::vector<TableRule> rules = {
        {"product", "prodcts", Family::CreateOrUpdate, "pid",
         {row("pid"), row("nom"), row("upcean"), row("prix"), row("image"), row("quant"), row("tpd"), row("typec"),
          {"shopid", "", Source::BatchShopid}, {"auteur", "", Source::BatchAuteur}},
         {row("nom"), row("upcean"), row("prix"), row("image"), row("quant"), row("tpd"), row("typec"),
          {"shopid", "", Source::BatchShopid}, row("auteur")}},
        {"stock", "stocks", Family::UpdateElseCreate, "sid",
         {row("sid"), row("date"), {"productkey", "pid"}, {"achat", "prix"}, row("provider"), row("quant"),
          {"auteur", "", Source::BatchAuteur}},
         {row("date"), {"productkey", "pid"}, {"achat", "prix"}, row("provider"), row("quant"),
          {"auteur", "", Source::BatchAuteur}}},
        {"tabale", "tabales", Family::CreateOrUpdate, "tabid",
         {row("tabid"), row("nbc"), row("date"), row("auteur")},
         {row("nbc"), row("date"), row("auteur")}},
        {"ventab", "ventabs", Family::CreateOrUpdate, "vtid",
         {row("vtid"), row("vid"), row("tabid"), row("selecteds"), row("date"), {"auteur", "", Source::BatchAuteur}},
         {row("vid"), row("tabid"), row("selecteds"), row("date"), row("auteur")}},
        {"inventory", "inventors", Family::CreateOrUpdate, "invid",
         {row("invid"), row("productId"), row("qtt"), row("qtr"), row("qte"), row("ecr"), row("date"),
          {"auteur", "", Source::BatchAuteur}},
         {row("productId"), row("qtt"), row("qtr"), row("qte"), row("ecr"), row("date"), row("auteur")}},
        {"vente", "allsventttes", Family::UpdateElseCreate, "vid",
         {row("vid"), row("date"), row("montant"), row("type"), row("client"), row("recu"), row("motif"), row("mode"),
          row("tva"), row("cpar"), row("mtc"), row("auteur")},
         {row("date"), row("montant"), row("type"), row("client"), row("recu"), row("motif"), row("mode"), row("tva"),
          row("cpar"), row("mtc"), row("auteur")}},
        {"caisse", "caisse", Family::UpdateElseCreate, "cid",
         {row("cid"), row("auteur"), row("datec"), row("cash"), row("om"), row("wave"), row("paypal"), row("carte"),
          row("credit"), row("depense"), row("fond"), row("commentaire"), row("etat"), row("vcid")},
         {row("cid"), row("auteur"), row("datec"), row("cash"), row("om"), row("wave"), row("paypal"), row("carte"),
          row("credit"), row("depense"), row("fond"), row("commentaire"), row("etat"), row("vcid")}},
        {"validcaisse", "validcaisse", Family::UpdateElseCreate, "vcid",
         {row("vcid"), row("datevc"), row("cid"), {"auteur", "", Source::BatchAuteur}},
         {row("vcid"), row("datevc"), row("cid"), {"auteur", "", Source::BatchAuteur}}},
        {"user", "ussers", Family::UpdateElseCreate, "uid",
         {row("uid"), {"nom", "cin"}, {"telephone", "cit"}, row("avatar"), row("email"), row("role"),
          {"auteur", "", Source::BatchAuteur}, row("actif")},
         {row("nom"), row("telephone"), row("avatar"), row("email"), row("role"), {"auteur", "", Source::BatchAuteur},
          row("actif")}},
        // The member forms send the phone as `talephone`; a service that
        // passes rows through hands it back under that key.
        {"team", "teamse", Family::UpdateElseCreate, "tid",
         {row("uid"), row("tid"), {"telephone", "telephone", Source::Row, "talephone"}, row("password"),
          row("lastpass"), row("tmpass"), row("salaire"), row("date"), row("naissance"), row("sexe"), row("role"),
          row("actif")},
         {row("uid"), row("tid"), {"telephone", "telephone", Source::Row, "talephone"}, row("password"),
          row("lastpass"), row("tmpass"), row("salaire"), row("date"), row("naissance"), row("sexe"), row("role"),
          row("actif")}},
        {"config", "configs", Family::UpdateElseCreate, "cid",
         {row("cid"), row("uid"), row("telephone"), row("role"), row("pass"), row("nom"), row("avatar")},
         {row("uid"), row("telephone"), row("role"), row("pass"), row("nom"), row("avatar")}},
        {"reglement", "reglments", Family::UpdateElseCreate, "rid",
         {row("rid"), row("date"), row("client"), row("montant"), row("regled"), row("auteur")},
         {row("date"), row("client"), row("montant"), row("regled"), row("auteur")}},
    };
    return rules;
}

// A linear search over the twelve rules. It gives nullptr for any other table name, which
// applies() and apply() take to mean "not synced".
const TableRule *ruleFor(const QString &table)
{
    for (const TableRule &rule : tableRules()) {
        if (table == QLatin1StringView(rule.table)) {
            return &rule;
        }
    }
    return nullptr;
}

// The box's type is passed only when a record kind is registered for the box's name; otherwise
// null is passed.
Box *boxFor(const TableRule &rule)
{
    const QString name = QString::fromLatin1(rule.box);
    const RecordKind *kind = recordKindForBox(name);
    return BoxStore::instance()->box(name, kind ? &kind->type : nullptr);
}

// Each assignment's field as its number in the record.
std::vector<int> fieldNumbers(const RecordKind &kind, const std::vector<Assign> &assigns)
{
    std::vector<int> numbers;
    numbers.reserve(assigns.size());
    for (const Assign &a : assigns) {
        // QList::indexOf, so a name the schema lacks gives -1. The numbers stay parallel to
        // `assigns`.
        numbers.push_back(int(kind.schema.fields.indexOf(QLatin1StringView(a.field))));
    }
    return numbers;
}

// Fields the shop-creation road leaves as they are on an update.
bool keptByShopCreation(const TableRule &rule, const char *field)
{
    // Under ShopCreation an update skips these: tpd and typec of a product, and mode and tva of a
    // sale. On create they are written as usual.
    const QLatin1StringView f(field);
    if (qstrcmp(rule.table, "product") == 0) {
        return f == "tpd"_L1 || f == "typec"_L1;
    }
    if (qstrcmp(rule.table, "vente") == 0) {
        return f == "mode"_L1 || f == "tva"_L1;
    }
    return false;
}

} // namespace

// what() joins the box name and the message, as in "stocks: <message>"; the two parts are also
// kept apart.
RefusedWrite::RefusedWrite(const QString &box, const QString &message)
    : std::runtime_error(QString(box + u": "_s + message).toStdString())
    , m_box(box)
    , m_message(message)
{
}

// A negative key means the box refused the value and put its reason in `error`. The throw stops
// the whole download at the first refused write.
qint64 DownloadRules::addChecked(Box *box, const BoxValue &value)
{
    QString error;
    const qint64 key = box->add(value, &error);
    if (key < 0) {
        throw RefusedWrite(box->name(), error);
    }
    return key;
}

// A table's rule with its box and field numbers found once per download:
// a year of sales applies the same rule three hundred thousand times.
struct DownloadRules::Table {
    const TableRule *rule = nullptr;
    Box *box = nullptr;
    const RecordKind *kind = nullptr;
    // -1 when the schema has no field of the rule's idField name.
    int idField = -1;
    // Used only for team updates, as the fallback lookup by uid.
    int uidField = -1;
    std::vector<int> createFields;
    std::vector<int> updateFields;
};

// An index holds records only, and is built from the whole box the first time a field is asked
// for. find takes the front of an id's list, so the record with the lowest key wins when several
// share an id.
struct DownloadRules::Index {
    Box *box = nullptr;
    int field = -1;
    // Per id, the records holding it in ascending key order.
    QHash<QString, std::vector<std::shared_ptr<Record>>> ids;
};

DownloadRules::DownloadRules(SyncVariant variant, const QString &writerId)
    : m_variant(variant)
    , m_writerId(writerId)
{
}

// Caches the Table per rule for the life of this object. m_tables holds unique_ptrs, so a Table
// pointer already handed out stays valid when the vector grows.
const DownloadRules::Table *DownloadRules::tableOf(const QString &name)
{
    const TableRule *found = ruleFor(name);
    if (!found) {
        return nullptr;
    }
    const TableRule &rule = *found;
    for (const auto &table : m_tables) {
        if (table->rule == &rule) {
            return table.get();
        }
    }
    auto table = std::make_unique<Table>();
    table->rule = &rule;
    table->box = boxFor(rule);
    // boxFor may have passed no type, but the kind is needed here to number the fields and to
    // create records.
    table->kind = recordKindForBox(table->box->name());
    Q_ASSERT(table->kind);
    table->idField = int(table->kind->schema.fields.indexOf(QLatin1StringView(rule.idField)));
    table->uidField = int(table->kind->schema.fields.indexOf(u"uid"_s));
    table->createFields = fieldNumbers(*table->kind, rule.create);
    table->updateFields = fieldNumbers(*table->kind, rule.update);
    m_tables.push_back(std::move(table));
    return m_tables.back().get();
}

// Writes the product quantities that are still pending. BoxError and RefusedWrite are caught and
// only logged, so leaving the scope never throws either of them.
DownloadRules::~DownloadRules()
{
    try {
        flush();
    } catch (const BoxError &e) {
        qWarning().noquote() << "download: product quantities not written:" << e.message();
    } catch (const RefusedWrite &e) {
        qWarning().noquote() << "download: product quantities not written:" << e.what();
    }
}

// The swap empties the pending list and the set before any save. A setQuantity made afterwards
// therefore starts a fresh list, and a second flush does not write these products again.
void DownloadRules::flush()
{
    if (m_changedProducts.empty()) {
        return;
    }
    Box *products = Boxes::getProducts();
    std::vector<std::shared_ptr<Record>> changed;
    changed.swap(m_changedProducts);
    m_changedSet.clear();
    for (const auto &product : changed) {
        save(products, product);
    }
}

// Only the write is dropped. The product records in memory keep the quant text that setQuantity
// put in them.
void DownloadRules::discard()
{
    m_changedProducts.clear();
    m_changedSet.clear();
}

// The new text goes into the shared record at once, so later find calls see it. The set, keyed by
// the raw pointer, keeps each product pending only once, in the order of its first change, however
// many rows move it.
void DownloadRules::setQuantity(const std::shared_ptr<Record> &product, qint64 quantity)
{
    static_cast<AllProduct &>(*product).quant = QString::number(quantity);
    if (!m_changedSet.contains(product.get())) {
        m_changedSet.insert(product.get());
        m_changedProducts.push_back(product);
    }
}

// For example, "caisse" applies only under Synchronisation, and "ventab" applies under
// Synchronisation and CodeCheck but not under ShopCreation. A table without a rule never applies.
bool DownloadRules::applies(SyncVariant variant, const QString &table)
{
    if (!ruleFor(table)) {
        return false;
    }
    switch (variant) {
    case SyncVariant::Synchronisation:
        return true;
    case SyncVariant::CodeCheck:
        return table != u"caisse" && table != u"validcaisse";
    case SyncVariant::ShopCreation:
        return table != u"caisse" && table != u"validcaisse" && table != u"tabale" && table != u"ventab";
    }
    return false;
}

// Strings go through JsonText::text, and integers become decimal text, so 42 gives "42". Floats
// give their JSON dump text, so 2.5 gives "2.5". Booleans, null, objects and arrays give nullopt.
std::optional<QString> DownloadRules::textOf(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return JsonText::text(value.get_ref<const std::string &>());
    case Json::value_t::number_integer:
        return QString::number(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<std::uint64_t>());
    case Json::value_t::number_float:
        return JsonText::text(value.dump());
    default:
        return std::nullopt;
    }
}

// nullopt when `object` is not an object, lacks `key`, or holds there a value that textOf does not
// read as text.
std::optional<QString> DownloadRules::textAt(const Json &object, const char *key)
{
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto it = object.find(key);
    return it == object.end() ? std::nullopt : textOf(*it);
}

// Regular, no-break (U+00A0) and narrow no-break (U+202F) spaces are removed first, so "1 200"
// gives 1200. "-5" gives -5. "+", "", "1.5" and "12a" give nullopt.
std::optional<qint64> DownloadRules::quantity(const QString &text)
{
    QString digits = text;
    digits.remove(u' ').remove(QChar(0x00A0)).remove(QChar(0x202F));
    // A sign and decimal digits, nothing else: the number reader itself
    // passes over other blanks around them and stops at a NUL ("5\0abc"
    // would be 5).
    const qsizetype first = digits.startsWith(u'-') || digits.startsWith(u'+') ? 1 : 0;
    if (digits.size() == first
        || !std::all_of(digits.cbegin() + first, digits.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        return std::nullopt;
    }
    // ok is false when the digits pass the qint64 range, for example "99999999999999999999", and
    // that also gives nullopt.
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Finds an existing index by linear search over box and field. A new one reads every value of the
// box once, so each box and field pair costs one full pass per download.
DownloadRules::Index &DownloadRules::index(Box *box, int field)
{
    for (const auto &index : m_indexes) {
        if (index->box == box && index->field == field) {
            return *index;
        }
    }
    auto index = std::make_unique<Index>();
    index->box = box;
    index->field = field;
    box->forEachValue([&](const BoxValue &value) {
        if (auto record = value.as<Record>()) {
            index->ids[record->field(field)].push_back(std::move(record));
        }
    });
    m_indexes.push_back(std::move(index));
    return *m_indexes.back();
}

// An id whose list was emptied by moveInIndexes counts as absent, the same as an id never seen.
std::shared_ptr<Record> DownloadRules::find(Box *box, int field, const QString &id)
{
    const Index &idx = index(box, field);
    const auto it = idx.ids.constFind(id);
    return it == idx.ids.cend() || it->empty() ? nullptr : it->front();
}

// Gives one id per index of `box`, in m_indexes order. moveInIndexes reads them back in that same
// order, so no index may be made for this box between the two calls.
std::vector<QString> DownloadRules::indexedIds(Box *box, const Record &record) const
{
    std::vector<QString> ids;
    for (const auto &index : m_indexes) {
        if (index->box == box) {
            ids.push_back(record.field(index->field));
        }
    }
    return ids;
}

// The indexes change only after addChecked succeeds; a refused write throws first and leaves them
// as they were.
void DownloadRules::add(Box *box, const std::shared_ptr<Record> &record)
{
    addChecked(box, BoxValue(record));
    for (const auto &index : m_indexes) {
        if (index->box == box) {
            // The newest key: last among the records of its id.
            index->ids[record->field(index->field)].push_back(record);
        }
    }
}

// Compares each indexed field before and after an update. When a value changed, the record leaves
// its old list and goes into the new one at its key's place, so the lists stay in ascending key
// order. For example, key 7 moving into a list with keys [3, 9] lands between them.
void DownloadRules::moveInIndexes(Box *box, const std::shared_ptr<Record> &record, const std::vector<QString> &before)
{
    std::size_t n = 0;
    for (const auto &index : m_indexes) {
        if (index->box != box) {
            continue;
        }
        const QString &old = before[n++];
        const QString now = record->field(index->field);
        if (old == now) {
            continue;
        }
        auto &from = index->ids[old];
        // operator[] may leave an empty list under `old`, which find treats as absent.
        from.erase(std::remove(from.begin(), from.end(), record), from.end());
        auto &to = index->ids[now];
        const auto at = std::lower_bound(to.begin(), to.end(), record,
                                         [](const auto &a, const auto &b) { return a->boxKey() < b->boxKey(); });
        to.insert(at, record);
    }
}

void DownloadRules::save(Box *box, const std::shared_ptr<Record> &record)
{
    QString error;
    if (!box->save(record, &error)) {
        throw RefusedWrite(box->name(), error);
    }
}

// Wraps the row and the batch as DownloadValue and applies the same rules.
void DownloadRules::apply(const QString &table, const QString &action, const Json &row, const Json &batch)
{
    apply(table, action, DownloadValue::of(row), DownloadValue::of(batch));
}

// Skips a table that does not apply to this variant, and any row that is not an object.
void DownloadRules::apply(const QString &tableName, const QString &action, const DownloadValue &row,
                          const DownloadValue &batch)
{
    if (!applies(m_variant, tableName) || !row.isObject()) {
        return;
    }
    const TableRule &rule = *ruleFor(tableName);
    // Under CreateOrUpdate, an action other than create or update does nothing: a product "delete"
    // is skipped. Under UpdateElseCreate every non-update action creates: a stock "delete" adds a
    // record.
    bool update = action == u"update";
    if (rule.family == Family::CreateOrUpdate && !update && action != u"create") {
        return;
    }
    if (!update && tableName == u"team" && m_variant == SyncVariant::ShopCreation) {
        return; // shop creation keeps the accounts it has and adds none
    }

    // Never null here, because ruleFor already found this table's rule.
    const Table &t = *tableOf(tableName);
    Box *box = t.box;
    // nullopt means no text. An update then leaves the field as it is; a create writes "".
    auto valueFor = [&](const Assign &a) -> std::optional<QString> {
        switch (a.source) {
        case Source::Row: {
            auto value = row.textAt(a.key);
            if (!value && a.otherKey) {
                value = row.textAt(a.otherKey);
            }
            return value;
        }
        case Source::BatchAuteur:
            return batch.textAt("auteur");
        case Source::BatchShopid:
            return batch.textAt("shopid");
        }
        return std::nullopt;
    };

    // An update never creates a record. When none is found, it returns before the vente and
    // reglement side effects below.
    if (update) {
        std::shared_ptr<Record> record;
        if (const auto id = row.textAt(rule.idField)) {
            record = find(box, t.idField, *id);
        }
        if (!record && tableName == u"team") {
            // A member found by his account id, else by his contact id.
            if (const auto uid = row.textAt("uid")) {
                record = find(box, t.uidField, *uid);
            }
        }
        if (!record) {
            return;
        }
        // Taken before any field changes, so moveInIndexes can find the lists the record is in
        // now.
        const std::vector<QString> before = indexedIds(box, *record);
        for (std::size_t n = 0; n < rule.update.size(); ++n) {
            const Assign &a = rule.update[n];
            if (m_variant == SyncVariant::ShopCreation && keptByShopCreation(rule, a.field)) {
                continue;
            }
            if (const auto value = valueFor(a)) {
                record->setField(t.updateFields[n], *value);
            }
        }
        save(box, record);
        moveInIndexes(box, record, before);
    } else {
        // Every field starts as "" so that fields no assignment names are blank rather than left
        // at the record's own defaults.
        std::shared_ptr<Record> record = t.kind->create();
        const QString empty = u""_s;
        for (int n = 0; n < record->fieldCount(); ++n) {
            record->setField(n, empty);
        }
        for (std::size_t n = 0; n < rule.create.size(); ++n) {
            record->setField(t.createFields[n], valueFor(rule.create[n]).value_or(empty));
        }
        // Only a created stock row moves a product's quantity; an updated stock row does not.
        add(box, record);
        if (tableName == u"stock") {
            applyStockToProduct(row);
        }
    }
    // These run after a create and after an update that found its record.
    if (tableName == u"vente") {
        applyItems(row);
    } else if (tableName == u"reglement") {
        applyPaie(row);
    }
}

// Looked up once and kept for the rest of the download.
Box *DownloadRules::products()
{
    if (!m_products) {
        m_products = Boxes::getProducts();
    }
    return m_products;
}

// Finds the product through field 0. A product that is missing, or whose quant is not a whole
// number, is left untouched. For example, quant "10" lowered by 3 becomes "7". On overflow a
// warning is logged and the quantity stays as it was.
void DownloadRules::moveQuantity(const QString &pid, qint64 amount, bool lower)
{
    Box *products = this->products();
    auto product = std::static_pointer_cast<AllProduct>(find(products, 0, pid));
    if (!product) {
        return;
    }
    const auto current = quantity(product->quant);
    if (!current) {
        return;
    }
    qint64 moved = 0;
    if (lower ? qSubOverflow(*current, amount, &moved) : qAddOverflow(*current, amount, &moved)) {
        qWarning().noquote() << u"download: the quantity of product %1 is left at %2: %3 %4 %5 is out of range"_s.arg(
            pid, product->quant, QString::number(*current), lower ? u"-"_s : u"+"_s, QString::number(amount));
        return;
    }
    setQuantity(product, moved);
}

// Needs both a pid and a whole-number quant. A row carrying the counting marker in cin sets the
// quantity outright, but only under Synchronisation; every other stock row adds its quant to the
// product.
void DownloadRules::applyStockToProduct(const DownloadValue &row)
{
    const auto pid = row.textAt("pid");
    const auto quant = row.textAt("quant");
    const auto amount = quant ? quantity(*quant) : std::nullopt;
    if (!pid || !amount) {
        return;
    }
    const bool counted = row.textAt("cin") == u"KivoInventory"_s;
    if (counted && m_variant == SyncVariant::Synchronisation) {
        // A stock count: the counted quantity replaces the product's.
        auto product = std::static_pointer_cast<AllProduct>(find(products(), 0, *pid));
        if (product) {
            setQuantity(product, *amount);
        }
        return;
    }
    moveQuantity(*pid, *amount, false);
}

// Each object line becomes a new item whose id is the writer's id; missing texts become "". A qt
// that is a whole number then lowers the product's quantity, so qt "2" on quant "10" leaves "8".
void DownloadRules::applyItems(const DownloadValue &row)
{
    const DownloadValue *lines = row.find("items");
    if (!lines || !lines->isArray()) {
        return; // "" (a sale without lines) or nothing
    }
    // Looked up on the first sale that has lines, then kept.
    if (!m_items) {
        m_items = Boxes::getItems();
    }
    Box *items = m_items;
    for (const DownloadValue &line : lines->elements()) {
        if (!line.isObject()) {
            continue;
        }
        auto item = std::make_shared<AllItem>();
        item->id = m_writerId;
        item->pid = line.textAt("pid").value_or(u""_s);
        item->prix = line.textAt("prix").value_or(u""_s);
        item->nom = line.textAt("nom").value_or(u""_s);
        item->quant = line.textAt("qt").value_or(u""_s);
        item->vid = line.textAt("vid").value_or(u""_s);
        addChecked(items, BoxValue(std::static_pointer_cast<Record>(item)));
        if (const auto qt = quantity(item->quant)) {
            moveQuantity(item->pid, *qt, true);
        }
    }
}

// Marks each listed sale as paid by setting type to "1" and saving it. Elements without a vid, and
// vids with no sale, are skipped. A non-empty list then settles the customer's other payments too.
void DownloadRules::applyPaie(const DownloadValue &row)
{
    const DownloadValue *paie = row.find("paie");
    if (!paie || !paie->isArray()) {
        return;
    }
    Box *ventes = Boxes::getVentes();
    // Looked up by name so that find shares the index that other lookups of sales by vid use.
    const int vidField = AllVente::recordSchema().fields.indexOf(u"vid"_s);
    for (const DownloadValue &element : paie->elements()) {
        const auto vid = element.textAt("vid");
        if (!vid) {
            continue;
        }
        auto vente = std::static_pointer_cast<AllVente>(find(ventes, vidField, *vid));
        if (vente) {
            vente->type = u"1"_s;
            save(ventes, vente);
        }
    }
    if (!paie->elements().empty()) {
        // A full settlement: the computer that took it closed every earlier
        // payment of the customer too, but sent only the new one.
        if (const auto client = row.textAt("client")) {
            settlePayments(*client);
        }
    }
}

// Sets regled to "1" on every payment of `client` that is not already settled, saves it, and moves
// it in any index that reads regled, working over a copy because moveInIndexes edits the lists it
// walks.
void DownloadRules::settlePayments(const QString &client)
{
    Box *payments = Boxes::getReglements();
    const int clientField = AllReglement::recordSchema().fields.indexOf(u"client"_s);
    // A copy: saving moves records between the index's lists.
    const std::vector<std::shared_ptr<Record>> ofClient = index(payments, clientField).ids.value(client);
    for (const auto &record : ofClient) {
        auto payment = std::static_pointer_cast<AllReglement>(record);
        if (payment->regled == u"1"_s) {
            continue;
        }
        const std::vector<QString> before = indexedIds(payments, *payment);
        payment->regled = u"1"_s;
        save(payments, payment);
        moveInIndexes(payments, payment, before);
    }
}
