#pragma once

#include "models/record.h"

// A person: customer, supplier, the owner or a staff member.
class AllUser : public Record
{
public:
    AllUser() = default;

    static const RecordSchema &recordSchema();
    const RecordSchema &schema() const override { return recordSchema(); }

    QString uid;
    QString nom;
    QString avatar;
    QString telephone;
    QString email;
    QString role;
    QString auteur;
    QString actif;

protected:
    QString *textField(int n) override;
};
