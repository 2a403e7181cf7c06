/*
 * Holds one member's register sessions as closing/opening pairs and answers the row delegate's
 * roles from them: a date title, the session's net, and whether the row can open. reset swaps the
 * whole list inside one model reset, so views never see it half-built.
 */
#include "shop/teamclosingmodel.h"

#include "common/amount.h"
#include "common/dateur.h"
#include "common/storeddate.h"
#include "common/xalisformat.h"
#include "models/allcaisse.h"
#include "shop/teamrowdelegate.h"

using namespace Qt::StringLiterals;

namespace {
// Credit and expenses are not money in the drawer: they take no part.
qint64 balances(const AllCaisse &c)
{
    // Six fields are summed through amountValue. With a closing holding cash 10000 and fond 5000
    // against an opening with fond 5000, netOf gives 10000 before formatting.
    return amountValue(c.cash) + amountValue(c.om) + amountValue(c.wave) + amountValue(c.paypal)
        + amountValue(c.carte) + amountValue(c.fond);
}
} // namespace

TeamClosingModel::TeamClosingModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void TeamClosingModel::reset(QList<Session> sessions)
{
    beginResetModel();
    m_sessions = std::move(sessions);
    endResetModel();
}

int TeamClosingModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: any valid parent has no children.
    return parent.isValid() ? 0 : int(m_sessions.size());
}

TeamClosingModel::Session TeamClosingModel::session(int row) const
{
    // Out of range gives a pair of nulls instead of failing.
    return row >= 0 && row < m_sessions.size() ? m_sessions.at(row) : Session();
}

QString TeamClosingModel::netOf(const AllCaisse &closing, const AllCaisse *opening)
{
    if (!opening) {
        return u"—"_s;
    }
    return XalisFormat::format(QString::number(balances(closing) - balances(*opening))) + u"f"_s;
}

QVariant TeamClosingModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const auto &[closing, opening] = m_sessions.at(index.row());
    switch (role) {
    case TeamRowDelegate::TitleRole: {
        const StoredDate date = StoredDate::fromRecordText(closing->datec);
        // A datec that does not parse is shown as stored.
        return date.isValid() ? Dateur::format(date.date(), u"dd-MM-yyyy "_s) : closing->datec;
    }
    case TeamRowDelegate::AmountRole:
        return netOf(*closing, opening.get());
    case TeamRowDelegate::OpensRole:
        // Only rows with an opening can be opened.
        return opening != nullptr;
    case TeamRowDelegate::SubtitleRole:
    case TeamRowDelegate::BadgeRole:
        return QString();
    default:
        return {};
    }
}
