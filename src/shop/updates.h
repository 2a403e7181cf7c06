#pragma once

#include "platform/net/session.h"
#include "sync/sessionwork.h"

#include <QString>
#include <QWidget>

#include <functional>

// The synchronisation screen: a progress ring over the whole window while
// the queue is uploaded and the shop's data downloaded; it ends on a fresh
// Home. Openers push it from the bottom; it starts at once.
//
//     Navigator::instance()->pushFromBottom(new MakeUpdates);
//
// The road: offline, the no-internet alert on a fresh Home. When a
// download will follow (the queue or "indates" is empty) and a table holds
// an order that lives only here, a confirmation names the tables first
// ("Annuler": back to Home, nothing sent). A waiting queue goes out in one
// upload under the current shop; a download then follows when "indates"
// was empty, and always when the queue was: the service's copy replaces the
// boxes. Done: the logged-in marker and a fresh Home; when the shop's data
// makes the signed-in user a member there (ShopDownload::Result::memberPhone:
// a shop she switched to whose manager added her), she is signed out and its
// login screen asks for that account's password. An upload or download
// without a good answer changes nothing more and ends on a fresh Home with
// "Synchronisation impossible : vos données sont conservées." (followed by
// the write failure when the disk stopped it). A replacement
// left unfinished (PendingReplacement) is always finished by a download,
// whatever "indates" holds; Startup opens this screen for it. The shop's
// values its editor could not write (PendingShopEdit) are written first.
//
// It starts once no other work of the session runs (SessionWork: a shop
// creation's download, a sale being sent), its ring showing meanwhile, and
// holds SessionWork until it ends. Should the session change anyway before
// it ends, it shows nothing and signs nobody in.
class MakeUpdates : public QWidget
{
    Q_OBJECT

public:
    explicit MakeUpdates(QWidget *parent = nullptr);

    // The writer id of this synchronisation (AllIndate.inid, AllItem.id).
    QString writerId() const { return upid; }

    // The alert of a synchronisation that could not end; when the disk was
    // the cause, the write failure follows, as the write alert gives it.
    static QString failureText(const QString &diskError = QString());

    // Asks before a download that would lose orders kept on tables: with
    // such orders, the confirmation naming their tables; `done(true)` on
    // "Continuer" or when there is nothing to lose, `done(false)` on
    // "Annuler" or a tap outside. Runs only while `context` lives.
    static void confirmOpenOrders(QObject *context, std::function<void(bool)> done);

private:
    void makeUpdates();
    void run();
    void upload();
    void makeIndates();
    void end();
    static void wayOut(bool offline, const QString &diskError = QString());
    static void endOnHome(const QString &alertText);

    QString upid;
    SessionWork::Hold m_hold;
    quint64 m_generation = 0;
    Session session;
    bool indatesWasEmpty = false;
};
