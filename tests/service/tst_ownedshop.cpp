/*
 * Checks which shop the getShop operation reports for each kind of account, and that membership
 * alone still lets a token use a shop. The data rows cover three accounts: one that owns the first
 * shop, a member who owns no shop, and a member who owns a second shop. Each row seeds the same
 * owner, shop and member, then asks getShop with the chosen token and compares the id and name. It
 * then posts to indates for the first shop with that same token. The post helper sends one
 * urlencoded request and blocks on a local event loop until the reply is in.
 */
#include "tst_service.h"

#include "standinservice.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

// status holds the HTTP status attribute, which is 0 when no HTTP answer came; object is empty
// whenever the body is not a JSON object.
struct Answer {
    int status = 0;
    QJsonObject object;
};

// One urlencoded post to the stand-in, waited for.
Answer post(const QUrl &base, const QString &operation, const QList<QPair<QString, QString>> &fields)
{
    // A fresh manager per call, with the proxy off, so the request goes straight to the loopback
    // service.
    QNetworkAccessManager nam;
    nam.setProxy(QNetworkProxy::NoProxy);
    QUrl url = base;
    url.setQuery(u"e="_s + operation);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    QUrlQuery body;
    for (const auto &f : fields) {
        // Each value is percent-encoded before it is added to the query that becomes the body.
        body.addQueryItem(f.first, QString::fromLatin1(QUrl::toPercentEncoding(f.second)));
    }
    QNetworkReply *reply = nam.post(request, body.toString(QUrl::FullyEncoded).toUtf8());
    // A local event loop runs until the reply finishes, so the caller gets the answer
    // synchronously while other events, the service's included, keep being handled.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Answer a;
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.object = QJsonDocument::fromJson(reply->readAll()).object();
    // deleteLater frees the reply once control is back in an event loop, after status and body
    // have been read out.
    reply->deleteLater();
    return a;
}

} // namespace

// The sign-up's shop question names the shop the account owns, never one
// it may only use as a member; the member's token still uses that one.
void TestService::signUpShopIsTheOwnedOne_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<bool>("ownsAnother");
    QTest::addColumn<QString>("expected"); // the id answered
    // The expected column is the shop id getShop answers: "1" is the owner's shop, "0" means no
    // owned shop, and "2" is the member's own second shop.
    QTest::newRow("owner") << u"owner"_s << false << u"1"_s;
    QTest::newRow("member owning none") << u"member"_s << false << u"0"_s;
    QTest::newRow("member owning a shop of her own") << u"member"_s << true << u"2"_s;
}

void TestService::signUpShopIsTheOwnedOne()
{
    QFETCH(QString, who);
    QFETCH(bool, ownsAnother);
    QFETCH(QString, expected);
    StandinService svc;
    QVERIFY(svc.start());
    const StandinAccount owner = svc.seedAccount(u"Awa"_s, u"77 123 45 67"_s);
    const QString shop = svc.seedShop(owner, u"Chez Awa"_s);
    QCOMPARE(shop, u"1"_s);
    const StandinAccount member = svc.seedAccount(u"Fatou"_s, u"78 444 55 66"_s);
    // The member is attached to the first shop by her phone in digits only, the same number seeded
    // above with spaces.
    svc.seedMember(shop, u"784445566"_s, u"Vendeur"_s);
    if (ownsAnother) {
        QCOMPARE(svc.seedShop(member, u"Chez Fatou"_s), u"2"_s);
    }
    // Only the token changes between rows; the seeded data is the same each time, except for the
    // extra shop.
    const QString token = who == u"owner" ? owner.token : member.token;

    const Answer answer = post(svc.url(), u"getShop"_s, {{u"token"_s, token}});
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.object.value(u"id"_s).toString(), expected);
    // The name must follow the id: the first shop's name, the second shop's name, or empty for id
    // "0".
    QCOMPARE(answer.object.value(u"nom"_s).toString(),
             expected == u"1"       ? u"Chez Awa"_s
                 : expected == u"2" ? u"Chez Fatou"_s
                                    : u""_s);
    // Whoever asked may still use the first shop.
    QCOMPARE(post(svc.url(), u"indates"_s, {{u"token"_s, token}, {u"shopid"_s, shop}, {u"data"_s, u"[]"_s}}).status,
             200);
}
