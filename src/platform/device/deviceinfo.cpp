#include "platform/device/deviceinfo.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSysInfo>
#include <QThread>

namespace {
QString memoryTotalBytes()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QList<QByteArray> lines = meminfo.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("MemTotal:")) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2) {
                return QString::number(parts.at(1).toLongLong() * 1024);
            }
        }
    }
    return {};
}

QString jsonString(const QString &text)
{
    // A one-element array gives QJsonDocument's escaping of a single string.
    QByteArray doc = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(doc.mid(1, doc.size() - 2));
}
} // namespace

QList<QPair<QString, QString>> DeviceInfo::facts()
{
    return {
        {QStringLiteral("computerName"), QSysInfo::machineHostName()},
        {QStringLiteral("hostName"), QSysInfo::machineHostName()},
        {QStringLiteral("arch"), QSysInfo::currentCpuArchitecture()},
        {QStringLiteral("model"), QSysInfo::prettyProductName()},
        {QStringLiteral("kernelVersion"), QSysInfo::kernelVersion()},
        {QStringLiteral("osRelease"), QSysInfo::productVersion()},
        {QStringLiteral("activeCPUs"), QString::number(QThread::idealThreadCount())},
        {QStringLiteral("memorySize"), memoryTotalBytes()},
        {QStringLiteral("systemGUID"), QString::fromLatin1(QSysInfo::machineUniqueId())},
    };
}

QString DeviceInfo::toJsonText()
{
    QString out = QStringLiteral("{");
    bool first = true;
    for (const auto &[key, value] : facts()) {
        if (!first) {
            out += QLatin1Char(',');
        }
        first = false;
        out += jsonString(key) + QLatin1Char(':') + jsonString(value);
    }
    out += QLatin1Char('}');
    return out;
}
