/*
 * Turns the entries of a box into shop records and serves them to card views and to the switch.
 * shopsIn keeps only map entries whose shopid reads as a shop id and copies their texts through
 * the key table. setShops swaps the list in with a model reset only when it changed. data maps
 * each role to a display text with defaults for missing values. entry rebuilds a JSON object from
 * the same key table, so the keys read and the keys written back stay identical.
 */
#include "shop/shoplistmodel.h"

#include "store/box.h"
#include "sync/pendingcreation.h"

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

using Shop = ShopListModel::Shop;

// The keys of an entry, in the order the switch has always read them.
const std::array<std::pair<QString, QString Shop::*>, 10> &keys()
{
    // Each key is paired with the Shop member it fills; shopsIn and entry both walk this one
    // table.
    static const std::array<std::pair<QString, QString Shop::*>, 10> table{{
        {u"shopid"_s, &Shop::shopid},
        {u"role"_s, &Shop::role},
        {u"nom"_s, &Shop::nom},
        {u"logo"_s, &Shop::logo},
        {u"typebise"_s, &Shop::typebise},
        {u"today"_s, &Shop::today},
        {u"yesterday"_s, &Shop::yesterday},
        {u"week"_s, &Shop::week},
        {u"telephone"_s, &Shop::telephone},
        {u"adresse"_s, &Shop::adresse},
    }};
    return table;
}

// The text under `key`, or a null QString when the entry holds none there.
QString textAt(const OrderedMap &map, const QString &key)
{
    const BoxValue value = map.value(key);
    // A value that is not text, such as a number or a nested map, yields a null text, which entry
    // omits and data replaces by its defaults.
    return value.isText() ? value.toText() : QString();
}

} // namespace

ShopListModel::ShopListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    setObjectName(u"shopsListModel"_s);
}

std::vector<Shop> ShopListModel::shopsIn(const Box &box)
{
    std::vector<Shop> out;
    box.forEachValue([&out](const BoxValue &value) {
        // Entries that are not maps, or whose shopid does not read as a shop id, are skipped and
        // cost nothing in the list.
        if (!value.isMap() || !PendingCreation::isShopId(textAt(value.toMap(), u"shopid"_s))) {
            return;
        }
        Shop shop;
        for (const auto &[key, member] : keys()) {
            shop.*member = textAt(value.toMap(), key);
        }
        out.push_back(std::move(shop));
    });
    return out;
}

QString ShopListModel::typeName(const QString &typebise)
{
    static const QStringList names{u"Boutique"_s, u"Quincallerie"_s, u"Salon"_s, u"Pharmacie"_s, u"Restaurant"_s};
    bool ok = false;
    const int n = typebise.toInt(&ok);
    // The text must be exactly the number's own spelling: "3" gives "Salon", but "03" parses to 3
    // and differs from "3", so it gives "Boutique", as does any text that does not parse.
    return ok && n >= 1 && n <= 5 && typebise == QString::number(n) ? names.at(n - 1) : names.at(0);
}

void ShopListModel::setShops(std::vector<Shop> shops)
{
    // The defaulted equality compares all ten texts, so any changed field causes a reset.
    if (shops == m_shops) {
        return;
    }
    beginResetModel();
    m_shops = std::move(shops);
    endResetModel();
}

Json ShopListModel::entry(int row) const
{
    Json out = Json::object();
    // An out-of-range row gives an empty object rather than failing.
    if (row < 0 || row >= rowCount()) {
        return out;
    }
    const Shop &shop = m_shops[std::size_t(row)];
    for (const auto &[key, member] : keys()) {
        // Only null texts are left out; an empty but present text is still written.
        if (!(shop.*member).isNull()) {
            out[JsonText::key(key)] = JsonText::key(shop.*member);
        }
    }
    return out;
}

int ShopListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shops.size());
}

QString ShopListModel::amount(const QString &text) const
{
    // A missing amount shows as an empty text; a present one is formatted and suffixed with "f".
    return text.isNull() ? u""_s : xalis(text) + u"f"_s;
}

QVariant ShopListModel::data(const QModelIndex &index, int role) const
{
    // An invalid index, or one with a valid parent, gets no data, since the list is flat.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Shop &shop = m_shops[std::size_t(index.row())];
    switch (role) {
    case NomRole:
        return shop.nom.isNull() ? u""_s : shop.nom;
    case LogoRole:
        return shop.logo.isNull() ? u"default.png"_s : shop.logo;
    case TypeRole:
        return typeName(shop.typebise);
    case TodayRole:
        return amount(shop.today);
    case YesterdayRole:
        return amount(shop.yesterday);
    case WeekRole:
        return amount(shop.week);
    default:
        return {};
    }
}

Qt::ItemFlags ShopListModel::flags(const QModelIndex &index) const
{
    // Cards are tapped, never selected or edited.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

QHash<int, QByteArray> ShopListModel::roleNames() const
{
    return {{NomRole, "nom"},     {LogoRole, "logo"},           {TypeRole, "type"},
            {TodayRole, "today"}, {YesterdayRole, "yesterday"}, {WeekRole, "week"}};
}
