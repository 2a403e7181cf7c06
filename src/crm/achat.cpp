/*
 * Shows the receipt of one sale in a centred column 500 wide. The upper part holds the shop
 * header, the sale's facts and the scrolling lines; the lower part, fixed at 250 high, holds the
 * sums, what was received and the payment modes. The constructor builds empty labels and ends in
 * getShop, which reads the shop's preferences and calls rebuild. rebuild fills every label from
 * the sale, the customer and item boxes, and figuresOf, which derives the sums from the sale's
 * texts. fermer and imprimer act through the Navigator and do nothing without one.
 */
#include "crm/achat.h"

#include "common/amount.h"
#include "common/myseparator.h"
#include "common/viewkit.h"
#include "models/allitem.h"
#include "models/alluser.h"
#include "models/allvente.h"
#include "models/boxes.h"
#include "navigation/navigator.h"
#include "platform/prefs/preferences.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "vente/printer.h"

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// ARGB values; the blue matches the #003FA2 in the received frame's style sheet.
const QColor blue(0xFF003FA2);
const QColor amber(0xFFFFC107);
const QColor darkGrey(0xFF424242);

// A point size of 0 keeps the default size; bold is set either way, so false turns it off.
QLabel *label(const QString &objectName, QWidget *parent, int pointSize = 0, bool bold = false)
{
    auto *l = new QLabel(parent);
    l->setObjectName(objectName);
    QFont f = l->font();
    if (pointSize > 0) {
        f.setPointSize(pointSize);
    }
    f.setBold(bold);
    l->setFont(f);
    return l;
}

// Same as label() but with its text given and the default size always kept.
QLabel *text(const QString &content, QWidget *parent, bool bold = false)
{
    auto *l = new QLabel(content, parent);
    QFont f = l->font();
    f.setBold(bold);
    l->setFont(f);
    return l;
}

// Sets only WindowText, the colour a label draws its text in.
void setColour(QWidget *widget, const QColor &colour)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, colour);
    widget->setPalette(p);
}

// The shop picture in a 60 x 60 circle (always the asset, never the logo).
QPixmap roundShopPicture()
{
    constexpr int side = 60;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(0, 0, side, side);
    // Clipped to the circle, so both the grey fill and the SVG drawn over it come out round.
    painter.setClipPath(circle);
    painter.fillPath(circle, QColor(0xFFEEEEEE));
    QSvgRenderer(u":/images/shop.svg"_s).render(&painter, QRectF(0, 0, side, side));
    return pixmap;
}

// The sale's lines in box order; an unreadable box shows none.
std::vector<std::shared_ptr<AllItem>> linesOf(const QString &vid)
{
    std::vector<std::shared_ptr<AllItem>> lines;
    try {
        lines = Boxes::getItemsOfSale(vid);
    } catch (const BoxError &e) {
        qWarning().noquote() << "receipt: lines not read:" << e.message();
    }
    return lines;
}

// The last user record of that uid, as a customer may have been written twice.
std::shared_ptr<AllUser> customerOf(const QString &uid)
{
    std::shared_ptr<AllUser> found;
    try {
        // No match, or a BoxError, leaves null, which rebuild shows as a blank name.
        for (auto &user : Boxes::getUsers()->records<AllUser>()) {
            if (user->uid == uid) {
                found = std::move(user);
            }
        }
    } catch (const BoxError &e) {
        qWarning().noquote() << "receipt: customers not read:" << e.message();
    }
    return found;
}
} // namespace

// Works from amountValue of the sale's texts: tva adds to montant only when present, and an empty
// mtc counts as 0. Example of a sale: montant 4000, tva 500, recu 3000 and mtc 2000 give total
// 4500, received 5000 and Rendu 500.
Achat::Figures Achat::figuresOf(const AllVente &vente)
{
    Figures f;
    f.received = amountValue(vente.recu);
    f.total = amountValue(vente.montant);
    if (!vente.tva.isEmpty()) {
        f.total += amountValue(vente.tva);
    }
    f.complement = vente.mtc.isEmpty() ? 0 : amountValue(vente.mtc);

    // The type is read as a number, so only text that reads as 1 is a sale; every other type, "2"
    // included, takes the credit branch below.
    if (amountValue(vente.type) == 1) {
        // A sale is paid in full: a second mode's amount adds to what was
        // received, and what is left over is change, never a debt.
        f.received += f.complement;
        f.label = u"Rendu"_s;
        f.amount = f.received - f.total;
        return f;
    }
    f.label = u"Doit"_s;
    // Example on credit: recu 3000 with mtc 1500 gives total 4500 and Doit 1500, replacing the
    // total from montant and tva. recu 1000 with no mtc and a total of 4500 gives Doit 3500.
    if (f.complement != 0) {
        // The rest of a short payment put on credit.
        f.total = f.received + f.complement;
        f.amount = f.complement;
    } else {
        // Wholly on credit: what is owed is the total less any amount handed over.
        f.amount = f.total - f.received;
    }
    return f;
}

Achat::Achat(std::shared_ptr<AllVente> vente, int fromSale, QWidget *parent)
    : QWidget(parent)
    , vente(std::move(vente))
    , fromSale(fromSale)
{
    setObjectName(u"achatWidget"_s);
    ViewKit::fillBackground(this, Qt::white);

    // Stretches on both sides keep the 500-wide column centred however wide the screen is.
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 5, 0, 0);
    auto *column = new QWidget(this);
    column->setFixedWidth(500);
    outer->addStretch();
    outer->addWidget(column);
    outer->addStretch();

    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);

    // Upper part: the header and the lines; it takes the free height.
    auto *upper = new QWidget(column);
    auto *up = new QVBoxLayout(upper);
    up->setContentsMargins(0, 0, 0, 0);

    // The shop name is bold at 20 points; the other header labels keep the default font.
    m_shopNameLabel = label(u"shopNameLabel"_s, upper, 20, true);
    up->addWidget(m_shopNameLabel, 0, Qt::AlignHCenter);
    auto *picture = new QLabel(upper);
    picture->setObjectName(u"shopPictureLabel"_s);
    picture->setPixmap(roundShopPicture());
    up->addWidget(picture, 0, Qt::AlignHCenter);
    m_shopPhoneLabel = label(u"shopPhoneLabel"_s, upper);
    up->addWidget(m_shopPhoneLabel, 0, Qt::AlignHCenter);
    m_shopAddressLabel = label(u"shopAddressLabel"_s, upper);
    up->addWidget(m_shopAddressLabel, 0, Qt::AlignHCenter);

    auto *facts = new QGridLayout;
    facts->setContentsMargins(20, 0, 20, 0);
    m_dateLabel = label(u"dateLabel"_s, upper);
    m_timeLabel = label(u"timeLabel"_s, upper);
    m_factureLabel = label(u"factureLabel"_s, upper);
    m_clientLabel = label(u"clientLabel"_s, upper);
    facts->addWidget(m_dateLabel, 0, 0, Qt::AlignLeft);
    facts->addWidget(m_timeLabel, 1, 0, Qt::AlignLeft);
    facts->addWidget(m_factureLabel, 0, 1, Qt::AlignRight);
    facts->addWidget(m_clientLabel, 1, 1, Qt::AlignRight);
    up->addLayout(facts);

    auto *separators = new QVBoxLayout;
    separators->setContentsMargins(20, 0, 20, 0);
    up->addLayout(separators);
    separators->addWidget(new MySeparator(2, Qt::gray, upper));

    // The lines scroll when they do not fit; the header does not.
    auto *scroll = new QScrollArea(upper);
    scroll->setObjectName(u"linesScrollArea"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_lines = new QWidget(scroll);
    m_lines->setObjectName(u"linesWidget"_s);
    m_linesLayout = new QVBoxLayout(m_lines);
    m_linesLayout->setContentsMargins(0, 0, 0, 0);
    // The closing stretch keeps the rows at the top; rebuild deletes everything before it and
    // inserts the new rows ahead of it.
    m_linesLayout->addStretch();
    scroll->setWidget(m_lines);
    // Stretch 1 gives the scroll area the height left between the two separators.
    separators->addWidget(scroll, 1);
    separators->addWidget(new MySeparator(2, Qt::gray, upper));
    // The separators' block, and with it the lines, takes the upper part's spare height.
    up->setStretchFactor(separators, 1);
    layout->addWidget(upper, 1);

    // Lower part, 250 high: the sums, what was received and how it was paid.
    auto *lower = new QWidget(column);
    lower->setFixedHeight(250);
    auto *low = new QVBoxLayout(lower);
    low->setContentsMargins(0, 0, 0, 0);

    // Adds a row with a bold dark-grey title and value to the lower part, and returns the value
    // label for rebuild to fill.
    auto sumRow = [lower, low](const QString &name, const QString &objectName) {
        auto *row = new QHBoxLayout;
        auto *title = text(name, lower, true);
        setColour(title, darkGrey);
        auto *value = label(objectName, lower, 0, true);
        setColour(value, darkGrey);
        row->addWidget(title);
        row->addStretch();
        row->addWidget(value);
        low->addLayout(row);
        return value;
    };
    m_sousTotalLabel = sumRow(u"Sous total"_s, u"sousTotalLabel"_s);
    m_tvaLabel = sumRow(u"Tva"_s, u"tvaLabel"_s);
    m_totalLabel = sumRow(u"Total"_s, u"totalLabel"_s);

    auto *paid = new QFrame(lower);
    paid->setObjectName(u"recuFrame"_s);
    paid->setStyleSheet(u"#recuFrame { background: #003FA2; border-radius: 8px; }"_s);
    auto *paidGrid = new QGridLayout(paid);
    auto *recuTitle = text(u"Montant reçu:"_s, paid, true);
    setColour(recuTitle, Qt::white);
    m_recuLabel = label(u"recuLabel"_s, paid, 0, true);
    setColour(m_recuLabel, Qt::white);
    m_resteNameLabel = label(u"resteNameLabel"_s, paid, 0, true);
    setColour(m_resteNameLabel, amber);
    m_resteLabel = label(u"resteLabel"_s, paid, 0, true);
    setColour(m_resteLabel, amber);
    paidGrid->addWidget(recuTitle, 0, 0);
    paidGrid->addWidget(m_recuLabel, 0, 1, Qt::AlignRight);
    paidGrid->addWidget(m_resteNameLabel, 1, 0);
    paidGrid->addWidget(m_resteLabel, 1, 1, Qt::AlignRight);
    low->addWidget(paid);

    auto *modes = new QFrame(lower);
    modes->setObjectName(u"modesFrame"_s);
    modes->setStyleSheet(u"#modesFrame { background: #EEEEEE; border-radius: 8px; }"_s);
    auto *modesRow = new QHBoxLayout(modes);
    modesRow->addWidget(text(u"Régler par:"_s, modes));
    modesRow->addStretch();
    m_paymentLabel = label(u"paymentLabel"_s, modes);
    modesRow->addWidget(m_paymentLabel);
    low->addWidget(modes);

    auto *buttons = new QHBoxLayout;
    m_fermerButton = new QPushButton(u"Fermer"_s, lower);
    m_fermerButton->setObjectName(u"fermerButton"_s);
    m_fermerButton->setFixedWidth(150);
    m_fermerButton->setStyleSheet(u"QPushButton { background: #D32F2F; color: white; padding: 6px; }"_s);
    m_imprimerButton = new QPushButton(u"Imprimer"_s, lower);
    m_imprimerButton->setObjectName(u"imprimerButton"_s);
    m_imprimerButton->setFixedWidth(150);
    m_imprimerButton->setStyleSheet(u"QPushButton { background: #003FA2; color: white; padding: 6px; }"_s);
    buttons->addWidget(m_fermerButton);
    buttons->addStretch();
    buttons->addWidget(m_imprimerButton);
    low->addLayout(buttons);
    layout->addWidget(lower);

    connect(m_fermerButton, &QPushButton::clicked, this, &Achat::fermer);
    connect(m_imprimerButton, &QPushButton::clicked, this, &Achat::imprimer);

    // Called last, because rebuild writes into the labels made above.
    getShop();
}

void Achat::getShop()
{
    const Preferences &prefs = Preferences::instance();
    // Read as they are, null when absent: rebuild shows null as empty text.
    boutique = prefs.getString(u"boutique"_s);
    ntel = prefs.getString(u"ntel"_s);
    adresseb = prefs.getString(u"adresseb"_s);
    name = prefs.getString(u"name"_s);
    rebuild();
}

void Achat::rebuild()
{
    const AllVente &v = *vente;

    m_shopNameLabel->setText(boutique.isNull() ? u""_s : boutique);
    m_shopPhoneLabel->setText(ntel.isNull() ? u""_s : ntel);
    m_shopAddressLabel->setText(adresseb.isNull() ? u""_s : adresseb);

    // The sale's own date, so a receipt reopened from a list shows when the
    // sale happened; the receipt's creation time only when it does not read.
    QDateTime when = Dateur::parseRecord(v.date);
    if (!when.isValid()) {
        when = dateur.now;
    }
    m_dateLabel->setText(u"Date: "_s + Dateur::format(when, dateur.displayDayFormat));
    m_timeLabel->setText(u"Heure: "_s + Dateur::format(when, dateur.timeFormat));
    m_factureLabel->setText(u"Fact N° "_s + v.vid);
    // An empty client gives "Particulier"; a client id with no user record shows "Pour: " with
    // nothing after it.
    if (v.client.isEmpty()) {
        m_clientLabel->setText(u"Pour: Particulier"_s);
    } else {
        const auto customer = customerOf(v.client);
        m_clientLabel->setText(u"Pour: "_s + (customer ? customer->nom : QString()));
    }

    // Lines: rebuilt from "items" each time.
    while (m_linesLayout->count() > 1) {
        QLayoutItem *item = m_linesLayout->takeAt(0);
        delete item->widget();
        delete item;
    }
    int at = 0;
    // `at` counts the rows placed, so each new row goes just before the stretch and the box order
    // is kept.
    for (const auto &line : linesOf(v.vid)) {
        auto *row = new QWidget(m_lines);
        row->setObjectName(u"lineWidget"_s);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(20, 2, 20, 2);
        auto *quant = label(u"quantLabel"_s, row, 0, true);
        quant->setText(line->quant);
        auto *nom = label(u"nomLabel"_s, row);
        nom->setText(line->nom);
        auto *prix = label(u"prixLabel"_s, row);
        prix->setText(xalisFormat(amountDigits(line->prix)));
        auto *lineTotal = label(u"lineTotalLabel"_s, row);
        lineTotal->setFixedWidth(100);
        lineTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The line total is price times quantity, formatted from the number: prix "1500" and quant
        // "3" give 4500, shown as "4.500".
        lineTotal->setText(xalisFormat(QString::number(amountValue(line->prix) * amountValue(line->quant))));
        h->addWidget(quant);
        h->addWidget(nom, 1);
        h->addWidget(prix);
        h->addWidget(lineTotal);
        m_linesLayout->insertWidget(at++, row);
    }

    const Figures f = figuresOf(v);
    m_sousTotalLabel->setText(xalisFormat(amountDigits(v.montant)) + u"f"_s);
    m_tvaLabel->setText(v.tva.isEmpty() ? u"0.00f"_s : xalisFormat(amountDigits(v.tva)));
    // Total, received and the amount left all come from figuresOf rather than from the stored
    // texts.
    m_totalLabel->setText(xalisFormat(QString::number(f.total)) + u"f"_s);
    m_recuLabel->setText(xalisFormat(QString::number(f.received)) + u"f"_s);
    m_resteNameLabel->setText(f.label);
    m_resteLabel->setText(xalisFormat(QString::number(f.amount)) + u"f"_s);
    // Two modes and their amounts: the first mode with what it received,
    // then the second (the credit of a credit sale, or the mode that paid
    // the rest of a sale).
    const auto twoModes = [this, &v](qint64 first, qint64 second) -> QString {
        return v.mode + u" : "_s + xalisFormat(QString::number(first)) + u"f"_s + u"    "_s + u" "_s + v.cpar
            + u" : "_s + xalisFormat(QString::number(second)) + u"f"_s;
    };
    // Compared as text here, while figuresOf reads the type as a number; a credit sale shows what
    // was received and what is owed.
    if (v.type == u"2"_s) {
        m_paymentLabel->setText(twoModes(f.received, f.amount));
    } else if (!v.mtc.isEmpty()) {
        // recu is read again here, because f.received of a sale already includes the complement.
        m_paymentLabel->setText(twoModes(amountValue(v.recu), f.complement));
    } else {
        // A single mode paid the whole total.
        m_paymentLabel->setText(u" "_s + v.mode + u" : "_s + xalisFormat(QString::number(f.total)) + u"f"_s);
    }
}

void Achat::fermer()
{
    Navigator *nav = Navigator::instance();
    if (!nav) {
        return;
    }
    // After a new sale, the Home screen replaces the navigation; when opened from a list, only
    // this receipt is closed.
    if (fromSale == 1) {
        // A new sale starts on a new sales screen, with a new id.
        nav->replaceWithHome();
    } else {
        nav->close(this);
    }
}

void Achat::imprimer()
{
    // Printer is given the same sale pointer and the shop strings in the order boutique, adresseb,
    // name, ntel.
    Navigator *nav = Navigator::instance();
    if (!nav) {
        return;
    }
    // The preferences as read, an absent one staying absent.
    nav->push(new Printer(vente, {boutique, adresseb, name, ntel}));
}
