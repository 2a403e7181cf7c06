/*
 * Builds the search bar of a product grid: an icon-font glyph in grey, then a frameless,
 * transparent line edit that takes the rest of the width, inside a white rounded frame. The left
 * and right margins are fixed at 14; the caller gives the top and bottom ones.
 */
#include "vente/searchframe.h"

#include "common/appfonts.h"
#include "common/viewkit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;

SearchFrame::SearchFrame(int verticalMargin, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(u"searchFrame"_s);
    // The ID selector limits the white rounded background to this frame, so the child label and
    // line edit do not pick it up.
    setStyleSheet(u"#searchFrame { background: white; border-radius: 10px; }"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, verticalMargin, 14, verticalMargin);
    QFont glassFont(AppFonts::icons());
    glassFont.setPixelSize(16);
    glassFont.setWeight(QFont::Black);
    QLabel *glass = ViewKit::label(QString(QChar(0xF002)), glassFont, QString(), this); // magnifying-glass
    glass->setStyleSheet(u"color: #9E9E9E;"_s);
    row->addWidget(glass);
    m_lineEdit = new QLineEdit(this);
    m_lineEdit->setObjectName(u"rechercheLineEdit"_s);
    m_lineEdit->setPlaceholderText(u"Rechercher"_s);
    m_lineEdit->setFrame(false);
    m_lineEdit->setFont(AppFonts::poppinsFont(15));
    m_lineEdit->setStyleSheet(u"QLineEdit { background: transparent; border: none; padding: 6px; }"_s);
    // Stretch 1 gives the line edit all the width the glyph leaves.
    row->addWidget(m_lineEdit, 1);
}
