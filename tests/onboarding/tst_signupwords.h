#pragma once

#include "onboardingfixture.h"

#include <QObject>

#include <memory>

// Every press of the sign-up ends with a line: the sign-up's request
// refused, cut or unanswered; its account refused by the disk; the
// password screen's writes refused by the disk.
class TestSignUpWords : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void signUpRequestEndsWithAWord_data();
    void signUpRequestEndsWithAWord();
    void signUpAccountRefusedByTheDiskSaysSo();
    void passwordRefusedByTheDiskSaysSo_data();
    void passwordRefusedByTheDiskSaysSo();

private:
    std::unique_ptr<OnboardingFixture> fx;
};
