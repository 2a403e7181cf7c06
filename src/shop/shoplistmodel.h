#pragma once

#include "common/xalisformat.h"
#include "platform/net/jsontext.h"

#include <QAbstractListModel>
#include <QString>

#include <vector>

class Box;

// The cards of "Mes Boutiques": the entries of the box "Shops" that are
// shops (their `shopid` a text that reads as a shop id), in box order, each
// as the texts a card and a switch read. The texts are the box's own,
// shared rather than copied, so a long list costs little beyond the box,
// and an entry that is no shop costs nothing here.
class ShopListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        NomRole = Qt::DisplayRole,
        LogoRole = Qt::UserRole + 1, // the stored picture text ("default.png" when the entry has none)
        TypeRole,                    // the business type's name
        TodayRole,                   // the amounts as the card shows them ("12.500f"); "" when absent
        YesterdayRole,
        WeekRole,
    };

    struct Shop {
        QString shopid, nom, logo, telephone, adresse, role, typebise, today, yesterday, week;
        bool operator==(const Shop &) const = default;
    };

    explicit ShopListModel(QObject *parent = nullptr);

    // The shops among the box's entries (their `shopid` a text that reads
    // as a shop id, as a new shop's must); throws BoxError as the box does.
    static std::vector<Shop> shopsIn(const Box &box);
    // "Boutique", "Quincallerie", "Salon", "Pharmacie" or "Restaurant" for
    // "1" to "5"; "Boutique" for anything else.
    static QString typeName(const QString &typebise);

    // Takes the list; the views are reset only when it differs from the one
    // shown, so a reload that brings the same list redraws nothing.
    void setShops(std::vector<Shop> shops);
    // The entry as the switch reads it: an object of the texts it has.
    Json entry(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QString amount(const QString &text) const;

    std::vector<Shop> m_shops;
    mutable XalisFormat xalis; // one formatter for every card
};
