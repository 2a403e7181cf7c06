#include "sync/syncboxes.h"

#include "models/recordadapters.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "store/boxstore.h"

using namespace Qt::StringLiterals;

QStringList SyncBoxes::synchronisation()
{
    return {u"prodcts"_s,   u"stocks"_s,  u"allsventttes"_s, u"ussers"_s, u"items"_s,
            u"reglments"_s, u"indates"_s, u"configs"_s,      u"inventors"_s, u"tabales"_s,
            u"ventabs"_s,   u"lasts"_s,   u"teamse"_s,       u"caisse"_s, u"validcaisse"_s};
}

QStringList SyncBoxes::codeCheck()
{
    return {u"prodcts"_s,  u"stocks"_s,  u"allsventttes"_s, u"ussers"_s,  u"items"_s,   u"reglments"_s, u"updatess"_s,
            u"indates"_s,  u"configs"_s, u"inventors"_s,    u"tabales"_s, u"ventabs"_s, u"lasts"_s};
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

bool SyncBoxes::empty(const QStringList &boxes, QString *error)
{
    try {
        BoxStore *store = BoxStore::instance();
        for (const QString &name : boxes) {
            const RecordKind *kind = recordKindForBox(name);
            Box *box = store->box(name, kind ? &kind->type : nullptr);
            QString message;
            if (box->clear(&message) < 0) {
                if (error) {
                    *error = name + u": "_s + message;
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
