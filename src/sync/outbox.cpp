#include "sync/outbox.h"

#include "models/allupdate.h"
#include "models/boxes.h"
#include "platform/net/jsontext.h"
#include "store/box.h"
#include "store/boxerror.h"
#include "store/boxfilesystem.h"
#include "store/boxstore.h"
#include "sync/changesender.h"
#include "sync/notefolder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <set>

using namespace Qt::StringLiterals;

namespace {

// Where a noted change's line lies in the note. A start keeps this much of
// each line left without an end, not its changes: those are built again
// from the line when they are queued, one line at a time, so that what a
// start holds does not grow with the lines a cut left.
struct NotedLine {
    qint64 offset = 0; // of its first byte
    qint64 length = 0; // without its newline
    std::size_t digest = 0; // of its bytes: the line read again must be the one read first
};

// The highest id a note may carry: a line whose id is larger is damaged,
// and ids never wrap.
constexpr quint64 maxId = quint64(1) << 53;

// The longest line a note holds: a change longer than this is queued
// rather than noted, and a longer "line" in a note is damaged. It bounds
// what a start holds in memory to read a note, whatever its size.
constexpr qint64 maxLineBytes = qint64(64) << 20;
// What a start reads of a note at once.
constexpr qint64 readPieceBytes = qint64(1) << 20;
// What recover() queues between two syncs of the store: the box file keeps
// what it was given since its last sync, in case a sync fails.
constexpr qint64 queuedPerSyncBytes = qint64(4) << 20;
// What one line may build once read: a change is texts and short values,
// well within this multiple of its length, while a run of tiny values (a
// damaged line of zeros) costs forty times its text and more. With the
// bound on a line, a start holds a bounded multiple of its longest line
// whatever the note holds; a longer line is damaged, and a change that
// would make one is queued rather than noted.
constexpr std::size_t builtPerLineByte = 32;
constexpr std::size_t maxLineBuilt = std::size_t(4) * std::size_t(maxLineBytes);

// Whether a line's text builds within the bound above (and is JSON).
bool buildable(const QByteArray &line)
{
    const std::optional<std::size_t> built = JsonText::builtBytes(line);
    return built
        && *built <= std::min(maxLineBuilt, builtPerLineByte * std::size_t(line.size()) + std::size_t(readPieceBytes));
}

// What this run knows of the note of one data folder.
struct State {
    const BoxStore *store = nullptr; // a new store is a new run of the program (tests restart so)
    QString directory;
    bool loaded = false;
    quint64 next = 1;
    qint64 size = 0;                         // where the next line goes: always the start of a line
    std::set<quint64> open;                  // noted, no end yet
    std::set<quint64> mine;                  // noted by this run: on their way now, not left by a cut
    std::map<quint64, NotedLine> left;       // left by a cut, read at the start, not yet ended
    std::set<quint64> ending;                // of `open`, in the boxes: to end once the store syncs
    std::map<quint64, Outbox::Step> storing; // of `open`, not in the boxes: the write to try again
};

State &state()
{
    static State s_state;
    return s_state;
}

// A note kept by a refused write or sync ends at the first settleSynced()
// that succeeds; with no new change or synchronisation to make one, the
// store's retry interval brings it, so a healed disk ends it by itself.
void retryLater()
{
    static QPointer<QTimer> s_timer;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        return;
    }
    if (!s_timer) {
        s_timer = new QTimer(app);
        s_timer->setSingleShot(true);
        s_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(s_timer, &QTimer::timeout, app, [] {
            const State &s = state();
            const BoxStore *store = BoxStore::instance();
            // Another run's (a test's new store) or another folder's: not ours to end.
            if (!s.loaded || s.store != store || s.directory != store->directory()
                || (s.ending.empty() && s.storing.empty())) {
                return;
            }
            QString ignored; // the store tells the user what the disk refused
            Outbox::settleSynced(&ignored);
        });
    }
    // A little after the store's own try of the same failure, so that it
    // finds the store synced rather than too soon to try again.
    const int retryMs = BoxStore::instance()->syncRetryMs();
    const int wait = retryMs + retryMs / 4;
    if (!s_timer->isActive() || s_timer->remainingTime() > wait) {
        s_timer->start(wait);
    }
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

// Whether a noted change's object holds all a queued change needs.
bool isChange(const Json &object)
{
    if (!object.is_object()) {
        return false;
    }
    for (const QString &name : {u"upid"_s, u"table"_s, u"keyp"_s, u"auteur"_s, u"action"_s}) {
        if (JsonText::stringAt(object, name).isNull()) {
            return false;
        }
    }
    const auto data = object.find("data");
    return data != object.end() && data->is_array();
}

std::shared_ptr<AllUpdate> changeOf(const Json &object)
{
    if (!isChange(object)) {
        return nullptr;
    }
    auto update = std::make_shared<AllUpdate>();
    update->upid = JsonText::stringAt(object, u"upid"_s);
    update->table = JsonText::stringAt(object, u"table"_s);
    update->keyp = JsonText::stringAt(object, u"keyp"_s);
    update->auteur = JsonText::stringAt(object, u"auteur"_s);
    update->action = JsonText::stringAt(object, u"action"_s);
    BoxValue data = JsonText::toBox(*object.find("data"));
    update->data = std::move(std::get<BoxValue::List>(data.data()));
    return update;
}

// The id under `name` of a line, or 0 when it has none that fits.
quint64 idAt(const Json &line, const char *name)
{
    const auto it = line.find(name);
    if (it == line.end() || !it->is_number_unsigned()) {
        return 0;
    }
    const quint64 id = it->get<quint64>();
    return id <= maxId ? id : 0;
}

// A line of the note read, or nullopt when it is damaged. Nothing of it is
// built before its cost is known.
std::optional<Json> lineJson(const QByteArray &text)
{
    std::optional<Json> line = buildable(text) ? JsonText::read(text) : std::nullopt;
    if (!line || !line->is_object()) {
        return std::nullopt;
    }
    return line;
}

// The changes of a line that notes some (with its id), or nullptr.
const Json *addedChanges(const Json &line, quint64 *id)
{
    *id = idAt(line, "add");
    const auto changes = line.find("changes");
    if (*id == 0 || changes == line.end() || !changes->is_array()) {
        return nullptr;
    }
    return &*changes;
}

// What a note holds: where the noted changes that have no end lie, by id,
// the highest id seen, and where the last whole line ends.
struct NoteText {
    std::map<quint64, NotedLine> open;
    quint64 last = 0;
    qint64 lineEnd = 0; // past the last newline: the next line goes here
    qint64 size = 0;    // the file's length
};

// A folder where the note belongs cannot be ours to read: an empty one
// goes, another is kept under another name. Nor can what a symbolic link
// there points at, which is not ours to read, empty or give our mode: the
// link is moved aside unfollowed. A note of ours that lost its mode gets
// 0600 back. False while a link is left in the way.
bool clearBlocker(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymbolicLink()) {
        return NoteFolder::moveLinkAside(files(), path, files().nowMs(), "outbox:");
    }
    if (info.isDir()) {
        NoteFolder::moveAside(path, files().nowMs(), "outbox:");
        return true;
    }
    const QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (info.isFile() && !info.isSymLink() && info.ownerId() == ::geteuid()
        && (QFile::permissions(path) & mode) != mode) {
        if (QFile::setPermissions(path, mode)) {
            qWarning().noquote() << "outbox: gave" << path << "its mode 0600 back";
        }
    }
    return true;
}

// Takes a note's lines in the order written, one at a time, from pieces
// of the file: memory holds one piece and one line, never the file, and no
// line longer than maxLineBytes (a damaged note may be any size, one
// "line" of it too).
class LineSplitter
{
public:
    // Called with each whole line (without its newline) and the offset just
    // past that newline; a line too long to be one of ours comes as null.
    using Take = std::function<void(const QByteArray *line, qint64 end)>;

    explicit LineSplitter(Take take)
        : m_take(std::move(take))
    {
    }

    void feed(const char *data, qint64 n, qint64 offset)
    {
        qint64 from = 0;
        while (from < n) {
            const QByteArrayView rest(data + from, n - from);
            const qsizetype newline = rest.indexOf('\n');
            const qsizetype upTo = newline < 0 ? rest.size() : newline;
            // Zeros are a cut, wherever they lie (a power cut, a file
            // emptied without its size reaching the disk): what follows the
            // last of them up to the newline is a line written from its
            // start, and is read on its own. A line's text holds no zero
            // byte. Looked for within the line only, so that the read takes
            // a time in its length.
            const qsizetype zero = rest.first(upTo).lastIndexOf('\0');
            if (zero >= 0) {
                m_line.resize(0);
                m_tooLong = false;
            }
            const qsizetype start = zero + 1;
            if (!m_tooLong) {
                if (m_line.size() + (upTo - start) > maxLineBytes) {
                    m_tooLong = true;
                    m_line = QByteArray(); // its memory goes too
                } else {
                    m_line.append(rest.sliced(start, upTo - start));
                }
            }
            if (newline < 0) {
                return;
            }
            from += newline + 1;
            m_take(m_tooLong ? nullptr : &m_line, offset + from);
            m_line.resize(0);
            m_tooLong = false;
        }
    }

private:
    Take m_take;
    QByteArray m_line;
    bool m_tooLong = false;
};

bool readNote(const QString &path, NoteText *note, QString *error)
{
    if (!clearBlocker(path)) {
        tell(error, u"a symbolic link in its place cannot be moved aside: "_s + path);
        return false;
    }
    if (!files().exists(path)) {
        return true;
    }
    QString message;
    auto file = files().open(path, BoxFileSystem::OpenMode::Existing, &message);
    const qint64 length = file ? file->size(&message) : -1;
    if (length < 0) {
        tell(error, message.isEmpty() ? u"cannot open "_s + path : message);
        return false;
    }

    int damaged = 0;
    LineSplitter lines([&](const QByteArray *text, qint64 end) {
        note->lineEnd = end;
        const std::optional<Json> line = text ? lineJson(*text) : std::nullopt;
        if (!line) {
            ++damaged;
            return;
        }
        if (const quint64 done = idAt(*line, "done"); done != 0) {
            note->open.erase(done);
            note->last = qMax(note->last, done);
            return;
        }
        quint64 id = 0;
        const Json *changes = addedChanges(*line, &id);
        if (!changes) {
            ++damaged;
            return;
        }
        damaged += int(std::count_if(changes->begin(), changes->end(), [](const Json &c) { return !isChange(c); }));
        note->last = qMax(note->last, id);
        // The line is what was read after the last zero before its newline.
        note->open[id] = NotedLine{end - 1 - text->size(), text->size(), qHash(*text)};
    });
    // Read up to the length found at the start: the file grows only by our
    // own lines, which come after this read.
    QByteArray piece(qsizetype(qMin<qint64>(readPieceBytes, qMax<qint64>(length, 1))), Qt::Uninitialized);
    qint64 offset = 0;
    while (offset < length) {
        qint64 got = 0;
        if (!file->read(offset, piece.data(), qMin<qint64>(piece.size(), length - offset), &got, &message)) {
            tell(error, message);
            return false;
        }
        if (got <= 0) {
            break; // shorter than it said
        }
        lines.feed(piece.constData(), got, offset);
        offset += got;
    }
    // What follows the last newline was being written when the program
    // died (a line cut short, the zeros a power cut leaves): its change was
    // never posted.
    note->size = offset;
    if (damaged > 0) {
        qWarning().noquote() << "outbox:" << damaged << "unreadable line(s) or change(s) skipped";
    }
    return true;
}

// The changes of a line left without an end, read again from the note:
// the lines before the place of the next one are never written over while
// a change noted in them is left. nullopt (with `error`) when the note
// cannot be read, or no longer holds that line there.
std::optional<Outbox::Changes> readLeft(BoxFileSystem::File &file, quint64 id, const NotedLine &at, QString *error)
{
    QByteArray text(qsizetype(at.length), Qt::Uninitialized);
    qint64 got = 0;
    while (got < at.length) {
        qint64 n = 0;
        QString message;
        if (!file.read(at.offset + got, text.data() + got, at.length - got, &n, &message)) {
            tell(error, message);
            return std::nullopt;
        }
        if (n <= 0) {
            break; // shorter than it was
        }
        got += n;
    }
    std::optional<Json> line;
    quint64 readId = 0;
    const Json *changes = nullptr;
    if (got == at.length && qHash(text) == at.digest) {
        line = lineJson(text);
        changes = line ? addedChanges(*line, &readId) : nullptr;
    }
    if (!changes || readId != id) {
        tell(error, u"the note changed on the disk since it was read"_s);
        return std::nullopt;
    }
    text = QByteArray(); // its memory goes before the changes are built
    Outbox::Changes out;
    for (const Json &change : *changes) {
        if (auto update = changeOf(change)) {
            out.push_back(std::move(update));
        }
    }
    return out;
}

bool append(State &s, const Json &line, QString *error);

// Nothing is on its way: the file starts again empty, and so do the ids.
//
// An emptying whose sync fails may leave the old lines on the disk while
// the file reads empty, to this run and to the next start after a kill; a
// cut after that could bring an old end back under a change numbered
// anew. So the file is first cut down to one end naming the highest id
// used (an id taken, to any reader of the note), and emptied only once
// that is on disk. What a cut can bring back then is that line, above
// which the next start numbers, or what is left of it under the next
// change's line, written at the file's start over it: no line any more.
void emptyNote(State &s)
{
    QString message;
    const auto notEmptied = [&message](const QString &step) {
        qWarning().noquote() << u"outbox: not emptied (%1): %2"_s.arg(step, message);
    };
    if (const quint64 last = s.next - 1; last > 0) {
        Json line = Json::object();
        line["done"] = last;
        const QByteArray mark = JsonText::write(line) + '\n';
        // Written over the file's first bytes, it must end before the
        // place of the next line, or a failed write could join the two.
        if (mark.size() > s.size && !append(s, line, &message)) {
            notEmptied(u"its last id"_s);
            return;
        }
        auto file = files().open(notePath(s.directory), BoxFileSystem::OpenMode::Existing, &message);
        if (!file || !file->write(0, mark.constData(), mark.size(), &message)
            || !file->truncate(mark.size(), &message)) {
            notEmptied(u"its last id"_s);
            return;
        }
        // Nothing else of the file is needed now: the next line goes at its
        // start, over what a dropped sync may have left of the old lines as
        // over the mark, and its id is above the mark's.
        s.size = 0;
        if (!file->sync(true, &message)) {
            notEmptied(u"its last id"_s);
            return;
        }
    }
    auto file = files().open(notePath(s.directory), BoxFileSystem::OpenMode::Existing, &message);
    if (!file || !file->truncate(0, &message)) {
        notEmptied(u"truncate"_s);
        return;
    }
    // The file is empty now, whatever its sync answers: the next line goes
    // at its start. Written further on, it would sit behind a run of zeros.
    s.size = 0;
    if (!file->sync(true, &message)) {
        // A cut may bring the line of the last id back: the next id stays
        // above it in this run.
        qWarning().noquote() << "outbox: emptied, not synced:" << message;
        return;
    }
    s.next = 1;
}

// What tells one queued change from another: its upid, table, key and action.
QString changeKey(const AllUpdate &change)
{
    return QStringList{change.upid, change.table, change.keyp, change.action}.join(QChar(0));
}

// Drops what follows the last whole line (a line cut short, zeros), so that
// the next line is read on its own. Each line is written where the last
// one ended in any case, over what a cut left.
void dropTail(State &s, qint64 fileSize)
{
    if (fileSize <= s.size) {
        return;
    }
    QString message;
    auto file = files().open(notePath(s.directory), BoxFileSystem::OpenMode::Existing, &message);
    if (!file || !file->truncate(s.size, &message) || !file->sync(true, &message)) {
        qWarning().noquote() << "outbox: a cut line is left at the end:" << message;
    }
}

// The state of the store's current folder, read from its note once per run.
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
    NoteText note;
    // Not loaded: it is read again at the next look.
    if (QString why; !readNote(notePath(directory), &note, &why)) {
        tell(error, why);
        qWarning().noquote() << "outbox: the note cannot be read:" << why;
        return nullptr;
    }
    for (const auto &[id, line] : note.open) {
        s.open.insert(id);
    }
    s.left = std::move(note.open);
    s.next = note.last + 1;
    s.size = note.lineEnd;
    s.loaded = true;
    if (s.open.empty() && note.size > 0) {
        emptyNote(s);
    } else {
        dropTail(s, note.size);
    }
    return &s;
}

// Appends one line and syncs it; a new file's name is made durable too.
bool append(State &s, const Json &line, QString *error)
{
    const QString path = notePath(s.directory);
    const bool created = !files().exists(path);
    QByteArray text = JsonText::write(line);
    if (text.size() > maxLineBytes || !buildable(text)) {
        // A start would not read it: the caller queues the change instead.
        tell(error, u"a change too long to be noted (%1 bytes)"_s.arg(text.size()));
        return false;
    }
    text.append('\n');
    QString message;
    auto file = files().open(path, BoxFileSystem::OpenMode::Create, &message);
    if (!file || !file->write(s.size, text.constData(), text.size(), &message) || !file->sync(false, &message)
        || (created && !files().syncDirectory(s.directory, &message))) {
        tell(error, message);
        // What landed of the line goes, or is written over by the next one,
        // which starts where this one did.
        if (file) {
            QString ignored;
            file->truncate(s.size, &ignored);
        }
        return false;
    }
    s.size += text.size();
    return true;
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
    if (s->next > maxId) {
        tell(error, u"no note id is left"_s);
        return 0;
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
        // Tried again by the next settleSynced() of this run.
        s->ending.insert(id);
        retryLater();
        return false;
    }
    s->open.erase(id);
    s->mine.erase(id);
    s->left.erase(id);
    s->ending.erase(id);
    s->storing.erase(id);
    if (s->open.empty() && s->size > 0) {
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

void Outbox::settleOnceSynced(quint64 id)
{
    State *s = current(nullptr);
    if (s && id != 0 && s->open.contains(id)) {
        s->ending.insert(id);
    }
}

void Outbox::settleOnceStored(quint64 id, Step step)
{
    State *s = current(nullptr);
    if (s && id != 0 && s->open.contains(id) && step) {
        s->storing[id] = std::move(step);
        retryLater();
    }
}

bool Outbox::settleSynced(QString *error)
{
    // A note that cannot be read was given nothing to store or end.
    State *s = current(nullptr);
    // What the disk refused again: the other notes still end with the sync.
    QString refused;
    if (s) {
        for (auto it = s->storing.begin(); it != s->storing.end();) {
            QString message;
            bool stored = false;
            try {
                stored = it->second(&message);
            } catch (const BoxError &e) {
                message = e.message();
            }
            if (!stored) {
                if (refused.isNull()) {
                    refused = message.isEmpty() ? u"not stored"_s : message;
                }
                ++it;
                continue;
            }
            s->ending.insert(it->first);
            it = s->storing.erase(it);
        }
    }
    const auto failed = [s, error](const QString &message) {
        tell(error, message);
        if (s && (!s->ending.empty() || !s->storing.empty())) {
            retryLater();
        }
        return false;
    };
    try {
        if (QString message; !BoxStore::instance()->syncNow(&message)) {
            return failed(message);
        }
    } catch (const BoxError &e) {
        return failed(e.message());
    }
    if (!s) {
        return true;
    }
    // Each end may empty the note: take the ids first.
    const std::set<quint64> ending = s->ending;
    for (const quint64 id : ending) {
        if (!settle(id, error)) {
            return false;
        }
    }
    if (!refused.isNull()) {
        return failed(refused);
    }
    return true;
}

int Outbox::recover(QString *error)
{
    State *s = current(error);
    if (!s) {
        return -1;
    }
    int queued = 0;
    // The changes "updatess" holds already, read once when a change is left.
    std::optional<QSet<QString>> inQueue;
    std::unique_ptr<BoxFileSystem::File> note;
    qint64 unsynced = 0;
    // The queue's first entry this start added that may still be built:
    // once synced, the changes go back to their frames in the box file, so
    // a long note does not end up held whole in memory.
    std::optional<std::size_t> added;
    const auto dropSynced = [&added] {
        if (added) {
            Boxes::getUpdates()->dropBuilt(&*added, std::numeric_limits<std::size_t>::max(), nullptr);
        }
    };
    for (const auto &[id, line] : s->left) {
        // Queued once: a change left that waits to end is in the queue already.
        if (s->ending.contains(id)) {
            continue;
        }
        // A change whose queueing reached the box but not the disk's sync
        // (the last run's) is there already: it goes up once. Read without
        // building the queue's changes into it.
        if (!inQueue) {
            inQueue.emplace();
            const Box *queue = Boxes::getUpdates();
            const auto held = std::size_t(queue->length());
            for (std::size_t i = 0; i < held; ++i) {
                if (const auto change = queue->readAt(i).as<AllUpdate>()) {
                    inQueue->insert(changeKey(*change));
                }
            }
            added = held;
        }
        QString message;
        if (!note) {
            note = files().open(notePath(s->directory), BoxFileSystem::OpenMode::Existing, &message);
        }
        std::optional<Changes> changes = note ? readLeft(*note, id, line, &message) : std::nullopt;
        if (!changes) {
            tell(error, message);
            return -1;
        }
        Changes missing;
        for (auto &change : *changes) {
            if (!inQueue->contains(changeKey(*change))) {
                missing.push_back(std::move(change));
            }
        }
        changes.reset();
        if (!ChangeSender::queue(missing, error)) {
            return -1;
        }
        s->ending.insert(id);
        queued += int(missing.size());
        // The queue's file keeps what it took until its next sync: synced
        // now and then, a long note does not hold all of it twice. A sync
        // refused here is tried again, and told, by the end's below.
        unsynced += line.length;
        if (unsynced >= queuedPerSyncBytes) {
            try {
                QString ignored;
                if (BoxStore::instance()->syncNow(&ignored)) {
                    dropSynced();
                }
            } catch (const BoxError &) {
            }
            unsynced = 0;
        }
    }
    // These, and the changes of this run whose acknowledgement, queueing or
    // end the disk did not take, end once the store syncs.
    if ((!s->ending.empty() || !s->storing.empty()) && !settleSynced(error)) {
        return -1;
    }
    dropSynced();
    if (queued > 0) {
        qInfo().noquote() << u"outbox: %1 change(s) cut short queued"_s.arg(queued);
    }
    return queued;
}

QString Outbox::unreadable()
{
    if (BoxStore::instance()->directory().isEmpty()) {
        return QString();
    }
    current(nullptr);
    const State &s = state();
    return s.loaded ? QString() : notePath(s.directory);
}
