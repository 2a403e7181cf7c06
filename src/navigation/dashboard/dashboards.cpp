#include "navigation/dashboard/dashboards.h"

#include "common/amount.h"
#include "common/appfonts.h"
#include "common/clock.h"
#include "common/myseparator.h"
#include "common/thousandsseparatorinputformatter.h"
#include "crm/credit.h"
#include "crm/depense.h"
#include "models/allproduct.h"
#include "models/recordtext.h"
#include "models/registersession.h"
#include "models/saletotals.h"
#include "navigation/dashboard/add_caisse.h"
#include "navigation/dashboard/mesventes.h"
#include "navigation/navigator.h"
#include "platform/prefs/preferences.h"
#include "store/box.h"
#include "vente/complementdialog.h"
#include "vente/creditdialog.h"
#include "vente/paymentdialog.h"
#include "vente/prixdialog.h"
#include "vente/salerecorder.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSvgWidget>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QColor kBlue(0xFF003FA2);
const QColor kGreen(0xFF039708);
const QColor kRed(0xFFE53935);
const QColor kAmber(0xFFFFB300);
const QColor kLightGrey(0xFFF1F3F6);
const QString kEmptyRecuMessage = u"Renseignez montant d'abord !"_s;

constexpr int kTileMaxWidth = 120;
constexpr int kTileSpacing = 5;
constexpr double kTileHeightRatio = 1.1;

QFont poppins(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font(AppFonts::poppins());
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont merriweather(int pixelSize, QFont::Weight weight = QFont::Bold)
{
    QFont font(AppFonts::merriweather());
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QLabel *label(const QString &text, const QFont &font, const QString &name, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFont(font);
    if (!name.isEmpty()) {
        l->setObjectName(name);
    }
    return l;
}

// The picture scaled to cover `size`, cropped to it, corners rounded.
QPixmap coverPixmap(const QString &path, const QSize &size, int radius)
{
    QPixmap out(size);
    out.fill(Qt::transparent);
    const QPixmap source(path);
    if (source.isNull() || size.isEmpty()) {
        return out;
    }
    const QPixmap scaled = source.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    painter.setClipPath(clip);
    painter.drawPixmap(
        QPoint(0, 0), scaled,
        QRect((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2, size.width(), size.height()));
    return out;
}

// Takes a widget out of the view at once but deletes it later: it may be
// the very button whose click is being handled.
void retire(QWidget *widget)
{
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

QString accentName(const QString &typebise)
{
    return (typebise == u"4" ? kGreen : kBlue).name();
}

} // namespace

namespace dashboards_detail {

// The product tiles, laid out like a grid of tiles at most 120 wide that
// does not scroll: only the tiles that fit are made, the others stay out of
// sight until the search narrows the list.
class ProductGrid : public QWidget
{
public:
    using TileFactory = std::function<QWidget *(const std::shared_ptr<AllProduct> &, QWidget *)>;

    ProductGrid(TileFactory factory, QWidget *parent)
        : QWidget(parent)
        , m_factory(std::move(factory))
    {
        setObjectName(u"productGridWidget"_s);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    void setProducts(const Boxes::Products &products)
    {
        m_products = products;
        relayout();
    }

    static int columnsFor(int width)
    {
        return qMax(1, int(std::ceil(double(width) / double(kTileMaxWidth + kTileSpacing))));
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        relayout();
    }

private:
    void relayout()
    {
        for (QWidget *tile : std::as_const(m_tiles)) {
            retire(tile);
        }
        m_tiles.clear();
        const int w = width();
        const int h = height();
        if (w <= 0 || h <= 0 || m_products.isEmpty()) {
            return;
        }
        const int columns = columnsFor(w);
        const double tileWidth = double(w - kTileSpacing * (columns - 1)) / columns;
        const double tileHeight = tileWidth * kTileHeightRatio;
        const int rows = qMax(1, int(std::ceil((h + kTileSpacing) / (tileHeight + kTileSpacing))));
        const qsizetype count = qMin<qsizetype>(m_products.size(), qsizetype(rows) * columns);
        for (qsizetype i = 0; i < count; ++i) {
            const int row = int(i / columns);
            const int column = int(i % columns);
            QWidget *tile = m_factory(m_products.at(i), this);
            tile->setGeometry(
                QRectF(column * (tileWidth + kTileSpacing), row * (tileHeight + kTileSpacing), tileWidth, tileHeight)
                    .toRect());
            tile->show();
            m_tiles.append(tile);
        }
    }

    TileFactory m_factory;
    Boxes::Products m_products;
    QList<QWidget *> m_tiles;
};

} // namespace dashboards_detail

using dashboards_detail::ProductGrid;

Dashboards::Dashboards(QWidget *parent)
    : QWidget(parent)
    , upid(Clock::nowMs())
    , dateVente(Clock::now())
{
    setObjectName(u"dashboardsWidget"_s);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kLightGrey);
    setPalette(pal);

    for (const auto &product : Boxes::getProducts()->records<AllProduct>()) {
        produits.append(product);
    }

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(16);

    // ---- Left column: header, search, grid.
    auto *left = new QWidget(this);
    left->setObjectName(u"leftColumnWidget"_s);
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    m_boutiqueLabel = label(QString(), poppins(20, QFont::Bold), u"boutiqueLabel"_s, left);
    header->addWidget(m_boutiqueLabel, 1);
    auto makeChip = [left, header](const QString &caption, const QColor &colour, const QString &name, QLabel **amount) {
        auto *chip = new QPushButton(left);
        chip->setObjectName(name);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setStyleSheet(
            u"QPushButton#%1 { background: %2; border: none; border-radius: 17px; }"_s.arg(name, colour.name()));
        auto *inner = new QHBoxLayout(chip);
        // A button's own size hint knows nothing of its children.
        inner->setSizeConstraint(QLayout::SetMinimumSize);
        inner->setContentsMargins(6, 6, 12, 6);
        inner->setSpacing(8);
        QLabel *box = label(caption, poppins(11, QFont::DemiBold), QString(), chip);
        box->setStyleSheet(u"background: white; color: %1; border-radius: 6px; padding: 2px 6px;"_s.arg(colour.name()));
        inner->addWidget(box);
        *amount
            = label(QString(), merriweather(13), name.chopped(int(u"ChipButton"_s.size())) + u"AmountLabel"_s, chip);
        (*amount)->setStyleSheet(u"color: white;"_s);
        inner->addWidget(*amount);
        header->addWidget(chip);
        return chip;
    };
    m_depenseChip = makeChip(u"Dépenses"_s, kRed, u"depenseChipButton"_s, &m_depenseAmount);
    m_creditChip = makeChip(u"Crédit"_s, kAmber, u"creditChipButton"_s, &m_creditAmount);
    m_venteChip = makeChip(u"Vente"_s, kBlue, u"venteChipButton"_s, &m_venteAmount);
    connect(m_depenseChip, &QPushButton::clicked, this, [this] { openChipPage(new Depense); });
    connect(m_creditChip, &QPushButton::clicked, this, [this] { openChipPage(new Credit); });
    connect(m_venteChip, &QPushButton::clicked, this,
            [this] { openChipPage(new MesVentes(uid, typebise, std::nullopt)); });
    leftColumn->addLayout(header);

    auto *search = new QFrame(left);
    search->setObjectName(u"searchFrame"_s);
    search->setStyleSheet(u"#searchFrame { background: white; border-radius: 10px; }"_s);
    auto *searchRow = new QHBoxLayout(search);
    searchRow->setContentsMargins(14, 6, 14, 6);
    QLabel *glass = label(QString(QChar(0xF002)), QFont(AppFonts::icons()), QString(), search); // magnifying-glass
    QFont glassFont(AppFonts::icons());
    glassFont.setPixelSize(16);
    glassFont.setWeight(QFont::Black);
    glass->setFont(glassFont);
    glass->setStyleSheet(u"color: #9E9E9E;"_s);
    searchRow->addWidget(glass);
    rechercheController = new QLineEdit(search);
    rechercheController->setObjectName(u"rechercheLineEdit"_s);
    rechercheController->setPlaceholderText(u"Rechercher"_s);
    rechercheController->setFrame(false);
    rechercheController->setFont(poppins(15));
    rechercheController->setStyleSheet(u"QLineEdit { background: transparent; border: none; padding: 6px; }"_s);
    connect(rechercheController, &QLineEdit::textChanged, this, &Dashboards::onSearchChanged);
    connect(rechercheController, &QLineEdit::returnPressed, this, &Dashboards::onSearchReturn);
    searchRow->addWidget(rechercheController, 1);
    leftColumn->addWidget(search);

    m_grid = new ProductGrid([this](const std::shared_ptr<AllProduct> &product,
                                    QWidget *parent) { return buildTransaction(product, parent); },
                             left);
    leftColumn->addWidget(m_grid, 1);
    m_noProducts = label(u"Pas de produits!"_s, poppins(18), u"noProductsLabel"_s, left);
    m_noProducts->setAlignment(Qt::AlignCenter);
    leftColumn->addWidget(m_noProducts, 1);
    row->addWidget(left, 1);

    // ---- Right column: the cart and the payment box.
    auto *right = new QWidget(this);
    right->setObjectName(u"rightColumnWidget"_s);
    right->setFixedWidth(300);
    right->setStyleSheet(u"#cartFrame, #paymentFrame { background: white; border-radius: 14px; }"_s);
    auto *rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(12);

    auto *cart = new QFrame(right);
    cart->setObjectName(u"cartFrame"_s);
    auto *cartColumn = new QVBoxLayout(cart);
    cartColumn->setContentsMargins(8, 10, 8, 10);
    m_cartEmpty = new QWidget(cart);
    m_cartEmpty->setObjectName(u"cartEmptyWidget"_s);
    auto *emptyColumn = new QVBoxLayout(m_cartEmpty);
    emptyColumn->addStretch();
    auto *notsale = new QSvgWidget(u":/images/notsale.svg"_s, m_cartEmpty);
    notsale->setObjectName(u"notsaleSvg"_s);
    const QSize svgSize = notsale->sizeHint();
    notsale->setFixedSize(140, svgSize.width() > 0 ? 140 * svgSize.height() / svgSize.width() : 140);
    emptyColumn->addWidget(notsale, 0, Qt::AlignHCenter);
    emptyColumn->addSpacing(40);
    QLabel *emptyText
        = label(u"Aucun produit Sélectionné!"_s, poppins(14, QFont::Medium), u"cartEmptyLabel"_s, m_cartEmpty);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyText);
    emptyColumn->addStretch();
    cartColumn->addWidget(m_cartEmpty, 1);
    m_cartScroll = new QScrollArea(cart);
    m_cartScroll->setObjectName(u"cartScrollArea"_s);
    m_cartScroll->setFrameShape(QFrame::NoFrame);
    m_cartScroll->setWidgetResizable(true);
    m_cartScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cartScroll->setStyleSheet(u"QScrollArea, #cartListWidget { background: white; }"_s);
    m_cartList = new QWidget;
    m_cartList->setObjectName(u"cartListWidget"_s);
    m_cartRows = new QVBoxLayout(m_cartList);
    m_cartRows->setContentsMargins(0, 0, 4, 0);
    m_cartRows->setSpacing(6);
    m_cartRows->addStretch();
    m_cartScroll->setWidget(m_cartList);
    cartColumn->addWidget(m_cartScroll, 1);
    rightColumn->addWidget(cart, 1);

    auto *payment = new QFrame(right);
    payment->setObjectName(u"paymentFrame"_s);
    payment->setFixedHeight(270);
    auto *paymentColumn = new QVBoxLayout(payment);
    paymentColumn->setContentsMargins(10, 10, 10, 10);
    paymentColumn->setSpacing(6);
    auto *totals = new QFrame(payment);
    totals->setObjectName(u"totalsFrame"_s);
    totals->setStyleSheet(u"#totalsFrame { background: #EEF0F3; border-radius: 8px; }"_s);
    auto *totalsColumn = new QVBoxLayout(totals);
    totalsColumn->setContentsMargins(12, 6, 12, 6);
    totalsColumn->setSpacing(2);
    auto totalLine = [totals, totalsColumn](const QString &caption, const QString &name, int size, bool bold) {
        auto *line = new QHBoxLayout;
        line->addWidget(label(caption, poppins(size, bold ? QFont::Bold : QFont::Medium), QString(), totals));
        line->addStretch();
        QLabel *value = label(u"0"_s, merriweather(size, bold ? QFont::Bold : QFont::Normal), name, totals);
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

    recuController = new QLineEdit(payment);
    recuController->setObjectName(u"recuLineEdit"_s);
    recuController->setPlaceholderText(u"Montant reçu"_s);
    recuController->setInputMethodHints(Qt::ImhDigitsOnly);
    recuController->setFont(merriweather(18));
    recuController->setStyleSheet(u"QLineEdit { border: 1px solid #BDBDBD; border-radius: 8px; padding: 4px 10px; }"
                                  " QLineEdit:focus { border-color: #003FA2; }"_s);
    new ThousandsSeparatorInputFormatter(recuController);
    connect(recuController, &QLineEdit::textChanged, this, &Dashboards::onRecuChanged);
    paymentColumn->addWidget(recuController);
    m_recuMessage = label(QString(), poppins(11), u"recuMessageLabel"_s, payment);
    m_recuMessage->setStyleSheet(u"color: #D32F2F;"_s);
    m_recuMessage->hide();
    paymentColumn->addWidget(m_recuMessage);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_creditButton = new QPushButton(u"CREDIT"_s, payment);
    m_creditButton->setObjectName(u"creditButton"_s);
    m_creditButton->setFocusPolicy(Qt::NoFocus);
    m_creditButton->setCursor(Qt::PointingHandCursor);
    m_creditButton->setFont(poppins(14, QFont::Bold));
    m_creditButton->setMinimumHeight(44);
    connect(m_creditButton, &QPushButton::clicked, this, &Dashboards::onCredit);
    buttons->addWidget(m_creditButton, 1);
    m_venteButton = new QPushButton(u"VENTE"_s, payment);
    m_venteButton->setObjectName(u"venteButton"_s);
    m_venteButton->setFocusPolicy(Qt::NoFocus);
    m_venteButton->setCursor(Qt::PointingHandCursor);
    m_venteButton->setFont(poppins(14, QFont::Bold));
    m_venteButton->setFixedWidth(180);
    m_venteButton->setMinimumHeight(44);
    connect(m_venteButton, &QPushButton::clicked, this, &Dashboards::onVente);
    buttons->addWidget(m_venteButton);
    paymentColumn->addLayout(buttons);
    rightColumn->addWidget(payment);
    row->addWidget(right);

    getShop();
}

Dashboards::~Dashboards() = default;

void Dashboards::getShop()
{
    const Preferences &prefs = Preferences::instance();
    boutique = prefs.getString(u"boutique"_s);
    typebise = prefs.getString(u"typebise"_s);
    uid = prefs.getString(u"uid"_s);
    tva = prefs.getString(u"tva"_s);
    rebuild();
}

void Dashboards::rebuild()
{
    // Totals in whole francs; the VAT rounded up once.
    const SaleTotals totals = SaleTotals::of(montant, tva);
    montantTva = totals.tva;
    montantTtc = totals.total;

    // The cashier's session figures, when this cashier opened the register.
    if (const std::optional<QString> debutSession = RegisterSession::debutSession(uid)) {
        venteSession = RegisterSession::sessionSum(*debutSession, 1, uid);
        creditSession = RegisterSession::sessionSum(*debutSession, 2, uid);
        depenseSession = RegisterSession::sessionSum(*debutSession, 3, uid);
    }
    creditRestant = RegisterSession::creditRestant();
    depenseMois = RegisterSession::depenseMois();

    // Header.
    m_boutiqueLabel->setText(boutique.toUpper());
    const QString accent = accentName(typebise);
    m_venteChip->setStyleSheet(
        u"QPushButton#venteChipButton { background: %1; border: none; border-radius: 17px; }"_s.arg(accent));
    auto sum = [this](const std::optional<qint64> &value) {
        return value ? xalisFormat(QString::number(*value)) : QString();
    };
    m_depenseAmount->setText(sum(depenseSession));
    m_creditAmount->setText(creditRestant > 0 ? sum(creditSession) + u"f"_s : u"0.00f"_s);
    m_venteAmount->setText(sum(venteSession) + u"f"_s);

    // Grid.
    buildContent(produits);

    // Cart, newest row first.
    while (m_cartRows->count() > 1) {
        QLayoutItem *item = m_cartRows->takeAt(0);
        if (QWidget *w = item->widget()) {
            retire(w);
        }
        delete item;
    }
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        m_cartRows->insertWidget(m_cartRows->count() - 1, buildCartRow(items.at(i), m_cartList));
    }
    m_cartEmpty->setVisible(items.isEmpty());
    m_cartScroll->setVisible(!items.isEmpty());

    // Payment box.
    m_sousTotal->setText(xalisFormat(QString::number(montant)));
    m_tvaAmount->setText(xalisFormat(QString::number(montantTva)));
    m_total->setText(xalisFormat(QString::number(montantTtc)));
    m_creditButton->setStyleSheet(
        u"QPushButton { background: %1; color: white; border: none; border-radius: 8px; }"_s.arg(kAmber.name()));
    m_venteButton->setStyleSheet(
        u"QPushButton { background: %1; color: white; border: none; border-radius: 8px; }"_s.arg(accent));

    if (m_paymentDialog) {
        m_paymentDialog->refresh();
    }
    if (m_complementDialog) {
        m_complementDialog->refresh();
    }
    if (rechercheController->text().isEmpty()) {
        takeSearchFocus();
    }
}

void Dashboards::takeSearchFocus()
{
    // Scanned characters land in the search field, but never while a
    // dialog or another page lies over the screen.
    Navigator *nav = Navigator::instance();
    QWidget *top = nav ? nav->topRoute() : nullptr;
    if (nav && top && top != this && !top->isAncestorOf(this)) {
        return;
    }
    rechercheController->setFocus(Qt::OtherFocusReason);
}

void Dashboards::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (rechercheController->text().isEmpty()) {
        takeSearchFocus();
    }
}

void Dashboards::buildContent(const Boxes::Products &list)
{
    m_grid->setVisible(!list.isEmpty());
    m_noProducts->setVisible(list.isEmpty());
    m_grid->setProducts(list);
}

QWidget *Dashboards::buildTransaction(const std::shared_ptr<AllProduct> &product, QWidget *parent)
{
    auto *tile = new QPushButton(parent);
    tile->setObjectName(u"productTileButton"_s);
    tile->setProperty("productKey", product->boxKey());
    tile->setFocusPolicy(Qt::NoFocus);
    tile->setCursor(Qt::PointingHandCursor);
    tile->setStyleSheet(u"QPushButton { background: #E4E7EB; border: none; border-radius: 10px; }"
                        " QPushButton:pressed { background: #D5D9DE; }"_s);
    const std::weak_ptr<AllProduct> weak = product;
    connect(tile, &QPushButton::clicked, this, [this, weak] {
        if (const auto p = weak.lock()) {
            addToCart(*p);
        }
    });

    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(5, 5, 5, 5);
    column->setSpacing(3);

    auto *picture = new QLabel(tile);
    picture->setObjectName(u"tilePictureLabel"_s);
    picture->setFixedHeight(80);
    picture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(picture);

    QString quant = product->quant;
    if (product->tpd == u"Service") {
        if (const std::optional<qint64> n = readAmount(quant)) {
            quant = QString::number(qAbs(*n));
        }
    }
    auto *stock = new QLabel(quant, picture);
    stock->setObjectName(u"tileStockLabel"_s);
    stock->setAlignment(Qt::AlignCenter);
    stock->setFont(poppins(9, QFont::Bold));
    stock->setFixedSize(25, 25);
    stock->setStyleSheet(u"background: white; border-radius: 12px; color: black;"_s);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(4);
    QLabel *name = label(QString(), poppins(11, QFont::Bold), u"tileNameLabel"_s, tile);
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bottom->addWidget(name, 1);
    QLabel *price = label(XalisFormat::format(product->prix) + u"f"_s, merriweather(11), u"tilePriceLabel"_s, tile);
    price->setStyleSheet(u"color: #003FA2;"_s);
    bottom->addWidget(price);
    column->addLayout(bottom);
    column->addStretch();

    // The picture covers its box and the name is cut to the room left once
    // the tile has its size.
    struct Fitter : QObject {
        Fitter(QPushButton *t, QLabel *p, QLabel *s, QLabel *n, QLabel *pr, QString text)
            : QObject(t)
            , tile(t)
            , picture(p)
            , stock(s)
            , name(n)
            , price(pr)
            , nom(std::move(text))
        {
            t->installEventFilter(this);
        }
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (watched == tile && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
                const int w = qMax(1, tile->width() - 10);
                picture->setPixmap(coverPixmap(u":/images/default.png"_s, QSize(w, 80), 8));
                stock->move(w - stock->width() - 3, 3);
                const int room = qMax(10, w - price->sizeHint().width() - 6);
                name->setText(name->fontMetrics().elidedText(nom, Qt::ElideRight, room));
            }
            return false;
        }
        QPushButton *tile;
        QLabel *picture;
        QLabel *stock;
        QLabel *name;
        QLabel *price;
        QString nom;
    };
    new Fitter(tile, picture, stock, name, price, product->nom);
    name->setToolTip(product->nom);
    return tile;
}

QWidget *Dashboards::buildCartRow(const CartRow &row, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(u"cartRowFrame"_s);
    frame->setProperty("productKey", row.key);
    frame->setFixedHeight(58);
    frame->setStyleSheet(u"#cartRowFrame { background: #F6F7F9; border-radius: 8px; }"_s);
    auto *line = new QHBoxLayout(frame);
    line->setContentsMargins(4, 6, 14, 6);
    line->setSpacing(6);

    auto *qt = new QPushButton(row.qt, frame);
    qt->setObjectName(u"qtButton"_s);
    qt->setFocusPolicy(Qt::NoFocus);
    qt->setCursor(Qt::PointingHandCursor);
    qt->setFixedWidth(30);
    qt->setFont(poppins(13, QFont::Bold));
    qt->setStyleSheet(u"QPushButton { border: none; background: transparent; }"_s);
    const qint64 key = row.key;
    connect(qt, &QPushButton::clicked, this, [this, key] {
        CartRow::removeOne(items, key);
        recomputeMontant();
        rebuild();
    });
    line->addWidget(qt);

    auto *picture = new QLabel(frame);
    picture->setPixmap(coverPixmap(u":/images/default.png"_s, QSize(40, 40), 6));
    picture->setFixedSize(40, 40);
    line->addWidget(picture);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    QLabel *name = label(QString(), poppins(13, QFont::Bold), u"cartNameLabel"_s, frame);
    name->setText(name->fontMetrics().elidedText(row.nom, Qt::ElideRight, 110));
    name->setToolTip(row.nom);
    texts->addWidget(name);
    QLabel *description = label(u"description"_s, poppins(11), QString(), frame);
    description->setStyleSheet(u"color: #9E9E9E;"_s);
    texts->addWidget(description);
    line->addLayout(texts, 1);

    auto *amount = new QPushButton(xalisFormat(QString::number(row.lineAmount())), frame);
    amount->setObjectName(u"lineAmountButton"_s);
    amount->setFocusPolicy(Qt::NoFocus);
    amount->setCursor(Qt::PointingHandCursor);
    amount->setFont(merriweather(12));
    amount->setStyleSheet(u"QPushButton { border: none; background: transparent; }"_s);
    connect(amount, &QPushButton::clicked, this, [this, key] {
        const qsizetype i = CartRow::indexOf(items, key);
        if (i >= 0) {
            Showdialogs(items.at(i));
        }
    });
    line->addWidget(amount);

    auto *remove = new QPushButton(u"x"_s, frame);
    remove->setObjectName(u"removeButton"_s);
    remove->setFocusPolicy(Qt::NoFocus);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setFixedSize(16, 16);
    remove->setFont(poppins(10, QFont::Bold));
    remove->setStyleSheet(u"QPushButton { background: #E53935; color: white; border: none; border-radius: 8px;"
                          " padding: 0 0 2px 0; }"_s);
    connect(remove, &QPushButton::clicked, this, [this, key] {
        CartRow::removeRow(items, key);
        recomputeMontant();
        rebuild();
    });
    // At the row's top-right corner, over the row's content.
    struct Corner : QObject {
        Corner(QFrame *f, QPushButton *b)
            : QObject(f)
            , frame(f)
            , button(b)
        {
            f->installEventFilter(this);
        }
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
                button->move(frame->width() - button->width() - 1, 1);
                button->raise();
            }
            return false;
        }
        QFrame *frame;
        QPushButton *button;
    };
    new Corner(frame, remove);
    return frame;
}

void Dashboards::recomputeMontant()
{
    montant = CartRow::subtotal(items);
}

void Dashboards::addToCart(const AllProduct &product)
{
    CartRow::addOne(items, product);
    recomputeMontant();
    rebuild();
}

void Dashboards::onSearchChanged(const QString &text)
{
    if (m_searchClearing) {
        return;
    }
    const QString needle = text.toLower();
    produits.clear();
    for (const auto &product : Boxes::getProducts()->records<AllProduct>()) {
        if (product->upcean.toLower().contains(needle) || product->nom.toLower().contains(needle)) {
            produits.append(product);
        }
    }
    rebuild();
    matchBarcode(text, false);
}

void Dashboards::onSearchReturn()
{
    matchBarcode(rechercheController->text(), true);
}

bool Dashboards::matchBarcode(const QString &text, bool onReturn)
{
    // "1" is what a product saved without a barcode carries.
    if (text.isEmpty() || text == u"1") {
        return false;
    }
    std::shared_ptr<AllProduct> match;
    bool longerCode = false;
    for (const auto &product : std::as_const(produits)) {
        if (product->upcean == text) {
            if (!match) {
                match = product;
            }
        } else if (product->upcean.startsWith(text)) {
            longerCode = true;
        }
    }
    // While typing, 123 must not be taken when 1234 is being scanned.
    if (!match || (longerCode && !onReturn)) {
        return false;
    }
    CartRow::addOne(items, *match);
    recomputeMontant();
    m_searchClearing = true;
    rechercheController->clear();
    m_searchClearing = false;
    produits.clear();
    for (const auto &product : Boxes::getProducts()->records<AllProduct>()) {
        produits.append(product);
    }
    rebuild();
    return true;
}

void Dashboards::onRecuChanged(const QString &text)
{
    recu = amountDigits(text);
}

void Dashboards::onVente()
{
    if (!RegisterSession::isOpen()) {
        _showCaisseDialog(creditRestant, depenseMois);
        return;
    }
    if (!recu) {
        return;
    }
    const bool empty = recuController->text().isEmpty();
    m_recuMessage->setText(empty ? kEmptyRecuMessage : QString());
    m_recuMessage->setVisible(empty);
    if (empty) {
        return;
    }
    paiementLance = true;
    rebuild();
    Showdialogs2(montantTtc, QString::number(montantTva));
}

void Dashboards::onCredit()
{
    if (paiementLance) {
        return;
    }
    Showdialogs3(items, u""_s, u""_s);
}

void Dashboards::openChipPage(QWidget *page)
{
    Navigator *nav = Navigator::instance();
    if (!nav) {
        delete page;
        return;
    }
    nav->push(page);
    nav->whenClosed(page, this, [this](const QVariant &) { rebuild(); });
}

void Dashboards::Showdialogs(const CartRow &row)
{
    PrixDialog::open(row, this, [this](qint64 key, const QString &prix) {
        PrixDialog::applyTo(items, key, prix);
        recomputeMontant();
        rebuild();
    });
}

void Dashboards::Showdialogs2(qint64 total, const QString &tvaText)
{
    if (Navigator *nav = Navigator::instance()) {
        m_paymentDialog = new PaymentDialog(this, total, tvaText);
        nav->showDialog(m_paymentDialog, true);
    }
}

void Dashboards::alertComplement(qint64 remaining, const QString &mode)
{
    if (Navigator *nav = Navigator::instance()) {
        m_complementDialog = new ComplementDialog(this, remaining, mode);
        nav->showDialog(m_complementDialog, true);
    }
}

void Dashboards::Showdialogs3(const QList<CartRow> &cart, const QString &mode, const QString &mtc)
{
    if (Navigator *nav = Navigator::instance()) {
        AddeurCArgs args;
        args.cpar = u"Crédit"_s;
        args.mode = mode;
        args.mtc = mtc;
        args.recu = recu;
        args.montant = montant;
        args.items = cart;
        args.ttva = double(montantTva);
        nav->showDialog(new CreditDialog(args), true);
    }
}

void Dashboards::_showCaisseDialog(qint64 credit, qint64 depense)
{
    if (Navigator *nav = Navigator::instance()) {
        nav->showDialog(new AddCaisse(credit, depense), false);
    }
}

void Dashboards::setSaleEnCours(bool busy)
{
    enCours = busy;
    rebuild();
}

void Dashboards::createVente(const QString &type, const QString &mode, const QString &cpar, const QString &mtc,
                             const QString &tvaText)
{
    // The sale is dated when its payment is validated: the screen may well
    // have been made before the register was opened.
    dateVente = Clock::now();
    SaleWriter::Draft draft;
    draft.upid = RecordText::idText(upid);
    draft.date = dateVente;
    draft.montant = montant;
    draft.items = items;
    draft.recu = recu;
    draft.type = type;
    draft.mode = mode;
    draft.cpar = cpar;
    draft.mtc = mtc;
    draft.tva = tvaText;
    SaleRecorder::instance().record(std::move(draft), this, [this](const SaleRecorder::Result &result) {
        if (result.vente) {
            items = result.items;
        }
        enCours = false;
        rebuild();
    });
}

void Dashboards::openComplement(qint64 remaining, const QString &mode)
{
    alertComplement(remaining, mode);
}

void Dashboards::openCredit(const QList<CartRow> &cart, const QString &mode, const QString &mtc)
{
    Showdialogs3(cart, mode, mtc);
}
