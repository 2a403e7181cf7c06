/*
 * Declares the screen tests as private slots, which QTest runs in declaration order, each one
 * between init() and cleanup().
 */
#pragma once

#include <QObject>

#include <memory>

class RecordStore;
class TempDataDir;

class TestPrinterScreen : public QObject
{
    Q_OBJECT

public:
    /* Defined out of line, where TempDataDir and RecordStore are complete types, as the deleter of
       unique_ptr requires. */
    TestPrinterScreen();
    ~TestPrinterScreen() override;

private slots:
    void init();
    void cleanup();

    void ticketDataReadsTheSaleRecords();
    void opensOnBluetoothAndListsWhatIsFound();
    void selectingMarksThePrinterAndEnablesItsPrintButton();
    void choosingATypeClearsAndRescans();
    void bluetoothConnectFollowsTheStatus();
    void printsOverTheNetworkAndCloses();
    void unreachablePrinterKeepsTheScreenOpen_data();
    void unreachablePrinterKeepsTheScreenOpen();
    void printsOnBluetoothWithACutOnly();
    void creditTicketCarriesTheCustomerAndTheStamp();
    void wayBackPrintsNothing_data();
    void wayBackPrintsNothing();

private:
    std::unique_ptr<TempDataDir> m_dir;
    std::unique_ptr<RecordStore> m_store;
};
