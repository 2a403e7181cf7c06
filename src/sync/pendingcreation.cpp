#include "sync/pendingcreation.h"

#include "store/boxfilesystem.h"
#include "store/boxstore.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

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

bool isNote(const QString &path)
{
    return !path.isEmpty() && files().exists(path) && !QFileInfo(path).isDir();
}

// The texts under the keys of a note, in the order written.
const QList<std::pair<const char *, QString PendingCreation::State::*>> &texts()
{
    using State = PendingCreation::State;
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
    return directory.isEmpty() ? QString() : QDir(directory).filePath(fileName());
}

bool PendingCreation::write(const State &state, QString *error)
{
    const QString target = path();
    if (target.isEmpty()) {
        tell(error, u"no data directory"_s);
        return false;
    }
    Json object = Json::object();
    for (const auto &[key, member] : texts()) {
        object[key] = JsonText::key(state.*member);
    }
    Json before = Json::array();
    for (const QString &id : state.before) {
        before.push_back(JsonText::key(id));
    }
    object["before"] = std::move(before);
    const QByteArray text = JsonText::write(object);
    const QString temporary = target + u".tmp"_s;
    QString message;
    auto file = files().open(temporary, BoxFileSystem::OpenMode::Truncate, &message);
    if (!file || !file->write(0, text.constData(), text.size(), &message) || !file->sync(true, &message)) {
        tell(error, message);
        return false;
    }
    file.reset();
    if (!files().rename(temporary, target, &message)
        || !files().syncDirectory(BoxStore::instance()->directory(), &message)) {
        tell(error, message);
        return false;
    }
    return true;
}

std::optional<PendingCreation::State> PendingCreation::read()
{
    const QString source = path();
    if (!isNote(source)) {
        return std::nullopt;
    }
    QString message;
    auto file = files().open(source, BoxFileSystem::OpenMode::Existing, &message);
    const qint64 size = file ? file->size(&message) : -1;
    QByteArray text(qMax<qint64>(size, 0), '\0');
    qint64 got = 0;
    if (size < 0 || !file->read(0, text.data(), size, &got, &message)) {
        qWarning().noquote() << "pending creation: unreadable:" << message;
        return std::nullopt;
    }
    text.truncate(got);
    const std::optional<Json> object = JsonText::read(text);
    if (!object || !object->is_object()) {
        qWarning() << "pending creation: not a note, ignored";
        return std::nullopt;
    }
    State state;
    for (const auto &[key, member] : texts()) {
        const QString value = JsonText::stringAt(*object, QString::fromLatin1(key));
        state.*member = value.isNull() ? u""_s : value;
    }
    if (const auto it = object->find("before"); it != object->end() && it->is_array()) {
        for (const Json &id : *it) {
            if (id.is_string()) {
                state.before.append(JsonText::stringOf(id));
            }
        }
    }
    return state;
}

bool PendingCreation::end(QString *error)
{
    const QString source = path();
    if (!isNote(source)) {
        return true;
    }
    QString message;
    if (!files().remove(source, &message) || !files().syncDirectory(BoxStore::instance()->directory(), &message)) {
        tell(error, message);
        return false;
    }
    return true;
}

std::optional<QStringList> PendingCreation::shopIds(const Json &list)
{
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
    for (const Json &entry : list) {
        const QString id = JsonText::stringAt(entry, u"shopid"_s);
        if (id.isNull()) {
            continue;
        }
        const bool made = state.shopid.isEmpty() ? !state.before.contains(id)
                && JsonText::stringAt(entry, u"nom"_s) == state.nom && JsonText::stringAt(entry, u"role"_s) == u"4"
                                                 : id == state.shopid;
        if (made) {
            return entry;
        }
    }
    return std::nullopt;
}
