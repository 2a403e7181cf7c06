#pragma once

#include <QList>
#include <QPushButton>
#include <QString>

class BusyIndicator;
class QLabel;

// One payment-mode tile of the payment and complement dialogs: the mode's
// picture, its label under it when it has one, and a progress indicator in
// their place while a recording runs.
class PaymentModeTile : public QPushButton
{
    Q_OBJECT

public:
    struct Mode {
        QString code;    // recorded as AllVente.mode or cpar
        QString picture; // resource path
        QString label;   // shown under the picture; empty for none
        bool dark = false;
        QString objectName;
    };

    // Cash, Wave, Orange Money, Carte: the dialogs' order.
    static const QList<Mode> &modes();

    // `pictureHeight` for a tile with a label; `barePictureHeight` for one without.
    PaymentModeTile(const Mode &mode, int pictureHeight, int barePictureHeight, QWidget *parent = nullptr);

    const Mode &mode() const { return m_mode; }
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

private:
    Mode m_mode;
    QLabel *m_picture;
    QLabel *m_label = nullptr;
    BusyIndicator *m_busyIndicator;
    bool m_busy = false;
};
