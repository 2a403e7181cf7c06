#pragma once

#include "onboardingfixture.h"

#include <QObject>

#include <memory>

// The password screen: its checks, the owner's new account and a member's
// reset, both queued and never sent.
class TestCreatePass : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void checks_data();
    void checks();
    void newAccountIsQueuedAndShopCreationFollows_data();
    void newAccountIsQueuedAndShopCreationFollows();
    void resetReplacesThePasswordAndOpensHome();
    void backFromTheShopCreationLeadsOnWithOneAccount_data();
    void backFromTheShopCreationLeadsOnWithOneAccount();
    void repeatedSignUpUpdatesItsAccount_data();
    void repeatedSignUpUpdatesItsAccount();

private:
    std::unique_ptr<OnboardingFixture> fx;
};
