/*
 * Declares the ticket test class for Qt Test: three public static helpers return an image, ticket
 * data and a path from a name, and each private slot ending in _data feeds rows to the slot of the
 * same name.
 */
#pragma once

#include "platform/printer/ticketdata.h"

#include <QImage>
#include <QObject>

class TestTicket : public QObject
{
    Q_OBJECT

public:
    static QImage stamp();
    static TicketData sale(const QString &name);
    static QString goldenPath(const QString &name);

private slots:
    void goldenTickets_data();
    void goldenTickets();
    void goldenCreditTicketReadsAsTheReceipt();
    void noBarcodeForAnIdThatIsNoEan13_data();
    void noBarcodeForAnIdThatIsNoEan13();
    void cellCapacity_data();
    void cellCapacity();
    void encoding_data();
    void encoding();
    void styleIsSentOnlyWhenItChanges();
    void pictureDotsAreTheDarkPixels();
};
