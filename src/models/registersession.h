#pragma once

#include <QString>

#include <optional>

// The open-register rule and the figures the sales screens work out from
// the register and the sales at every rebuild.
//
// A register is open while the last record of "caisse" is an opening
// (`etat` "0"), whoever wrote it; an empty box or a closing last means
// closed.
class RegisterSession
{
public:
    RegisterSession() = delete;

    static bool isOpen();
    // The open session's `datec` when `uid` opened it; nothing when the
    // register is closed or another cashier opened it.
    static std::optional<QString> debutSession(const QString &uid);

    // What the customers still owe: the credit sales' dues less the open
    // payments (`regled` "0") of "reglments".
    static qint64 creditRestant();
    // The current month's expenses.
    static qint64 depenseMois();
    // The cashier's sum of one sale type (1 sale, 2 credit, 3 expense)
    // since `debutSession`, VAT included.
    static qint64 sessionSum(const QString &debutSession, int type, const QString &uid);
};
