#pragma once

#include "models/record.h"

// A download marker: the id of the last downloaded batch.
class AllLast : public Record
{
public:
    AllLast() = default;

    static const RecordSchema &recordSchema();
    const RecordSchema &schema() const override { return recordSchema(); }

    QString lastid;
    QString auteur;

protected:
    QString *textField(int n) override;
};
