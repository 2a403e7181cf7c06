/*
 * Keeps the replacement note as one JSON object in the store's folder and builds the state it
 * holds. prepare() makes a State, carrying lastSync and the account over from a note already
 * present for the same user, else reading them from "indates" and "teamse", so it must run before
 * those boxes are emptied; begin() then writes it. read() counts a file it cannot read as a note
 * with nothing known, resumeInto() merges a present note's preferences with the caller's, and
 * end() and clearBlockers() act on the file and its ".tmp" through NoteFolder. accountOf() turns
 * the kept field texts back into an AllTeam.
 */
#include "sync/pendingreplacement.h"

#include "models/allindate.h"
#include "models/allteam.h"
#include "models/boxes.h"
#include "platform/net/jsontext.h"
#include "store/box.h"
#include "store/boxfilesystem.h"
#include "store/boxstore.h"
#include "store/wholefile.h"
#include "sync/notefolder.h"

#include <QDebug>
#include <QDir>

#include <algorithm>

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

// An object's member, or nullptr.
const Json *member(const Json &object, const char *key)
{
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

} // namespace

QString PendingReplacement::path()
{
    const QString directory = BoxStore::instance()->directory();
    return directory.isEmpty() ? QString() : QDir(directory).filePath(fileName());
}

bool PendingReplacement::begin(const State &state, QString *error)
{
    const QString target = path();
    if (target.isEmpty()) {
        tell(error, u"no data directory"_s);
        return false;
    }
    Json preferences = Json::array();
    // Each preference becomes a [key, value] pair, so their order and any repeated key survive,
    // and read() takes them back in that order.
    for (const auto &[key, value] : state.preferences) {
        preferences.push_back(Json::array({JsonText::key(key), JsonText::key(value)}));
    }
    // The keys in the order Qt's JSON wrote them, which sorts them.
    Json object = Json::object();
    // Without a kept account neither "account" nor "accountUid" is written, and read() then finds
    // no account.
    if (!state.account.isEmpty()) {
        Json account = Json::array();
        for (const QString &field : state.account) {
            account.push_back(JsonText::key(field));
        }
        object["account"] = std::move(account);
        object["accountUid"] = JsonText::key(state.accountUid);
    }
    object["lastSync"] = JsonText::key(state.lastSync);
    object["preferences"] = std::move(preferences);
    object["shopid"] = JsonText::key(state.shopid);
    return WholeFile::replace(files(), target, JsonText::write(object), error);
}

std::optional<PendingReplacement::State> PendingReplacement::read()
{
    const QString source = path();
    // No note file means no replacement; a file that is there but cannot be read gives an empty
    // State instead of nullopt, so it still counts as under way, and resumeInto() declines it for
    // its empty shopid.
    if (!NoteFolder::isNote(files(), source)) {
        return std::nullopt;
    }
    State state;
    QString message;
    const std::optional<QByteArray> text = WholeFile::read(files(), source, &message);
    if (!text) {
        qWarning().noquote() << "pending replacement: unreadable:" << message;
        return state;
    }
    // Read as every text of ours is, a leading U+FEFF of a value kept.
    const Json object = JsonText::read(*text).value_or(Json());
    state.shopid = JsonText::stringAt(object, u"shopid"_s);
    state.lastSync = JsonText::stringAt(object, u"lastSync"_s);
    state.accountUid = JsonText::stringAt(object, u"accountUid"_s);
    if (const Json *account = member(object, "account"); account && account->is_array()) {
        for (const Json &field : *account) {
            // Every entry is appended, whatever its type, so the n-th text stays the n-th AllTeam
            // field for accountOf().
            state.account.append(JsonText::stringOf(field));
        }
    }
    if (const Json *preferences = member(object, "preferences"); preferences && preferences->is_array()) {
        for (const Json &pair : *preferences) {
            // Unlike the account, a preference that is not a pair of two strings is dropped.
            if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string()) {
                state.preferences.append({JsonText::stringOf(pair[0]), JsonText::stringOf(pair[1])});
            }
        }
    }
    return state;
}

bool PendingReplacement::isPending()
{
    return NoteFolder::isNote(files(), path());
}

bool PendingReplacement::resumeInto(QString *shopid, Entries *preferences)
{
    const std::optional<State> noted = read();
    // A note with no shop, an unreadable one included, is not resumed, and `shopid` and
    // `preferences` are left untouched.
    if (!noted || noted->shopid.isEmpty()) {
        return false;
    }
    // Example: note [(a,1),(b,2)] and caller [(b,9),(c,3)] give [(a,1),(b,9),(c,3)]: the note's
    // order comes first, the caller's value replaces the first entry with the same key, and new
    // keys go at the end.
    Entries merged = noted->preferences;
    for (const auto &[key, value] : std::as_const(*preferences)) {
        const auto same = std::find_if(merged.begin(), merged.end(), [&key](const auto &e) { return e.first == key; });
        if (same != merged.end()) {
            same->second = value;
        } else {
            merged.append({key, value});
        }
    }
    *shopid = noted->shopid;
    *preferences = std::move(merged);
    return true;
}

bool PendingReplacement::end(QString *error)
{
    return NoteFolder::removeWhole(files(), BoxStore::instance()->directory(), path(), error);
}

PendingReplacement::State PendingReplacement::prepare(const QString &shopid, const Entries &preferences,
                                                      const QString &uid)
{
    // The shop and preferences come from the caller; lastSync and the account start empty.
    State state{shopid, preferences, {}, {}, {}};
    const auto noted = read();
    // With a note present its lastSync is kept as it is, even "", and only without one is it read
    // from "indates".
    state.lastSync = noted ? noted->lastSync : lastAcknowledged();
    // A noted account is reused only for the same uid; another user's is dropped and searched
    // afresh below.
    if (noted && !noted->account.isEmpty() && noted->accountUid == uid) {
        state.accountUid = uid;
        state.account = noted->account;
        return state;
    }
    // Without a uid no account is searched, and the state keeps none.
    if (uid.isEmpty()) {
        return state;
    }
    // The user's first account in key order, as the login finds it.
    Boxes::getTeams()->forEachValue([&](const BoxValue &v) {
        auto team = v.as<AllTeam>();
        // The test on state.account keeps the first matching team only; later records with the
        // same uid are skipped.
        if (!state.account.isEmpty() || !team || team->uid != uid) {
            return;
        }
        for (int n = 0; n < team->fieldCount(); ++n) {
            state.account.append(team->field(n));
        }
        state.accountUid = uid;
    });
    return state;
}

bool PendingReplacement::clearBlockers(QString *error)
{
    bool clear = true;
    const QString note = path();
    // Without a data directory there is no place to block, which counts as clear.
    if (note.isEmpty()) {
        return true;
    }
    // Both the note's place and its ".tmp" are tried even when the first fails; `error` then names
    // the last place that could not be cleared.
    for (const QString &blocked : QStringList{note, note + u".tmp"_s}) {
        if (!NoteFolder::clearPlace(files(), blocked, files().nowMs(), "pending replacement:")) {
            tell(error, blocked + u" cannot be moved aside"_s);
            clear = false;
        }
    }
    return clear;
}

QString PendingReplacement::lastAcknowledged()
{
    Box *indates = Boxes::getIndates();
    // An empty box gives "" without asking for its last record.
    if (indates->length() == 0) {
        return u""_s;
    }
    const auto last = indates->lastRecord<AllIndate>();
    // A last record that does not read as an AllIndate also gives "".
    return last ? last->inid : u""_s;
}

std::shared_ptr<AllTeam> PendingReplacement::accountOf(const QStringList &account)
{
    auto team = std::make_shared<AllTeam>();
    // A text missing from `account` sets its field to the empty string (QStringList::value), and
    // texts beyond fieldCount() are ignored.
    for (int n = 0; n < team->fieldCount(); ++n) {
        team->setField(n, account.value(n));
    }
    return team;
}
