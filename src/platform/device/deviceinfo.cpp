#include "platform/device/deviceinfo.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMessageAuthenticationCode>

using namespace Qt::StringLiterals;

namespace {

QString s_root;

// This program's own id: with the machine's id as the key, it gives an id
// that only makes sense to this program (the way systemd derives
// application-specific machine ids).
const QByteArray kApplicationId = QByteArrayLiteral("vuno.caisse.machine.b3f1c2e9d47a");

// One value of a shell-style KEY=value line: double quotes allow the
// escapes \" \\ \$ \` (and keep other backslashes), single quotes are
// literal, and an unquoted value drops its backslashes.
QString unquote(const QString &raw)
{
    QString out;
    QChar quote;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (quote.isNull()) {
            if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'\\' && i + 1 < raw.size()) {
                out.append(raw.at(++i));
            } else {
                out.append(c);
            }
        } else if (c == quote) {
            quote = QChar();
        } else if (quote == u'"' && c == u'\\' && i + 1 < raw.size()
                   && QStringView(u"\"\\$`").contains(raw.at(i + 1))) {
            out.append(raw.at(++i));
        } else {
            out.append(c);
        }
    }
    return out.trimmed();
}

// The assignments of an os-release style file; empty when it cannot be read.
std::optional<QHash<QString, QString>> readAssignments(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QHash<QString, QString> values;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#')) {
            continue;
        }
        const qsizetype eq = trimmed.indexOf(u'=');
        if (eq <= 0) {
            continue;
        }
        values.insert(trimmed.left(eq).trimmed(), unquote(trimmed.mid(eq + 1).trimmed()));
    }
    return values;
}

QString underRoot(const QString &root, const QString &path)
{
    return QDir(root).filePath(path.mid(1)); // path is absolute: "/etc/..."
}

Json textOrNull(const std::optional<QString> &text)
{
    return text ? Json(JsonText::key(*text)) : Json(nullptr);
}

} // namespace

QString DeviceInfo::root()
{
    return s_root.isEmpty() ? u"/"_s : s_root;
}

void DeviceInfo::setRoot(const QString &root)
{
    s_root = root;
}

QString DeviceInfo::applicationMachineId(const QByteArray &machineId)
{
    const QByteArray mac = QMessageAuthenticationCode::hash(kApplicationId, machineId,
                                                           QCryptographicHash::Sha256);
    return QString::fromLatin1(mac.left(16).toHex());
}

Json DeviceInfo::read(const QString &rootDir)
{
    const QString base = rootDir.isEmpty() ? u"/"_s : rootDir;
    std::optional<QHash<QString, QString>> osRelease = readAssignments(underRoot(base, u"/etc/os-release"_s));
    if (!osRelease) {
        osRelease = readAssignments(underRoot(base, u"/usr/lib/os-release"_s));
    }
    const QHash<QString, QString> os = osRelease.value_or(QHash<QString, QString>());
    const QHash<QString, QString> lsb
        = readAssignments(underRoot(base, u"/etc/lsb-release"_s)).value_or(QHash<QString, QString>());

    auto first = [&](const QString &osKey, const QString &lsbKey = {}) -> std::optional<QString> {
        if (os.contains(osKey)) {
            return os.value(osKey);
        }
        if (!lsbKey.isEmpty() && lsb.contains(lsbKey)) {
            return lsb.value(lsbKey);
        }
        return std::nullopt;
    };

    Json map = Json::object();
    map["name"] = JsonText::key(first(u"NAME"_s).value_or(u"Linux"_s));
    map["version"] = textOrNull(first(u"VERSION"_s, u"LSB_VERSION"_s));
    map["id"] = JsonText::key(first(u"ID"_s, u"DISTRIB_ID"_s).value_or(u"linux"_s));
    if (const auto like = first(u"ID_LIKE"_s)) {
        Json list = Json::array();
        for (const QString &part : like->split(u' ', Qt::SkipEmptyParts)) {
            list.push_back(JsonText::key(part));
        }
        map["idLike"] = list;
    } else {
        map["idLike"] = nullptr;
    }
    map["versionCodename"] = textOrNull(first(u"VERSION_CODENAME"_s, u"DISTRIB_CODENAME"_s));
    map["versionId"] = textOrNull(first(u"VERSION_ID"_s, u"DISTRIB_RELEASE"_s));
    map["prettyName"] = JsonText::key(first(u"PRETTY_NAME"_s, u"DISTRIB_DESCRIPTION"_s).value_or(u"Linux"_s));
    map["buildId"] = textOrNull(first(u"BUILD_ID"_s));
    map["variant"] = textOrNull(first(u"VARIANT"_s));
    map["variantId"] = textOrNull(first(u"VARIANT_ID"_s));

    // An empty machine-id file means "not set up yet": no id rather than
    // one that every such machine would share.
    QFile machineFile(underRoot(base, u"/etc/machine-id"_s));
    QByteArray machineId;
    if (machineFile.open(QIODevice::ReadOnly)) {
        machineId = machineFile.readAll().trimmed();
    }
    map["machineId"] = machineId.isEmpty() ? Json(nullptr) : Json(JsonText::key(applicationMachineId(machineId)));
    return map;
}
