/*
 * Shows when the last synchronisation happened and starts a new one on tap. rebuild reads the
 * pending replacement note or, when none exists, the last acknowledgement, and shows its day and
 * time or only the icon. onTap first waits on the connectivity check, then on the tile's one-shot
 * sync flag and on the session's busy state, and only then pushes the update screen. rebuild runs
 * again when that screen closes.
 */
#include "shop/synctile.h"

#include "common/appfonts.h"
#include "common/dateur.h"
#include "navigation/alerts.h"
#include "navigation/navigator.h"
#include "platform/net/connectivity.h"
#include "shop/updates.h"
#include "store/boxerror.h"
#include "sync/pendingreplacement.h"
#include "sync/sessionwork.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr char32_t kRefreshGlyph = 0xF021; // Font Awesome "arrows-rotate"
const QColor kBlue(0xFF003FA2);
} // namespace

SyncTile::SyncTile(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"syncTileWidget"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_button = new QPushButton(this);
    m_button->setObjectName(u"syncButton"_s);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setMinimumSize(70, 70);
    m_button->setStyleSheet(u"QPushButton { background: white; border: 1px solid #DDDDDD; border-radius: 10px; }"_s);
    outer->addWidget(m_button);

    auto *column = new QVBoxLayout(m_button);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(2);
    m_icon = new QLabel(QString::fromUcs4(&kRefreshGlyph, 1), m_button);
    m_icon->setObjectName(u"syncIconLabel"_s);
    m_icon->setAlignment(Qt::AlignCenter);
    m_day = new QLabel(m_button);
    m_day->setObjectName(u"syncDayLabel"_s);
    m_time = new QLabel(m_button);
    m_time->setObjectName(u"syncTimeLabel"_s);
    for (QLabel *line : {m_day, m_time}) {
        line->setAlignment(Qt::AlignCenter);
        line->setFont(AppFonts::poppinsFont(10));
    }
    column->addStretch();
    column->addWidget(m_icon);
    column->addWidget(m_day);
    column->addWidget(m_time);
    column->addStretch();

    connect(m_button, &QPushButton::clicked, this, &SyncTile::onTap);
    rebuild();
}

void SyncTile::rebuild()
{
    QString last;
    try {
        // While a replacement is under way, the synchronisation before it.
        const auto pending = PendingReplacement::read();
        // The note's lastSync is used while a replacement is pending, so the interrupted
        // synchronisation is never shown.
        last = pending ? pending->lastSync : PendingReplacement::lastAcknowledged();
    } catch (const BoxError &e) {
        qWarning().noquote() << "sync tile:" << e.message();
    }
    const bool shown = !last.isEmpty();
    QFont iconFont(AppFonts::icons());
    // The icon grows when there are no day and time lines under it.
    iconFont.setPixelSize(shown ? 20 : 26);
    m_icon->setFont(iconFont);
    m_icon->setStyleSheet(u"color: %1; background: transparent;"_s.arg(kBlue.name()));
    m_day->setVisible(shown);
    m_time->setVisible(shown);
    if (shown) {
        // The text holds milliseconds since the epoch; a text that is not a number reads as 0.
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(last.toLongLong());
        const Dateur d;
        m_day->setText(Dateur::format(when, d.displayDayFormat));
        m_time->setText(Dateur::format(when, d.timeFormat));
    }
}

void SyncTile::onTap()
{
    // The answer arrives in the callback, so everything below runs after the check completes.
    Connectivity::instance().check(this, [this](bool reachable) {
        if (!reachable) {
            Alerts::noInternet(this);
            return;
        }
        // Once the flag is "0" every later tap stops here; nothing in this file sets it back to
        // "1".
        if (sync != u"1") {
            return;
        }
        // One download at a time: a shop's creation may still be downloading.
        if (SessionWork::instance().isBusy()) {
            Alerts::Alert alert;
            alert.text = Alerts::waitText();
            alert.buttons = {u"OK"_s};
            Alerts::show(alert, this);
            return;
        }
        // The flag is lowered before the screen is pushed, so a second tap while it is open does
        // nothing.
        sync = u"0"_s;
        rebuild();
        auto *screen = new MakeUpdates;
        Navigator *nav = Navigator::instance();
        nav->pushFromBottom(screen);
        // Rebuilding on close picks up the acknowledgement the synchronisation may have stored.
        nav->whenClosed(screen, this, [this](const QVariant &) { rebuild(); });
    });
}
