/*
 * Builds a fixed 64-pixel white bar with a back arrow, the name over the phone, a round 40-pixel
 * picture and a "Modifier" button. The labels and picture start empty and are filled from a
 * contact only when showContact is called.
 */
#include "crm/historyheader.h"

#include "common/appfonts.h"
#include "common/viewkit.h"
#include "crm/contactpicture.h"
#include "models/alluser.h"
#include "navigation/navigator.h"
#include "navigation/src/titlebar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QColor blue(0xFF003FA2);
constexpr int pictureSide = 40;
} // namespace

HistoryHeader::HistoryHeader(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"titleBarWidget"_s);
    ViewKit::fillBackground(this, Qt::white);
    setFixedHeight(64);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);

    auto *back = TitleBar::backArrow(u"backButton"_s, this);
    back->setStyleSheet(u"color: black;"_s);
    row->addWidget(back);

    auto *title = new QVBoxLayout;
    title->setSpacing(0);
    m_nomLabel = ViewKit::label(QString(), AppFonts::poppinsFont(18, QFont::DemiBold), u"nomLabel"_s, this);
    m_telephoneLabel = ViewKit::label(QString(), AppFonts::poppinsFont(13), u"telephoneLabel"_s, this);
    for (QLabel *l : {m_nomLabel, m_telephoneLabel}) {
        l->setStyleSheet(u"color: %1;"_s.arg(blue.name()));
        title->addWidget(l);
    }
    row->addLayout(title, 1);

    m_pictureLabel = new QLabel(this);
    m_pictureLabel->setObjectName(u"pictureLabel"_s);
    m_pictureLabel->setFixedSize(pictureSide, pictureSide);
    row->addWidget(m_pictureLabel);

    m_modifierButton = ViewKit::flatButton(u"Modifier"_s, u"modifierButton"_s, this);
    m_modifierButton->setFont(AppFonts::poppinsFont(14));
    m_modifierButton->setStyleSheet(u"QPushButton { color: black; background: white; border: none; padding: 6px; }"_s);
    row->addWidget(m_modifierButton);

    // Closes through the navigator with the header itself and no result; nothing happens when
    // there is no navigator.
    connect(back, &QToolButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::instance()) {
            nav->close(this);
        }
    });
}

// Can be called again, for example after the contact was edited, and each call replaces all three
// values.
void HistoryHeader::showContact(const AllUser &contact)
{
    m_nomLabel->setText(contact.nom);
    m_telephoneLabel->setText(contact.telephone);
    // The picture is cropped to cover the circle and drawn with the blue of the texts and the
    // extra size argument given here.
    m_pictureLabel->setPixmap(ContactPicture::oval(ContactPicture::image(contact.avatar),
                                                   QSize(pictureSide, pictureSide), ContactPicture::Fit::Cover, blue,
                                                   3));
}
