#pragma once

#include "models/record.h"

// A paid sale, a credit sale or an expense, told apart by `type`.
class AllVente : public Record
{
public:
    AllVente() = default;

    static const RecordSchema &recordSchema();
    const RecordSchema &schema() const override { return recordSchema(); }

    QString vid;
    QString date;
    QString montant;
    QString client;
    QString type;
    QString recu;
    QString auteur;
    QString mode;
    QString tva;
    QString cpar;
    QString mtc;
    QString motif;

protected:
    QString *textField(int n) override;
};
