/*
 * Declares the Qt Test class for the code screen. Qt Test runs init before and cleanup after each
 * test slot. Each slot ending in _data fills the rows that the slot of the same name reads with
 * QFETCH.
 */
#pragma once

#include "onboardingfixture.h"

#include <QObject>

#include <memory>

class Opt;

// The code screen: the code check, the shop fetch, the first download and
// the owner step, against the stand-in.
class TestOpt : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void codeCheck_data();
    void codeCheck();
    void fifthWrongCodeGoesBack();
    void noShopGoesToPasswordCreation();
    void attachesTheShop_data();
    void attachesTheShop();
    void failedShopFetchFreesVerifier_data();
    void failedShopFetchFreesVerifier();
    void failedDownloadChangesNothingAndVerifierRetries_data();
    void failedDownloadChangesNothingAndVerifierRetries();
    void backDuringTheDownloadEndsWhollyOneShop_data();
    void backDuringTheDownloadEndsWhollyOneShop();
    void refusedOwnerStepFreesVerifierAndFinishesOnTheNextPress();
    void codeCheckSendsTheUsersWaitingChangesFirst_data();
    void codeCheckSendsTheUsersWaitingChangesFirst();
    void refusedSortingOfTheQueueSendsNothing();
    void downloadRefusedByTheDiskSaysSo_data();
    void downloadRefusedByTheDiskSaysSo();
    void contactWithoutAccountMakesHersInTheShop_data();
    void contactWithoutAccountMakesHersInTheShop();
    void errorLineShowsWhole_data();
    void errorLineShowsWhole();

private:
    // Pushes a code screen and returns it. Without an argument the screen is given the six-digit
    // code 123456.
    Opt *pushOpt(const QString &otp = QStringLiteral("123456"));
    // Types the given digits into the screen's code entry, so the tests can enter a right or wrong
    // code on an Opt that is already pushed.
    void enterCode(Opt *screen, const QString &digits);

    // Held in a unique_ptr so that it can be built and dropped per test instead of living as long
    // as the test object.
    std::unique_ptr<OnboardingFixture> fx;
    StandinAccount account;
    QWidget *base = nullptr;
};
