#pragma once

#include <QStyledItemDelegate>

// Draws one row of the contacts page: a light grey rounded box holding the
// oval picture, the name over the phone, and the role's badge at the right.
class ContactRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
