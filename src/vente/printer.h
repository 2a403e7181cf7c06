#pragma once

#include "platform/printer/bluetoothprinter.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class AllVente;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

// Chooses a receipt printer and prints the ticket of one sale on it. The
// sending itself belongs to PrinterConnector, so it ends even when this
// screen is gone. The screen closes once the ticket has been handed to a
// connected printer; a printer that cannot be reached keeps it open with a
// message.
class Printer : public QWidget
{
    Q_OBJECT

public:
    // `shopInfo`: the shop's name, its address, the signed-in user's name and
    // the shop's phone, in this order.
    Printer(std::shared_ptr<const AllVente> vente, const QStringList &shopInfo, QWidget *parent = nullptr);
    ~Printer() override;

    static QString unreachableMessage() { return QStringLiteral("Impression impossible : imprimante injoignable"); }

signals:
    // The screen is done (ticket handed over, "Retour" or Escape). The
    // navigator's route holding it is closed as well.
    void closed();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Entry
    {
        QWidget *frame = nullptr;
        QLabel *check = nullptr;
        QPushButton *select = nullptr;
        QPushButton *print = nullptr;
    };

    void _scan();
    void selectDevice(const BluetoothPrinter &printer);
    void _connectDevice();
    void _printReceiveTest();
    void _printEscPos(QByteArray bytes);
    void typeChosen(int index);
    void disconnectDevice();
    void deviceFound(const BluetoothPrinter &printer);
    void bluetoothStatus(PrinterStatus status);
    bool isMarked(const BluetoothPrinter &entry) const;
    void goBack();
    void rebuild();

    std::shared_ptr<const AllVente> vente;
    QStringList shopInfo;

    PrinterType m_printerType = PrinterType::Bluetooth;
    QList<BluetoothPrinter> m_devices;
    std::optional<BluetoothPrinter> m_selectedPrinter;
    bool m_connected = false;
    bool m_lowEnergy = false;
    PrinterStatus m_bluetoothStatus = PrinterStatus::None;
    bool m_printing = false;   // a ticket is waiting for its printer
    bool m_unreachable = false;

    QPushButton *m_connectButton = nullptr;
    QPushButton *m_disconnectButton = nullptr;
    QComboBox *m_typeComboBox = nullptr;
    QVBoxLayout *m_entriesLayout = nullptr;
    QList<Entry> m_entries;
    QLabel *m_messageLabel = nullptr;
    QPushButton *m_backButton = nullptr;
};
