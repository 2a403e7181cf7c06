#pragma once

#include "platform/net/jsontext.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class BusyButton;
struct HttpResponse;
class QLabel;
class QLineEdit;

// The code screen, the second step of the sign-up. The user types the
// one-time code the sign-up answered (held here in memory only); a match
// stores the token and asks the service for the account's shop
// ("?e=getShop"):
// - none ("id" "0"): CreatePass without an account, this screen underneath;
// - a shop: what waits in the queue goes first (SignUpQueue): the user's
//   changes made before any shop up to it, her accounts excepted, what
//   another person's sign-up left nowhere. Then its first download runs
//   with the shop id in hand. Only a good answer makes it the current shop
//   (its preferences written, the shop's boxes replaced, her accounts kept
//   out where it holds one of hers: SignUpQueue::keepOut); then the rest of
//   her accounts go up (SignUpQueue::carry); then Home when the download
//   holds the user's contact and an account of hers (her uid). An account
//   of her phone and none of her uid makes her a member, whatever the
//   service answered: nothing is made for her and the shop's login screen
//   follows (Register::forMember), where that account decides. Otherwise,
//   without her contact, the owner's contact is created ("?e=users&create");
//   without her account, CreatePass follows, which makes it in this shop
//   and ends on Home.
// A failure on that road writes and empties nothing of the shop's, says
// why above the code (no answer, refused, the service failed, the download
// failed, the disk) and frees "Vérifier" to try again (what waited in the
// queue may be sorted and sent by then). Once sent, the download ends the
// road even when the user went back from this screen meanwhile. When the
// store refuses the owner step (the contact cannot be written), nothing of
// the sign-in is written, the error shows and "Vérifier" is free: its next
// press runs the owner step again over the shop already here, without a
// second download.
// The device facts are gathered when the screen opens and written to
// `device` at every check. Five wrong codes go back to the login.
class Opt : public QWidget
{
    Q_OBJECT

public:
    Opt(const QString &token, const QString &otp, QWidget *parent = nullptr);

    // The screen's writer id (AllIndate.inid of the download, the owner's change).
    QString writerId() const { return upid; }

    static constexpr int maxWrongCodes = 5;

    // The lines that say why the check stopped.
    static QString noAnswerText();
    static QString refusedText();
    static QString serviceFailedText();
    static QString downloadFailedText();

private:
    void initPlatformState();
    void pressVerifier();
    void verif();
    void getShop();
    void sendWaitingChanges(const Json &shop);
    void makeIndates(const Json &shop, const QStringList &accounts);
    // Once the shop's data is here: the user's held accounts go up
    // (SignUpQueue::carry), then the owner step, on `screen` while it lives.
    static void finishRoad(QPointer<Opt> screen, const QString &writer);
    // The road's end once the shop's data is here. Static: it runs even
    // when the screen is gone. False, with the reason in `error`, when the
    // store refused it; then nothing of the sign-in was written.
    static bool ownerStep(const QString &writer, QString *error);
    void runOwnerStep();
    void fail(const char *why);
    // Stops on a request that brought nothing to act on, saying why.
    void stopped(const HttpResponse &response, const char *why);
    void back();
    void rebuild();

    const QString token;
    const QString otp;

    // State.
    std::optional<QString> code;
    QString errorLine;
    Json deviceMap = Json::object();
    bool busy = false;
    int wrongCodes = 0;
    QString upid;
    bool shopHere = false; // this screen's download replaced the boxes: only the owner step is left

    // View.
    QLabel *m_errorLabel = nullptr;
    QLineEdit *m_codeLineEdit = nullptr;
    QLabel *m_codeErrorLabel = nullptr;
    BusyButton *m_verifierButton = nullptr;
};
