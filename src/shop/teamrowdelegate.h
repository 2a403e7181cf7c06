#pragma once

#include <QStyledItemDelegate>

// The rows of the member page's two lists, drawn from their models' roles:
// an optional round badge with one letter, a bold title, a small grey line
// under it, and an amount in blue at the right, on a light grey band with a
// thin divider under it.
class TeamRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // The roles both member-page models answer.
    enum Role {
        TitleRole = Qt::DisplayRole,
        SubtitleRole = Qt::UserRole + 1, // the grey line; empty: none
        AmountRole,                      // the right-hand text
        BadgeRole,                       // the badge's letter; empty: no badge
        BadgeColourRole,                 // the badge ring's QColor
        OpensRole,                       // bool: a tap opens something
    };

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
