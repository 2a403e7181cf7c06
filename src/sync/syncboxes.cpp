/*
 * Names the boxes each synchronisation road empties, and empties them through the store. The code
 * check's list is the synchronisation's without "teamse", "caisse" and "validcaisse"; the shop
 * switch's is the code check's without "lasts"; the shop creation's is the synchronisation's first
 * eight.
 */
#include "sync/syncboxes.h"

#include "models/recordadapters.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "store/boxstore.h"

#include <QDebug>

using namespace Qt::StringLiterals;

QStringList SyncBoxes::synchronisation()
{
    // Fifteen names, emptied in this order by empty().
    return {u"prodcts"_s,   u"stocks"_s,  u"allsventttes"_s, u"ussers"_s, u"items"_s,
            u"reglments"_s, u"indates"_s, u"configs"_s,      u"inventors"_s, u"tabales"_s,
            u"ventabs"_s,   u"lasts"_s,   u"teamse"_s,       u"caisse"_s, u"validcaisse"_s};
}

QStringList SyncBoxes::codeCheck()
{
    return {u"prodcts"_s, u"stocks"_s,  u"allsventttes"_s, u"ussers"_s,  u"items"_s,   u"reglments"_s,
            u"indates"_s, u"configs"_s, u"inventors"_s,    u"tabales"_s, u"ventabs"_s, u"lasts"_s};
}

QStringList SyncBoxes::shopCreation()
{
    return {u"prodcts"_s,   u"stocks"_s,  u"allsventttes"_s, u"ussers"_s,
            u"items"_s,     u"reglments"_s, u"indates"_s,    u"configs"_s};
}

QStringList SyncBoxes::shopSwitch()
{
    return {u"prodcts"_s, u"stocks"_s,  u"allsventttes"_s, u"ussers"_s,  u"items"_s,  u"reglments"_s,
            u"indates"_s, u"configs"_s, u"inventors"_s,    u"tabales"_s, u"ventabs"_s};
}

std::vector<Box *> SyncBoxes::open(const QStringList &boxes)
{
    BoxStore *store = BoxStore::instance();
    std::vector<Box *> opened;
    opened.reserve(std::size_t(boxes.size()));
    for (const QString &name : boxes) {
        // A name with no record kind is opened with no type rather than refused.
        const RecordKind *kind = recordKindForBox(name);
        opened.push_back(store->box(name, kind ? &kind->type : nullptr));
    }
    return opened;
}

bool SyncBoxes::empty(const QStringList &boxes, QString *error)
{
    try {
        // Every box is opened before any is emptied, so a box that cannot be opened throws before
        // anything is cleared.
        const std::vector<Box *> opened = open(boxes);
        for (qsizetype i = 0; i < boxes.size(); ++i) {
            QString message;
            // A negative count from clear() is the failure; the boxes before this one stay
            // emptied.
            if (opened[std::size_t(i)]->clear(&message) < 0) {
                qWarning().noquote() << "the box" << boxes[i] << "could not be emptied:" << message;
                if (error) {
                    *error = message;
                }
                return false;
            }
        }
        return true;
    } catch (const BoxError &e) {
        if (error) {
            *error = e.message();
        }
        return false;
    }
}

bool SyncBoxes::emptyOnDisk(const QStringList &boxes, QString *error)
{
    // The sync runs only once every box is emptied; a failed emptying returns with its own message
    // and no sync.
    if (!empty(boxes, error)) {
        return false;
    }
    QString message;
    try {
        if (BoxStore::instance()->syncNow(&message)) {
            return true;
        }
    } catch (const BoxError &e) {
        message = e.message();
    }
    qWarning().noquote() << "the emptied boxes could not be synced:" << message;
    if (error) {
        *error = message;
    }
    return false;
}
