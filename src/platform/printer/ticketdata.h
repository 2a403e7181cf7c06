#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// One line of the ticket, with the sale line's texts as stored.
struct TicketLine
{
    QString quant;
    QString nom;
    QString prix;
};

// Everything a receipt ticket shows, as plain texts: the shop's facts, the
// sale's fields as stored, its lines, the customer of a credit sale and the
// moment the ticket is printed.
struct TicketData
{
    QString shopName;
    QString shopAddress;
    QString seller;
    QString shopPhone;

    QString vid;
    QString type;
    QString montant;
    QString tva;
    QString recu;
    QString mode;
    QString cpar;
    QString mtc;

    QList<TicketLine> lines;

    // Read for a credit sale only.
    QString customerName;
    QString customerPhone;

    QDateTime printedAt;
};
