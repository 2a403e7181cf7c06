// The start's read of a damaged note of the changes on their way
// ("outbox.pending") at 0.5, 4 and 50 MiB: lines of changes and their ends,
// one line in four cut short and run into the next, a run of zeros every
// thousand lines, the last line without its newline. Prints the time of the
// read and its time per byte, which should stay flat: each line looked back
// to the file's start for a zero once, and a 4 MiB note took half a minute.
//
//   bench_outbox_read

#include "store/boxstore.h"
#include "sync/outbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QByteArray damagedNote(qint64 size)
{
    QByteArray text;
    text.reserve(size + 512);
    quint64 id = 1;
    for (int line = 0; text.size() < size; ++line) {
        const QByteArray n = QByteArray::number(id);
        if (line % 1000 == 999) {
            text += QByteArray(512, '\0');
        }
        switch (line % 4) {
        case 0:
            text += "{\"add\":" + n + R"(,"changes":[{"upid":"17)" + n
                + R"(","table":"vente","keyp":"3","auteur":"t","action":"create","data":[{"vid":")" + n
                + R"(","montant":"1500"}]}]})" + '\n';
            break;
        case 1:
            text += "{\"done\":" + n + "}\n";
            ++id;
            break;
        case 2:
            // Cut short, then the next line written on from there.
            text += "{\"add\":" + n + R"(,"changes":[{"upid":"1)";
            break;
        default:
            text += "{\"add\":" + n + R"(,"changes":[]})" + '\n';
            ++id;
            break;
        }
    }
    text += R"({"add":1,"changes":[{"upid":")";
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    if (!root.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    int run = 0;
    for (const double mib : {0.5, 4.0, 50.0}) {
        // A folder and a store of its own: a new run of the program.
        const QString dir = root.filePath(QString::number(++run));
        QDir().mkpath(dir);
        const QByteArray text = damagedNote(qint64(mib * 1024 * 1024));
        QFile file(QDir(dir).filePath(Outbox::fileName()));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            std::fprintf(stderr, "the note could not be written\n");
            return 1;
        }
        file.close();
        BoxStore store;
        store.init(dir);
        BoxStore::setInstance(&store);
        QElapsedTimer clock;
        clock.start();
        const int pending = Outbox::pending();
        const qint64 ns = clock.nsecsElapsed();
        BoxStore::setInstance(nullptr);
        std::printf("%5.1f MiB: %8.1f ms, %6.2f ns per byte, %d change(s) noted\n", mib, double(ns) / 1e6,
                    double(ns) / double(text.size()), pending);
    }
    return 0;
}
