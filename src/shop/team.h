#pragma once

#include "common/dateur.h"
#include "common/xalisformat.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class AllCaisse;
class AllTeam;
class AllUser;
class AllVente;
class QLabel;
class QListView;
class QPushButton;
class QVBoxLayout;
class RoundPicture;
class TeamClosingModel;
class TeamTransactionModel;

// The page of one team member: the account's details, the member's figures
// and the month's totals, the account's access with its controls, and the
// member's register closings or transactions. Everything shown is worked out
// again from the boxes at every rebuild. Its one write is the access change
// of the member's account (bloquer).
class Team : public QWidget
{
    Q_OBJECT

public:
    explicit Team(std::shared_ptr<AllUser> user, QWidget *parent = nullptr);

    // The first account of "teamse" whose uid is `uid`, or nullptr.
    static std::shared_ptr<AllTeam> accountOf(const QString &uid);

    // The access change: mode "0" sets the account's `actif` to `actif`;
    // mode "1" gives it a new temporary password. Stored, then sent or queued.
    void bloquer(const QString &actif, const QString &mode);

    bool accessChangeRunning() const { return changing; }

private:
    void getShop();
    void rebuild();
    void buildContent();
    void buildContentCaisse();
    void Showdialogs();
    void Showdialogse(const std::shared_ptr<AllVente> &vente);
    void openTransaction(const QModelIndex &index);
    void openClosing(const QModelIndex &index);

    // Argument.
    std::shared_ptr<AllUser> user;

    // State.
    Dateur dateur;
    XalisFormat xalisFormat;
    std::optional<QString> listMode; // the preference `caisse`; "0" lists the transactions
    qint64 lastUpid = 0; // the writer id of the last access change
    bool changing = false; // an access change is on its way

    // View.
    QLabel *m_nomLabel = nullptr;
    QLabel *m_telephoneLabel = nullptr;
    RoundPicture *m_picture = nullptr;
    QLabel *m_ageLabel = nullptr;
    QLabel *m_sexeLabel = nullptr;
    QLabel *m_roleLabel = nullptr;
    QLabel *m_salaireLabel = nullptr;
    QLabel *m_joursLabel = nullptr;
    QLabel *m_transactionsLabel = nullptr;
    QLabel *m_produitsLabel = nullptr;
    QLabel *m_totalVentesLabel = nullptr;
    QLabel *m_moisLabel = nullptr;
    QLabel *m_venteMoisLabel = nullptr;
    QLabel *m_creditMoisLabel = nullptr;
    QLabel *m_depenseMoisLabel = nullptr;
    QLabel *m_totalTransactionsLabel = nullptr;
    QPushButton *m_actifButton = nullptr;
    QPushButton *m_inactifButton = nullptr;
    QLabel *m_tmpassLabel = nullptr;
    QPushButton *m_resetButton = nullptr;
    QLabel *m_historiqueLabel = nullptr;
    QWidget *m_transactions = nullptr;
    QListView *m_transactionsView = nullptr;
    QLabel *m_noTransactionLabel = nullptr;
    QWidget *m_caisses = nullptr;
    QListView *m_caissesView = nullptr;
    QLabel *m_noCaisseLabel = nullptr;
    TeamTransactionModel *m_transactionModel = nullptr;
    TeamClosingModel *m_closingModel = nullptr;
};
