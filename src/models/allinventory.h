/*
 * Declares the inventory record: eight text fields, numbered by textField, and a schema() that
 * returns the one static schema every instance shares.
 */
#pragma once

#include "models/record.h"

// A stock count of one product.
class AllInventory : public Record
{
public:
    AllInventory() = default;

    static const RecordSchema &recordSchema();
    const RecordSchema &schema() const override { return recordSchema(); }

    QString invid;
    QString productId;
    QString qtt;
    QString qtr;
    QString qte;
    QString ecr;
    QString date;
    QString auteur;

protected:
    QString *textField(int n) override;
};
