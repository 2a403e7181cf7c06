/*
 * Builds a white rounded card with a barcode picture of the given text above a "Créer" button.
 * Clicking the button emits created() with the barcode's current text, and capture() writes that
 * picture as a PNG through PictureFolder, named after the text. The barcode widget holds the text,
 * so text() and capture() both read it from there.
 */
#include "product/barcodepanel.h"

#include "common/appfonts.h"
#include "common/barcodeview.h"
#include "platform/picker/picturefolder.h"

#include <QPushButton>
#include <QVBoxLayout>

BarcodePanel::BarcodePanel(const QString &text, int buttonWidth, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("barcodePanel"));
    setStyleSheet(QStringLiteral("#barcodePanel { background: white; border-radius: 20px; }"
                                 " #creerButton { background: #003FA2; color: white; border: none;"
                                 " border-radius: 8px; min-height: 42px; }"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    // The picture must scan once printed: white behind the bars and a quiet
    // zone of ten modules on each side.
    m_barcode = new BarcodeView(text, this);
    m_barcode->setModuleWidth(2);
    m_barcode->setBarHeight(80);
    m_barcode->setQuietZone(10);
    m_barcode->setBackground(Qt::white);
    m_barcode->setFont(AppFonts::poppinsFont(14));
    // Fixed to its own size hint after the module width, bar height, quiet zone and font are set,
    // so the layout can neither stretch nor squeeze the bars.
    m_barcode->setFixedSize(m_barcode->sizeHint());
    column->addWidget(m_barcode, 0, Qt::AlignHCenter);

    m_create = new QPushButton(QStringLiteral("Créer"), this);
    m_create->setObjectName(QStringLiteral("creerButton"));
    m_create->setCursor(Qt::PointingHandCursor);
    m_create->setFont(AppFonts::poppinsFont(15, QFont::DemiBold));
    // Never narrower than 120: a computed width of 96 still gives 120.
    m_create->setFixedWidth(qMax(120, buttonWidth));
    connect(m_create, &QPushButton::clicked, this, [this] { emit created(this->text()); });
    column->addWidget(m_create, 0, Qt::AlignHCenter);
}

QString BarcodePanel::text() const
{
    return m_barcode->text();
}

QString BarcodePanel::capture(QString *error)
{
    return PictureFolder::writePng(text(), m_barcode->toImage(), error);
}
