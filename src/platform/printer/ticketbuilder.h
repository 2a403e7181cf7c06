#pragma once

#include "platform/printer/bluetoothprinter.h"
#include "platform/printer/ticketdata.h"

#include <QByteArray>

class QImage;

// Lays a sale out as the ESC/POS ticket of an 80 mm printer.
class TicketBuilder
{
public:
    // The ticket without its trailer. `stamp` is printed under the signature
    // line of a credit sale; a null image prints nothing there.
    static QByteArray build(const TicketData &data, const QImage &stamp);
    // What goes after the ticket on each kind of printer.
    static QByteArray trailer(PrinterType type);
    // The integer of an amount text once its grouping blanks are removed;
    // 0 for an empty or non-numeric text.
    static qint64 amount(const QString &text);
    static QString withoutBlanks(const QString &text);
};
