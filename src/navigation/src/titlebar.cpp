/*
 * Builds a 56-pixel title band: an optional back arrow, then the title label stretched over the
 * rest of the row. The arrow comes from the static backArrow() factory, which other bands can use
 * on their own and pair with whiteOnDark() for dark backgrounds. A click asks the running
 * Navigator to close whatever route holds this band. The title's colour is set only through
 * setAccent(), which the constructor calls with a default blue.
 */
#include "navigation/src/titlebar.h"

#include "common/appfonts.h"
#include "navigation/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

TitleBar::TitleBar(const QString &title, bool backArrow, QWidget *parent)
    : QWidget(parent)
    , m_title(new QLabel(title, this))
{
    setObjectName(QStringLiteral("titleBarWidget"));
    setFixedHeight(56);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    if (backArrow) {
        // Qualified, because inside the constructor the bool parameter backArrow hides the static
        // function.
        m_back = TitleBar::backArrow(QStringLiteral("backButton"), this);
        connect(m_back, &QToolButton::clicked, this, [this] {
            // With no navigator alive the click does nothing. close() gets the band itself, so the
            // page, dialog or sheet holding it is closed.
            if (Navigator *nav = Navigator::instance()) {
                nav->close(this);
            }
        });
        row->addWidget(m_back);
    }
    m_title->setObjectName(QStringLiteral("titleLabel"));
    m_title->setFont(AppFonts::poppinsFont(18, QFont::DemiBold));
    row->addWidget(m_title, 1);
    setAccent(QColor(0xFF003FA2));
}

QToolButton *TitleBar::backArrow(const QString &name, QWidget *parent)
{
    auto *back = new QToolButton(parent);
    back->setObjectName(name);
    // The code point draws as an arrow only in the icon font set just below.
    back->setText(QString(QChar(0xF060))); // arrow-left
    QFont icon(AppFonts::icons());
    icon.setPixelSize(18);
    icon.setWeight(QFont::Black);
    back->setFont(icon);
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    return back;
}

void TitleBar::whiteOnDark(QToolButton *arrow)
{
    // The style's own hover and pressed panels are light: a white arrow
    // over them would vanish.
    arrow->setStyleSheet(QStringLiteral("QToolButton { color: white; background: transparent; border: none; "
                                        "border-radius: 6px; padding: 6px; }"
                                        " QToolButton:hover { background: rgba(255, 255, 255, 46); }"
                                        " QToolButton:pressed { background: rgba(255, 255, 255, 92); }"
                                        " QToolButton:disabled { color: #8FA8D8; }"));
}

QString TitleBar::title() const
{
    return m_title->text();
}

void TitleBar::setTitle(const QString &title)
{
    m_title->setText(title);
}

void TitleBar::setAccent(const QColor &accent)
{
    // Set on the label alone, so the back arrow keeps its own colour; name() gives "#rrggbb", so
    // the accent's alpha is dropped (0xFF003FA2 becomes "#003fa2").
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(accent.name()));
}
