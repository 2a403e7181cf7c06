/*
 * Declares the QtTest cases for the shop creation screen, run against the test service through an
 * OnboardingFixture. QtTest calls init before and cleanup after every test slot, so each case
 * starts from the state those two set up. Each slot ending in _data fills the row table for the
 * slot of the same name, which then runs once per row. The slots share the fixture held in fx and
 * the helper currentShop.
 */
#pragma once

#include <QObject>

#include <memory>

#include "onboardingfixture.h"

// The shop creation screen against the stand-in: its two lists, the form,
// the creation, the upload and the first download.
class TestCreateShop : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test slot, so anything a case changes in the fixture must be undone or
    // rebuilt here and in cleanup.
    void init();
    void cleanup();

    // A _data slot only adds columns and rows; QtTest then calls listsArriveInEitherOrder once for
    // each row it added.
    void listsArriveInEitherOrder_data();
    void listsArriveInEitherOrder();
    void failedFetchShowsTheTextAndTerminerFetchesAgain();
    void citiesAnswerReadAsAList_data();
    void citiesAnswerReadAsAList();
    void formChecks();
    void createsTheShopAndOpensHome_data();
    void createsTheShopAndOpensHome();
    void answerBodyIsTheShopIdOnlyWhenItReadsAsOne_data();
    void answerBodyIsTheShopIdOnlyWhenItReadsAsOne();
    void failedDownloadWritesNothingAndResumesWithoutASecondShop();
    void afterThePasswordItStaysFromThePressToItsShop();
    void currentShopsQueueGoesFirstAndItsFailureCreatesNothing();
    void onboardingQueueThatCannotBeSortedSendsNothing();
    void closedDuringItsDownloadEndsWhollyOneShop_data();
    void closedDuringItsDownloadEndsWhollyOneShop();
    void everyPressSendsTheCurrentShopsQueueUnderIt();
    void shopCreatedOverAnotherStartsClean();
    void logoutDuringItsDownloadSignsNobodyIn();
    void synchronisationDuringItsDownloadIsNotASecondOne();
    void saleDuringItsDownloadWaitsForIt();
    void failedCreationSaysSoAndTerminerTriesAgain_data();
    void failedCreationSaysSoAndTerminerTriesAgain();
    void refusedPreferencesAreFinishedByTheNextStart_data();
    void refusedPreferencesAreFinishedByTheNextStart();
    void whatStandsInANotesPlaceIsMovedAsideAtTheStart_data();
    void whatStandsInANotesPlaceIsMovedAsideAtTheStart();
    void pressAfterACutGoesOnWithTheShopItMade_data();
    void pressAfterACutGoesOnWithTheShopItMade();
    void noteOfAnotherCreationIsDropped_data();
    void noteOfAnotherCreationIsDropped();
    void backArrowStaysVisibleUnderThePointer();

private:
    QString currentShop(); // a shop current on this computer, with a product of its own

private:
    // Owned by the test object through a unique_ptr, so resetting or replacing the pointer
    // destroys the previous fixture.
    std::unique_ptr<OnboardingFixture> fx;
};
