#pragma once

#include "builtpath.h"

#include <QDebug>
#include <QProcess>
#include <QStringList>

#include <optional>

// What a start in a program of its own (limitedstart, LIMITEDSTART_PATH)
// queued from the data folder `dir` with 1.5 GiB of address space: the
// upids, in order; nullopt when it did not end normally with code 0 (it
// says why on stderr).
inline std::optional<QStringList> limitedStart(const QString &dir)
{
    QProcess start;
    start.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    start.start(builtPath(LIMITEDSTART_PATH), {dir, QStringLiteral("1536")});
    if (!start.waitForFinished(300000) || start.exitStatus() != QProcess::NormalExit || start.exitCode() != 0) {
        qWarning() << "limitedstart ended" << start.exitStatus() << "with code" << start.exitCode();
        return std::nullopt;
    }
    return QString::fromUtf8(start.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}
