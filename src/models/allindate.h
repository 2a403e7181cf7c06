#pragma once

#include "models/record.h"

// An acknowledgement of a sent change or a downloaded batch.
class AllIndate : public Record
{
public:
    AllIndate() = default;

    static const RecordSchema &recordSchema();
    const RecordSchema &schema() const override { return recordSchema(); }

    QString upid;
    QString inid;

protected:
    QString *textField(int n) override;
};
