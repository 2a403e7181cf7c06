/*
 * Builds the right-hand column of a sales screen: a white cart frame that grows with the window,
 * over a payment frame of fixed height, both shaped by the Options given at construction. The
 * panel keeps no cart or figures of its own; the screen pushes them in through setItems, setTotals
 * and setVenteColour. Each cart row's taps are passed on as the panel's own signals, carrying the
 * row's key. checkRecu tells whether a received amount was typed and shows a red hint under the
 * field when none was.
 */
#include "vente/salepanel.h"

#include "common/appfonts.h"
#include "common/myseparator.h"
#include "common/thousandsseparatorinputformatter.h"
#include "common/viewkit.h"
#include "common/xalisformat.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSvgWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QColor kAmber(0xFFFFB300);
const QColor kBlue(0xFF003FA2);

// The value goes through its decimal text so that XalisFormat alone decides how amounts are shown.
QString amountText(qint64 value)
{
    return XalisFormat::format(QString::number(value));
}

QString buttonStyle(const QColor &colour)
{
    // QColor::name() gives "#RRGGBB" and drops alpha, which the opaque constants above do not
    // need.
    return u"QPushButton { background: %1; color: white; border: none; border-radius: 8px; }"_s.arg(colour.name());
}

} // namespace

SalePanel::SalePanel(const Options &options, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
{
    using AppFonts::merriweatherFont;
    using AppFonts::poppinsFont;
    using ViewKit::flatButton;
    using ViewKit::label;

    setObjectName(u"rightColumnWidget"_s);
    setFixedWidth(300);
    // The selectors match the object names given to the two frames below, so only those frames get
    // the white rounded background and their child widgets keep their own look.
    setStyleSheet(u"#cartFrame, #paymentFrame { background: white; border-radius: 14px; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // ---- The cart.
    auto *cart = new QFrame(this);
    cart->setObjectName(u"cartFrame"_s);
    auto *cartColumn = new QVBoxLayout(cart);
    cartColumn->setContentsMargins(8, 10, 8, 10);
    if (m_options.emptyPicture) {
        m_cartEmpty = new QWidget(cart);
        m_cartEmpty->setObjectName(u"cartEmptyWidget"_s);
        auto *emptyColumn = new QVBoxLayout(m_cartEmpty);
        emptyColumn->addStretch();
        auto *notsale = new QSvgWidget(u":/images/notsale.svg"_s, m_cartEmpty);
        notsale->setObjectName(u"notsaleSvg"_s);
        const QSize svgSize = notsale->sizeHint();
        // Keeps the picture's proportions at a width of 140: a 200×100 size hint gives 140×70. A
        // zero width in the hint falls back to a 140 square instead of dividing by zero.
        notsale->setFixedSize(140, svgSize.width() > 0 ? 140 * svgSize.height() / svgSize.width() : 140);
        emptyColumn->addWidget(notsale, 0, Qt::AlignHCenter);
        emptyColumn->addSpacing(40);
        QLabel *emptyText
            = label(u"Aucun produit Sélectionné!"_s, poppinsFont(14, QFont::Medium), u"cartEmptyLabel"_s, m_cartEmpty);
        emptyText->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(emptyText);
        emptyColumn->addStretch();
        cartColumn->addWidget(m_cartEmpty, 1);
    }
    m_cartScroll = new QScrollArea(cart);
    m_cartScroll->setObjectName(u"cartScrollArea"_s);
    m_cartScroll->setFrameShape(QFrame::NoFrame);
    m_cartScroll->setWidgetResizable(true);
    m_cartScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cartScroll->setStyleSheet(u"QScrollArea, #cartListWidget { background: white; }"_s);
    // Created without a parent; setWidget below reparents it to the scroll area.
    m_cartList = new QWidget;
    m_cartList->setObjectName(u"cartListWidget"_s);
    m_cartRows = new QVBoxLayout(m_cartList);
    m_cartRows->setContentsMargins(0, 0, 4, 0);
    m_cartRows->setSpacing(6);
    // The trailing stretch keeps rows packed at the top, and setItems inserts every row just
    // before it.
    m_cartRows->addStretch();
    m_cartScroll->setWidget(m_cartList);
    cartColumn->addWidget(m_cartScroll, 1);
    column->addWidget(cart, 1);

    // ---- The payment box.
    auto *payment = new QFrame(this);
    payment->setObjectName(u"paymentFrame"_s);
    payment->setFixedHeight(m_options.paymentHeight);
    auto *paymentColumn = new QVBoxLayout(payment);
    paymentColumn->setContentsMargins(10, 10, 10, 10);
    paymentColumn->setSpacing(6);
    auto *totals = new QFrame(payment);
    totals->setObjectName(u"totalsFrame"_s);
    totals->setStyleSheet(u"#totalsFrame { background: #EEF0F3; border-radius: 8px; }"_s);
    auto *totalsColumn = new QVBoxLayout(totals);
    totalsColumn->setContentsMargins(12, 6, 12, 6);
    totalsColumn->setSpacing(2);
    // Returns the value label so the caller can keep it for setTotals; the caption label is not
    // kept.
    auto totalLine = [totals, totalsColumn](const QString &caption, const QString &name, int size, bool bold) {
        auto *line = new QHBoxLayout;
        line->addWidget(label(caption, poppinsFont(size, bold ? QFont::Bold : QFont::Medium), QString(), totals));
        line->addStretch();
        QLabel *value = label(u"0"_s, merriweatherFont(size, bold ? QFont::Bold : QFont::Normal), name, totals);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(value);
        totalsColumn->addLayout(line);
        return value;
    };
    m_sousTotal = totalLine(u"Sous Total"_s, u"sousTotalLabel"_s, 13, false);
    m_tvaAmount = totalLine(u"Tva"_s, u"tvaLabel"_s, 13, false);
    totalsColumn->addWidget(new MySeparator(2, QColor(0xFF333333), totals));
    m_total = totalLine(u"Total"_s, u"totalLabel"_s, 16, true);
    paymentColumn->addWidget(totals);

    m_recuLineEdit = new QLineEdit(payment);
    m_recuLineEdit->setObjectName(u"recuLineEdit"_s);
    m_recuLineEdit->setPlaceholderText(u"Montant reçu"_s);
    m_recuLineEdit->setInputMethodHints(Qt::ImhDigitsOnly);
    m_recuLineEdit->setFont(merriweatherFont(18));
    m_recuLineEdit->setStyleSheet(u"QLineEdit { border: 1px solid #BDBDBD; border-radius: 8px; padding: 4px 10px; }"
                                  " QLineEdit:focus { border-color: #003FA2; }"_s);
    // The formatter is parented to the line edit, which owns it, so no pointer to it is kept.
    new ThousandsSeparatorInputFormatter(m_recuLineEdit);
    paymentColumn->addWidget(m_recuLineEdit);
    m_recuMessage = label(QString(), poppinsFont(11), u"recuMessageLabel"_s, payment);
    m_recuMessage->setStyleSheet(u"color: #D32F2F;"_s);
    m_recuMessage->hide();
    paymentColumn->addWidget(m_recuMessage);
    if (m_options.stretchAboveButtons) {
        // Pushes the buttons to the bottom of a payment box taller than its contents.
        paymentColumn->addStretch(1);
    }

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_creditButton = flatButton(u"CREDIT"_s, u"creditButton"_s, payment);
    m_venteButton = flatButton(u"VENTE"_s, u"venteButton"_s, payment);
    for (QPushButton *button : {m_creditButton, m_venteButton}) {
        button->setFont(poppinsFont(14, QFont::Bold));
        button->setMinimumHeight(44);
        ViewKit::fadeWhenDisabled(button);
    }
    m_venteButton->setFixedWidth(180);
    m_creditButton->setStyleSheet(buttonStyle(kAmber));
    // Goes through setVenteColour so that a later recolouring by the screen uses the same style.
    setVenteColour(kBlue);
    buttons->addWidget(m_creditButton, 1);
    buttons->addWidget(m_venteButton);
    paymentColumn->addLayout(buttons);
    column->addWidget(payment);
}

void SalePanel::setItems(const QList<CartRow> &items)
{
    ViewKit::clearLayout(m_cartRows, 1);
    // Walks from the newest item down, each row inserted just above the stretch. With [A, B, C], C
    // goes in first, then B and then A below it, giving C, B, A: the newest row is on top.
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        auto *row = new CartRowFrame(items.at(i), m_options.rowLook, m_cartList);
        connect(row, &CartRowFrame::qtTapped, this, &SalePanel::qtTapped);
        connect(row, &CartRowFrame::amountTapped, this, &SalePanel::amountTapped);
        connect(row, &CartRowFrame::removeTapped, this, &SalePanel::removeTapped);
        m_cartRows->insertWidget(m_cartRows->count() - 1, row);
    }
    // Only when emptyPicture made the placeholder; otherwise the scroll area stays visible even
    // with an empty cart.
    if (m_cartEmpty) {
        m_cartEmpty->setVisible(items.isEmpty());
        m_cartScroll->setVisible(!items.isEmpty());
    }
}

void SalePanel::setTotals(qint64 sousTotal, qint64 tva, qint64 total)
{
    m_sousTotal->setText(amountText(sousTotal));
    m_tvaAmount->setText(amountText(tva));
    m_total->setText(amountText(total));
}

void SalePanel::setVenteColour(const QColor &colour)
{
    m_venteButton->setStyleSheet(buttonStyle(colour));
}

bool SalePanel::checkRecu()
{
    // Only an empty field fails; any typed text, even "0", passes, and passing clears the hint.
    const bool empty = m_recuLineEdit->text().isEmpty();
    m_recuMessage->setText(empty ? u"Renseignez montant d'abord !"_s : QString());
    m_recuMessage->setVisible(empty);
    return !empty;
}
