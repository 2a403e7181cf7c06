#pragma once

#include "common/dateur.h"
#include "common/xalisformat.h"

#include <QString>
#include <QWidget>

#include <memory>

class AllVente;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The receipt of one recorded sale (type "1") or credit sale (type "2"):
// the shop's header, the lines, the sums, what was received and what is
// given back or still owed, and how it was paid. Opened right after a sale
// (fromSale 1: "Fermer" starts a fresh Home) or from a list of past sales
// ("Fermer" goes back there). Everything is worked out again from the sale
// and the boxes at every rebuild.
class Achat : public QWidget
{
    Q_OBJECT

public:
    Achat(std::shared_ptr<AllVente> vente, int fromSale, QWidget *parent = nullptr);

    // The sums the receipt shows, from the sale's texts alone.
    struct Figures {
        qint64 received = 0;
        qint64 total = 0;
        qint64 complement = 0;
        QString label; // "Doit" or "Rendu"
        qint64 amount = 0;
    };
    static Figures figuresOf(const AllVente &vente);

private:
    void getShop();
    void rebuild();
    void fermer();
    void imprimer();

    std::shared_ptr<AllVente> vente;
    int fromSale;

    XalisFormat xalisFormat;
    Dateur dateur;
    QString boutique;
    QString ntel;
    QString adresseb;
    QString name;

    QLabel *m_shopNameLabel = nullptr;
    QLabel *m_shopPhoneLabel = nullptr;
    QLabel *m_shopAddressLabel = nullptr;
    QLabel *m_dateLabel = nullptr;
    QLabel *m_timeLabel = nullptr;
    QLabel *m_factureLabel = nullptr;
    QLabel *m_clientLabel = nullptr;
    QWidget *m_lines = nullptr;
    QVBoxLayout *m_linesLayout = nullptr;
    QLabel *m_sousTotalLabel = nullptr;
    QLabel *m_tvaLabel = nullptr;
    QLabel *m_totalLabel = nullptr;
    QLabel *m_recuLabel = nullptr;
    QLabel *m_resteNameLabel = nullptr;
    QLabel *m_resteLabel = nullptr;
    QLabel *m_paymentLabel = nullptr;
    QPushButton *m_fermerButton = nullptr;
    QPushButton *m_imprimerButton = nullptr;
};
