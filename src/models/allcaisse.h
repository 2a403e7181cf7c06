/*
 * Declares the cash-register session record: fourteen text fields, reached by index through
 * textField and described by the shared static schema that schema() returns.
 */
#pragma once

#include "models/record.h"

// The opening or the closing of a cash-register session.
class AllCaisse : public Record
{
public:
    AllCaisse() = default;

    static const RecordSchema &recordSchema();
    const RecordSchema &schema() const override { return recordSchema(); }

    QString cid;
    QString auteur;
    QString datec;
    QString cash;
    QString om;
    QString wave;
    QString paypal;
    QString carte;
    QString credit;
    QString depense;
    QString fond;
    QString commentaire;
    QString etat;
    QString vcid;

protected:
    QString *textField(int n) override;
};
