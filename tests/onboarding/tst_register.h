#pragma once

#include "onboardingfixture.h"

#include <QObject>

#include <memory>

// The login and sign-up screen: the sign-up against the stand-in, the
// offline card, and the local login's steps.
class TestRegister : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void signUpChecks_data();
    void signUpChecks();
    void signUpWritesTheAccountAndPushesTheCodeScreen();
    void signUpNotAnsweredWritesNothing();
    void signUpCutAfterTheServiceTookItIsSentOnce();
    void signUpAnswerReadAsAProfile_data();
    void signUpAnswerReadAsAProfile();
    void offlineCardUntilTheServiceAnswers();
    void withAShopTheFormHasNoNameAndWorksOffline();
    void loginSteps_data();
    void loginSteps();
    void resetPasswordGoesToPasswordCreation();
    void loginRefusedByTheDiskSaysSo();
    void blockedMemberIsRefused_data();
    void blockedMemberIsRefused();

private:
    std::unique_ptr<OnboardingFixture> fx;
};
