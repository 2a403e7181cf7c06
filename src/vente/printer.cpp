/*
 * A printer-choosing page for printing a sale's ticket. It holds a type drop-down, one row per
 * discovered device with a select button and a print button, connect and disconnect buttons, and
 * an unreachable message. Choosing a type clears the selection and restarts discovery on the
 * PrinterConnector singleton. Each found device is appended to m_devices. rebuild redraws every
 * control from the page's state: the selected printer, the connected, printing and unreachable
 * flags, and the device list. Printing builds the ticket bytes with TicketBuilder, appends the
 * type's trailer and hands them to the connector. A ticket that was handed over closes the page; a
 * failed one shows the message.
 */
#include "vente/printer.h"

#include "common/appfonts.h"
#include "models/allvente.h"
#include "navigation/navigator.h"
#include "platform/printer/printerconnector.h"
#include "platform/printer/saleticket.h"
#include "platform/printer/ticketbuilder.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Entries of the type drop-down, in order, with the kind each one means.
// This platform layer reaches all three kinds on Linux.
const QList<std::pair<QString, PrinterType>> &printerTypes()
{
    // A drop-down index is a position in this list. typeChosen maps an index to a kind, and
    // rebuild finds the index again from the kind.
    static const QList<std::pair<QString, PrinterType>> types{
        {QStringLiteral("bluetooth"), PrinterType::Bluetooth},
        {QStringLiteral("usb"), PrinterType::Usb},
        {QStringLiteral("Wifi"), PrinterType::Network},
    };
    return types;
}

QLabel *iconLabel(char16_t glyph, QWidget *parent)
{
    auto *label = new QLabel(QString(QChar(glyph)), parent);
    label->setFont(QFont(AppFonts::icons()));
    return label;
}
} // namespace

Printer::Printer(std::shared_ptr<const AllVente> vente, const QStringList &shopInfo, QWidget *parent)
    : QWidget(parent)
    , vente(std::move(vente))
    , shopInfo(shopInfo)
{
    setObjectName(QStringLiteral("printerWidget"));

    auto *outer = new QVBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    auto *page = new QWidget(scroll);
    auto *centre = new QHBoxLayout(page);
    auto *column = new QWidget(page);
    column->setMaximumWidth(400);
    centre->addStretch();
    centre->addWidget(column, 1);
    centre->addStretch();
    scroll->setWidget(page);

    auto *layout = new QVBoxLayout(column);

    auto *buttons = new QHBoxLayout;
    m_connectButton = new QPushButton(QStringLiteral("Conneecter"), column);
    m_connectButton->setObjectName(QStringLiteral("connectButton"));
    m_disconnectButton = new QPushButton(QStringLiteral("Déconnecter"), column);
    m_disconnectButton->setObjectName(QStringLiteral("disconnectButton"));
    buttons->addWidget(m_connectButton);
    buttons->addWidget(m_disconnectButton);
    layout->addLayout(buttons);

    auto *typeRow = new QHBoxLayout;
    typeRow->addWidget(iconLabel(u'\uF02F', column)); // printer
    auto *typeLabel = new QLabel(QStringLiteral("Choisir le type d'imprimante"), column);
    typeLabel->setObjectName(QStringLiteral("typeLabel"));
    typeRow->addWidget(typeLabel, 1);
    layout->addLayout(typeRow);
    m_typeComboBox = new QComboBox(column);
    m_typeComboBox->setObjectName(QStringLiteral("typeComboBox"));
    for (const auto &[label, type] : printerTypes()) {
        m_typeComboBox->addItem(label);
    }
    layout->addWidget(m_typeComboBox);

    // Hidden by the first rebuild until a connection or a print fails.
    m_messageLabel = new QLabel(unreachableMessage(), column);
    m_messageLabel->setObjectName(QStringLiteral("messageLabel"));
    m_messageLabel->setStyleSheet(QStringLiteral("color: #C62828;"));
    m_messageLabel->setWordWrap(true);
    layout->addWidget(m_messageLabel);

    m_entriesLayout = new QVBoxLayout;
    layout->addLayout(m_entriesLayout);
    layout->addStretch();

    m_backButton = new QPushButton(QStringLiteral("Retour"), column);
    m_backButton->setObjectName(QStringLiteral("backButton"));
    layout->addWidget(m_backButton);

    connect(m_connectButton, &QPushButton::clicked, this, &Printer::_connectDevice);
    connect(m_disconnectButton, &QPushButton::clicked, this, &Printer::disconnectDevice);
    connect(m_backButton, &QPushButton::clicked, this, &Printer::goBack);
    connect(m_typeComboBox, &QComboBox::activated, this, &Printer::typeChosen);

    PrinterConnector *connector = PrinterConnector::instance();
    connect(connector, &PrinterConnector::found, this, &Printer::deviceFound);
    connect(connector, &PrinterConnector::bluetoothStatusChanged, this, &Printer::bluetoothStatus);

    // Every opening starts afresh: no printer, the default kind.
    m_typeComboBox->setCurrentIndex(0);
    // Starts discovery at once for the kind m_printerType holds, with an empty list drawn first.
    _scan();
}

Printer::~Printer()
{
    // Nobody looks at the results any more; a ticket being sent goes on.
    PrinterConnector::instance()->stopDiscovery();
}

void Printer::keyPressEvent(QKeyEvent *event)
{
    // Escape behaves like the back button; every other key goes to the base class.
    if (event->key() == Qt::Key_Escape) {
        goBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Printer::goBack()
{
    // closed is emitted before the navigator closes the page, so listeners still reach a live
    // widget.
    emit closed();
    if (Navigator *navigator = Navigator::instance()) {
        navigator->close(this);
    }
}

void Printer::typeChosen(int index)
{
    // Ignores -1 and any index outside the type list.
    if (index < 0 || index >= printerTypes().size()) {
        return;
    }
    m_printerType = printerTypes().at(index).second;
    // A new kind drops the selection and resets the low-energy and connected flags before scanning
    // again.
    m_selectedPrinter.reset();
    m_lowEnergy = false;
    m_connected = false;
    _scan();
}

void Printer::_scan()
{
    // The list is emptied and redrawn first, so rows from the previous scan go before any result
    // of the new one arrives.
    m_devices.clear();
    rebuild();
    PrinterConnector::instance()->startDiscovery(m_printerType, m_lowEnergy);
}

void Printer::deviceFound(const BluetoothPrinter &printer)
{
    BluetoothPrinter entry = printer;
    // Each result is stamped with the kind and low-energy flag in force when it arrived. Selection
    // and connection later use the entry's own type.
    entry.lowEnergy = m_lowEnergy;
    entry.type = m_printerType;
    m_devices.append(entry);
    rebuild();
}

void Printer::bluetoothStatus(PrinterStatus status)
{
    m_bluetoothStatus = status;
    // Only Connected and None change the connected flag; any other status is stored and redrawn
    // without touching it.
    if (status == PrinterStatus::Connected) {
        m_connected = true;
    } else if (status == PrinterStatus::None) {
        m_connected = false;
    }
    rebuild();
}

void Printer::selectDevice(const BluetoothPrinter &printer)
{
    if (m_selectedPrinter) {
        const BluetoothPrinter &old = *m_selectedPrinter;
        // The old printer is disconnected only when the new one differs: another address, or, for
        // USB, another vendor id. Selecting the same device again keeps its link.
        if (old.address != printer.address
            || (printer.type == PrinterType::Usb && old.vendorId != printer.vendorId)) {
            PrinterConnector::instance()->disconnectPrinter(old.type);
        }
    }
    m_selectedPrinter = printer;
    rebuild();
}

void Printer::_connectDevice()
{
    // Cleared first so the disconnect button greys. With nothing selected, there is only a redraw.
    m_connected = false;
    if (!m_selectedPrinter) {
        rebuild();
        return;
    }
    const BluetoothPrinter printer = *m_selectedPrinter;
    m_unreachable = false;
    // A failure shows the message. Only USB and network links set the connected flag from ok;
    // Bluetooth waits for bluetoothStatus.
    PrinterConnector::instance()->connectPrinter(printer, this, [this, type = printer.type](bool ok) {
        m_unreachable = !ok;
        // A Bluetooth link reports its own state through the status.
        if (type != PrinterType::Bluetooth) {
            m_connected = ok;
        }
        rebuild();
    });
    // Redraws at once, with the message hidden and the connected flag cleared, before the
    // connector answers.
    rebuild();
}

void Printer::disconnectDevice()
{
    if (!m_selectedPrinter) {
        return;
    }
    PrinterConnector::instance()->disconnectPrinter(m_selectedPrinter->type);
    m_connected = false;
    rebuild();
}

void Printer::_printReceiveTest()
{
    // Does nothing without a selection, while a print is under way, or without a sale.
    if (!m_selectedPrinter || m_printing || !vente) {
        return;
    }
    const TicketData data = ticketDataFor(*vente, shopInfo);
    const QImage stamp(QStringLiteral(":/images/round.png"));
    _printEscPos(TicketBuilder::build(data, stamp));
}

void Printer::_printEscPos(QByteArray bytes)
{
    if (!m_selectedPrinter) {
        return;
    }
    const BluetoothPrinter printer = *m_selectedPrinter;
    // Each kind's trailer is appended to the ticket's bytes before they are sent.
    bytes += TicketBuilder::trailer(printer.type);
    // While this is set, rebuild disables every print button until the connector answers.
    m_printing = true;
    m_unreachable = false;
    rebuild();
    PrinterConnector::instance()->print(printer, bytes, this, [this](bool handed) {
        m_printing = false;
        if (!handed) {
            // Nothing was printed: say so and stay, so that another printer
            // can be tried.
            m_unreachable = true;
            rebuild();
            return;
        }
        // A ticket that was handed over closes the page through goBack, which also emits closed.
        goBack();
    });
}

bool Printer::isMarked(const BluetoothPrinter &entry) const
{
    if (!m_selectedPrinter) {
        return false;
    }
    const BluetoothPrinter &selected = *m_selectedPrinter;
    // A match on address needs both addresses to be non-empty. Otherwise the vendor id decides:
    // for example, two USB entries with no address match when both carry the same non-empty vendor
    // id.
    if (!entry.address.isEmpty() && !selected.address.isEmpty() && entry.address == selected.address) {
        return true;
    }
    return !entry.vendorId.isEmpty() && entry.vendorId == selected.vendorId;
}

void Printer::rebuild()
{
    const bool selected = m_selectedPrinter.has_value();
    m_connectButton->setEnabled(selected && !m_connected);
    m_disconnectButton->setEnabled(selected && m_connected);
    m_messageLabel->setVisible(m_unreachable);

    // The last entry of that kind wins; with no match the index stays -1 and the drop-down shows
    // no entry.
    int typeIndex = -1;
    for (qsizetype i = 0; i < printerTypes().size(); ++i) {
        if (printerTypes().at(i).second == m_printerType) {
            typeIndex = int(i);
        }
    }
    m_typeComboBox->setCurrentIndex(typeIndex);

    // Rows are reused by position, so only the extra ones are removed when the list shrinks.
    while (m_entries.size() > m_devices.size()) {
        // Possibly the sender of the click being handled: delete it later.
        const Entry entry = m_entries.takeLast();
        entry.frame->hide();
        entry.frame->setParent(nullptr);
        entry.frame->deleteLater();
    }
    while (m_entries.size() < m_devices.size()) {
        const int index = int(m_entries.size());
        Entry entry;
        entry.frame = new QWidget(this);
        entry.frame->setObjectName(QStringLiteral("printerItemWidget"));
        auto *row = new QHBoxLayout(entry.frame);
        entry.check = iconLabel(u'\uF00C', entry.frame); // check mark
        entry.check->setObjectName(QStringLiteral("checkLabel"));
        entry.check->setStyleSheet(QStringLiteral("color: #2E7D32;"));
        entry.check->setFixedWidth(24);
        entry.select = new QPushButton(entry.frame);
        entry.select->setObjectName(QStringLiteral("selectPrinterButton"));
        entry.select->setFlat(true);
        entry.select->setStyleSheet(QStringLiteral("text-align: left;"));
        entry.print = new QPushButton(QStringLiteral("Imprimer votre  ticket"), entry.frame);
        entry.print->setObjectName(QStringLiteral("printTicketButton"));
        row->addWidget(entry.check);
        row->addWidget(entry.select, 1);
        row->addWidget(entry.print);
        // The device is looked up by index at click time, so a reused row selects whatever device
        // now sits at its position.
        connect(entry.select, &QPushButton::clicked, this, [this, index] {
            if (index < m_devices.size()) {
                selectDevice(m_devices.at(index));
            }
        });
        // Every print button calls the same slot, which prints to the selected printer rather than
        // to the row's own device.
        connect(entry.print, &QPushButton::clicked, this, &Printer::_printReceiveTest);
        m_entriesLayout->addWidget(entry.frame);
        m_entries.append(entry);
    }
    for (qsizetype i = 0; i < m_devices.size(); ++i) {
        const BluetoothPrinter &device = m_devices.at(i);
        const Entry &entry = m_entries.at(i);
        // The name alone when the device has no address; otherwise the name and the address on two
        // lines.
        entry.select->setText(device.address.isEmpty() ? device.name : device.name + u'\n' + device.address);
        // Keep the column's width when the mark is hidden.
        entry.check->setText(isMarked(device) ? QString(QChar(u'\uF00C')) : QString());
        // The same test is also stored as the dynamic property "marked".
        entry.check->setProperty("marked", isMarked(device));
        // Enabled only on rows whose name equals the selected printer's name, and only while no
        // print is under way. Two devices with the same name both get the button.
        entry.print->setEnabled(selected && device.name == m_selectedPrinter->name && !m_printing);
    }
}
