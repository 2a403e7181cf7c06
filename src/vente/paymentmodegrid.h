#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class PaymentModeTile;

// The four payment-mode tiles of the payment and complement dialogs, two by
// two ("modesWidget"). A tap emits the mode's code; while a recording runs
// every tile shows its progress indicator instead.
class PaymentModeGrid : public QWidget
{
    Q_OBJECT

public:
    // Picture heights as PaymentModeTile takes them.
    PaymentModeGrid(int pictureHeight, int barePictureHeight, QWidget *parent);

    void setBusy(bool busy);

signals:
    void modeTapped(const QString &code);

private:
    QList<PaymentModeTile *> m_tiles;
};
