#include "closedport.h"
#include "refusingfilesystem.h"
#include "servedshop.h"
#include "signedinshop.h"
#include "temppreferences.h"
#include "widgettest.h"

#include "home.h"
#include "navigation/alerts.h"
#include "navigation/navigator.h"
#include "platform/prefs/preferences.h"
#include "registration/register.h"
#include "shop/editshop.h"
#include "shop/updates.h"
#include "startup.h"
#include "store/boxstore.h"
#include "sync/pendingshopedit.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

// The shop editor writes the shop's preferences as one: refused by the
// disk, none of them changes, the editor stays with what was typed and says
// what became of the change, with the disk's words; the next press on a
// sound disk writes them all, and so does the next start or
// synchronisation.
class TestEditorRefused : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SignedInShop> shop;
    std::unique_ptr<Navigator> nav;

private slots:
    void init()
    {
        qputenv("VUNO_SERVICE_URL", closedServiceUrl()); // the change is queued
        shop = std::make_unique<SignedInShop>();
        Preferences &p = shop->prefs();
        QVERIFY(p.setStrings({{u"ntel"_s, u"771234567"_s},
                              {u"adresseb"_s, u"Dakar"_s},
                              {u"tva"_s, u"18"_s},
                              {u"logo"_s, u"default.png"_s},
                              {u"paperSize"_s, u"58"_s}}));
        nav = std::make_unique<Navigator>();
        nav->resize(1224, 800);
        nav->show();
        nav->push(new QWidget);
        Alerts::setHandler([](const Alerts::Alert &) { return 0; });
    }

    void cleanup()
    {
        nav.reset();
        shop.reset();
        Alerts::resetHandler();
        qunsetenv("VUNO_SERVICE_URL");
    }

    void refusedUpdateChangesNothingAndSaysWhy_data()
    {
        QTest::addColumn<bool>("sync");
        QTest::newRow("the write refused") << false;
        QTest::newRow("the sync refused") << true;
    }

    void refusedUpdateChangesNothingAndSaysWhy()
    {
        QFETCH(bool, sync);
        Preferences &prefs = shop->prefs();
        const QString file = prefs.filePath();
        const QString error = sync ? u"Input/output error"_s : u"No space left on device"_s;
        RefusingFileSystem files;
        files.failFiles([&file](const QString &path) { return path.startsWith(file); }, sync, error);
        const QStringList before = preferencesSeen(prefs);
        const QByteArray fileBefore = fileBytes(file);

        auto *editor = new EditShop(u"default.png"_s);
        nav->push(editor);
        retype(child<QLineEdit>(editor, u"nomLineEdit"_s), u"Chez Fatou"_s);
        retype(child<QLineEdit>(editor, u"tvaLineEdit"_s), u"10"_s);
        prefs.setFileSystem(&files);
        const auto sound = qScopeGuard([&prefs] { prefs.setFileSystem(nullptr); });
        click(editor, u"mettreAJourButton"_s);
        auto *line = child<QLabel>(editor, u"saveErrorLabel"_s);
        QTRY_VERIFY(line->isVisible());
        QCOMPARE(line->text(), EditShop::unsavedText(ChangeOutcome::Result::Queued, true, error));
        QVERIFY(line->text().endsWith(Startup::writeFailureText(error)));
        QCOMPARE(nav->currentPage(), editor);
        QCOMPARE(preferencesSeen(prefs), before);
        QCOMPARE(fileBytes(file), fileBefore);
        QCOMPARE(child<QLineEdit>(editor, u"nomLineEdit"_s)->text(), u"Chez Fatou"_s);

        prefs.setFileSystem(nullptr);
        click(editor, u"mettreAJourButton"_s);
        QVERIFY(!line->isVisible());
        QTRY_VERIFY(nav->currentPage() != editor);
        Preferences again(file, nullptr);
        QVERIFY(again.load());
        QCOMPARE(again.getString(u"boutique"_s), u"Chez Fatou"_s);
        QCOMPARE(again.getString(u"tva"_s), u"10"_s);
        QCOMPARE(again.getString(u"caisse"_s), u"null"_s);
        QVERIFY(!PendingShopEdit::read()); // nothing left to write over them later
    }

    // The service takes the rename, then the disk refuses the preferences:
    // the line says the service has it and this computer follows, and the
    // next start, or synchronisation, shows the new name. With the note
    // refused too, the line says this computer could not keep it, and the
    // next start shows the name the file kept.
    void takenChangeIsFollowedNext_data()
    {
        QTest::addColumn<bool>("synchronisation");
        QTest::addColumn<bool>("noteRefused");
        QTest::newRow("the next start") << false << false;
        QTest::newRow("the next synchronisation") << true << false;
        QTest::newRow("the note refused too") << false << true;
    }

    void takenChangeIsFollowedNext()
    {
        QFETCH(bool, synchronisation);
        QFETCH(bool, noteRefused);
        StandinService service;
        QVERIFY(service.start());
        serveSignedInShop(service);
        Preferences &prefs = shop->prefs();
        const QString file = prefs.filePath();
        RefusingFileSystem files;
        files.refuses = [&file, noteRefused](const QString &path) {
            return path.startsWith(file) || (noteRefused && path.contains(PendingShopEdit::fileName()));
        };
        auto *editor = new EditShop(u"default.png"_s);
        nav->push(editor);
        retype(child<QLineEdit>(editor, u"nomLineEdit"_s), u"Chez Fatou"_s);
        prefs.setFileSystem(&files);
        shop->store().setFileSystem(&files); // the notes beside the boxes
        click(editor, u"mettreAJourButton"_s);
        auto *line = child<QLabel>(editor, u"saveErrorLabel"_s);
        QTRY_VERIFY(line->isVisible());
        QCOMPARE(line->text(),
                 EditShop::unsavedText(ChangeOutcome::Result::Delivered, !noteRefused, u"No space left on device"_s));
        QCOMPARE(service.shops().constFirst().nom, u"Chez Fatou"_s);
        QCOMPARE(prefs.getString(u"boutique"_s), SignedInShop::boutique());
        prefs.setFileSystem(nullptr);
        shop->store().setFileSystem(nullptr);
        const QString shown = noteRefused ? SignedInShop::boutique() : u"Chez Fatou"_s;

        if (synchronisation) {
            nav->pushFromBottom(new MakeUpdates);
            QTRY_VERIFY(qobject_cast<Home *>(nav->currentPage()));
        } else {
            // The next start, signed out: the login screen names the shop.
            nav.reset();
            shop->store().closeAll();
            QVERIFY(prefs.load());
            const QLocale locale;
            BoxStore store;
            BoxStore::setInstance(&store);
            {
                Startup startup;
                startup.setFailureReporter([](const QString &message) { QFAIL(qPrintable(message)); });
                QCOMPARE(startup.run(), 0);
                auto *login = qobject_cast<Register *>(startup.window()->currentPage());
                QVERIFY(login);
                QCOMPARE(child<QLabel>(login, u"boutiqueLabel"_s)->text(), shown);
            }
            BoxStore::setInstance(&shop->store());
            QLocale::setDefault(locale);
        }
        QCOMPARE(prefs.getString(u"boutique"_s), shown);
        Preferences again(file, nullptr);
        QVERIFY(again.load());
        QCOMPARE(again.getString(u"boutique"_s), shown);
        QVERIFY(!QFile::exists(shop->dir().filePath(PendingShopEdit::fileName())));
    }
};

QTEST_MAIN(TestEditorRefused)
#include "tst_editorrefused.moc"
