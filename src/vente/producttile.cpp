/*
 * Builds one product's tile as a self-painted button whose layout depends on its Look. The
 * constructor sets up the picture, a stock badge floating over it, the name and the price. Because
 * their final sizes are known only after layout, an event filter calls fit on Resize and Show. fit
 * scales the picture, places the badge at the top right and passes the free width to showName,
 * which elides the name. The tile keeps only a weak_ptr to its product, so a tap after the product
 * is released emits nothing.
 */
#include "vente/producttile.h"

#include "common/amount.h"
#include "common/appfonts.h"
#include "common/viewkit.h"
#include "common/xalisformat.h"
#include "models/allproduct.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Painted rather than styled: a style sheet per tile cost more than the rest
// of the tile, and a till shows dozens of them at once.
class StockBadge : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    // The pill is drawn before the text: a rounded rectangle whose radius is half the height. A
    // square badge (25x25 on the till) therefore becomes a circle, and a wider one becomes a pill.
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        // height() / 2 is integer division done before the conversion, so a height of 25 gives a
        // radius of 12.
        const qreal radius = height() / 2;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
        // Our painter must end before QLabel opens its own on the same widget, since a device
        // takes one active painter at a time.
        painter.end();
        QLabel::paintEvent(event);
    }
};

// The colour goes through the palette rather than a style sheet, which keeps tiles cheap in the
// way the badge's comment describes.
void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

} // namespace

ProductTile::ProductTile(const std::shared_ptr<AllProduct> &product, Look look, QWidget *parent)
    : QPushButton(parent)
    , m_product(product)
    , m_look(look)
    , m_nom(product->nom)
    , m_picture(new QLabel(this))
{
    using AppFonts::merriweatherFont;
    using AppFonts::poppinsFont;
    using ViewKit::label;

    const bool till = look == Look::Till;
    setObjectName(u"productTileButton"_s);
    setProperty("productKey", product->boxKey());
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_nom);
    // The weak pointer is locked at tap time, so a released product makes the tap do nothing.
    connect(this, &QPushButton::clicked, this, [this] {
        if (const auto p = m_product.lock()) {
            emit tapped(*p);
        }
    });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(till ? QMargins(5, 5, 5, 5) : QMargins(6, 6, 6, 8));
    column->setSpacing(till ? 3 : 4);
    m_picture->setObjectName(u"tilePictureLabel"_s);
    if (till) {
        m_picture->setFixedHeight(80);
        // An ignored width keeps the pixmap from widening the tile; fit sizes the pixmap to the
        // tile instead.
        m_picture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        column->addWidget(m_picture);
    } else {
        // Ignored in both directions and given stretch 1, the picture takes whatever height the
        // name and price leave.
        m_picture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        column->addWidget(m_picture, 1);
    }

    // The badge is a child of the picture and not of the layout, so it floats over it and is
    // placed by move() in fit.
    m_stock = new StockBadge(stockText(*product), m_picture);
    m_stock->setFont(poppinsFont(till ? 9 : 10, QFont::Bold));
    m_stock->setObjectName(u"tileStockLabel"_s);
    m_stock->setAlignment(Qt::AlignCenter);
    setTextColour(m_stock, Qt::black);
    if (till) {
        m_stock->setFixedSize(25, 25);
    } else {
        // On the menu the badge grows with its text (adjustSize in fit) from 26 upwards; on the
        // till it stays 25 square.
        m_stock->setMinimumSize(26, 26);
        m_stock->setContentsMargins(4, 0, 4, 0);
    }

    const int textSize = till ? 11 : 13;
    m_name = label(QString(), poppinsFont(textSize, QFont::Bold), u"tileNameLabel"_s, this);
    // The name must not widen the tile; showName cuts it to the room instead.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_name->setToolTip(m_nom);
    m_price = label(XalisFormat::format(product->prix) + u"f"_s, merriweatherFont(textSize), u"tilePriceLabel"_s, this);
    setTextColour(m_price, QColor(0xFF003FA2));
    if (till) {
        auto *bottom = new QHBoxLayout;
        bottom->setSpacing(4);
        bottom->addWidget(m_name, 1);
        bottom->addWidget(m_price);
        column->addLayout(bottom);
        // The stretch keeps the card's content at its top.
        column->addStretch();
    } else {
        column->addWidget(m_name);
        column->addWidget(m_price);
    }

    // The picture, the badge and the name are fitted once the tile has its size.
    installEventFilter(this);
    // The menu's picture gets its size from the layout after the tile is resized, so its own
    // resize has to trigger fit again.
    if (!till) {
        m_picture->installEventFilter(this);
    }
}

void ProductTile::paintEvent(QPaintEvent *)
{
    // A card without border: grey on the till, white on the menu, a shade
    // darker while pressed.
    const bool till = m_look == Look::Till;
    QColor colour = till ? QColor(0xFFE4E7EB) : QColor(Qt::white);
    if (isDown()) {
        colour = till ? QColor(0xFFD5D9DE) : QColor(0xFFEEF0F3);
    }
    // The corners are rounded a little less on the till.
    const qreal radius = till ? 10 : 12;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

QString ProductTile::stockText(const AllProduct &product)
{
    if (product.tpd == u"Service") {
        // A "Service" quantity that does not read as a number is shown as stored, as is the
        // quantity of any other product.
        if (const std::optional<qint64> n = readAmount(product.quant)) {
            return QString::number(qAbs(*n));
        }
    }
    return product.quant;
}

bool ProductTile::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == this || watched == m_picture)
        && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        fit();
    }
    // The event is passed on, never swallowed.
    return QPushButton::eventFilter(watched, event);
}

void ProductTile::fit()
{
    if (m_look == Look::Till) {
        // The picture's own size lags behind the tile's here: the layout
        // resizes it after this event.
        const int w = qMax(1, width() - 10);
        m_picture->setPixmap(ViewKit::coverPixmap(u":/images/default.png"_s, QSize(w, 80), 8));
        m_stock->move(w - m_stock->width() - 3, 3);
        showName(qMax(10, w - m_price->sizeHint().width() - 6));
        return;
    }
    const QSize size = m_picture->size();
    // The pixmap is made again only when the size changed, and is skipped while the picture still
    // has no size.
    if (!size.isEmpty() && m_picture->pixmap().size() != size) {
        m_picture->setPixmap(ViewKit::coverPixmap(u":/images/default.png"_s, size, 10));
    }
    m_stock->adjustSize();
    m_stock->move(size.width() - m_stock->width() - 4, 4);
    // The name gets the tile's width less the menu's 6 + 6 margins.
    showName(qMax(10, width() - 12));
}

void ProductTile::showName(int room)
{
    // Qt::ElideRight keeps the start of the name and ends it with an ellipsis.
    const QString shown = m_name->fontMetrics().elidedText(m_nom, Qt::ElideRight, room);
    m_name->setText(shown);
    // "Riz brisé 5 kg" and "Riz brisé 25 kg" both read "Riz bris…": the
    // whole tile then tells the whole name.
    setToolTip(shown == m_nom ? QString() : m_nom);
}
