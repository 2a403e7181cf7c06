#pragma once

#include "models/record.h"

// The order kept on one table; open while `vid` is empty.
class AllVentab : public Record
{
public:
    AllVentab() = default;

    static const RecordSchema &recordSchema();
    const RecordSchema &schema() const override { return recordSchema(); }

    QString vtid;
    QString selecteds;
    QString tabid;
    QString vid;
    QString date;
    QString auteur;

protected:
    QString *textField(int n) override;
};
