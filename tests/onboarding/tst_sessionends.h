#pragma once

#include "onboardingfixture.h"

#include <QObject>

#include <memory>

// What a refused preferences write leaves for the next press, the next
// logout and the next start: the creation goes on with the shop it made, a
// switch left unfinished is finished, a refused logout is said.
class TestSessionEnds : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void creationWhosePreferencesWereRefusedGoesOnWithItsShop_data();
    void creationWhosePreferencesWereRefusedGoesOnWithItsShop();
    void switchLeftUnfinishedIsFinishedByTheLogoutOrTheStart_data();
    void switchLeftUnfinishedIsFinishedByTheLogoutOrTheStart();
    void synchronisationSaysARefusedSignIn();
    void refusedLogoutIsSaidAndTheNextStartAgrees_data();
    void refusedLogoutIsSaidAndTheNextStartAgrees();

private:
    QString currentShop(); // a shop current on this computer, signed in, with a product of its own

    std::unique_ptr<OnboardingFixture> fx;
    QList<QString> alerts;
};
