// boxdump: prints every entry of box files as JSON lines, read-only.
//
//   boxdump <box directory | box file>...
//
// One line per entry, in key order: {"box":..,"key":..,"value":..}. Damage is
// handled by the store's own rules, but nothing is written: where the store
// would repair or refuse a file, boxdump says so on standard error.
// Exit status: 0, or 1 when the store would refuse to open a box, 2 on a
// usage or read error.

#include "genericrecord.h"
#include "jsonline.h"

#include "store/boxerror.h"
#include "store/boxformat.h"
#include "store/boxstore.h"
#include "store/framereader.h"

#if __has_include("models/recordadapters.h")
#include "models/recordadapters.h"
// Defined only when the program's record adapters can be included; it turns on the strict second
// scan and the field names used to print records as objects.
#define BOXDUMP_HAS_RECORDS 1
#endif

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <map>

namespace {

void out(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
    std::fputc('\n', stdout);
}

void report(const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fputc('\n', stderr);
}

struct Source
{
    QString name; // the box name
    QString path; // the file to read
};

class Dumper
{
public:
    Dumper()
    {
        // A generic adapter for each type id from 0 to kMaxTypeId inclusive lets the first scan
        // decode a record of any type id in that range without the program's own record classes.
        for (int typeId = 0; typeId <= BoxFormat::kMaxTypeId; ++typeId) {
            m_generic.registerAdapter(std::make_shared<GenericRecordAdapter>(typeId));
        }
#ifdef BOXDUMP_HAS_RECORDS
        // m_strict gets the program's adapters, and each record kind's field names are keyed by
        // its type id so that JsonLine can print those records by name.
        registerRecordAdapters(m_strict);
        for (const RecordKind &kind : recordKinds()) {
            m_fieldNames.insert(kind.schema.typeId, kind.schema.fields);
        }
        m_hasStrict = true;
#endif
    }

    // Returns 0 when the box reads cleanly or only needs repair, 1 when either scan throws
    // BoxError, and 2 when the file cannot be opened.
    int dump(const Source &source)
    {
        QFile file(source.path);
        if (!file.open(QIODevice::ReadOnly)) {
            report(source.path + QStringLiteral(": ") + file.errorString());
            return 2;
        }
        const QByteArray bytes = file.readAll();
        // The map replays the frames in file order: a later frame for the same key replaces the
        // earlier value and a frame without a value deletes the key, leaving the final state
        // sorted by key.
        std::map<BoxKey, BoxValue> index;
        // -1 means no damaged frame, since the check below treats any value of 0 or more as the
        // offset where reading stopped.
        qint64 bad = -1;
        try {
            bad = FrameReader::scan(m_generic, bytes, [&index](FrameReader::Frame &&frame) {
                if (frame.value) {
                    index.insert_or_assign(frame.key, std::move(*frame.value));
                } else {
                    index.erase(frame.key);
                }
            });
        } catch (const BoxError &e) {
            report(source.path + QStringLiteral(": the store would refuse to open this box: ") + e.message());
            return 1;
        }
        int status = 0;
        if (m_hasStrict) {
            // Decoded again as the program decodes it: a record that its
            // adapter refuses makes the store refuse the box. The entries are
            // still printed, as far as they can be read.
            try {
                // Only whether this scan throws matters; its frames are dropped, and the map from
                // the generic scan is what gets printed.
                FrameReader::scan(m_strict, bytes, [](FrameReader::Frame &&) {});
            } catch (const BoxError &e) {
                report(source.path + QStringLiteral(": the store would refuse to open this box: ") + e.message());
                status = 1;
            }
        }
        if (bad >= 0) {
            // Example: a 1000-byte file damaged at offset 940 is reported as truncated to 940
            // bytes with 60 bytes dropped.
            report(QStringLiteral("%1: damaged or unfinished frame at offset %2; the store would keep a copy of the "
                                  "file and would truncate it to %2 bytes (%3 bytes dropped).")
                       .arg(source.path)
                       .arg(bad)
                       .arg(bytes.size() - bad));
        }
        const JsonLine json(m_fieldNames);
        for (const auto &[key, value] : index) {
            out(json.entry(source.name, key, value));
        }
        return status;
    }

private:
    BoxStore m_generic;
    BoxStore m_strict;
    bool m_hasStrict = false;
    QHash<int, QStringList> m_fieldNames;
};

// Sets *ok to false only when the argument is neither a file nor a directory; it never sets it to
// true, so the caller starts it at true.
QList<Source> sourcesOf(const QString &argument, bool *ok)
{
    const QFileInfo info(argument);
    const QLatin1String box(BoxFormat::kBoxExtension);
    const QLatin1String compaction(BoxFormat::kCompactionExtension);
    if (info.isFile()) {
        QString name = info.fileName();
        // A file named directly is read from its own path, even a compaction file; only the box
        // name loses its extension.
        if (name.endsWith(box)) {
            name.chop(box.size());
        } else if (name.endsWith(compaction)) {
            name.chop(compaction.size());
        }
        return {{name, info.filePath()}};
    }
    if (!info.isDir()) {
        report(argument + QStringLiteral(": no such file or directory"));
        *ok = false;
        return {};
    }
    const QDir dir(argument);
    QStringList names;
    for (const QString &file : dir.entryList({QStringLiteral("*") + box, QStringLiteral("*") + compaction}, QDir::Files, QDir::Name)) {
        QString name = file;
        // A box can show up twice, once per extension, so each bare name is kept once.
        name.chop(file.endsWith(box) ? box.size() : compaction.size());
        if (!names.contains(name)) {
            names.append(name);
        }
    }
    // Sorted again after the extensions are stripped, since the order of the full file names need
    // not match the order of the bare names.
    names.sort();
    QList<Source> sources;
    for (const QString &name : names) {
        const QString boxPath = dir.filePath(name + box);
        const QString compactionPath = dir.filePath(name + compaction);
        const bool hasBox = QFileInfo::exists(boxPath);
        if (QFileInfo::exists(compactionPath)) {
            report(hasBox ? compactionPath + QStringLiteral(": leftover compaction file; the store would delete it.")
                          : compactionPath + QStringLiteral(": the box file is missing; the store would restore it "
                                                            "from this compaction file."));
        }
        // The box file wins when both exist; a lone compaction file is read in its place, as the
        // store would restore from it.
        sources.append({name, hasBox ? boxPath : compactionPath});
    }
    return sources;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty() || arguments.contains(QStringLiteral("-h")) || arguments.contains(QStringLiteral("--help"))) {
        report(QStringLiteral("usage: boxdump <box directory | box file>...\n"
                              "Prints every entry as one JSON line {\"box\":..,\"key\":..,\"value\":..}; "
                              "never writes."));
        // Asking for help explicitly exits 0; no arguments at all is a usage error.
        return arguments.isEmpty() ? 2 : 0;
    }
    Dumper dumper;
    int status = 0;
    for (const QString &argument : arguments) {
        bool ok = true;
        for (const Source &source : sourcesOf(argument, &ok)) {
            // The worst status over all sources is kept, ordered 0 < 1 < 2.
            status = std::max(status, dumper.dump(source));
        }
        if (!ok) {
            status = 2;
        }
    }
    std::fflush(stdout);
    return status;
}
