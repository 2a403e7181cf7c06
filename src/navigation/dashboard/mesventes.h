#pragma once

#include "common/xalisformat.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class AllCaisse;
class AllVente;

// The signed-in cashier's transactions since their last register record
// (an opening or a closing), newest first, pushed as a page ("MES VENTES")
// and closed by its back arrow. A row opens its receipt, or the expenses
// screen for an expense. With the open session's start, the title bar also
// offers "Clôturer" with the session's total, which opens the closing
// dialog; once the closing is recorded this page closes too.
//
// The page reads the boxes when it is made and is not refreshed after.
class MesVentes : public QWidget
{
    Q_OBJECT

public:
    // `sessionStart`: the open session's `datec` when this cashier opened
    // it (the restaurant screen passes it; the shop screen never does).
    MesVentes(const QString &uid, const QString &typebise, const std::optional<QString> &sessionStart = std::nullopt,
              QWidget *parent = nullptr);

private:
    void build();
    QWidget *buildContent(const QList<std::shared_ptr<AllVente>> &list);
    QWidget *buildTransaction(const std::shared_ptr<AllVente> &record);
    void openTransaction(const std::shared_ptr<AllVente> &record);
    void cloturer();
    void _showCaisseDialog(const std::shared_ptr<AllCaisse> &caisse, const QString &uidArg);

    // Arguments.
    QString uid;
    QString typebise;
    std::optional<QString> sessionStart;

    // State.
    XalisFormat xalisFormat;
    QColor m_accent;
};
