/*
 * The default check() builds the record through read() and drops it, noting no digest.
 */
#include "store/recordadapter.h"

#include "store/bytes.h"

void RecordAdapter::check(ByteReader &reader, RecordDigest *digest) const
{
    Q_UNUSED(digest)
    read(reader);
}
