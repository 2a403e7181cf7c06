#pragma once

#include "navigation/navigator.h"
#include "platform/device/deviceinfo.h"
#include "platform/net/fakeconnectivity.h"
#include "recordstore.h"
#include "standinservice.h"
#include "startup.h"
#include "tempdatadir.h"
#include "temppreferences.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A computer before anyone signed in: a fresh data directory with the boxes
// open, empty preferences, a fake connectivity check (online), the stand-in
// service in process with the program pointed at it, a window's navigator
// and the device facts read from a small fixture tree.
struct OnboardingFixture {
    TempDataDir dir;
    RecordStore store{dir.path()};
    TempPreferences prefs{dir.path()};
    FakeConnectivity online{true};
    std::unique_ptr<StandinService> ownService;
    StandinService &service;
    QTemporaryDir deviceRoot;
    std::unique_ptr<Navigator> nav = std::make_unique<Navigator>();
    std::unique_ptr<RecordStore> nextRun;   // the store since restart()
    std::unique_ptr<BoxStore> startedStore; // the store since startAgain()
    std::unique_ptr<Startup> startup;       // the start since startAgain(), with its window
    const QLocale locale;                   // the start sets its own

    // `shared`: a service that outlives the fixture (another computer's
    // fixture may use it next); null: one of its own.
    explicit OnboardingFixture(StandinService *shared = nullptr);
    ~OnboardingFixture();

    // The preferences a sign-up leaves for this account, token included.
    void signedUp(const StandinAccount &account);

    // The program ended (its windows closed, an answer still on its way
    // lost) and started again on the same folder: a new store reads the box
    // files back, the preferences are read back from their file (the token
    // from the credential store, which outlives the program), the changes a
    // cut left noted are queued as the start does, and an empty window opens.
    void restart();

    // The program started again through its real start (Startup::run) on
    // the same folder: the window and the boxes closed, the preferences read
    // back from their file, a new store. Returns the start's status; a
    // failure it reports fails the test.
    int startAgain();

    static const QString &deviceText();
};

template <typename T> T *child(const QObject *parent, const QString &name)
{
    T *widget = parent->findChild<T *>(name);
    if (!widget) {
        qFatal("no %s", qPrintable(name));
    }
    return widget;
}

inline void click(const QObject *parent, const QString &name)
{
    QTest::mouseClick(child<QAbstractButton>(parent, name), Qt::LeftButton);
}

// Whether a message line shows whole: as tall as its wrapped text needs at
// its width, and inside every widget above it (a scroll area's viewport,
// the window) as they stand.
inline bool showsWhole(const QWidget *line)
{
    if (!line->isVisible() || line->height() < line->heightForWidth(line->width())) {
        return false;
    }
    const QRect own(line->mapToGlobal(QPoint(0, 0)), line->size());
    for (const QWidget *above = line->parentWidget(); above; above = above->parentWidget()) {
        if (!QRect(above->mapToGlobal(QPoint(0, 0)), above->size()).contains(own)) {
            return false;
        }
    }
    return true;
}

// On the password screen: the password twice, then "Connexion" opens the shop creation.
void choosePassword(OnboardingFixture &fx, const QString &password);

// On the shop creation: the form for a shop of that name.
void fillShop(QWidget *shop, const QString &nom = QStringLiteral("Chez Awa"));

// Replaces the whole text of a field by typing, as a user does.
inline void retype(QLineEdit *field, const QString &text)
{
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}
