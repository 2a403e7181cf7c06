#pragma once

#include "models/record.h"

// An account row from the service, kept as it came.
class AllConfig : public Record
{
public:
    AllConfig() = default;

    static const RecordSchema &recordSchema();
    const RecordSchema &schema() const override { return recordSchema(); }

    QString cid;
    QString uid;
    QString role;
    QString pass;
    QString telephone;
    QString nom;
    QString avatar;

protected:
    QString *textField(int n) override;
};
