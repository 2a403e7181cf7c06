#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QPair>
#include <QString>

// Plain values the stand-in service keeps and hands to tests.

// An account. The service keeps only digests of its tokens; `token` is filled
// only where one has just been issued (sign-up, seeding).
struct StandinAccount {
    QString id;
    QString nom;
    QString uid;
    QString telephone; // digits only
    QString avatar;
    QString lastpass;
    QString role;
    QString token;
};

struct StandinShop {
    QString id;
    QString nom;
    QString telephone;
    QString adresse;
    QString typebise;
    QString ville;
    QString logo;
    QString owner; // account id, "" when created without a known account
};

// A phone (digits) that may use a shop besides its owner, with its role text.
struct StandinMember {
    QString shopId;
    QString telephone;
    QString role;
};

// One entry of a shop's change log: one change object as received, after the
// normalisations applied when logging.
struct StandinChange {
    qint64 seq = 0; // the download batch id
    QString shopId;
    QString upid;       // the service's id ("S" + seq)
    QString writerUpid; // the upid the client sent
    QString auteur;
    QString table;
    QString action;
    QByteArray data;  // compact JSON array of rows
    QByteArray extra; // compact JSON array of further changes for the same batch, or empty

    // The rows, for tests that look at values rather than at the exact text.
    QJsonArray rows() const;
};

// A file part as the request log keeps it (no content).
struct StandinFilePart {
    QString name;
    QString filename;
    QString contentType;
    qsizetype size = 0;
};

// One request as received, for tests to check what a client sent.
struct StandinRequest {
    QString method;
    QString operation;                     // the query parameter "e"
    QList<QPair<QString, QString>> query;  // every query parameter in order, "e" included
    QString contentType;                   // media type without parameters, "" for none
    QList<QPair<QString, QString>> fields; // form fields in order
    QList<StandinFilePart> files;
    int status = 0; // the status answered; 0 while pending or when closed unanswered

    QStringList fieldNames() const;
    QString field(const QString &name) const; // first of that name, "" when absent
    bool hasField(const QString &name) const;
    QString queryValue(const QString &name) const;
    bool hasQuery(const QString &name) const;
};

// What to do instead of (or before) the normal answer of one operation.
struct StandinFault {
    int status = 0; // answer this status with `body` instead of handling; 0: handle normally
    QByteArray body;
    QByteArray contentType = "application/json; charset=utf-8";
    int delayMs = 0; // wait this long before answering (or closing)
    bool closeWithoutAnswer = false;
    int times = -1; // how many requests it applies to; -1: until cleared
    // With closeWithoutAnswer: the request is handled first (what it asks
    // is done), then its answer lost. With a status: handled first, then
    // answered that status (a front server giving up on a slow service).
    bool handleFirst = false;
    // Handled as usual at once, and its answer never sent (the connection
    // stays open until the client leaves): the service took it and no answer
    // reached the client.
    bool answerHeld = false;
};
