#pragma once

#include <QString>
#include <QWidget>

#include <optional>

// The signed-in cashier's transactions of the register session, pushed as
// a page ("MES VENTES") and closed by its back arrow. For now it shows its
// title only.
class MesVentes : public QWidget
{
    Q_OBJECT

public:
    // `sessionStart`: the open session's `datec` when this cashier opened
    // it (the restaurant screen passes it; the shop screen never does).
    MesVentes(const QString &uid, const QString &typebise, const std::optional<QString> &sessionStart = std::nullopt,
              QWidget *parent = nullptr);

private:
    QString uid;
    QString typebise;
    std::optional<QString> sessionStart;
};
