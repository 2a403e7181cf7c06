#pragma once

#include "models/record.h"

// A product of the catalogue or a restaurant menu item.
class AllProduct : public Record
{
public:
    AllProduct() = default;

    static const RecordSchema &recordSchema();
    const RecordSchema &schema() const override { return recordSchema(); }

    QString pid;
    QString nom;
    QString upcean;
    QString prix;
    QString image;
    QString shopid;
    QString quant;
    QString tpd;
    QString typec;
    QString auteur;
    // Field 10: stored with every product as "01", ignored when read back.
    QString marker = QStringLiteral("01");

protected:
    QString *textField(int n) override;
};
