#pragma once

#include <QAbstractListModel>
#include <QList>

#include <memory>
#include <utility>

class AllCaisse;

// One member's register closings, newest first, each with its opening (or
// none when the opening is not in "caisse"), as the member page lists them.
class TeamClosingModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using Session = std::pair<std::shared_ptr<AllCaisse>, std::shared_ptr<AllCaisse>>; // closing, opening

    explicit TeamClosingModel(QObject *parent = nullptr);

    void reset(QList<Session> sessions);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    Session session(int row) const;

    // The session's net as shown: the six balances of the closing less those
    // of its opening, through the amount format, then "f"; "—" without opening.
    static QString netOf(const AllCaisse &closing, const AllCaisse *opening);

private:
    QList<Session> m_sessions;
};
