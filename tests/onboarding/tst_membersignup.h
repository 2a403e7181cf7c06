#pragma once

#include <QObject>

// A member of a shop (an account a manager made for her phone) signs up on
// a new computer: whatever the service names as her shop, she is made no
// manager and no owner's contact there, and ends on the shop's login. The
// owner with no account in her shop still gets hers. Rights come from the
// shop on a switch too: a cashier who made a shop of her own and switches
// to her employer's is that shop's cashier, and the owner's switch between
// her shops keeps her a manager.
class TestMemberSignUp : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void memberIsMadeNothing_data();
    void memberIsMadeNothing();
    void accountOfAnEarlierSignUpStaysOutOfTheEmployersShop();
    void ownerWithoutAccountGetsHers();
    void memberSwitchingToHerEmployersShopIsItsCashier_data();
    void memberSwitchingToHerEmployersShopIsItsCashier();
    void ownersSwitchBetweenHerShopsKeepsHerAManager();
};
