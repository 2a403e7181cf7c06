#pragma once

#include "models/record.h"

// A paid sale, a credit sale or an expense, told apart by `type`.
class AllVente : public Record
{
public:
    AllVente() = default;

    static const RecordSchema &recordSchema();
    const RecordSchema &schema() const override { return recordSchema(); }

    // Declared with the fields the queries test on every sale first, so that
    // they share a cache line or two; the field numbers are textField()'s.
    QString date;
    QString type;
    QString auteur;
    QString montant;
    QString tva;
    QString mode;
    QString recu;
    QString client;
    QString vid;
    QString cpar;
    QString mtc;
    QString motif;

protected:
    QString *textField(int n) override;
};
