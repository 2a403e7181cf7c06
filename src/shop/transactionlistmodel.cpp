/*
 * Turns transaction records into display roles; the look, fixed at construction, changes only the
 * date text and the amount field. setVentes() swaps the records and rebuilds the uid-to-name table
 * within one reset, so names reflect the contacts at that call. data() derives each role on
 * demand.
 */
#include "shop/transactionlistmodel.h"

#include "common/dateur.h"
#include "common/storeddate.h"
#include "common/xalisformat.h"
#include "models/alluser.h"
#include "models/allvente.h"
#include "store/box.h"

using namespace Qt::StringLiterals;

const QColor TransactionListModel::kSaleColour(0xFF4CAF50);
const QColor TransactionListModel::kCreditColour(0xFFFF9800);
const QColor TransactionListModel::kOtherColour(0xFFF44336);

TransactionListModel::TransactionListModel(Look look, QObject *parent)
    : QAbstractListModel(parent)
    , m_look(look)
{
}

void TransactionListModel::setVentes(const Boxes::Ventes &ventes)
{
    beginResetModel();
    m_ventes = ventes;
    m_names.clear();
    // One pass over the contacts instead of one per row; the first contact
    // of a uid names it, as a lookup in box order would.
    Boxes::getUsers()->forEachValue([this](const BoxValue &value) {
        if (const auto user = value.as<AllUser>()) {
            if (!m_names.contains(user->uid)) {
                m_names.insert(user->uid, user->nom);
            }
        }
    });
    endResetModel();
}

int TransactionListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_ventes.size());
}

QString TransactionListModel::title(const AllVente &vente) const
{
    // Type "3" takes its motif as title whatever the client; an empty client and "s" both count as
    // an anonymous customer.
    if (vente.type == u"3") {
        return vente.motif;
    }
    if (vente.client.isEmpty() || vente.client == u"s") {
        return u"Particulier"_s;
    }
    // A customer this computer does not know (yet): the row still shows.
    return m_names.value(vente.client, u"Inconnu"_s);
}

QString TransactionListModel::when(const AllVente &vente) const
{
    // Today shows the stored date text unchanged. Month tries the record format first, then a
    // whole ISO reading, and gives an empty string when neither parses, so the row still shows.
    if (m_look == Look::Today) {
        return vente.date;
    }
    const QDateTime at = Dateur::parseRecord(vente.date);
    if (at.isValid()) {
        return Dateur::format(at, u"dd-MM-yyyy "_s) + Dateur::format(at, u"HH:mm"_s);
    }
    // Read as a whole ISO text instead (the month lists group by that reading).
    const StoredDate iso = StoredDate::fromIsoText(vente.date);
    if (!iso.isValid()) {
        return QString();
    }
    return Dateur::format(iso.toDateTime(), u"dd-MM-yyyy "_s) + Dateur::format(iso.toDateTime(), u"HH:mm"_s);
}

QVariant TransactionListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    // checkIndex above guarantees the row is in range, so at() cannot go past the end.
    const AllVente &vente = *m_ventes.at(index.row());
    const bool sale = vente.type == u"1";
    const bool credit = vente.type == u"2";
    switch (role) {
    case LetterRole:
        return sale ? u"V"_s : credit ? u"C"_s : u"D"_s;
    case RingColourRole:
        return sale ? kSaleColour : credit ? kCreditColour : kOtherColour;
    case Qt::DisplayRole:
    case TitleRole:
        return title(vente);
    case KindRole:
        // Only "Cash " lacks the colon, keeping a trailing space instead, so a Month subtitle
        // reads "Cash dd-MM-yyyy HH:mm".
        return sale ? u"Cash "_s : credit ? u"Crédit: "_s : u"Dép.: "_s;
    case WhenRole:
        return when(vente);
    case SubtitleRole:
        // Built by calling data() for KindRole, so the subtitle always matches the kind shown on
        // its own.
        return QString(data(index, KindRole).toString() + when(vente));
    case AmountRole: {
        const QString &amount = m_look == Look::Today && !vente.mtc.isEmpty() ? vente.mtc : vente.montant;
        return QString(XalisFormat::format(amount) + u"f"_s);
    }
    case TypeRole:
        return vente.type;
    default:
        return {};
    }
}

QHash<int, QByteArray> TransactionListModel::roleNames() const
{
    // Starts from the base names so that display and the other standard roles keep theirs.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(LetterRole, "letter");
    names.insert(RingColourRole, "ringColour");
    names.insert(TitleRole, "title");
    names.insert(KindRole, "kind");
    names.insert(WhenRole, "when");
    names.insert(SubtitleRole, "subtitle");
    names.insert(AmountRole, "amount");
    names.insert(TypeRole, "type");
    return names;
}
