#pragma once

#include "models/record.h"

// A damaged-goods entry; its box is opened but nothing writes it.
class AllAbime : public Record
{
public:
    AllAbime() = default;

    static const RecordSchema &recordSchema();
    const RecordSchema &schema() const override { return recordSchema(); }

    QString aid;
    QString productId;
    QString qtt;
    QString details;
    QString date;
    QString auteur;

protected:
    QString *textField(int n) override;
};
