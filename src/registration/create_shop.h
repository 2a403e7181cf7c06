#pragma once

#include "data/cityone.h"
#include "platform/net/jsontext.h"
#include "platform/net/session.h"
#include "platform/picker/filechooser.h"
#include "sync/pendingcreation.h"
#include "sync/sessionwork.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class BusyButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class RoundPicture;

// The shop creation: name, business phone, category, city, address and logo.
// "Terminer" creates the shop ("?e=createShop"), uploads the queue under the
// new shop's id when no shop was current (the onboarding's changes), and
// downloads the new shop's data; only a good download makes it the current
// shop: its preferences are written with its boxes, as one step, and a
// fresh Home opens, also when the screen was closed meanwhile. A download
// that fails leaves everything as it was and keeps the new id: the next
// press resumes without creating a second shop.
//
// Pushed as a page at the end of the onboarding, or shown by the shop list
// inside a dialog:
//
//     Navigator::instance()->showPageDialog(new CreateShop, 720);
//
// Opened while a shop is current, every press first uploads that shop's
// waiting changes under that shop, and goes no further when that fails; the
// new shop then starts clean (see makeIndates).
//
// A creation once sent is never sent again blind: its answer (the new id)
// may be lost while the service made the shop. It is noted on disk first
// (PendingCreation), with the owner's shops as the service lists them then.
// Only a 4xx answer made nothing for sure; only a 200 whose body reads as an
// id gives the id. After anything else (no answer, a late or cut one, a 5xx
// from a front server, a 200 holding an error) a later press, in this run or
// after a restart, asks the list again and goes on with the shop it made,
// whatever is typed since, and sends a new creation only when the service
// made none. Without the list nothing is sent.
//
// A creation that stops short says so under "Terminer": the shop was not
// created, the answer did not come (it may have been), or its data did not
// arrive; "Terminer" checks and goes on.
//
// Pushed as a page, the screen cannot be left (its back arrow is off) from
// the press until Home, while a creation runs or once it has made a shop
// whose data is not here yet: "Terminer" goes on with that shop.
//
// A new shop is a change of session: a press waits until no other work of
// the session runs (a sale being sent, a download; "Terminer" stays busy
// meanwhile), and the creation holds SessionWork until its download has
// begun, so a logout waits for it in turn.
class CreateShop : public QWidget
{
    Q_OBJECT

public:
    explicit CreateShop(QWidget *parent = nullptr);

    QString writerId() const { return upid; }
    // The largest logo file sent; a larger one sends "default.png".
    static constexpr qint64 maxLogoBytes = 100000;
    static QString fetchFailureText() { return QStringLiteral("Error during fetching data"); }
    static QString notCreatedText();
    static QString unansweredText();
    // Answered, but neither with an id nor with a refusal.
    static QString unconfirmedText();
    static QString noDataText();

    QSize sizeHint() const override;

private:
    void getCategory();
    void getVille();
    void fetch(const QString &operation, std::optional<QList<CityOne>> *list);
    void categoryList();
    void villeList();
    void choosePicture();
    void pressTerminer();
    bool validate();
    void createShop();
    // The noted creation of this session, if any; another's is dropped.
    std::optional<PendingCreation::State> notedCreation(const Session &session);
    void endNote();
    void findCreation(std::optional<PendingCreation::State> noted);
    void goOn(const PendingCreation::State &noted, const Json &entry);
    void sendCreation(const Session &session, const QStringList &before);
    QString chosenLogo() const;
    void upload();
    void makeIndates();
    void stop(const char *why);
    // Stops the press and says so under "Terminer", with the disk's error when it was the cause.
    void fail(const QString &why, const QString &diskError = QString());
    bool leavable() const;
    void close();
    void rebuild();

    // State.
    std::optional<QString> name;
    std::optional<QString> phone;
    std::optional<QString> address;
    std::optional<QString> category;
    std::optional<QString> ville;
    std::optional<QList<CityOne>> categories;
    std::optional<QList<CityOne>> villes;
    bool fetchFailed = false;
    QString fetchFailure;
    bool busy = false;
    bool running = false;
    QString failure; // why the last press stopped short, shown under "Terminer"; cleared by the next
    SessionWork::Hold m_hold;
    quint64 m_generation = 0;
    std::optional<PickedFile> logoFile;
    QString upid;
    QString logoText;
    std::optional<QString> shopId; // the created shop's id, kept until its data is here
    bool maybeMade = false;        // a creation of this session was sent and its outcome is not known
    std::optional<PendingCreation::State> m_note; // what this screen last noted
    // The creation's answer came, but neither with an id nor with a refusal.
    bool unconfirmed = false;

    // View.
    QToolButton *m_backButton = nullptr;
    RoundPicture *m_logoPicture = nullptr;
    QLineEdit *m_nomLineEdit = nullptr;
    QLabel *m_nomErrorLabel = nullptr;
    QLineEdit *m_telephoneLineEdit = nullptr;
    QLabel *m_telephoneErrorLabel = nullptr;
    QStackedWidget *m_categoryPlace = nullptr;
    QComboBox *m_categoryComboBox = nullptr;
    QLabel *m_categoryErrorLabel = nullptr;
    QStackedWidget *m_villePlace = nullptr;
    QComboBox *m_villeComboBox = nullptr;
    QLabel *m_villeErrorLabel = nullptr;
    QLineEdit *m_adresseLineEdit = nullptr;
    QLabel *m_adresseErrorLabel = nullptr;
    BusyButton *m_terminerButton = nullptr;
    QLabel *m_creationErrorLabel = nullptr;
    int m_shownCategories = -1;
    int m_shownVilles = -1;
};
