/*
 * Declares the payment record, six text fields from rid to regled, with schema() returning the
 * single schema built by recordSchema().
 */
#pragma once

#include "models/record.h"

// A payment of a customer towards his credit.
class AllReglement : public Record
{
public:
    AllReglement() = default;

    static const RecordSchema &recordSchema();
    const RecordSchema &schema() const override { return recordSchema(); }

    QString rid;
    QString date;
    QString montant;
    QString client;
    QString auteur;
    QString regled;

protected:
    QString *textField(int n) override;
};
