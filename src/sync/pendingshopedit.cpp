/*
 * Keeps the shop editor's unwritten preferences as one JSON object beside the box files. write()
 * stores the shop id and the ordered key/value pairs, and read() accepts only an object with a
 * text "shopid" and a "preferences" array. apply() is where the values reach Preferences: written
 * when their shop is the current one, after which the note is ended either way. end() and
 * clearBlockers() act on the file through NoteFolder and the store's file system.
 */
#include "sync/pendingshopedit.h"

#include "platform/net/jsontext.h"
#include "platform/prefs/preferences.h"
#include "store/boxfilesystem.h"
#include "store/boxstore.h"
#include "store/wholefile.h"
#include "sync/notefolder.h"

#include <QDebug>
#include <QDir>

using namespace Qt::StringLiterals;

namespace {

BoxFileSystem &files()
{
    return *BoxStore::instance()->fileSystem();
}

} // namespace

QString PendingShopEdit::path()
{
    const QString directory = BoxStore::instance()->directory();
    return directory.isEmpty() ? QString() : QDir(directory).filePath(fileName());
}

bool PendingShopEdit::write(const State &state, QString *error)
{
    const QString target = path();
    if (target.isEmpty()) {
        if (error) {
            *error = u"no data directory"_s;
        }
        return false;
    }
    Json preferences = Json::array();
    for (const auto &[key, value] : state.preferences) {
        preferences.push_back(Json::array({JsonText::key(key), JsonText::key(value)}));
    }
    Json object = Json::object();
    object["preferences"] = std::move(preferences);
    object["shopid"] = JsonText::key(state.shopid);
    return WholeFile::replace(files(), target, JsonText::write(object), error);
}

std::optional<PendingShopEdit::State> PendingShopEdit::read()
{
    const std::optional<Json> object = NoteFolder::readObject(files(), path(), "pending shop edit:");
    if (!object) {
        return std::nullopt;
    }
    const QString shopid = JsonText::stringAt(*object, u"shopid"_s);
    const auto preferences = object->find("preferences");
    // A note missing its shop or its list is treated as none; apply() then returns true and leaves
    // that file where it is.
    if (shopid.isNull() || preferences == object->end() || !preferences->is_array()) {
        qWarning() << "pending shop edit: not a note, ignored";
        return std::nullopt;
    }
    State state{shopid, {}};
    for (const Json &pair : *preferences) {
        // A pair that is not two strings is dropped; the others keep their order.
        if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string()) {
            state.preferences.append({JsonText::stringOf(pair[0]), JsonText::stringOf(pair[1])});
        }
    }
    return state;
}

bool PendingShopEdit::end(QString *error)
{
    return NoteFolder::removeWhole(files(), BoxStore::instance()->directory(), path(), error);
}

bool PendingShopEdit::apply(QString *error)
{
    const std::optional<State> noted = read();
    if (!noted) {
        // No note, or none that reads as one, is nothing to apply, and counts as success.
        return true;
    }
    Preferences &prefs = Preferences::instance();
    // Example: a note for shop "12" is written while "12" is current; with "7" current it is
    // dropped unwritten.
    if (noted->shopid == prefs.getString(u"shopid"_s)) {
        // On refusal it returns before end(), so the note stays and `error` holds what setStrings
        // gave.
        if (!prefs.setStrings(noted->preferences, error)) {
            qWarning() << "pending shop edit: the preferences were refused again; the note stays";
            return false;
        }
    } else {
        qInfo() << "pending shop edit: another shop is current; its values are dropped";
    }
    // Kept, it would be written again: harmless, the values being the file's.
    if (QString why; !end(&why)) {
        qWarning().noquote() << "pending shop edit: the note stays:" << why;
    }
    return true;
}

bool PendingShopEdit::clearBlockers()
{
    return NoteFolder::clearBlockers(files(), path(), files().nowMs(), "pending shop edit:");
}
