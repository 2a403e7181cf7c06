#include "platform/printer/ticketbuilder.h"

#include "platform/printer/escposgenerator.h"

#include <QImage>

using Align = EscPosGenerator::Align;
using Cell = EscPosGenerator::Cell;
using Style = EscPosGenerator::Style;

namespace {
const Style normal{Align::Left, 1, 1};
const Style centred{Align::Center, 1, 1};
const Style right{Align::Right, 1, 1};

QString cfa(const QString &amount)
{
    return amount + u"CFA";
}

QString cfa(qint64 amount)
{
    return cfa(QString::number(amount));
}

// "Mode: amountCFA" in a cell of `room` characters. A cell too narrow for
// the whole text loses the end of the mode's name, never digits of the
// amount ("OrangeMoney: 6800CFA" in 15 characters reads "Orange: 6800CFA").
QString payment(const QString &mode, const QString &amount, int room)
{
    const QString tail = u": " + cfa(amount);
    return mode.left(qMax(0, room - int(tail.size()))) + tail;
}
} // namespace

QString TicketBuilder::withoutBlanks(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace()) {
            out.append(c);
        }
    }
    return out;
}

qint64 TicketBuilder::amount(const QString &text)
{
    bool ok = false;
    const qint64 value = withoutBlanks(text).toLongLong(&ok);
    return ok ? value : 0;
}

QByteArray TicketBuilder::build(const TicketData &data, const QImage &stamp)
{
    EscPosGenerator gen;
    QByteArray bytes;

    const qint64 received = amount(data.recu);
    const qint64 subtotal = amount(data.montant);
    const qint64 vat = amount(data.tva);
    const qint64 complement = amount(data.mtc);
    const QString recuText = withoutBlanks(data.recu);
    // A sale is paid in full, in one mode or two: what was handed over is
    // both amounts and the rest is change. A credit sale's second amount is
    // what stays owed, so only the first was received.
    const bool credit = data.type == u"2";
    const qint64 handedOver = credit ? received : received + complement;
    const qint64 owed = qMax<qint64>(0, subtotal + vat - received);
    const qint64 change = qMax<qint64>(0, handedOver - subtotal - vat);

    bytes += gen.text(data.shopName.toUpper(), Style{Align::Center, 2, 2}, 1);
    bytes += gen.text(data.shopAddress, centred);
    bytes += gen.text(u"Vd: " + data.seller, centred);
    bytes += gen.text(data.shopPhone, centred);
    bytes += gen.rule(u'-');

    bytes += gen.row({Cell{QStringLiteral("Qt"), 1, normal},
                      Cell{QStringLiteral("Designation"), 7, normal},
                      Cell{QStringLiteral("Prix"), 2, right},
                      Cell{QStringLiteral("Total"), 2, right}});
    for (const TicketLine &line : data.lines) {
        const qint64 total = amount(line.quant) * amount(line.prix);
        bytes += gen.row({Cell{line.quant, 1, normal},
                          Cell{line.nom, 7, normal},
                          Cell{line.prix, 2, right},
                          Cell{QString::number(total), 2, right}});
    }
    bytes += gen.rule(u'*');

    bytes += gen.row({Cell{QStringLiteral("SOUS TOTAL"), 6, normal}, Cell{cfa(data.montant), 6, right}});
    bytes += gen.row({Cell{QStringLiteral("TVA"), 6, normal}, Cell{cfa(data.tva), 6, right}});
    const Style big{Align::Left, 2, 2};
    const Style bigRight{Align::Right, 2, 2};
    bytes += gen.row({Cell{QStringLiteral("TOTAL"), 6, big}, Cell{cfa(subtotal + vat), 6, bigRight}});
    bytes += gen.rule(u'=', 1);

    const Style wide{Align::Left, 1, 2};
    const Style wideRight{Align::Right, 1, 2};
    bytes += gen.row({Cell{QStringLiteral("Montant"), 6, wide}, Cell{cfa(handedOver), 6, wideRight}});
    if (credit) {
        bytes += gen.row({Cell{QStringLiteral("Doit"), 6, wide}, Cell{cfa(owed), 6, wideRight}});
    } else {
        bytes += gen.row({Cell{QStringLiteral("A rendre"), 6, wide}, Cell{cfa(change), 6, wideRight}});
    }
    bytes += gen.rule(u'*', 1);

    // A sale paid in two modes names both with what each received, as the
    // receipt does; a credit sale names the credit with what stays owed.
    const bool twoModes = credit ? !data.cpar.isEmpty() : !data.mtc.isEmpty();
    if (!twoModes) {
        const QString paid = payment(data.mode, recuText, EscPosGenerator::cellCharacters(6, 5));
        bytes += gen.row({Cell{QStringLiteral("Reglee par"), 6, normal}, Cell{paid, 5, right}, Cell{QString(), 1, normal}});
    } else {
        bytes += gen.row({Cell{QStringLiteral("Reglee par"), 4, normal},
                          Cell{payment(data.mode, recuText, EscPosGenerator::cellCharacters(4, 4)), 4, right},
                          Cell{payment(data.cpar, credit && complement == 0 ? QString::number(owed) : withoutBlanks(data.mtc),
                                       EscPosGenerator::cellCharacters(8, 4)),
                               4, right}});
    }
    bytes += gen.feed();

    bytes += gen.text(QStringLiteral("Merci à bientot! "), centred, 1);
    // A downloaded sale may carry an id that is no EAN-13: the ticket goes
    // out without its barcode rather than not at all.
    bytes += gen.ean13(data.vid);
    bytes += gen.text(data.printedAt.toString(QStringLiteral("dd/MM/yyyy HH:mm")), centred, 1);

    if (data.type == u"2") {
        bytes += gen.row({Cell{data.customerName, 6, normal}, Cell{u"Tel: " + data.customerPhone, 6, right}});
        bytes += gen.text(QStringLiteral("A signer"), centred);
        bytes += gen.picture(stamp);
    }
    return bytes;
}

QByteArray TicketBuilder::trailer(PrinterType type)
{
    const EscPosGenerator gen;
    if (type == PrinterType::Bluetooth) {
        return gen.cut();
    }
    return gen.feed() + gen.cut();
}
