#pragma once

#include <QObject>

// The whole road against one stand-in service: sign-up with its code,
// password, shop and Home; logout and login; a second computer attaching
// the same shop; a sign-up repeated before its shop; back on every screen
// of the sign-up that has a way back, then on; a sign-up cut short after
// the service took its shop; two people signing up on one computer; a shop
// creation answered too late, or answered without saying what was made.
class TestFlow : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void signUpCreateLogoutLoginAndAttachOnAnotherComputer();
    void signUpRepeatedBeforeItsShopHoldsTheOwnerOnce();
    void backOnEveryScreenOfTheSignUpThenOn();
    void aCutAfterTheServiceTookTheShopKeepsTheOwnersAccount();
    void aSignUpGivenUpStaysWithItsPerson_data();
    void aSignUpGivenUpStaysWithItsPerson();
    void creationAnsweredTooLateMakesOneShop();
    void uncertainCreationLeavesOneShopWithItsOwner_data();
    void uncertainCreationLeavesOneShopWithItsOwner();
};
