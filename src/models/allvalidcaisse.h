/*
 * Declares the closing-validation record: four text fields numbered by textField and a schema()
 * shared by all instances.
 */
#pragma once

#include "models/record.h"

// A manager's validation of a register closing.
class AllValidcaisse : public Record
{
public:
    AllValidcaisse() = default;

    static const RecordSchema &recordSchema();
    const RecordSchema &schema() const override { return recordSchema(); }

    QString vcid;
    QString auteur;
    QString datevc;
    QString cid;

protected:
    QString *textField(int n) override;
};
