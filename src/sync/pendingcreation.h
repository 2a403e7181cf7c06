#pragma once

#include "platform/net/jsontext.h"

#include <QString>
#include <QStringList>

#include <optional>

// The durable note of a shop creation whose answer may still be lost. The
// service makes the shop whether or not its answer ("?e=createShop": the new
// id) comes back, so a creation that was sent is never sent again blind:
// the note is on disk before the request goes, and the next press (in this
// run or after a restart) asks the owner's shop list first and goes on with
// the shop this creation made, if any.
//
// It holds whose creation it is, the shop current when it was sent and the
// name sent (a press of another user, over another shop or for another name
// asks for another shop: the note is dropped), the owner's shop ids before
// it was sent, the other values sent (the preferences of the shop it made)
// and, once answered, the new id. It ends once the new shop's data is here,
// or once the service is known to have made nothing (an error status; a
// list without it).
//
// It is a small JSON object beside the box files, written as the other notes
// are: to a temporary file, synced and renamed over the old one, then the
// directory synced, through the store's file system.
//
//     PendingCreation::State note{uid, current, before, ...};
//     if (!PendingCreation::write(note, &error)) ... // nothing sent
//     ... "?e=createShop" ... note.shopid = answer; PendingCreation::write(note);
//     ... the new shop's data downloaded ...
//     PendingCreation::end();
class PendingCreation
{
public:
    struct State {
        QString uid;        // the user who asked for it
        QString current;    // the shop current then; "" at the onboarding
        QStringList before; // the owner's shop ids before it was sent
        QString nom;
        QString telephone;
        QString adresse;
        QString typebise;
        QString ville;
        QString shopid; // the new shop's id once answered, else ""
    };

    PendingCreation() = delete;

    static QString fileName() { return QStringLiteral("creation.pending"); }

    // Records `state` durably, over any earlier note; false (with `error`)
    // when it could not be.
    static bool write(const State &state, QString *error = nullptr);
    // The noted creation, if any. A note that cannot be read is none: it
    // tells nothing that could be trusted, and the next write replaces it.
    static std::optional<State> read();
    // Removes the note durably; false (with `error`) when it could not be.
    static bool end(QString *error = nullptr);
    // A symbolic link or a folder in the note's place, or its temporary
    // file's, is moved aside at the start, never followed. True when
    // nothing blocks now.
    static bool clearBlockers();

    // The shop ids of a shop list ("?e=configs"), or nullopt when the answer
    // is not a list of shops.
    static std::optional<QStringList> shopIds(const Json &list);
    // The entry of a shop list that is the shop `state` made: the one of its
    // id once answered; else the first the owner owns ("role" "4") that was
    // not there before and bears the name sent.
    static std::optional<Json> madeIn(const State &state, const Json &list);

private:
    static QString path();
};
