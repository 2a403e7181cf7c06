#pragma once

#include "models/record.h"

#include <optional>

// A change waiting in the offline queue.
class AllUpdate : public Record
{
public:
    AllUpdate() = default;

    static const RecordSchema &recordSchema();
    const RecordSchema &schema() const override { return recordSchema(); }

    BoxValue value(int n) const override;
    bool setValue(int n, const BoxValue &value) override;
    bool isSet(int n) const override;

    QString upid;
    QString table;
    QString keyp;
    std::optional<BoxValue::List> data; // a list holding one record map
    QString auteur;
    QString action;

protected:
    QString *textField(int n) override;
};
