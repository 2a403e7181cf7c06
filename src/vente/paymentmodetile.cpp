/*
 * A button showing one payment mode's picture, its optional label and a hidden BusyIndicator.
 * setBusy swaps the indicator in for the picture and the label, or back again. The static modes
 * table gives each mode its recorded code, picture resource, label, object name and dark flag. The
 * dark flag makes the background black, the label white and the indicator white.
 */
#include "vente/paymentmodetile.h"

#include "common/appfonts.h"
#include "vente/busyindicator.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

const QList<PaymentModeTile::Mode> &PaymentModeTile::modes()
{
    // A function-local static, built on the first call and returned by reference afterwards. Its
    // order is the order of the tiles in the grid.
    static const QList<Mode> list{
        {u"Cash"_s, u":/images/cash.png"_s, u"Cash"_s, false, u"cashTileButton"_s},
        {u"Wave"_s, u":/images/wave.png"_s, QString(), false, u"waveTileButton"_s},
        {u"OrangeMoney"_s, u":/images/omt.png"_s, QString(), true, u"orangeMoneyTileButton"_s},
        {u"Carte"_s, u":/images/visa.png"_s, u"Carte"_s, false, u"carteTileButton"_s},
    };
    return list;
}

PaymentModeTile::PaymentModeTile(const Mode &mode, int pictureHeight, int barePictureHeight, QWidget *parent)
    : QPushButton(parent)
    , m_mode(mode)
    , m_picture(new QLabel(this))
    , m_busyIndicator(new BusyIndicator(28, mode.dark ? QColor(Qt::white) : QColor(0xFF003FA2), this))
{
    setObjectName(mode.objectName);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setMinimumHeight(80);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setStyleSheet(u"QPushButton { background: %1; border: 1px solid #E0E0E0; border-radius: 10px; }"
                  " QPushButton:hover { border-color: #003FA2; }"_s.arg(mode.dark ? u"black"_s : u"white"_s));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    column->addStretch();

    // A tile without a label gets the other height. In the payment dialog, Cash is drawn at 50 and
    // Wave at 60.
    const int height = mode.label.isEmpty() ? barePictureHeight : pictureHeight;
    const QPixmap pixmap(mode.picture);
    m_picture->setObjectName(u"modePictureLabel"_s);
    m_picture->setAlignment(Qt::AlignCenter);
    // When the resource cannot be loaded, the label keeps no pixmap and the tile shows only its
    // caption, if it has one.
    if (!pixmap.isNull()) {
        m_picture->setPixmap(pixmap.scaledToHeight(height, Qt::SmoothTransformation));
    }
    column->addWidget(m_picture, 0, Qt::AlignHCenter);
    if (!mode.label.isEmpty()) {
        m_label = new QLabel(mode.label, this);
        m_label->setObjectName(u"modeLabel"_s);
        m_label->setFont(AppFonts::poppinsFont(14, QFont::DemiBold));
        m_label->setStyleSheet(mode.dark ? u"color: white;"_s : u"color: black;"_s);
        column->addWidget(m_label, 0, Qt::AlignHCenter);
    }
    column->addWidget(m_busyIndicator, 0, Qt::AlignHCenter);
    column->addStretch();
    // Hidden until setBusy(true). The indicator still takes its place in the layout order, between
    // the label and the bottom stretch.
    m_busyIndicator->hide();
}

void PaymentModeTile::setBusy(bool busy)
{
    m_busy = busy;
    m_picture->setVisible(!busy);
    if (m_label) {
        m_label->setVisible(!busy);
    }
    // The label is skipped for bare tiles, because m_label stays null when the mode has no
    // caption.
    m_busyIndicator->setVisible(busy);
}
