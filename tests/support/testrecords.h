#pragma once

#include "store/box.h"

#include <QString>

#include <memory>

// A record of type T with every field a non-null empty text: a write with
// a field never set fails, so tests start from this and fill in what they
// need.
template <typename T> std::shared_ptr<T> blankRecord()
{
    auto r = std::make_shared<T>();
    for (int n = 0; n < r->fieldCount(); ++n) {
        r->setField(n, QStringLiteral(""));
    }
    return r;
}

// Adds `record` to `box` and gives it back with its box key; a set-up the
// store refuses ends the test run.
template <typename T> std::shared_ptr<T> storeRecord(Box *box, std::shared_ptr<T> record)
{
    QString error;
    if (box->add(BoxValue(BoxValue::Record(record)), &error) < 0) {
        qFatal("add to %s failed: %s", qPrintable(box->name()), qPrintable(error));
    }
    return record;
}

// A blank record of type T, filled in by `fill`, added to `box`.
template <typename T, typename Fill> std::shared_ptr<T> addBlank(Box *box, Fill fill)
{
    auto record = blankRecord<T>();
    fill(*record);
    return storeRecord(box, record);
}
