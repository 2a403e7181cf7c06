/*
 * Turns the store's write, compaction and recovery signals into French messages for the cashier,
 * while the store's own error text goes to the log. The constructor connects three store signals
 * to handlers that log and then decide, through m_told, whether to speak: within a failing spell
 * only the first write failure raises an alert, and writesSaved ends the spell, closes that alert
 * if it is still up and reports the recovery. tell() either hands the text to a test reporter or
 * shows an alert, keeping the failure alert's widget so the recovery can close it.
 */
#include "navigation/diskalert.h"

#include "navigation/alerts.h"
#include "navigation/navigator.h"
#include "startup.h"
#include "store/boxfilesystem.h"
#include "store/boxstore.h"

#include <QDebug>

using namespace Qt::StringLiterals;

DiskAlert::DiskAlert(BoxStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    // The connections use this object as receiver, so they end when it is destroyed; m_store is
    // guarded separately because the store may go first.
    connect(store, &BoxStore::writeFailed, this, &DiskAlert::onWriteFailed);
    connect(store, &BoxStore::compactionFailed, this, &DiskAlert::onCompactionFailed);
    connect(store, &BoxStore::writesSaved, this, &DiskAlert::onWritesSaved);
}

void DiskAlert::setReporter(Reporter reporter)
{
    m_reporter = std::move(reporter);
}

QString DiskAlert::failureText(const QString &what, const QString &message)
{
    return u"%1 : libérez de la place ou vérifiez le disque. (%2)"_s.arg(what, diskWords(message));
}

QString DiskAlert::diskWords(const QString &message)
{
    // The system's words as the store's file system gives them (English
    // whatever the locale), each with what the cashier reads instead.
    static const std::pair<QLatin1StringView, QString> french[] = {
        {"No space left on device"_L1, u"disque plein"_s},
        {"Disk quota exceeded"_L1, u"quota du disque dépassé"_s},
        {"Input/output error"_L1, u"erreur d'entrée/sortie du disque"_s},
        {"Read-only file system"_L1, u"disque en lecture seule"_s},
        {"Permission denied"_L1, u"accès refusé"_s},
        {"Operation not permitted"_L1, u"opération non permise"_s},
    };
    const QString words = BoxFileSystem::systemError(message);
    for (const auto &[system, text] : french) {
        // A prefix match, so a system phrase followed by more detail still maps: words beginning
        // "No space left on device" give "disque plein".
        if (words.startsWith(system)) {
            return text;
        }
    }
    // Any error not in the table reaches the cashier unchanged, in the system's words.
    return words;
}

QString DiskAlert::savedText()
{
    return u"Enregistrement rétabli sur le disque : vos données sont sauvegardées."_s;
}

QString DiskAlert::compactionText(const QString &box, const QString &message)
{
    return u"La boîte « %1 » n'a pas pu être compactée (%2). L'enregistrement est bien sauvegardé."_s.arg(
        box, diskWords(message));
}

void DiskAlert::onWriteFailed(const QString &box, const QString &key, const QString &message)
{
    Q_UNUSED(key)
    qWarning().noquote() << u"Write to box %1 failed: %2"_s.arg(box, message);
    // m_told stays true until onWritesSaved, so further failures on any box during the spell are
    // only logged.
    if (!m_told) {
        m_told = true;
        tell(Startup::writeFailureText(message), true);
    }
}

void DiskAlert::onCompactionFailed(const QString &box, const QString &message)
{
    qWarning().noquote() << u"Compaction of box %1 failed: %2"_s.arg(box, message);
    // Its record is saved only if the store's sync after it went through.
    if (m_store && m_store->writesFailing()) {
        if (!m_told) {
            m_told = true;
            tell(Startup::writeFailureText(message), true);
        }
        return;
    }
    // Not gated by m_told and not kept in m_card: each compaction failure outside a spell gets its
    // own dismissible message.
    tell(compactionText(box, message), false);
}

void DiskAlert::onWritesSaved()
{
    // A save with no alert raised before stays silent, so ordinary saves show nothing.
    if (!m_told) {
        return;
    }
    m_told = false;
    // m_card is a QPointer: if the cashier already pressed OK it is null and nothing is closed.
    if (m_card) {
        if (Navigator *nav = Navigator::instance()) {
            nav->closeDialog(m_card);
        }
    }
    tell(savedText(), false);
}

void DiskAlert::tell(const QString &text, bool failure)
{
    // With a reporter set no alert is shown and m_card is never set, so a later recovery has
    // nothing to close.
    if (m_reporter) {
        m_reporter(text);
        return;
    }
    Alerts::Alert alert;
    alert.text = text;
    alert.buttons = {u"OK"_s};
    alert.warningIcon = failure;
    // The failure waits for its "OK" (or for the heal); the good news
    // goes with a tap anywhere.
    alert.dismissible = !failure;
    QWidget *card = Alerts::show(alert);
    if (failure) {
        m_card = card;
    }
}
