/*
 * Declares the sale-line record: six text fields numbered by textField, with schema() forwarding
 * to the static recordSchema().
 */
#pragma once

#include "models/record.h"

// One line of a sale.
class AllItem : public Record
{
public:
    AllItem() = default;

    static const RecordSchema &recordSchema();
    const RecordSchema &schema() const override { return recordSchema(); }

    QString id;
    QString vid;
    QString nom;
    QString pid;
    QString quant;
    QString prix;

protected:
    QString *textField(int n) override;
};
