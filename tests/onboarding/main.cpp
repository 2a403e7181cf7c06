/*
 * Runs each onboarding test object in turn under one QApplication and returns a status that is
 * nonzero when any of them failed.
 */
#include "tst_createpass.h"
#include "tst_createshop.h"
#include "tst_device.h"
#include "tst_flow.h"
#include "tst_membersignup.h"
#include "tst_opt.h"
#include "tst_register.h"
#include "tst_sessionends.h"
#include "tst_signupwords.h"

#include <QApplication>
#include <QTest>

// One executable for the onboarding area. To run the functions of one object
// only, name it in VUNO_TEST_CLASS (VUNO_TEST_CLASS=TestDevice test_onboarding).
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QByteArray only = qgetenv("VUNO_TEST_CLASS");
    int status = 0;
    auto run = [&](QObject &test) {
        // An unset or empty variable runs every object; otherwise only the one whose class name
        // matches it exactly.
        if (only.isEmpty() || only == test.metaObject()->className()) {
            // qExec returns 0 when all of an object's functions pass, so OR-ing keeps the status
            // nonzero once any object fails, though it is no longer a count.
            status |= QTest::qExec(&test, argc, argv);
        }
    };
    TestDevice device;
    run(device);
    TestRegister registerScreen;
    run(registerScreen);
    TestOpt opt;
    run(opt);
    TestCreatePass createPass;
    run(createPass);
    TestCreateShop createShop;
    run(createShop);
    TestFlow flow;
    run(flow);
    TestSignUpWords signUpWords;
    run(signUpWords);
    TestMemberSignUp memberSignUp;
    run(memberSignUp);
    TestSessionEnds sessionEnds;
    run(sessionEnds);
    return status;
}
