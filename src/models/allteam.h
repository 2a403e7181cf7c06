/*
 * Declares the team account record: twelve text fields, among them the password and telephone
 * texts that Boxes::getTeamPass matches, and a schema() returning the static one.
 */
#pragma once

#include "models/record.h"

// A team member's login account.
class AllTeam : public Record
{
public:
    AllTeam() = default;

    static const RecordSchema &recordSchema();
    const RecordSchema &schema() const override { return recordSchema(); }

    QString tid;
    QString uid;
    QString password;
    QString lastpass;
    QString salaire;
    QString date;
    QString telephone;
    QString actif;
    QString naissance;
    QString sexe;
    QString role;
    QString tmpass;

protected:
    QString *textField(int n) override;
};
