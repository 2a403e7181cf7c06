#include "platform/prefs/privatefile.h"

#include "common/apppaths.h"
#include "store/wholefile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>
#include <utility>

namespace PrivateFile {

namespace {

void tell(QString *error, const QString &text)
{
    if (error) {
        *error = text;
    }
}

// A file of the earlier version that JsonText refuses: QJsonDocument wrote a
// lone surrogate of a text as an escape ("\ud800"), which it read back and
// JsonText does not. Read as it read it; a text's leading U+FEFF is lost
// here, as it was then. Its texts only: these files hold nothing else.
bool readEarlier(const QByteArray &bytes, Json *object, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        tell(error, parseError.errorString());
        return false;
    }
    if (!document.isObject()) {
        tell(error, QStringLiteral("not a JSON object"));
        return false;
    }
    const QJsonObject earlier = document.object();
    Json texts = Json::object();
    for (auto it = earlier.constBegin(); it != earlier.constEnd(); ++it) {
        if (!it.value().isString()) {
            tell(error, QStringLiteral("the value of \"%1\" is not a text").arg(it.key()));
            return false;
        }
        texts[JsonText::key(it.key())] = JsonText::key(it.value().toString());
    }
    *object = std::move(texts);
    return true;
}

} // namespace

bool readObject(const QString &path, Json *object, QString *error)
{
    QFile file(path);
    if (!file.exists()) {
        *object = Json::object();
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        tell(error, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.trimmed().isEmpty()) {
        *object = Json::object();
        return true;
    }
    std::optional<Json> read = JsonText::read(bytes);
    if (!read) {
        return readEarlier(bytes, object, error);
    }
    if (!read->is_object()) {
        tell(error, QStringLiteral("not a JSON object"));
        return false;
    }
    *object = std::move(*read);
    return true;
}

bool writeObject(BoxFileSystem &files, const QString &path, const Json &object, QString *error, WholeFile::Holds *holds)
{
    if (holds) {
        *holds = WholeFile::Holds::Earlier;
    }
    if (!AppPaths::ensurePrivateDir(QFileInfo(path).absolutePath())) {
        tell(error, QStringLiteral("cannot create the directory"));
        return false;
    }
    QString message;
    if (!WholeFile::replace(files, path, QByteArray(JsonText::write(object) + '\n'), &message, holds)) {
        tell(error, message);
        return false;
    }
    return true;
}

} // namespace PrivateFile
