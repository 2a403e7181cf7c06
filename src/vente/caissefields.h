#pragma once

#include "common/viewkit.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

class AllCaisse;
class QFrame;
class QLabel;
class QMargins;
class QLineEdit;
class QVBoxLayout;
class QWidget;

// The five amounts, one a payment mode, that the register's opening
// (AddCaisse) and closing (Cloturecaisse) dialogs ask for: cash, Orange
// Money, Wave, Paypal and card. Each is a field that takes digits only, so
// the closing can read the amounts back as whole francs, with a message
// under it for an empty field. The dialogs lay the fields out their own way.
class CaisseFields
{
public:
    struct Field {
        QLineEdit *edit = nullptr;
        QLabel *message = nullptr;
    };

    // What was typed, in the order of the fields. `first` is the cash: the
    // opening's float (`fond`), the closing's count (`cash`).
    struct Amounts {
        QString first;
        QString om;
        QString wave;
        QString paypal;
        QString carte;
    };

    // Adds the next field, named `name`, and its hidden message label named
    // `messageName`, both children of `parent`.
    Field add(const QString &name, const QString &messageName, QWidget *parent);
    const QList<Field> &fields() const { return m_fields; }

    // Shows "Renseignez montant d'abord !" under each empty field and hides
    // it under the others; false when a field is empty.
    bool validate() const;
    Amounts amounts() const;

    // Dresses `dialog` (named already) as a register dialog, 500 wide:
    // white card, the fields with `fieldPadding`, red messages, "Fermer" in
    // red and `recordButton` in blue. Returns its column, which holds the
    // title named `titleName`.
    static QVBoxLayout *dialogColumn(QFrame *dialog, const QString &title, const QString &titleName,
                                     const QString &recordButton, int fieldPadding, const QMargins &margins);

    // The dialog's last row, put at the end of `column`: "Fermer", then the
    // button that records, 140 by 42, whose label gives way to a progress
    // ring while it records.
    static ViewKit::BusyLabelButton buttonRow(QVBoxLayout *column, const QString &text, const QString &name,
                                              const QString &labelName, QWidget *dialog);

    enum class Kind { Opening, Closing };

    // The register record of an opening (`etat` "0", `fond` the first
    // amount, `cash` "0") or of a closing (`etat` "1", `cash` the first
    // amount, `fond` "0", `vcid` the opening's `cid`), with the dialog's id
    // and date.
    static std::shared_ptr<AllCaisse> record(Kind kind, qint64 upid, const QDateTime &date, const Amounts &amounts,
                                             qint64 credit, qint64 depense, const QString &vcid);

private:
    QList<Field> m_fields;
};
