#include "sync/outbox.h"

#include "models/allupdate.h"
#include "platform/net/changesender.h"
#include "platform/net/jsontext.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "store/boxfilesystem.h"
#include "store/boxstore.h"

#include <QDebug>
#include <QDir>

#include <map>
#include <set>

using namespace Qt::StringLiterals;

namespace {

struct Noted {
    quint64 id = 0;
    Outbox::Changes changes;
};

// What this run knows of the note of one data folder.
struct State {
    const BoxStore *store = nullptr; // a new store is a new run of the program (tests restart so)
    QString directory;
    bool loaded = false;
    quint64 next = 1;
    qint64 size = 0;          // where the next line goes
    std::set<quint64> open;   // noted, no end yet
    std::set<quint64> mine;   // noted by this run: on their way now, not left by a cut
};

State &state()
{
    static State s_state;
    return s_state;
}

void tell(QString *error, const QString &message)
{
    if (error) {
        *error = message;
    }
}

BoxFileSystem &files()
{
    return *BoxStore::instance()->fileSystem();
}

QString notePath(const QString &directory)
{
    return QDir(directory).filePath(Outbox::fileName());
}

Json changeJson(const AllUpdate &update)
{
    Json out = Json::object();
    out["upid"] = JsonText::key(update.upid);
    out["table"] = JsonText::key(update.table);
    out["keyp"] = JsonText::key(update.keyp);
    out["auteur"] = JsonText::key(update.auteur);
    out["action"] = JsonText::key(update.action);
    out["data"] = update.data ? JsonText::fromBox(BoxValue(*update.data)) : Json::array();
    return out;
}

std::shared_ptr<AllUpdate> changeOf(const Json &object)
{
    if (!object.is_object()) {
        return nullptr;
    }
    auto update = std::make_shared<AllUpdate>();
    update->upid = JsonText::stringAt(object, u"upid"_s);
    update->table = JsonText::stringAt(object, u"table"_s);
    update->keyp = JsonText::stringAt(object, u"keyp"_s);
    update->auteur = JsonText::stringAt(object, u"auteur"_s);
    update->action = JsonText::stringAt(object, u"action"_s);
    const auto data = object.find("data");
    if (update->upid.isNull() || update->table.isNull() || update->keyp.isNull() || update->auteur.isNull()
        || update->action.isNull() || data == object.end() || !data->is_array()) {
        return nullptr;
    }
    update->data = JsonText::toBox(*data).toList();
    return update;
}

// The noted changes of the file that have no end, in the order noted. Sets
// `last` to the highest id seen and `size` to the file's length.
std::vector<Noted> readNote(const QString &path, quint64 *last, qint64 *size, QString *error)
{
    std::vector<Noted> out;
    *last = 0;
    *size = 0;
    if (!files().exists(path)) {
        return out;
    }
    QString message;
    auto file = files().open(path, BoxFileSystem::OpenMode::Existing, &message);
    const qint64 length = file ? file->size(&message) : -1;
    if (length < 0) {
        tell(error, message);
        return out;
    }
    QByteArray text(length, '\0');
    qint64 got = 0;
    if (!file->read(0, text.data(), length, &got, &message)) {
        tell(error, message);
        return out;
    }
    text.truncate(got);
    *size = got;

    std::map<quint64, Noted> open;
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype end = text.indexOf('\n', from);
        if (end < 0) {
            // Being written when the program died: its change was never posted.
            break;
        }
        const std::optional<Json> line = JsonText::read(text.mid(from, end - from));
        from = end + 1;
        if (!line || !line->is_object()) {
            qWarning() << "outbox: unreadable line skipped";
            continue;
        }
        if (const auto done = line->find("done"); done != line->end() && done->is_number_unsigned()) {
            open.erase(done->get<quint64>());
            *last = qMax(*last, done->get<quint64>());
            continue;
        }
        const auto add = line->find("add");
        const auto changes = line->find("changes");
        if (add == line->end() || !add->is_number_unsigned() || changes == line->end() || !changes->is_array()) {
            qWarning() << "outbox: unreadable line skipped";
            continue;
        }
        Noted noted;
        noted.id = add->get<quint64>();
        for (const Json &change : *changes) {
            if (auto update = changeOf(change)) {
                noted.changes.push_back(std::move(update));
            } else {
                qWarning() << "outbox: unreadable change skipped";
            }
        }
        *last = qMax(*last, noted.id);
        open[noted.id] = std::move(noted);
    }
    for (auto &entry : open) {
        out.push_back(std::move(entry.second));
    }
    return out;
}

// The state of the store's current folder, read from its note on first use.
State *current(QString *error)
{
    State &s = state();
    const BoxStore *store = BoxStore::instance();
    const QString directory = store->directory();
    if (directory.isEmpty()) {
        tell(error, u"no data directory"_s);
        return nullptr;
    }
    if (s.loaded && s.store == store && s.directory == directory) {
        return &s;
    }
    s = State();
    s.store = store;
    s.directory = directory;
    QString message;
    quint64 last = 0;
    const std::vector<Noted> open = readNote(notePath(directory), &last, &s.size, &message);
    if (!message.isEmpty()) {
        tell(error, message);
        return nullptr;
    }
    for (const Noted &noted : open) {
        s.open.insert(noted.id);
    }
    s.next = last + 1;
    s.loaded = true;
    return &s;
}

// Appends one line and syncs it; a new file's name is made durable too.
bool append(State &s, const Json &line, QString *error)
{
    const QString path = notePath(s.directory);
    const bool created = !files().exists(path);
    QByteArray text = JsonText::write(line);
    text.append('\n');
    QString message;
    auto file = files().open(path, BoxFileSystem::OpenMode::Create, &message);
    if (!file || !file->write(s.size, text.constData(), text.size(), &message) || !file->sync(false, &message)
        || (created && !files().syncDirectory(s.directory, &message))) {
        // A part of the line may have landed: the next line starts after
        // it, and the reader skips what does not parse.
        tell(error, message);
        if (file) {
            QString ignored;
            s.size = qMax(s.size, file->size(&ignored));
        }
        return false;
    }
    s.size += text.size();
    return true;
}

// Nothing is on its way: the file starts again empty.
void emptyNote(State &s)
{
    if (s.size == 0) {
        return;
    }
    QString message;
    auto file = files().open(notePath(s.directory), BoxFileSystem::OpenMode::Existing, &message);
    if (!file || !file->truncate(0, &message) || !file->sync(true, &message)) {
        qWarning().noquote() << "outbox: not emptied:" << message;
        return;
    }
    s.size = 0;
}

} // namespace

quint64 Outbox::note(const Changes &changes, QString *error)
{
    State *s = current(error);
    if (!s) {
        return 0;
    }
    Json list = Json::array();
    for (const auto &change : changes) {
        list.push_back(changeJson(*change));
    }
    const quint64 id = s->next++;
    Json line = Json::object();
    line["add"] = id;
    line["changes"] = std::move(list);
    if (!append(*s, line, error)) {
        return 0;
    }
    s->open.insert(id);
    s->mine.insert(id);
    return id;
}

bool Outbox::settle(quint64 id, QString *error)
{
    State *s = current(error);
    if (!s || id == 0 || !s->open.contains(id)) {
        return s != nullptr;
    }
    Json line = Json::object();
    line["done"] = id;
    if (!append(*s, line, error)) {
        return false;
    }
    s->open.erase(id);
    s->mine.erase(id);
    if (s->open.empty()) {
        emptyNote(*s);
    }
    return true;
}

int Outbox::pending()
{
    if (BoxStore::instance()->directory().isEmpty()) {
        return 0;
    }
    State *s = current(nullptr);
    if (!s) {
        // An unreadable note may hold anything: nothing may count on it being empty.
        return 1;
    }
    return int(s->open.size());
}

int Outbox::recover(QString *error)
{
    State *s = current(error);
    if (!s) {
        return -1;
    }
    quint64 last = 0;
    qint64 size = 0;
    QString message;
    const std::vector<Noted> open = readNote(notePath(s->directory), &last, &size, &message);
    if (!message.isEmpty()) {
        tell(error, message);
        return -1;
    }
    int queued = 0;
    for (const Noted &noted : open) {
        if (s->mine.contains(noted.id)) {
            continue; // on its way now: its own send ends it
        }
        if (!ChangeSender::queue(noted.changes, error)) {
            return -1;
        }
        try {
            BoxStore::instance()->syncNow();
        } catch (const BoxError &e) {
            tell(error, e.message());
            return -1;
        }
        queued += int(noted.changes.size());
        if (!settle(noted.id, error)) {
            return -1;
        }
    }
    if (queued > 0) {
        qInfo().noquote() << u"outbox: %1 change(s) cut short queued"_s.arg(queued);
    }
    return queued;
}
