#include "vente/paymentdialog.h"

#include "common/amount.h"
#include "common/appfonts.h"
#include "common/xalisformat.h"
#include "navigation/navigator.h"
#include "vente/paymentmodetile.h"
#include "vente/salestate.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QLabel *textLabel(const QString &text, int pixelSize, bool bold, const QString &name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont font(AppFonts::poppins());
    font.setPixelSize(pixelSize);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    label->setFont(font);
    return label;
}

QString amount(qint64 value)
{
    return XalisFormat::format(QString::number(value));
}

} // namespace

PaymentDialog::PaymentDialog(SaleState *saleState, qint64 total, const QString &tvaText, QWidget *parent)
    : QFrame(parent)
    , m_state(saleState)
    , m_screen(saleState->saleWidget())
    , m_total(total)
    , m_tvaText(tvaText)
    , m_received(saleState->saleRecu() ? amountValue(*saleState->saleRecu()) : 0)
    , m_remaining(m_received < total ? total - m_received : 0)
{
    setObjectName(u"paymentDialog"_s);
    setFixedSize(400 + 2 * 20, 400 + 2 * 16);
    setStyleSheet(u"#paymentDialog { background: white; border-radius: 12px; }"
                  " #summaryFrame { background: #F2F4F7; border-radius: 8px; }"_s);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);

    auto *back = new QPushButton(this);
    back->setObjectName(u"retourButton"_s);
    back->setFlat(true);
    back->setFocusPolicy(Qt::NoFocus);
    back->setCursor(Qt::PointingHandCursor);
    back->setFixedSize(110, 30);
    back->setStyleSheet(u"QPushButton { border: none; }"_s);
    auto *backRow = new QHBoxLayout(back);
    backRow->setContentsMargins(0, 0, 0, 0);
    backRow->setSpacing(8);
    QLabel *arrow = textLabel(QString(QChar(0xF060)), 15, true, QString(), back); // arrow-left
    QFont arrowFont(AppFonts::icons());
    arrowFont.setPixelSize(15);
    arrowFont.setWeight(QFont::Black);
    arrow->setFont(arrowFont);
    backRow->addWidget(arrow);
    backRow->addWidget(textLabel(u"Retour"_s, 15, false, QString(), back));
    backRow->addStretch();
    back->setStyleSheet(u"QPushButton { border: none; } QLabel { color: #003FA2; }"_s);
    connect(back, &QPushButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::instance()) {
            nav->closeDialog(this);
        }
    });
    column->addWidget(back, 0, Qt::AlignLeft);

    auto *summary = new QFrame(this);
    summary->setObjectName(u"summaryFrame"_s);
    auto *lines = new QGridLayout(summary);
    lines->setContentsMargins(16, 12, 16, 12);
    lines->setVerticalSpacing(8);
    const bool short_ = m_received < m_total;
    QString owedText;
    if (m_received > m_total) {
        owedText = amount(m_received - m_total); // the change, without suffix
    } else {
        owedText = amount(m_total - m_received) + u"f"_s;
    }
    const struct {
        QString caption;
        QString value;
        QString name;
        bool bold;
    } rows[] = {
        {u"Montant total:"_s, amount(m_total) + u"f"_s, u"totalAmountLabel"_s, false},
        {u"Montant reçu:"_s, amount(m_received) + u"f"_s, u"recuAmountLabel"_s, false},
        {short_ ? u"Doit:"_s : u"A Rendre"_s, owedText, u"resteAmountLabel"_s, true},
    };
    int r = 0;
    for (const auto &row : rows) {
        QLabel *caption = textLabel(row.caption, 15, false,
                                    row.name == u"resteAmountLabel" ? u"resteCaptionLabel"_s : QString(), summary);
        QLabel *value = textLabel(row.value, 15, row.bold, row.name, summary);
        QFont valueFont = value->font();
        valueFont.setFamily(AppFonts::merriweather());
        value->setFont(valueFont);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lines->addWidget(caption, r, 0);
        lines->addWidget(value, r, 1);
        ++r;
    }
    column->addWidget(summary);

    auto *grid = new QWidget(this);
    grid->setObjectName(u"modesWidget"_s);
    grid->setFixedHeight(210);
    auto *tiles = new QGridLayout(grid);
    tiles->setContentsMargins(0, 0, 0, 0);
    tiles->setSpacing(10);
    int i = 0;
    for (const PaymentModeTile::Mode &mode : PaymentModeTile::modes()) {
        auto *tile = new PaymentModeTile(mode, 50, 60, grid);
        connect(tile, &QPushButton::clicked, this, [this, code = mode.code] { onModeTapped(code); });
        tiles->addWidget(tile, i / 2, i % 2);
        m_tiles.append(tile);
        ++i;
    }
    column->addWidget(grid);
    column->addStretch();
    refresh();
}

PaymentDialog *PaymentDialog::open(SaleState *state, qint64 total, const QString &tvaText)
{
    Navigator *nav = Navigator::instance();
    if (!nav) {
        return nullptr;
    }
    auto *dialog = new PaymentDialog(state, total, tvaText);
    nav->showDialog(dialog, true);
    return dialog;
}

SaleState *PaymentDialog::state() const
{
    return m_screen ? m_state : nullptr;
}

void PaymentDialog::refresh()
{
    const SaleState *s = state();
    const bool busy = s && s->saleEnCours();
    for (PaymentModeTile *tile : std::as_const(m_tiles)) {
        tile->setBusy(busy);
    }
}

void PaymentDialog::onModeTapped(const QString &mode)
{
    SaleState *s = state();
    if (!s || s->saleEnCours()) {
        return;
    }
    if (m_received < m_total) {
        s->openComplement(m_remaining, mode);
        return;
    }
    s->setSaleEnCours(true);
    refresh();
    s->createVente(u"1"_s, mode, u""_s, u""_s, m_tvaText);
}
