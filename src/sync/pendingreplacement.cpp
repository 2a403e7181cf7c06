#include "sync/pendingreplacement.h"

#include "models/allindate.h"
#include "models/boxes.h"
#include "store/box.h"
#include "store/boxfilesystem.h"
#include "store/boxstore.h"

#include <QDebug>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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
    QJsonArray preferences;
    for (const auto &[key, value] : state.preferences) {
        preferences.append(QJsonArray{key, value});
    }
    const QByteArray text = QJsonDocument(QJsonObject{{u"shopid"_s, state.shopid},
                                                      {u"preferences"_s, preferences},
                                                      {u"lastSync"_s, state.lastSync}})
                                .toJson(QJsonDocument::Compact);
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

std::optional<PendingReplacement::State> PendingReplacement::read()
{
    const QString source = path();
    if (source.isEmpty() || !files().exists(source)) {
        return std::nullopt;
    }
    State state;
    QString message;
    auto file = files().open(source, BoxFileSystem::OpenMode::Existing, &message);
    const qint64 size = file ? file->size(&message) : -1;
    QByteArray text(qMax<qint64>(size, 0), '\0');
    qint64 got = 0;
    if (size < 0 || !file->read(0, text.data(), size, &got, &message)) {
        qWarning().noquote() << "pending replacement: unreadable:" << message;
        return state;
    }
    text.truncate(got);
    const QJsonObject object = QJsonDocument::fromJson(text).object();
    state.shopid = object.value(u"shopid"_s).toString();
    state.lastSync = object.value(u"lastSync"_s).toString();
    const QJsonArray preferences = object.value(u"preferences"_s).toArray();
    for (const QJsonValue &entry : preferences) {
        const QJsonArray pair = entry.toArray();
        if (pair.size() == 2 && pair.at(0).isString() && pair.at(1).isString()) {
            state.preferences.append({pair.at(0).toString(), pair.at(1).toString()});
        }
    }
    return state;
}

bool PendingReplacement::isPending()
{
    const QString source = path();
    return !source.isEmpty() && files().exists(source);
}

bool PendingReplacement::end(QString *error)
{
    const QString source = path();
    if (source.isEmpty() || !files().exists(source)) {
        return true;
    }
    QString message;
    if (!files().remove(source, &message) || !files().syncDirectory(BoxStore::instance()->directory(), &message)) {
        tell(error, message);
        return false;
    }
    return true;
}

QString PendingReplacement::lastSync()
{
    if (const auto pending = read()) {
        return pending->lastSync;
    }
    Box *indates = Boxes::getIndates();
    if (indates->length() == 0) {
        return u""_s;
    }
    const auto last = indates->lastRecord<AllIndate>();
    return last ? last->inid : u""_s;
}
