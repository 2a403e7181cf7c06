#pragma once

#include "models/record.h"

// A stock receipt: a quantity of one product bought from a supplier.
class AllStock : public Record
{
public:
    AllStock() = default;

    static const RecordSchema &recordSchema();
    const RecordSchema &schema() const override { return recordSchema(); }

    QString sid;
    QString productkey;
    QString achat;
    QString quant;
    QString provider;
    QString date;
    QString auteur;

protected:
    QString *textField(int n) override;
};
