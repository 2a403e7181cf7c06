/*
 * Builds a header chip as a push button holding a box layout, horizontal for Shape::Row and
 * vertical for Shape::Stack, with a caption label and an amount label. m_shape is kept so
 * setBackground can pick the corner radius after construction. opens wires a click to building a
 * page, pushing it on the Navigator, and calling closed when the navigator reports the page
 * closed.
 */
#include "vente/chipbutton.h"

#include "common/appfonts.h"
#include "common/viewkit.h"
#include "navigation/navigator.h"

#include <QBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

ChipButton::ChipButton(const QString &caption, const QColor &colour, const QString &name, Shape shape, QWidget *parent)
    : QPushButton(parent)
    , m_shape(shape)
{
    const bool row = shape == Shape::Row;
    setObjectName(name + u"ChipButton"_s);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    if (!row) {
        // Only the stacked chip has a fixed size; a row chip grows with its labels.
        setFixedSize(160, 52);
    }
    setBackground(colour);

    auto *inner = new QBoxLayout(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, this);
    if (row) {
        // A button's own size hint knows nothing of its children.
        inner->setSizeConstraint(QLayout::SetMinimumSize);
        inner->setContentsMargins(6, 6, 12, 6);
        inner->setSpacing(8);
    } else {
        inner->setContentsMargins(12, 5, 12, 5);
        inner->setSpacing(1);
    }
    QLabel *box = ViewKit::label(caption, AppFonts::poppinsFont(row ? 11 : 10, QFont::DemiBold), QString(), this);
    // The caption text takes the chip's colour at creation, so a later setBackground leaves it
    // unchanged.
    box->setStyleSheet(u"background: white; color: %1; border-radius: %2px; padding: %3 6px;"_s.arg(
        colour.name(), row ? u"6"_s : u"5"_s, row ? u"2px"_s : u"0px"_s));
    if (row) {
        inner->addWidget(box);
    } else {
        box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        inner->addWidget(box, 0, Qt::AlignLeft);
    }
    m_amount = ViewKit::label(QString(), AppFonts::merriweatherFont(13), name + u"AmountLabel"_s, this);
    m_amount->setStyleSheet(u"color: white;"_s);
    inner->addWidget(m_amount);
}

void ChipButton::setBackground(const QColor &colour)
{
    // The selector names only this button, so the white caption box and amount label keep their
    // own styles.
    setStyleSheet(u"QPushButton#%1 { background: %2; border: none; border-radius: %3px; }"_s.arg(
        objectName(), colour.name(), m_shape == Shape::Row ? u"17"_s : u"12"_s));
}

void ChipButton::opens(std::function<QWidget *()> make, QObject *context, std::function<void()> closed)
{
    // With context as the receiver, the click connection ends once context is destroyed.
    connect(this, &QPushButton::clicked, context, [make, context, closed] {
        QWidget *page = make();
        Navigator *nav = Navigator::instance();
        if (!nav) {
            // With no navigator, the freshly built page would have no owner, so it is deleted.
            delete page;
            return;
        }
        nav->push(page);
        nav->whenClosed(page, context, [closed](const QVariant &) { closed(); });
    });
}
