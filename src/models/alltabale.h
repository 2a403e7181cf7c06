/*
 * Declares the table record: four text fields numbered by textField and one shared static schema.
 */
#pragma once

#include "models/record.h"

// A restaurant table.
class AllTabale : public Record
{
public:
    AllTabale() = default;

    static const RecordSchema &recordSchema();
    const RecordSchema &schema() const override { return recordSchema(); }

    QString tabid;
    QString nbc;
    QString date;
    QString auteur;

protected:
    QString *textField(int n) override;
};
