/*
 * Reads the four session preferences into a Session, and turns an unset preference (a null string)
 * into the empty text so that no field is null.
 */
#include "platform/net/session.h"

#include "platform/prefs/preferences.h"

using namespace Qt::StringLiterals;

namespace {
QString readText(const QString &key)
{
    const QString value = Preferences::instance().getString(key);
    return value.isNull() ? u""_s : value;
}
} // namespace

Session Session::read()
{
    Session session;
    session.token = readText(u"token"_s);
    session.uid = readText(u"uid"_s);
    session.shopid = readText(u"shopid"_s);
    session.device = readText(u"device"_s);
    return session;
}
