#pragma once

#include <QColor>
#include <QStyledItemDelegate>

// Draws one row of the stock-count overview from InventoryListModel's
// roles: the label on the left, then three badges in columns 70 wide: the
// quantity, the latest count and its difference (red below 0, green
// otherwise, grey and empty when never counted).
class InventoryRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int columnWidth = 70;

    explicit InventoryRowDelegate(QObject *parent = nullptr);

    void setAccent(const QColor &accent) { m_accent = accent; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The badge of a count's difference.
    static QColor ecrColour(bool counted, bool isShort);

private:
    QColor m_accent = QColor(0xFF003FA2);
};
