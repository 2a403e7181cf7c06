#pragma once

#include "onboardingfixture.h"

#include <QObject>

#include <memory>

// What a refused preferences write or a cut leaves for the next press, the
// next logout and the next start: the creation goes on with the shop it
// made, a switch left unfinished never renames the boxes and is finished by
// the next synchronisation, a logout and a start never wait on the service,
// a refused logout is said.
class TestSessionEnds : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void creationWhosePreferencesWereRefusedGoesOnWithItsShop_data();
    void creationWhosePreferencesWereRefusedGoesOnWithItsShop();
    void switchLeftUnfinishedIsFinishedByTheNextSynchronisation_data();
    void switchLeftUnfinishedIsFinishedByTheNextSynchronisation();
    void switchCutAfterItsNoteNeverRenamesTheBoxes_data();
    void switchCutAfterItsNoteNeverRenamesTheBoxes();
    void logoutAndStartDoNotWaitForTheService_data();
    void logoutAndStartDoNotWaitForTheService();
    void refusalWhileTheLogoutSettlesAReplacementIsSaid_data();
    void refusalWhileTheLogoutSettlesAReplacementIsSaid();
    void synchronisationSaysARefusedSignIn();
    void refusedLogoutIsSaidAndTheNextStartAgrees_data();
    void refusedLogoutIsSaidAndTheNextStartAgrees();

private:
    QString currentShop(); // a shop current on this computer, signed in, with a product of its own
    QString otherShop();   // the owner's other shop at the service, "Chez Fatou", with a product "NEW"
    void switchToOtherShop(); // a double tap on its card in the shop list

    std::unique_ptr<OnboardingFixture> fx;
    QList<QString> alerts;
};
