/*
 * Lists one member's transactions either from built records or from box keys whose records are
 * read only when a row is asked for. The last reset() decides which, since each one clears the
 * other source. data() fetches the row's record through vente() and derives every role with the
 * static text helpers.
 */
#include "shop/teamtransactionmodel.h"

#include "common/amount.h"
#include "common/dateur.h"
#include "common/storeddate.h"
#include "common/xalisformat.h"
#include "models/allvente.h"
#include "shop/teamrowdelegate.h"
#include "store/box.h"
#include "store/boxerror.h"

#include <QColor>

using namespace Qt::StringLiterals;

TeamTransactionModel::TeamTransactionModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void TeamTransactionModel::reset(Boxes::Ventes ventes, QHash<QString, QString> names)
{
    beginResetModel();
    m_ventes = std::move(ventes);
    m_keys.clear();
    m_names = std::move(names);
    endResetModel();
}

void TeamTransactionModel::reset(QList<qint64> keys, QHash<QString, QString> names)
{
    beginResetModel();
    m_ventes.clear();
    m_keys = std::move(keys);
    m_names = std::move(names);
    endResetModel();
}

int TeamTransactionModel::rowCount(const QModelIndex &parent) const
{
    // A non-empty key list wins, so a reset with no keys falls back to the record list that the
    // same reset emptied, giving zero rows.
    return parent.isValid() ? 0 : int(m_keys.isEmpty() ? m_ventes.size() : m_keys.size());
}

std::shared_ptr<AllVente> TeamTransactionModel::vente(int row) const
{
    if (m_keys.isEmpty()) {
        return row >= 0 && row < m_ventes.size() ? m_ventes.at(row) : nullptr;
    }
    // A negative key has no box slot and yields no record, like an out-of-range row.
    if (row < 0 || row >= m_keys.size() || m_keys.at(row) < 0) {
        return nullptr;
    }
    try {
        return Boxes::getVentes()->get(BoxKey(std::uint32_t(m_keys.at(row)))).as<AllVente>();
    } catch (const BoxError &) {
        return nullptr; // the box is gone (a switch of shop): no row to show
    }
}

QString TeamTransactionModel::titleOf(const AllVente &vente, const QHash<QString, QString> &names)
{
    // The client text "s" takes the title from motif rather than from a customer name.
    if (vente.client == u"s") {
        return vente.motif;
    }
    if (vente.client.isEmpty()) {
        return u"Particulier"_s;
    }
    // A customer whose contact is gone (or not downloaded yet).
    return names.value(vente.client, u"Inconnu"_s);
}

QString TeamTransactionModel::subtitleOf(const AllVente &vente)
{
    // Any type but "1" or "2" reads as "Dép."; a valid date gives "dd-MM-yyyy Crédit: HH:mm", and
    // "Cash " keeps its space, as in "Cash : ".
    const QString label = vente.type == u"1" ? u"Cash "_s : vente.type == u"2" ? u"Crédit"_s : u"Dép."_s;
    const StoredDate date = StoredDate::fromRecordText(vente.date);
    if (!date.isValid()) {
        return label + u": "_s;
    }
    const QDateTime when = date.toDateTime();
    return Dateur::format(when, u"dd-MM-yyyy "_s) + label + u": "_s + Dateur::format(when, u"HH:mm"_s);
}

QString TeamTransactionModel::amountOf(const AllVente &vente)
{
    // A non-empty mtc takes precedence over montant and passes through amountDigits before
    // formatting.
    const QString amount = vente.mtc.isEmpty() ? vente.montant : amountDigits(vente.mtc);
    return XalisFormat::format(amount) + u"f"_s;
}

QVariant TeamTransactionModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const std::shared_ptr<AllVente> held = vente(index.row());
    // A row whose record cannot be read answers every role with an empty value instead of failing.
    if (!held) {
        return {};
    }
    const AllVente &v = *held;
    switch (role) {
    case TeamRowDelegate::TitleRole:
        return titleOf(v, m_names);
    case TeamRowDelegate::SubtitleRole:
        return subtitleOf(v);
    case TeamRowDelegate::AmountRole:
        return amountOf(v);
    case TeamRowDelegate::BadgeRole:
        return v.type == u"1" ? u"V"_s : v.type == u"2" ? u"C"_s : u"D"_s;
    case TeamRowDelegate::BadgeColourRole:
        return v.type == u"1" ? QColor(0xFF4CAF50) : v.type == u"2" ? QColor(0xFFFF9800) : QColor(0xFFF44336);
    case TeamRowDelegate::OpensRole:
        // Only type "3" rows are marked as not opening anything.
        return v.type != u"3";
    default:
        return {};
    }
}
