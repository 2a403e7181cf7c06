// A start of its own in a small address space, for the tests of a note of
// any size: it limits its address space to LIMIT_MIB MiB (as a machine with
// that little memory would), opens the record store on DATA_DIR as the
// program does, runs the start's recovery of the changes a cut left noted,
// and prints the upid of each queued change, one a line. Exits 0 when the
// recovery ran, 3 when it said it could not.
//
//     limitedstart DATA_DIR LIMIT_MIB

#include "recordstore.h"

#include "models/allupdate.h"
#include "models/boxes.h"
#include "store/box.h"
#include "sync/outbox.h"

#include <QCoreApplication>

#include <sys/resource.h>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: limitedstart DATA_DIR LIMIT_MIB\n");
        return 2;
    }
    const rlim_t limit = rlim_t(QByteArray(argv[2]).toULongLong()) << 20;
    const rlimit space{limit, limit};
    if (limit == 0 || setrlimit(RLIMIT_AS, &space) != 0) {
        std::fprintf(stderr, "limitedstart: the address space could not be limited\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    RecordStore store(QString::fromLocal8Bit(argv[1]));
    QString why;
    if (Outbox::recover(&why) < 0) {
        std::fprintf(stderr, "limitedstart: %s\n", qPrintable(why));
        return 3;
    }
    // Read one at a time, keeping none: the queue's changes stay in their frames.
    const Box *queue = Boxes::getUpdates();
    for (std::size_t i = 0; i < std::size_t(queue->length()); ++i) {
        const auto change = queue->readAt(i).as<AllUpdate>();
        std::printf("%s\n", change ? qPrintable(change->upid) : "(unreadable)");
    }
    return 0;
}
