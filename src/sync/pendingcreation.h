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
// It holds whose creation it is and the shop current when it was sent (a
// press of another user, or over another shop, asks for another shop: the
// note is dropped), the owner's shop ids before it was sent, the values sent
// (the shop it made keeps them, whatever is typed afterwards) and, once
// answered with an id, the new id. It ends once the new shop's data is here,
// or once the service is known to have made nothing (a 4xx answer; a list
// without it). A noted id is trusted only once the list holds it.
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
    // The entry of a shop list that is the shop `state` made, among those
    // the owner owns ("role" "4"): the one of its id once answered; else
    // the first that was not there before and bears the name sent.
    static std::optional<Json> madeIn(const State &state, const Json &list);
    // The new shop's id a 200 answer to "?e=createShop" gives, when its body
    // reads as one (isShopId). A body that does not (an error page, JSON,
    // blanks, a word for no value) tells nothing.
    static std::optional<QString> idOf(const QByteArray &body);
    // A short text of letters, digits, '-' and '_' that is neither a form of
    // zero ("0", "00", "-0": the service's word for no shop) nor "null",
    // "true" or "false" in any case.
    static bool isShopId(QStringView text);
    static constexpr qsizetype maxIdLength = 64;

private:
    static QString path();
};
