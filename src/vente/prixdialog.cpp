/*
 * Works out the lowest price a cart row may take, checks typed text against it, and shows a small
 * form that hands an accepted price back. The minimum is read from the product catalogue once,
 * when the dialog is built, and stays fixed while it is open. Each confirmation runs prixError on
 * the field. A refusal shows its message under the field; an acceptance emits accepted and asks
 * the navigator to close the dialog. applyTo lets the caller's handler write that price onto its
 * own rows.
 */
#include "vente/prixdialog.h"

#include "common/amount.h"
#include "common/viewkit.h"
#include "models/allproduct.h"
#include "models/boxes.h"
#include "navigation/navigator.h"
#include "store/box.h"
#include "store/boxerror.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <limits>

using namespace Qt::StringLiterals;

QString PrixDialog::minimumPrixFor(const CartRow &row)
{
    // The key has to fit an unsigned 32-bit box key; a negative key, or one above 4294967295,
    // skips the lookup and the row's own price becomes the minimum.
    if (row.key >= 0 && row.key <= qint64(std::numeric_limits<std::uint32_t>::max())) {
        try {
            if (const auto product = Boxes::getProducts()->get(BoxKey(std::uint32_t(row.key))).as<AllProduct>()) {
                return product->prix;
            }
        } catch (const BoxError &e) {
            // A catalogue that cannot be read is logged and then treated like a missing product.
            qWarning().noquote() << "price change: catalogue not read:" << e.message();
        }
    }
    return row.prix;
}

QString PrixDialog::prixError(const QString &text, const QString &minimumPrix)
{
    // Both refusals share this text, e.g. a minimum of "500" gives "Prix minimum 500".
    const QString message = u"Prix minimum "_s + minimumPrix;
    const std::optional<qint64> prix = readAmount(text);
    if (!prix) {
        return message;
    }
    // A minimum that does not read as a number cannot refuse a price.
    const std::optional<qint64> minimum = readAmount(minimumPrix);
    // With a minimum of "500", "450" is refused and "500" passes, since only a strictly lower
    // price is refused.
    return minimum && *prix < *minimum ? message : QString();
}

bool PrixDialog::applyTo(QList<CartRow> &rows, qint64 key, const QString &prix)
{
    // The row is found by key rather than by position, so it is still found when the cart's order
    // changed while the dialog was open.
    const qsizetype at = CartRow::indexOf(rows, key);
    if (at < 0) {
        return false;
    }
    rows[at].prix = prix;
    return true;
}

PrixDialog::PrixDialog(const CartRow &row, QWidget *parent)
    : PrixDialog(row, Look(), parent)
{
}

PrixDialog::PrixDialog(const CartRow &row, const Look &look, QWidget *parent)
    : QWidget(parent)
    , m_key(row.key)
    , m_minimumPrix(minimumPrixFor(row))
{
    setObjectName(u"prixDialogWidget"_s);
    setMinimumWidth(320);
    ViewKit::fillBackground(this, Qt::white);

    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(u"Modifier le prix"_s, this);
    title->setObjectName(u"titleLabel"_s);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    title->setFont(bold);
    layout->addWidget(title);

    layout->addWidget(new QLabel(u"Prix"_s, this));
    m_prixLineEdit = new QLineEdit(row.prix, this);
    m_prixLineEdit->setObjectName(u"prixLineEdit"_s);
    // The hint only asks touch keyboards for digits; other characters are kept out only by the
    // validator when look.digitsOnly is set.
    m_prixLineEdit->setInputMethodHints(Qt::ImhDigitsOnly);
    if (look.digitsOnly) {
        m_prixLineEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), m_prixLineEdit));
    }
    layout->addWidget(m_prixLineEdit);
    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(u"prixErrorLabel"_s);
    m_errorLabel->setStyleSheet(u"color: #D32F2F;"_s);
    m_errorLabel->hide();
    layout->addWidget(m_errorLabel);

    auto *buttons = new QHBoxLayout;
    auto *annuler = new QPushButton(u"Annuler"_s, this);
    annuler->setObjectName(u"annulerButton"_s);
    annuler->setStyleSheet(u"QPushButton { background: #D32F2F; color: white; padding: 6px; }"_s);
    auto *modifie = new QPushButton(look.confirmText, this);
    modifie->setObjectName(look.confirmName);
    modifie->setStyleSheet(u"QPushButton { background: #003FA2; color: white; padding: 6px; }"_s);
    buttons->addWidget(annuler);
    buttons->addStretch();
    buttons->addWidget(modifie);
    layout->addLayout(buttons);

    connect(annuler, &QPushButton::clicked, this, &PrixDialog::closeDialog);
    connect(modifie, &QPushButton::clicked, this, &PrixDialog::modifie);
    // Enter in the field goes through the same check as the confirming button.
    connect(m_prixLineEdit, &QLineEdit::returnPressed, this, &PrixDialog::modifie);
}

PrixDialog *PrixDialog::open(const CartRow &row, QObject *context, Accepted accepted)
{
    return open(row, Look(), context, std::move(accepted));
}

PrixDialog *PrixDialog::open(const CartRow &row, const Look &look, QObject *context, Accepted accepted)
{
    auto *dialog = new PrixDialog(row, look);
    if (accepted) {
        // With no context, the callback is tied to the dialog itself and so lives as long as the
        // dialog does.
        QObject *receiver = context ? context : dialog;
        connect(dialog, &PrixDialog::accepted, receiver, std::move(accepted));
    }
    if (Navigator *nav = Navigator::instance()) {
        nav->showDialog(dialog, true);
    }
    return dialog;
}

void PrixDialog::modifie()
{
    const QString text = m_prixLineEdit->text();
    const QString error = prixError(text, m_minimumPrix);
    m_errorLabel->setText(error);
    // A null QString means accepted, which is why isNull is tested here rather than isEmpty.
    m_errorLabel->setVisible(!error.isNull());
    if (!error.isNull()) {
        return;
    }
    nouveauPrix = text;
    // The signal is emitted before the close request, so handlers run while the dialog still
    // exists.
    emit accepted(m_key, nouveauPrix);
    closeDialog();
}

void PrixDialog::closeDialog()
{
    if (Navigator *nav = Navigator::instance()) {
        nav->closeDialog(this);
    }
}
