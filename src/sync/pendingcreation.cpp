/*
 * Keeps the note of a shop creation as one JSON object in the store's data folder, and reads the
 * owner's shop list against it. write() and read() walk one shared key table for the eight text
 * fields, plus the "before" id list, so both sides use the same keys. end() and clearBlockers()
 * hand the file to NoteFolder with the store's file system. shopIds(), madeIn(), isShopId() and
 * idOf() only inspect the answer and state passed in and touch no file. Each file call
 * dereferences BoxStore::instance() and its fileSystem().
 */
#include "sync/pendingcreation.h"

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

void tell(QString *error, const QString &message)
{
    if (error) {
        *error = message;
    }
}

// The texts under the keys of a note, in the order written.
const QList<std::pair<const char *, QString PendingCreation::State::*>> &texts()
{
    using State = PendingCreation::State;
    // Pairs each JSON key with a pointer to the State member it fills; write() and read() both
    // walk this table, so a key added here is written and read alike. Being static, it is built
    // once, at the first call.
    static const QList<std::pair<const char *, QString State::*>> keys{
        {"uid", &State::uid},         {"current", &State::current},
        {"nom", &State::nom},         {"telephone", &State::telephone},
        {"adresse", &State::adresse}, {"typebise", &State::typebise},
        {"ville", &State::ville},     {"shopid", &State::shopid}};
    return keys;
}

} // namespace

QString PendingCreation::path()
{
    const QString directory = BoxStore::instance()->directory();
    // With no data directory the path is a null QString, which write() turns into its "no data
    // directory" error.
    return directory.isEmpty() ? QString() : QDir(directory).filePath(fileName());
}

bool PendingCreation::write(const State &state, QString *error)
{
    const QString target = path();
    if (target.isEmpty()) {
        tell(error, u"no data directory"_s);
        return false;
    }
    // Every text is written under its key, an empty one included.
    Json object = Json::object();
    for (const auto &[key, member] : texts()) {
        object[key] = JsonText::key(state.*member);
    }
    Json before = Json::array();
    for (const QString &id : state.before) {
        before.push_back(JsonText::key(id));
    }
    object["before"] = std::move(before);
    // The whole object replaces any earlier note; on false `error` holds WholeFile's reason.
    return WholeFile::replace(files(), target, JsonText::write(object), error);
}

std::optional<PendingCreation::State> PendingCreation::read()
{
    // A nullopt from NoteFolder::readObject leaves no creation to go on with.
    const std::optional<Json> object = NoteFolder::readObject(files(), path(), "pending creation:");
    if (!object) {
        return std::nullopt;
    }
    State state;
    for (const auto &[key, member] : texts()) {
        const QString value = JsonText::stringAt(*object, QString::fromLatin1(key));
        // A key that stringAt does not find as text comes back null and is stored as "", so a note
        // lacking a field reads like one written with it empty.
        state.*member = value.isNull() ? u""_s : value;
    }
    // A "before" that is not an array is ignored, and any entry in it that is not a string is
    // skipped.
    if (const auto it = object->find("before"); it != object->end() && it->is_array()) {
        for (const Json &id : *it) {
            if (id.is_string()) {
                state.before.append(JsonText::stringOf(id));
            }
        }
    }
    return state;
}

bool PendingCreation::clearBlockers()
{
    return NoteFolder::clearBlockers(files(), path(), files().nowMs(), "pending creation:");
}

bool PendingCreation::end(QString *error)
{
    return NoteFolder::removeWhole(files(), BoxStore::instance()->directory(), path(), error);
}

std::optional<QStringList> PendingCreation::shopIds(const Json &list)
{
    // Example: [{"shopid":"a"},{"nom":"x"}] gives ["a"], while [{"shopid":"a"},3] gives nullopt:
    // one entry that is not an object fails the whole answer, but an object without a text
    // "shopid" is only left out.
    if (!list.is_array()) {
        return std::nullopt;
    }
    QStringList ids;
    for (const Json &entry : list) {
        if (!entry.is_object()) {
            return std::nullopt;
        }
        const QString id = JsonText::stringAt(entry, u"shopid"_s);
        if (!id.isNull()) {
            ids.append(id);
        }
    }
    return ids;
}

std::optional<Json> PendingCreation::madeIn(const State &state, const Json &list)
{
    if (!list.is_array()) {
        return std::nullopt;
    }
    // An entry counts as the owner's only when it has a text "shopid" and its "role" is exactly
    // "4".
    auto owned = [](const Json &entry) {
        return !JsonText::stringAt(entry, u"shopid"_s).isNull() && JsonText::stringAt(entry, u"role"_s) == u"4";
    };
    // With an answered id, only an owned entry bearing that very id matches; when none does, the
    // search falls through to the name.
    if (!state.shopid.isEmpty()) {
        for (const Json &entry : list) {
            if (owned(entry) && JsonText::stringAt(entry, u"shopid"_s) == state.shopid) {
                return entry;
            }
        }
    }
    // Not answered, or answered an id the list does not hold (a note an
    // earlier version wrote from an error page): the shop is known by what
    // was sent.
    for (const Json &entry : list) {
        // A shop already listed in `before` cannot be this creation's; of the others, the first
        // owned one in list order whose "nom" equals the name sent is taken.
        if (owned(entry) && !state.before.contains(JsonText::stringAt(entry, u"shopid"_s))
            && JsonText::stringAt(entry, u"nom"_s) == state.nom) {
            return entry;
        }
    }
    return std::nullopt;
}

bool PendingCreation::isShopId(QStringView text)
{
    // Empty text, or text over 64 characters, fails before any character is looked at.
    if (text.isEmpty() || text.size() > maxIdLength) {
        return false;
    }
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool allowed
            = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'-' || u == u'_';
        if (!allowed) {
            return false;
        }
    }
    // JSON's words for no value, in whatever case a page writes them.
    for (const QStringView word : {u"null", u"true", u"false"}) {
        if (text.compare(word, Qt::CaseInsensitive) == 0) {
            return false;
        }
    }
    // "0" is the service's word for no shop; "00" or "-0" say the same.
    const QStringView digits = text.startsWith(u'-') ? text.mid(1) : text;
    return digits.isEmpty() || digits.count(u'0') != digits.size();
}

std::optional<QString> PendingCreation::idOf(const QByteArray &body)
{
    // The byte bound comes first; Latin-1 decoding gives one character per byte, so the same limit
    // holds on the text, and isShopId then refuses any byte outside ASCII letters, digits, '-' and
    // '_'.
    if (body.isEmpty() || body.size() > maxIdLength) {
        return std::nullopt;
    }
    const QString text = QString::fromLatin1(body);
    if (!isShopId(text)) {
        return std::nullopt;
    }
    return text;
}
