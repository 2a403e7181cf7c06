#pragma once

#include <QString>

// The preferences every service write carries, read in one go before a
// write starts. A preference that is not set reads as the empty text, which
// is what the service gets for it.
struct Session
{
    enum class Author { Token, Uid };

    QString token;
    QString uid;
    QString shopid;
    QString device; // the JSON text of the device facts, sent unchanged

    static Session read();
    // The author of a change: the token, or the user id where a writer says so.
    QString auteur(Author author) const { return author == Author::Uid ? uid : token; }
};
