/*
 * Shows and edits the order of one table: the catalogue, searchable, above the order's lines, and
 * a bottom bar with the total and the way on to the checkout. The lines live as text in the order
 * record's `selecteds`. Each change (a product tapped, plus, minus, a new price) mutates `lines`,
 * writes them back as text through save(), and then rebuild() parses that text again, so the view
 * shows what was stored. Every change checks that SaleRecorder still holds the cart open. The
 * cartChanged signal then hides or shows the controls for the stages Open, Recording and Recorded.
 */
#include "vente/ventab.h"

#include "common/amount.h"
#include "common/appfonts.h"
#include "common/fittedscrollarea.h"
#include "common/viewkit.h"
#include "common/xalisformat.h"
#include "models/allproduct.h"
#include "models/alltabale.h"
#include "models/allventab.h"
#include "navigation/navigator.h"
#include "navigation/src/titlebar.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "vente/addventab.h"
#include "vente/busyindicator.h"
#include "vente/prixdialog.h"
#include "vente/producttile.h"
#include "vente/searchframe.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using AppFonts::merriweatherFont;
using AppFonts::poppinsFont;

namespace {

const QColor kBlue(0xFF003FA2);
constexpr int kPicture = 36;

// A product's picture in a circle: the stored base64 picture, or the
// default drawing for "default.png" and for a picture that cannot be read.
QPixmap roundPicture(const QString &image, int diameter)
{
    QPixmap out(diameter, diameter);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, diameter, diameter));
    painter.setClipPath(circle);
    QPixmap source;
    // "default.png" and an empty text both mean no stored picture; any other text is read as
    // base64, and a failed decode leaves `source` null.
    if (image != u"default.png" && !image.isEmpty()) {
        source.loadFromData(QByteArray::fromBase64(image.toLatin1()));
    }
    if (source.isNull()) {
        QSvgRenderer(u":/images/default.svg"_s).render(&painter, QRectF(0, 0, diameter, diameter));
        return out;
    }
    // Expanding, then centring, fills the circle and crops the overflow: a 200×100 source at
    // diameter 36 scales to 72×36 and is drawn at x = -18, so the clip keeps the middle.
    const QPixmap scaled
        = source.scaled(QSize(diameter, diameter), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    painter.drawPixmap((diameter - scaled.width()) / 2, (diameter - scaled.height()) / 2, scaled);
    return out;
}

QLabel *badge(const QString &text, const QColor &colour, const QString &name, QWidget *parent)
{
    QLabel *l = ViewKit::label(text, merriweatherFont(13), name, parent);
    l->setAlignment(Qt::AlignCenter);
    // Mouse events go through the badge to the row button beneath it, so a tap on the stock or the
    // price still picks the product.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->setStyleSheet(u"background: %1; color: white; border-radius: 8px; padding: 2px 8px;"_s.arg(colour.name()));
    return l;
}

// The product list and the order lines stand one above the other, each as
// high as its rows up to its share of the window.
FittedScrollArea *scrollingColumn(const QString &name, QWidget *parent, QWidget **rows, QVBoxLayout **column)
{
    // The caller gets the inner widget and its layout through `rows` and `column`. The layout ends
    // with a stretch, so rows inserted before it stay packed at the top.
    auto *scroll = new FittedScrollArea(parent);
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    *rows = new QWidget;
    (*rows)->setObjectName(name + u"Widget"_s);
    *column = new QVBoxLayout(*rows);
    (*column)->setContentsMargins(0, 0, 0, 0);
    (*column)->setSpacing(4);
    (*column)->addStretch(1);
    scroll->setContent(*rows);
    return scroll;
}

QPushButton *textButton(const QString &text, const QString &name, QWidget *parent)
{
    QPushButton *b = ViewKit::flatButton(text, name, parent);
    b->setFlat(true);
    return b;
}

} // namespace

VenteTab::VenteTab(std::shared_ptr<AllTabale> table, std::shared_ptr<AllVentab> ventab, QWidget *parent)
    : QWidget(parent)
    , m_table(std::move(table))
    , m_ventab(std::move(ventab))
    , m_cart(SaleRecorder::Cart::ofOrder(m_ventab))
    , m_titleBar(new TitleBar(m_table ? titleOf(*m_table) : QString(), true, this))
{
    setObjectName(u"venteTabWidget"_s);
    ViewKit::fillBackground(this, QColor(0xFFF1F3F6));
    setStyleSheet(u"#orderLineFrame, #productRowButton { background: white; border: none; border-radius: 8px; }"
                  " #productRowButton:hover { background: #E8EEF8; }"
                  " #bottomBarFrame { background: white; border-top: 1px solid #E0E0E0; }"_s);

    // If the catalogue cannot be read, `products` stays empty and buildContent shows "Pas de
    // produits!" in place of the list.
    try {
        products = Boxes::searchProducts(QString());
    } catch (const BoxError &e) {
        qWarning().noquote() << "table order: catalogue not read:" << e.message();
    }

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_titleBar);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 0, 16, 0);
    body->setSpacing(8);

    m_noProducts = ViewKit::label(u"Pas de produits!"_s, poppinsFont(18), u"noProductsLabel"_s, this);
    m_noProducts->setAlignment(Qt::AlignCenter);
    body->addWidget(m_noProducts);
    m_productsScroll = scrollingColumn(u"productsScrollArea"_s, this, &m_productRows, &m_productColumn);
    body->addWidget(m_productsScroll);

    auto *search = new SearchFrame(4, this);
    m_searchLineEdit = search->lineEdit();
    connect(m_searchLineEdit, &QLineEdit::textChanged, this, &VenteTab::onSearchChanged);
    body->addWidget(search);

    m_linesScroll = scrollingColumn(u"linesScrollArea"_s, this, &m_lineRows, &m_lineColumn);
    body->addWidget(m_linesScroll);
    body->addStretch(1);
    column->addLayout(body, 1);

    // Bottom bar: back, total, on to the checkout.
    auto *bar = new QFrame(this);
    bar->setObjectName(u"bottomBarFrame"_s);
    m_bottomBar = bar;
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(20, 8, 20, 8);
    // The glyphs before "Retour" and after "Suivant" are drawn by the icon family that is added to
    // the button font below.
    QPushButton *retour = textButton(QString(QChar(0xF060)) + u"  Retour"_s, u"retourButton"_s, bar);
    QPushButton *suivant = textButton(u"Suivant  "_s + QString(QChar(0xF061)), u"suivantButton"_s, bar);
    for (QPushButton *b : {retour, suivant}) {
        QFont f = poppinsFont(16, QFont::DemiBold);
        f.setFamilies({AppFonts::poppins(), AppFonts::icons()});
        b->setFont(f);
        b->setStyleSheet(u"QPushButton { color: %1; border: none; padding: 8px 14px; }"_s.arg(kBlue.name()));
    }
    connect(retour, &QPushButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::instance()) {
            nav->close(this);
        }
    });
    connect(suivant, &QPushButton::clicked, this, &VenteTab::swDialog);
    barRow->addWidget(retour);
    barRow->addStretch(1);
    auto *totalColumn = new QVBoxLayout;
    totalColumn->setSpacing(0);
    QLabel *caption = ViewKit::label(u"TOTAL"_s, poppinsFont(13, QFont::Medium), u"totalCaptionLabel"_s, bar);
    caption->setAlignment(Qt::AlignCenter);
    totalColumn->addWidget(caption);
    m_totalLabel = ViewKit::label(QString(), merriweatherFont(20), u"totalLabel"_s, bar);
    m_totalLabel->setAlignment(Qt::AlignCenter);
    totalColumn->addWidget(m_totalLabel);
    barRow->addLayout(totalColumn);
    barRow->addStretch(1);
    barRow->addWidget(suivant);
    m_suivantButton = suivant;
    // In place of "Suivant" while the order is being paid, then once it is.
    m_busyIndicator = new BusyIndicator(26, kBlue, bar);
    m_busyIndicator->setObjectName(u"busyIndicator"_s);
    barRow->addWidget(m_busyIndicator);
    m_regleeLabel = ViewKit::label(u"Commande réglée"_s, poppinsFont(16, QFont::DemiBold), u"regleeLabel"_s, bar);
    m_regleeLabel->setStyleSheet(u"color: #039708; padding: 8px 14px;"_s);
    barRow->addWidget(m_regleeLabel);
    column->addWidget(bar);

    // SaleRecorder signals for every cart, so only a change to this order's key refreshes the
    // stage.
    connect(&SaleRecorder::instance(), &SaleRecorder::cartChanged, this, [this](const QString &key) {
        if (key == m_cart.key) {
            showStage();
        }
    });
    // The product rows are built once here and again on each search. rebuild only redraws the
    // lines, the total and the stage.
    buildContent(products);
    rebuild();
}

bool VenteTab::orderOpen() const
{
    return SaleRecorder::instance().isOpen(m_cart);
}

QString VenteTab::titleOf(const AllTabale &table)
{
    // The table's store key counts from 0, while the title counts from 1: key 0 gives "TABLE N°:
    // 1".
    return u"TABLE N°: "_s + QString::number(table.boxKey() + 1);
}

void VenteTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int h = event->size().height();
    // Each list gets 40% of the page height. The products lose 79 more, which keeps room for the
    // search field under them. For h = 1000 that gives 321 and 400. For h = 150 it would be 60 -
    // 79, held at 0.
    m_productsScroll->setMaximumHeight(qMax(0, int(h * 0.4) - 79));
    m_linesScroll->setMaximumHeight(int(h * 0.4));
}

void VenteTab::load()
{
    // With no record or no stored text, `lines` and `total` keep their current values.
    if (!m_ventab || m_ventab->selecteds.isEmpty()) {
        return;
    }
    // The text is UTF-8 and must parse as a whole. On failure no line is kept, not even the
    // readable ones.
    const std::optional<QList<CartRow>> stored = CartRow::fromListText(m_ventab->selecteds.toUtf8());
    if (!stored) {
        // Shown as an empty order rather than stopping the screen; told once.
        if (reportedUnreadable != m_ventab->selecteds) {
            reportedUnreadable = m_ventab->selecteds;
            qWarning().noquote() << "table order" << m_ventab->vtid << "has unreadable lines; shown as empty";
        }
        lines.clear();
    } else {
        lines = *stored;
    }
    // The total is always derived from the lines just read, never carried over from before.
    total = CartRow::subtotal(lines);
}

void VenteTab::rebuild()
{
    load();
    buildLines();
    m_totalLabel->setText(XalisFormat::format(QString::number(total)) + u"f"_s);
    showStage();
}

void VenteTab::showStage()
{
    const SaleRecorder::Stage stage = SaleRecorder::instance().stage(m_cart);
    // Only an open cart can change. While it is being recorded or is recorded, the rows stay on
    // view but are disabled.
    const bool open = stage == SaleRecorder::Stage::Open;
    // The lines on view are those being paid, or paid: shown, not changed.
    m_productRows->setEnabled(open);
    m_lineRows->setEnabled(open);
    // An empty open order hides the bar. A cart being paid, or paid, keeps it so its stage stays
    // visible.
    m_bottomBar->setVisible(!lines.isEmpty() || !open);
    m_suivantButton->setVisible(open);
    m_suivantButton->setEnabled(open);
    m_busyIndicator->setVisible(stage == SaleRecorder::Stage::Recording);
    m_regleeLabel->setVisible(stage == SaleRecorder::Stage::Recorded);
}

void VenteTab::save()
{
    if (m_ventab) {
        // The text is written into the record before rebuild reads it back. Without this, the view
        // would reload the old lines and undo the change.
        m_ventab->selecteds = QString::fromUtf8(CartRow::listText(lines));
        try {
            // A refused write is reported to the cashier by the store itself.
            if (m_ventab->boxKey() >= 0) {
                Boxes::getVentabs()->save(m_ventab);
            }
        } catch (const BoxError &e) {
            qWarning().noquote() << "table order" << m_ventab->vtid << "not saved:" << e.message();
        }
    }
    rebuild();
}

// ---- Products ----

void VenteTab::buildContent(const Boxes::Products &list)
{
    // The argument 1 keeps the closing stretch, and `at` counts up from 0 so each row lands above
    // that stretch, in list order.
    ViewKit::clearLayout(m_productColumn, 1); // its closing stretch stays
    int at = 0;
    for (const auto &product : list) {
        QWidget *row = buildTransaction(product, m_productRows);
        m_productColumn->insertWidget(at++, row);
        row->show();
    }
    m_noProducts->setVisible(list.isEmpty());
    m_productsScroll->setVisible(!list.isEmpty());
}

QWidget *VenteTab::buildTransaction(const std::shared_ptr<AllProduct> &product, QWidget *parent)
{
    auto *row = new QPushButton(parent);
    row->setObjectName(u"productRowButton"_s);
    row->setCursor(Qt::PointingHandCursor);
    row->setFocusPolicy(Qt::NoFocus);
    row->setFixedHeight(kPicture + 12);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(10, 6, 10, 6);
    line->setSpacing(10);

    auto *picture = new QLabel(row);
    picture->setObjectName(u"productPictureLabel"_s);
    picture->setPixmap(roundPicture(product->image, kPicture));
    picture->setFixedSize(kPicture, kPicture);
    line->addWidget(picture);
    // A product without a name shows its `upcean` code.
    const QString nom = product->nom.isEmpty() ? product->upcean : product->nom;
    QLabel *name = ViewKit::label(nom, poppinsFont(15, QFont::Medium), u"productNameLabel"_s, row);
    line->addWidget(name, 1);
    const bool service = product->tpd == u"Service";
    line->addWidget(ViewKit::label(service ? u"S"_s : u"P"_s, poppinsFont(14, QFont::Bold), u"productKindLabel"_s, row));
    line->addWidget(badge(ProductTile::stockText(*product), QColor(0xFFFFB300), u"productStockLabel"_s, row));
    line->addWidget(badge(XalisFormat::format(product->prix) + u"f"_s, kBlue, u"productPrixLabel"_s, row));
    // Every label in the row lets clicks through, so the whole row acts as one button.
    for (QLabel *l : row->findChildren<QLabel *>()) {
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    ViewKit::fadeWhenDisabled(row);

    // The click handler keeps only a weak reference. A product released after a new search makes a
    // late tap on its old row do nothing.
    const std::weak_ptr<AllProduct> weak = product;
    connect(row, &QPushButton::clicked, this, [this, weak] {
        if (const auto p = weak.lock()) {
            onProductTapped(*p);
        }
    });
    return row;
}

void VenteTab::onSearchChanged(const QString &text)
{
    try {
        // Each keystroke runs a new search and rebuilds every product row. A read error empties
        // the list, which shows "Pas de produits!".
        products = Boxes::searchProducts(text);
    } catch (const BoxError &e) {
        qWarning().noquote() << "table order: catalogue not read:" << e.message();
        products.clear();
    }
    buildContent(products);
}

void VenteTab::onProductTapped(const AllProduct &product)
{
    // Taps are ignored once the cart has left the Open stage, in case a row is still enabled when
    // that happens.
    if (!orderOpen()) {
        return;
    }
    CartRow::addOne(lines, product);
    // The total is recomputed before save, although rebuild will derive it again from the stored
    // text.
    total = CartRow::subtotal(lines);
    save();
}

// ---- Lines ----

void VenteTab::buildLines()
{
    ViewKit::clearLayout(m_lineColumn, 1);
    int at = 0;
    for (const CartRow &line : std::as_const(lines)) {
        QWidget *row = buildLine(line, m_lineRows);
        m_lineColumn->insertWidget(at++, row);
        row->show();
    }
    m_linesScroll->setVisible(!lines.isEmpty());
}

QWidget *VenteTab::buildLine(const CartRow &line, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(u"orderLineFrame"_s);
    // The line's key is kept as a property on the frame so the row can be matched to its line. The
    // handlers below capture the key itself, not an index, since indexes shift when a line is
    // removed.
    frame->setProperty("key", line.key);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(10);
    const qint64 key = line.key;

    // The name and the quantity take one piece off, as the minus does.
    QPushButton *nom = textButton(line.nom, u"lineNomButton"_s, frame);
    nom->setFont(poppinsFont(15, QFont::Medium));
    nom->setStyleSheet(u"QPushButton { border: none; text-align: left; }"_s);
    QPushButton *qt = textButton(line.qt, u"lineQtButton"_s, frame);
    qt->setFont(merriweatherFont(15));
    qt->setStyleSheet(u"QPushButton { border: none; }"_s);
    QPushButton *prix = textButton(XalisFormat::format(line.prix), u"linePrixButton"_s, frame);
    prix->setFont(merriweatherFont(15));
    prix->setStyleSheet(u"QPushButton { background: #E8EEF8; color: %1; border: none; border-radius: 6px;"
                        " padding: 4px 12px; }"_s.arg(kBlue.name()));
    // A quantity text of "01" marks the last piece. Its minus becomes a red "x", since one more
    // tap takes the line off.
    const bool last = line.qt == u"01";
    QPushButton *moins = textButton(last ? u"x"_s : u"-"_s, u"lineMinusButton"_s, frame);
    moins->setFixedSize(30, 30);
    moins->setFont(poppinsFont(16, QFont::Bold));
    moins->setStyleSheet(last ? u"QPushButton { background: #E53935; color: white; border: none; border-radius: 15px; }"_s
                              : u"QPushButton { background: white; color: black; border: 1px solid #BDBDBD;"
                                " border-radius: 15px; }"_s);
    QPushButton *plus = textButton(u"+"_s, u"linePlusButton"_s, frame);
    plus->setFixedSize(34, 34);
    plus->setFont(poppinsFont(18, QFont::Bold));
    plus->setStyleSheet(u"QPushButton { background: %1; color: white; border: none; border-radius: 17px; }"_s.arg(
        kBlue.name()));

    connect(nom, &QPushButton::clicked, this, [this, key] { minus(key); });
    connect(qt, &QPushButton::clicked, this, [this, key] { minus(key); });
    connect(moins, &QPushButton::clicked, this, [this, key] { minus(key); });
    connect(plus, &QPushButton::clicked, this, [this, key] { VenteTab::plus(key); });
    // The line is looked up again by key when the price is tapped, so the dialog opens with
    // current values. A key that no longer exists is ignored.
    connect(prix, &QPushButton::clicked, this, [this, key] {
        const qsizetype i = CartRow::indexOf(lines, key);
        if (i >= 0) {
            Showdialogs(lines.at(i));
        }
    });

    // A line of an order being paid, or paid, takes no change and looks it.
    for (QPushButton *b : {nom, qt, prix, moins, plus}) {
        ViewKit::fadeWhenDisabled(b);
    }
    row->addWidget(nom, 1);
    row->addWidget(qt);
    row->addWidget(prix);
    row->addWidget(moins);
    row->addWidget(plus);
    return frame;
}

void VenteTab::plus(qint64 key)
{
    if (!orderOpen()) {
        return;
    }
    const qsizetype i = CartRow::indexOf(lines, key);
    if (i < 0) {
        return;
    }
    // The quantity is stored as text, so it is read as a number, increased by one, and formatted
    // back through qtText.
    lines[i].qt = CartRow::qtText(lines.at(i).quantity() + 1);
    total = CartRow::subtotal(lines);
    save();
}

void VenteTab::minus(qint64 key)
{
    if (!orderOpen()) {
        return;
    }
    // Removing one piece goes through CartRow, which is also where a line with one piece left is
    // handled.
    CartRow::removeOne(lines, key);
    total = CartRow::subtotal(lines);
    save();
}

// ---- Dialogs ----

void VenteTab::Showdialogs(const CartRow &line)
{
    // The field shows the price as a number: it takes digits only.
    CartRow shown = line;
    // The stored price may carry formatting; amountDigits reduces it to digits, matching the
    // digits-only field.
    shown.prix = amountDigits(line.prix);
    PrixDialog::Look look;
    look.confirmText = u"Créer"_s;
    look.confirmName = u"creerButton"_s;
    look.digitsOnly = true;
    // Confirming passes back the key and the new price text. Every line with that key takes the
    // new price, and the order is saved as for any other change.
    PrixDialog::open(shown, look, this, [this](qint64 key, const QString &prix) {
        // The stage is checked again when the dialog is confirmed, since the cart may have gone on
        // to payment while the dialog was open.
        if (!orderOpen()) {
            return;
        }
        for (CartRow &row : lines) {
            if (row.key == key) {
                row.prix = prix;
            }
        }
        total = CartRow::subtotal(lines);
        save();
    });
}

void VenteTab::swDialog()
{
    // An order being paid, or paid, has no second checkout.
    Navigator *nav = Navigator::instance();
    // With no navigator, no record, or a cart past Open, "Suivant" does nothing.
    if (!nav || !m_ventab || !orderOpen()) {
        return;
    }
    auto *dialog = new QFrame;
    dialog->setObjectName(u"finaliserDialog"_s);
    dialog->setStyleSheet(u"#finaliserDialog { background: white; border-radius: 12px; }"_s);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(12, 8, 12, 12);
    column->setSpacing(4);

    auto *titleRow = new QHBoxLayout;
    auto *back = TitleBar::backArrow(u"finaliserBackButton"_s, dialog);
    connect(back, &QToolButton::clicked, dialog, [dialog] {
        if (Navigator *n = Navigator::instance()) {
            n->closeDialog(dialog);
        }
    });
    titleRow->addWidget(back);
    QLabel *title = ViewKit::label(u"FINALISER LA VENTE"_s, poppinsFont(18, QFont::DemiBold), u"finaliserTitleLabel"_s,
                                   dialog);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(u"color: %1;"_s.arg(kBlue.name()));
    titleRow->addWidget(title, 1);
    // A spacing as wide as the back arrow balances the row, so the title is centred on the dialog
    // rather than on the space left of it.
    titleRow->addSpacing(back->sizeHint().width());
    column->addLayout(titleRow);

    // The checkout gets a copy of the lines and total as they are at this moment. Later changes on
    // this page do not reach an open checkout.
    auto *checkout = new AddVentab(lines, total, m_ventab, dialog);
    checkout->setFixedWidth(500);
    const int windowHeight = window() ? window()->height() : 800;
    // The height follows the window, less 80 and then 60 more, with a floor of 400 before the 60:
    // a window 800 high gives 660, one 300 high gives 340. A page not yet in a window counts as
    // 800.
    checkout->setFixedHeight(qMax(400, windowHeight - 80) - 60);
    // A recorded sale gives back the lines with its vid; the order keeps
    // them in memory, its stored text stays as last written here.
    connect(checkout, &AddVentab::linesRecorded, this, [this](const QList<CartRow> &recorded) { lines = recorded; });
    column->addWidget(checkout);
    nav->showDialog(dialog, false);
}
