#pragma once

#include <QObject>

// The stand-in service's tests. Declared apart from their bodies: the bodies
// hold JSON in raw string literals, which moc cannot read.
class TestService : public QObject
{
    Q_OBJECT

private slots:
    void listensOnLoopbackOnly();
    void operations_data();
    void operations();
    void signUpShopIsTheOwnedOne_data();
    void signUpShopIsTheOwnedOne();
    void filePartIsLogged();
    void signUpToDownloadRebuildsWrites();
    void repeatedChange_data();
    void repeatedChange();
    void queuedShopSettingsUpdateTheShop();
    void shopListSums();
    void faults_data();
    void faults();
    void seededDownloadBody();
    void lenientModeTakesUnknownTokensAndMissingFields();
    void badInput_data();
    void badInput();
    void parserAcceptsAnySplit();
    void restartWithDataGivesSameDownload();
    void programRestartsWithSameDownload();
    void acceptResumesAfterDescriptorsRunOut();
    void slowClientIsClosed_data();
    void slowClientIsClosed();
    void connectionCapAnswers503();
    void everyConnectionIsServedOr503();
    void bufferCapAnswers503();
    void malformedRequestThenHalfCloseGets400();
};
