/*
 * Qt Test suite that drives the shop's team screens through a real Navigator: the member list, the
 * member page with its figures and its transaction and closing lists, the access-change chips, the
 * member creation form and the round picture widget. Helper functions at the top write records
 * straight into the Boxes stores. Each test then opens pages, clicks them and compares their
 * labels, item models, queued updates and the requests a StandinService received. init() fixes the
 * clock at kNow, captures alerts and builds a fresh SignedInShop and Navigator before every test;
 * cleanup() destroys them in reverse order and restores the clock, file chooser and alert
 * handlers. Tests that need the service start a StandinService and serve the shop on it; the
 * others keep the closed service address or mark the shop's connectivity unreachable, so their
 * changes end up queued.
 */
#include "closedport.h"
#include "servedshop.h"
#include "signedinshop.h"
#include "testrecords.h"
#include "widgettest.h"

#include "common/clock.h"
#include "common/commons.h"
#include "common/roundpicture.h"
#include "crm/achat.h"
#include "crm/edituser.h"
#include "home.h"
#include "models/boxes.h"
#include "models/recordadapters.h"
#include "models/records.h"
#include "navigation/alerts.h"
#include "navigation/navigator.h"
#include "platform/net/fakeconnectivity.h"
#include "platform/net/jsontext.h"
#include "platform/picker/filechooser.h"
#include "platform/prefs/preferences.h"
#include "refusingfilesystem.h"
#include "registration/register.h"
#include "shop/create_user.h"
#include "shop/team.h"
#include "shop/teamclosingmodel.h"
#include "shop/teamrowdelegate.h"
#include "shop/teamtransactionmodel.h"
#include "shop/updates.h"
#include "shop/users.h"
#include "standinservice.h"
#include "store/box.h"
#include "store/boxstore.h"
#include "sync/outbox.h"
#include "sync/sessionwork.h"
#include "vente/valid_caisse.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Fixed moment for every test, since init() sets Clock to it: ages, the month heading "EN JUIN"
// and creation dates are all expected relative to 20 June 2024 at 10:00.
const QDateTime kNow(QDate(2024, 6, 20), QTime(10, 0));
// Uid of the member under test; addVente and addCaisse write it as auteur by default, so the
// member page counts those records as the member's own.
const QString kMember = u"1717000000001"_s;

// Stores a contact with a default avatar and phone, role "3" unless given, and returns the stored
// pointer; the same uid may be stored more than once, which the list and row tests rely on to
// check which copy wins.
std::shared_ptr<AllUser> addContact(const QString &uid, const QString &nom, const QString &role = u"3"_s)
{
    auto u = blankRecord<AllUser>();
    u->uid = uid;
    u->nom = nom;
    u->avatar = u"default.png"_s;
    u->telephone = u"771112233"_s;
    u->role = role;
    u->actif = u"1"_s;
    return storeRecord(Boxes::getUsers(), u);
}

// Stores a team account whose tid and uid are both the given uid, with the digest of "secret",
// salary 150000 and a 1990 birth date; several tests edit the returned pointer directly and expect
// the page opened afterwards to show those edits.
std::shared_ptr<AllTeam> addAccount(const QString &uid, const QString &telephone, const QString &role,
                                    const QString &actif = u"1"_s)
{
    auto t = blankRecord<AllTeam>();
    t->tid = uid;
    t->uid = uid;
    t->password = passwordDigest(u"secret"_s);
    t->lastpass = u"1"_s;
    t->salaire = u"150000"_s;
    t->date = u"2024-01-02 08:00:00.000"_s;
    t->telephone = telephone;
    t->actif = actif;
    t->naissance = u"1990-03-04"_s;
    t->sexe = u"Femme"_s;
    t->role = role;
    return storeRecord(Boxes::getTeams(), t);
}

// Stores a sale record paid in Cash; judging by the rows they expect, the tests use type "1" for a
// sale, "2" for a credit and "3" for an expense.
std::shared_ptr<AllVente> addVente(const QString &vid, const QString &type, const QString &montant,
                                   const QString &date, const QString &auteur = kMember)
{
    auto v = blankRecord<AllVente>();
    v->vid = vid;
    v->type = type;
    v->montant = montant;
    v->date = date;
    v->auteur = auteur;
    v->mode = u"Cash"_s;
    return storeRecord(Boxes::getVentes(), v);
}

// Adds one item line of quantity 05 at 500 to the sale vid; the member page's product count counts
// such lines, not their quantities.
void addItem(const QString &vid)
{
    auto i = blankRecord<AllItem>();
    i->id = vid;
    i->vid = vid;
    i->nom = u"Riz"_s;
    i->quant = u"05"_s;
    i->prix = u"500"_s;
    storeRecord(Boxes::getItems(), i);
}

// Stores a cash-register record for kMember with credit 90000 and expense 70000; balances needs at
// least six values, read in the order cash, om, wave, paypal, carte, fond. The tests pair an etat
// "0" opening with an etat "1" closing whose vcid names that opening.
std::shared_ptr<AllCaisse> addCaisse(const QString &cid, const QString &etat, const QString &vcid,
                                     const QStringList &balances /* cash om wave paypal carte fond */,
                                     const QString &datec = u"2024-06-10 19:00:00.000"_s)
{
    auto c = blankRecord<AllCaisse>();
    c->cid = cid;
    c->auteur = kMember;
    c->datec = datec;
    c->cash = balances.at(0);
    c->om = balances.at(1);
    c->wave = balances.at(2);
    c->paypal = balances.at(3);
    c->carte = balances.at(4);
    c->fond = balances.at(5);
    c->credit = u"90000"_s;
    c->depense = u"70000"_s;
    c->etat = etat;
    c->vcid = vcid;
    return storeRecord(Boxes::getCaisses(), c);
}

// Text of the named QLabel under parent, found through the child helper.
QString text(QWidget *parent, const QString &name)
{
    return child<QLabel>(parent, name)->text();
}

// Clicks the centre of the row's cell inside the viewport, the widget that receives mouse presses
// on a list view's items.
void clickRow(QListView *view, int row)
{
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, 0)).center());
}

// Column-0 data of every row for one role, as strings and in row order, so a whole list can be
// compared in one QCOMPARE.
QStringList rowTexts(QAbstractItemModel *model, int role)
{
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r) {
        out << model->index(r, 0).data(role).toString();
    }
    return out;
}

// First record of a queued update's data, written through JsonText and parsed back into a
// QJsonObject so its keys can be read by name.
QJsonObject queuedMap(const AllUpdate &update)
{
    return QJsonDocument::fromJson(JsonText::write(JsonText::fromBox(update.data->at(0)))).object();
}

// The request's "data" form field parsed as a JSON array: the list of change envelopes the client
// sent.
QJsonArray envelopeOf(const StandinRequest &request)
{
    return QJsonDocument::fromJson(request.field(u"data"_s).toUtf8()).array();
}

// A 4×4 red PNG padded with zero bytes to exactly size bytes, so the form's picture limit can be
// probed at 15000 and 15001 bytes with files that still decode.
QByteArray pngOfSize(qint64 size)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Trailing bytes after the image's end are ignored by readers.
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

// The files of the data directory whose bytes hold `text`.
QStringList filesHolding(const QString &dir, const QString &text)
{
    // The store is synced before the scan so the files on disk hold what was just written.
    BoxStore::instance()->syncNow();
    QStringList names;
    // Only the folder's own files are read, not subfolders, and each match adds its bare file
    // name.
    QDirIterator it(dir, QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8())) {
            names << it.fileName();
        }
    }
    return names;
}

// True when every key of order appears after the change's data array and after the key before it;
// a missing key, or one that only appears earlier in the text, gives false.
bool keysInOrder(const QString &data)
{
    // The map's keys in the order the service reads them.
    static const QStringList order{u"tid"_s,  u"uid"_s,       u"password"_s, u"lastpass"_s,
                                   u"salaire"_s, u"talephone"_s, u"date"_s,     u"actif"_s,
                                   u"naissance"_s, u"sexe"_s,  u"role"_s};
    // The search starts at the change's data array, so the keys of the envelope around it cannot
    // match.
    qsizetype at = data.indexOf(u"\"data\":[{"_s);
    for (const QString &key : order) {
        // Each search begins where the previous key was found, which is how a key written out of
        // order is caught.
        const qsizetype next = data.indexOf(u"\""_s + key + u"\":"_s, at);
        if (next < 0) {
            return false;
        }
        at = next;
    }
    return true;
}

} // namespace

// Test object run by QTEST_MAIN: every private slot is a test, _data slots supply rows, and init
// and cleanup run around each test.
class TestTeam : public QObject
{
    Q_OBJECT

private:
    // Set only by refusedWriteSendsNothing, which hands its raw pointer to the shop's store;
    // cleanup therefore resets it after the shop.
    std::unique_ptr<RefusingFileSystem> files; // outlives the shop's store
    // Signed-in shop of the current test; switchComputer replaces it with one on a fresh data
    // folder.
    std::unique_ptr<SignedInShop> shop;
    // Window every page and dialog is shown in, sized 1224×800 and shown so that clicks land and
    // visibility checks mean something.
    std::unique_ptr<Navigator> nav;
    // Alerts raised during the test, gathered by the handler set in init; synchronise expects
    // none.
    QList<Alerts::Alert> alerts;

    // Another computer of the same shop: a fresh data folder.
    void switchComputer()
    {
        // The navigator and its pages are destroyed before the shop, the same order cleanup uses.
        nav.reset();
        shop.reset();
        shop = std::make_unique<SignedInShop>();
        nav = std::make_unique<Navigator>();
        nav->resize(1224, 800);
        nav->show();
    }

    void synchronise()
    {
        // A blank page first, so MakeUpdates is pushed above no earlier screen and the wait below
        // can only end on Home.
        nav->replaceAll(new QWidget);
        nav->pushFromBottom(new MakeUpdates);
        // Synchronisation counts as done once the navigator lands on Home, with up to 10 s
        // allowed.
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Home *>(nav->currentPage()), 10000);
        QVERIFY(alerts.isEmpty());
    }

    // The local login; the screen it ends on.
    Register *logIn(const QString &digits, const QString &password)
    {
        // Phone and password are entered in two steps, each confirmed with conexionButton; the
        // returned Register lets callers read its step and message.
        auto *login = new Register;
        nav->replaceAll(login);
        QTest::keyClicks(child<QLineEdit>(login, u"telephoneLineEdit"_s), digits);
        click(login, u"conexionButton"_s);
        QTest::keyClicks(child<QLineEdit>(login, u"passLineEdit"_s), password);
        click(login, u"conexionButton"_s);
        return login;
    }

    // A member made on the form, online; his contact.
    std::shared_ptr<AllUser> createMember(const QString &digits)
    {
        // Fills only the phone and first name; returns nullptr when the dialog has not closed
        // within 10 s, otherwise the users store's last record, which is the new contact.
        AddeurUser *form = openForm();
        typePhone(form, digits);
        QTest::keyClicks(child<QLineEdit>(form, u"prenomLineEdit"_s), u"Fatou Sow"_s);
        click(form, u"ajouterButton"_s);
        if (!QTest::qWaitFor([this] { return nav->dialogCount() == 0; }, 10000)) {
            return nullptr;
        }
        return Boxes::getUsers()->lastRecord<AllUser>();
    }

    User *openList()
    {
        auto *page = new User;
        nav->push(page);
        return page;
    }

    // Row buttons of the list, found by object name; the tests take the order findChildren returns
    // as the row order.
    QList<QPushButton *> rows(User *page) const { return page->findChildren<QPushButton *>(u"memberRowButton"_s); }

    // Each row as name|phone|role, the shape the list tests compare against.
    QStringList rowNames(User *page) const
    {
        QStringList out;
        for (QPushButton *row : rows(page)) {
            out << text(row, u"nomLabel"_s) + u"|"_s + text(row, u"telephoneLabel"_s) + u"|"_s
                    + text(row, u"roleLabel"_s);
        }
        return out;
    }

    Team *openMember(const std::shared_ptr<AllUser> &contact)
    {
        // Pushes a member page built on the given contact record and returns it.
        auto *page = new Team(contact);
        nav->push(page);
        return page;
    }

    AddeurUser *openForm()
    {
        // The creation form opens as a navigator dialog, so it counts in dialogCount() and is
        // reached through topDialog().
        auto *form = new AddeurUser;
        nav->showDialog(form);
        return form;
    }

    // Types digits into the form's phone field, as a user would, so the form's own checks run on
    // them.
    static void typePhone(AddeurUser *form, const QString &digits)
    {
        QTest::keyClicks(child<QLineEdit>(form, u"telephoneLineEdit"_s), digits);
    }

private slots:
    // Before each test: service address from closedServiceUrl(), clock fixed at kNow, alerts
    // captured instead of shown, then a fresh shop and a visible navigator.
    void init()
    {
        qputenv("VUNO_SERVICE_URL", closedServiceUrl());
        Clock::setFixed(kNow.toMSecsSinceEpoch());
        alerts.clear();
        // Every alert is appended to alerts and the handler returns 0 for each one.
        Alerts::setHandler([this](const Alerts::Alert &alert) {
            alerts.append(alert);
            return 0;
        });
        shop = std::make_unique<SignedInShop>();
        nav = std::make_unique<Navigator>();
        nav->resize(1224, 800);
        nav->show();
    }

    void cleanup()
    {
        // Teardown in reverse order: pages, then the shop and its store, then the file system the
        // store may point at, then the global clock, chooser and alert handlers and the
        // environment variable.
        nav.reset();
        shop.reset();
        files.reset();
        Clock::reset();
        FileChooser::resetHandler();
        Alerts::resetHandler();
        qunsetenv("VUNO_SERVICE_URL");
    }

    // --- The round picture ---

    void roundPictureFallsBackOnUnreadableText_data()
    {
        // Picture texts and whether the widget should fall back to its SVG avatar: the default
        // name, empty text, non-base64 text and base64 of non-image bytes all fall back, and only
        // a real PNG is shown.
        QTest::addColumn<QString>("picture");
        QTest::addColumn<bool>("fallback");
        QTest::newRow("default") << u"default.png"_s << true;
        QTest::newRow("empty") << u""_s << true;
        QTest::newRow("not base64") << u"%%%not base64%%%"_s << true;
        QTest::newRow("base64 of no picture") << QString::fromLatin1(QByteArray("hello").toBase64()) << true;
        QTest::newRow("a png") << QString::fromLatin1(pngOfSize(200).toBase64()) << false;
    }

    void roundPictureFallsBackOnUnreadableText()
    {
        QFETCH(QString, picture);
        // A 30-pixel widget whose size must stay 30×30 whatever the picture, and whose grab() must
        // render in every case.
        RoundPicture round(30, 1, Qt::blue, u"images/avatar.svg"_s);
        round.setPicture(picture);
        QTEST(round.showsFallback(), "fallback");
        QCOMPARE(round.size(), QSize(30, 30));
        QVERIFY(!round.grab().isNull());
    }

    // --- The team list ---

    void listShowsTheLastContactAndTheStoredRole()
    {
        // u1 gets two contacts; the later one, "Awa", is the name the list must show.
        addContact(u"u1"_s, u"Awa (ancienne fiche)"_s);
        addContact(u"u2"_s, u"Moussa"_s);
        addContact(u"u1"_s, u"Awa"_s);
        // Roles come from the accounts: Awa's row shows "Gerant" though her contact's role is "3".
        addAccount(u"u1"_s, u"771234567"_s, u"Gerant"_s);
        addAccount(u"u2"_s, u"761234567"_s, u"3"_s);
        // An account whose uid has no contact: its row shows the phone with an empty name.
        addAccount(u"ghost"_s, u"701234567"_s, u"3"_s);

        User *page = openList();
        // Rows follow the accounts' order, the contactless one last.
        QCOMPARE(rowNames(page), (QStringList{u"Awa|771234567|Gerant"_s, u"Moussa|761234567|3"_s,
                                              u"701234567||3"_s}));

        // An account without a contact opens nothing.
        QTest::mouseClick(rows(page).at(2), Qt::LeftButton);
        QCOMPARE(nav->currentPage(), page);
        // Tapping Awa's row pushes her member page, named from the contact.
        QTest::mouseClick(rows(page).at(0), Qt::LeftButton);
        auto *team = qobject_cast<Team *>(nav->currentPage());
        QVERIFY(team);
        QCOMPARE(text(team, u"nomLabel"_s), u"Awa"_s);
    }

    void listRereadsWhenTheMemberPagePops()
    {
        auto contact = addContact(u"u1"_s, u"Awa"_s);
        addAccount(u"u1"_s, u"771234567"_s, u"3"_s);
        User *page = openList();
        QTest::mouseClick(rows(page).at(0), Qt::LeftButton);
        auto *team = qobject_cast<Team *>(nav->currentPage());
        QVERIFY(team);
        // As the contact editor would: the same record, changed and saved.
        contact->nom = u"Awa Diop"_s;
        QVERIFY(Boxes::getUsers()->save(contact));
        // The list keeps the old name while the member page is on top and re-reads only once back
        // is pressed.
        QCOMPARE(rowNames(page), QStringList{u"Awa|771234567|3"_s});
        QTest::mouseClick(child<QWidget>(team, u"backButton"_s), Qt::LeftButton);
        QTRY_COMPARE(nav->currentPage(), page);
        QTRY_COMPARE(rowNames(page), QStringList{u"Awa Diop|771234567|3"_s});
    }

    void newMemberIsTheLastRowOnceTheDialogCloses()
    {
        // Offline, so the creation stores and queues its changes locally instead of sending them.
        shop->connectivity().setReachable(false);
        addContact(u"u1"_s, u"Awa"_s);
        addAccount(u"u1"_s, u"771234567"_s, u"Gerant"_s);
        User *page = openList();
        click(page, u"addUserButton"_s);
        auto *form = qobject_cast<AddeurUser *>(nav->topDialog());
        QVERIFY(form);
        // The creation dialog is 500 pixels wide in this 1224-pixel window.
        QCOMPARE(form->width(), 500);
        typePhone(form, u"781234567"_s);
        QTest::keyClicks(child<QLineEdit>(form, u"prenomLineEdit"_s), u"Fatou"_s);
        // Still open: the list has not moved yet.
        click(form, u"ajouterButton"_s);
        QTRY_COMPARE(nav->dialogCount(), 0);
        // The new member comes last, with the default role "3", once the dialog has closed.
        QTRY_COMPARE(rowNames(page), (QStringList{u"Awa|771234567|Gerant"_s, u"Fatou|781234567|3"_s}));
    }

    void tapOutsideTheDialogChangesNothing()
    {
        addContact(u"u1"_s, u"Awa"_s);
        addAccount(u"u1"_s, u"771234567"_s, u"Gerant"_s);
        User *page = openList();
        click(page, u"addUserButton"_s);
        QWidget *form = nav->topDialog();
        QVERIFY(qobject_cast<AddeurUser *>(form));
        typePhone(static_cast<AddeurUser *>(form), u"781234567"_s);
        // The dialog's parent is the barrier behind it; a click at (5, 5) on it, outside the form,
        // dismisses the dialog.
        QWidget *barrier = form->parentWidget();
        QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_COMPARE(nav->dialogCount(), 0);
        QCOMPARE(rowNames(page), QStringList{u"Awa|771234567|Gerant"_s});
        // Nothing was stored or queued: still one account, one contact and no updates.
        QCOMPARE(Boxes::getTeams()->length(), 1);
        QCOMPARE(Boxes::getUsers()->length(), 1);
        QCOMPARE(Boxes::getUpdates()->length(), 0);
    }

    // --- The member page ---

    void memberFiguresOfTheWorkedExample()
    {
        // caisse "0" makes the page list transactions rather than closings.
        shop->prefs().setString(u"caisse"_s, u"0"_s);
        auto member = addContact(kMember, u"Awa"_s);
        // A customer contact with role "1", which is not a team member and must not appear in the
        // figures.
        addContact(u"c9"_s, u"Cliente Fidèle"_s, u"1"_s);
        addAccount(kMember, u"771234567"_s, u"3"_s);
        // One sale of 10000 on 5 June with three item lines, and one expense of 2000 on 12 June:
        // two days, two transactions, three products.
        addVente(u"1718000000001"_s, u"1"_s, u"10000"_s, u"2024-06-05 14:05:00.000"_s);
        for (int i = 0; i < 3; ++i) {
            addItem(u"1718000000001"_s);
        }
        // The expense carries client "s" and motif "Loyer"; its row is titled by the motif.
        auto expense = addVente(u"1718000000002"_s, u"3"_s, u"2000"_s, u"2024-06-12 09:00:00.000"_s);
        expense->client = u"s"_s;
        expense->motif = u"Loyer"_s;
        // Another seller's records count nowhere.
        addVente(u"1718000000003"_s, u"1"_s, u"7000"_s, u"2024-06-06 10:00:00.000"_s, u"other"_s);
        addItem(u"1718000000003"_s);
        addVente(u"1718000000004"_s, u"2"_s, u"3000"_s, u"2024-06-07 10:00:00.000"_s, u"other"_s);

        Team *team = openMember(member);
        // Worked numbers: the sale's 10000 plus the expense's 2000 give 12.000CFA in total; June
        // shows 10.000CFA of sales, 2.000CFA of expenses and no credit, and totalTransactions
        // counts the sale alone at 10.000CFA. Thousands are split with a dot.
        QCOMPARE(text(team, u"joursLabel"_s), u"2"_s);
        QCOMPARE(text(team, u"transactionsLabel"_s), u"2"_s);
        // 3 is the count of item lines; summing their quantities of 05 would give 15.
        QCOMPARE(text(team, u"produitsLabel"_s), u"3"_s);
        QCOMPARE(text(team, u"totalVentesLabel"_s), u"12.000CFA"_s);
        QCOMPARE(text(team, u"moisLabel"_s), u"EN JUIN"_s);
        QCOMPARE(text(team, u"venteMoisLabel"_s), u"10.000CFA"_s);
        QCOMPARE(text(team, u"creditMoisLabel"_s), u"0CFA"_s);
        QCOMPARE(text(team, u"depenseMoisLabel"_s), u"2.000CFA"_s);
        QCOMPARE(text(team, u"totalTransactionsLabel"_s), u"10.000CFA"_s);
        QCOMPARE(text(team, u"sexeLabel"_s), u"Femme"_s);
        QCOMPARE(text(team, u"roleLabel"_s), u"3"_s);
        // Salary 150000 from the account, shown as 150.000CFA.
        QCOMPARE(text(team, u"salaireLabel"_s), u"150.000CFA"_s);
        QCOMPARE(text(team, u"historiqueLabel"_s), u"HISTORIQUE DES TRANSACTIONS AWA"_s);

        auto *view = child<QListView>(team, u"transactionsListView"_s);
        QTRY_VERIFY(view->isVisible());
        // The tester checks the model's structure while the roles below are read.
        QAbstractItemModelTester tester(view->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Rows in date order: the sale, with no client, is titled "Particulier"; the expense is
        // titled by its motif.
        QCOMPARE(rowTexts(view->model(), TeamRowDelegate::TitleRole), (QStringList{u"Particulier"_s, u"Loyer"_s}));
        // Subtitles are the day-first date, the payment kind and the time; amounts end in "f", and
        // the badges are V for the sale and D for the expense.
        QCOMPARE(rowTexts(view->model(), TeamRowDelegate::SubtitleRole),
                 (QStringList{u"05-06-2024 Cash : 14:05"_s, u"12-06-2024 Dép.: 09:00"_s}));
        QCOMPARE(rowTexts(view->model(), TeamRowDelegate::AmountRole), (QStringList{u"10.000f"_s, u"2.000f"_s}));
        QCOMPARE(rowTexts(view->model(), TeamRowDelegate::BadgeRole), (QStringList{u"V"_s, u"D"_s}));

        // The expense opens nothing; the sale opens its receipt in a dialog.
        clickRow(view, 1);
        QCOMPARE(nav->dialogCount(), 0);
        clickRow(view, 0);
        QCOMPARE(nav->dialogCount(), 1);
        // The receipt is an Achat widget inside the top dialog.
        QVERIFY(nav->topDialog()->findChild<Achat *>());
        // Its "Fermer" closes the dialog only.
        click(nav->topDialog(), u"fermerButton"_s);
        QTRY_COMPARE(nav->dialogCount(), 0);
        QCOMPARE(nav->currentPage(), team);
    }

    void memberWithoutTransactions()
    {
        shop->prefs().setString(u"caisse"_s, u"0"_s);
        auto member = addContact(kMember, u"Awa"_s);
        addAccount(kMember, u"771234567"_s, u"3"_s);
        // Only another seller's sale exists, so every count is 0, every amount 0CFA, and the
        // empty-list label shows.
        addVente(u"1718000000003"_s, u"1"_s, u"7000"_s, u"2024-06-06 10:00:00.000"_s, u"other"_s);
        Team *team = openMember(member);
        for (const QString &name : {u"joursLabel"_s, u"transactionsLabel"_s, u"produitsLabel"_s}) {
            QCOMPARE(text(team, name), u"0"_s);
        }
        for (const QString &name : {u"totalVentesLabel"_s, u"venteMoisLabel"_s, u"creditMoisLabel"_s,
                                    u"depenseMoisLabel"_s, u"totalTransactionsLabel"_s}) {
            QCOMPARE(text(team, name), u"0CFA"_s);
        }
        QTRY_VERIFY(child<QLabel>(team, u"noTransactionLabel"_s)->isVisible());
        QCOMPARE(text(team, u"noTransactionLabel"_s), u"Pas de trasaction"_s);
    }

    // Rows of sale type, client uid and mtc with the title, subtitle and amount each must produce.
    void transactionRowTexts_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("mtc");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("amount");
        QTest::newRow("credit to a known customer")
            << u"2"_s << u"c9"_s << u""_s << u"Cliente Fidèle"_s << u"05-06-2024 Crédit: 14:05"_s << u"10.000f"_s;
        // A client uid missing from the name map gives the title "Inconnu".
        QTest::newRow("customer unknown") << u"2"_s << u"c404"_s << u""_s << u"Inconnu"_s
                                          << u"05-06-2024 Crédit: 14:05"_s << u"10.000f"_s;
        // A non-blank mtc replaces the 10000 amount: "5 000" is read as 5000 and shown 5.000f, and
        // the blank client gives "Particulier".
        QTest::newRow("complement with a blank wins")
            << u"1"_s << u""_s << u"5 000"_s << u"Particulier"_s << u"05-06-2024 Cash : 14:05"_s << u"5.000f"_s;
    }

    void transactionRowTexts()
    {
        QFETCH(QString, type);
        QFETCH(QString, client);
        QFETCH(QString, mtc);
        // Two contacts share uid c9; the page must keep the first, "Cliente Fidèle", as the
        // model's map does.
        addContact(u"c9"_s, u"Cliente Fidèle"_s, u"1"_s);
        addContact(u"c9"_s, u"Cliente (seconde fiche)"_s, u"1"_s);
        auto v = addVente(u"1718000000001"_s, type, u"10000"_s, u"2024-06-05 14:05:00.000"_s);
        v->client = client;
        v->mtc = mtc;
        TeamTransactionModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The model is fed the sale and a uid-to-name map directly, without any page.
        model.reset({v}, {{u"c9"_s, u"Cliente Fidèle"_s}});
        QTEST(model.index(0, 0).data(TeamRowDelegate::TitleRole).toString(), "title");
        QTEST(model.index(0, 0).data(TeamRowDelegate::SubtitleRole).toString(), "subtitle");
        QTEST(model.index(0, 0).data(TeamRowDelegate::AmountRole).toString(), "amount");

        // The page names the customer by the first contact of that uid.
        shop->prefs().setString(u"caisse"_s, u"0"_s);
        // The member is stored after the sale, whose auteur is already kMember, and the page must
        // give the same title as the model.
        Team *team = openMember(addContact(kMember, u"Awa"_s));
        auto *view = child<QListView>(team, u"transactionsListView"_s);
        QTRY_VERIFY(view->isVisible());
        QTEST(view->model()->index(0, 0).data(TeamRowDelegate::TitleRole).toString(), "title");
    }

    // Birth dates against kNow, 20 June 2024: born 21 June 1990 is still 33 and born 20 June is
    // 34; empty, unreadable or under-a-year dates show "Inconnu".
    void age_data()
    {
        QTest::addColumn<QString>("naissance");
        QTest::addColumn<QString>("age");
        QTest::newRow("empty") << u""_s << u"Inconnu"_s;
        // 2023-12-01 gives age 0, which the page shows as "Inconnu".
        QTest::newRow("under a year") << u"2023-12-01"_s << u"Inconnu"_s;
        QTest::newRow("day before the birthday") << u"1990-06-21"_s << u"33"_s;
        QTest::newRow("the birthday") << u"1990-06-20"_s << u"34"_s;
        // A date-time with a T is read by its date part.
        QTest::newRow("a date-time") << u"1990-06-20T00:00:00.000"_s << u"34"_s;
        QTest::newRow("unreadable") << u"20-06-1990 "_s << u"Inconnu"_s;
    }

    void age()
    {
        QFETCH(QString, naissance);
        auto member = addContact(kMember, u"Awa"_s);
        auto account = addAccount(kMember, u"771234567"_s, u"3"_s);
        // Edits go to the stored account through the shared pointer before the page opens; a blank
        // sex and a blank salary each show "Inconnu".
        account->naissance = naissance;
        account->sexe = u""_s;
        account->salaire = u""_s;
        Team *team = openMember(member);
        QTEST(text(team, u"ageLabel"_s), "age");
        QCOMPARE(text(team, u"sexeLabel"_s), u"Inconnu"_s);
        QCOMPARE(text(team, u"salaireLabel"_s), u"Inconnu"_s);
    }

    void listModeFollowsThePreference_data()
    {
        QTest::addColumn<QString>("caisse"); // null: not set
        QTest::addColumn<bool>("transactions");
        QTest::newRow("0") << u"0"_s << true;
        QTest::newRow("1") << u"1"_s << false;
        // An unset preference behaves like "1".
        QTest::newRow("not set") << QString() << false;
    }

    void listModeFollowsThePreference()
    {
        QFETCH(QString, caisse);
        QFETCH(bool, transactions);
        // A null caisse leaves the preference unset rather than storing an empty string.
        if (!caisse.isNull()) {
            shop->prefs().setString(u"caisse"_s, caisse);
        }
        auto member = addContact(kMember, u"Awa"_s);
        Team *team = openMember(member);
        // The first view shows the closings, whatever the preference.
        QVERIFY(child<QLabel>(team, u"caissesLabel"_s)->isVisibleTo(team));
        // The transactions list's container is shown only for "0"; otherwise the closings label
        // shows, with the empty-closings label since no closing is stored.
        QTRY_COMPARE(child<QListView>(team, u"transactionsListView"_s)->parentWidget()->isVisibleTo(team), transactions);
        QCOMPARE(child<QLabel>(team, u"caissesLabel"_s)->isVisibleTo(team), !transactions);
        if (!transactions) {
            QCOMPARE(text(team, u"caissesLabel"_s), u"CAISSES"_s);
            QVERIFY(child<QLabel>(team, u"noCaisseLabel"_s)->isVisibleTo(team));
        }
    }

    // Two openings with their closings, plus a closing whose opening "gone" is not stored.
    void closingNets()
    {
        auto member = addContact(kMember, u"Awa"_s);
        // Opening o1: om 8000 and fond 20000, 28000 in all.
        addCaisse(u"o1"_s, u"0"_s, u""_s, {u"0"_s, u"8000"_s, u"0"_s, u"0"_s, u"0"_s, u"20000"_s});
        // Closing f1: cash 50000 + om 10000 + carte 5000 = 65000, so its net against o1 is 65000 −
        // 28000 = 37.000f.
        addCaisse(u"f1"_s, u"1"_s, u"o1"_s, {u"50000"_s, u"10000"_s, u"0"_s, u"0"_s, u"5000"_s, u"0"_s},
                  u"2024-06-10 19:00:00.000"_s);
        // Opening o2 holds only a fond of 10000 and closing f2 holds nothing, so its net is
        // -10.000f.
        addCaisse(u"o2"_s, u"0"_s, u""_s, {u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"10000"_s});
        addCaisse(u"f2"_s, u"1"_s, u"o2"_s, {u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s},
                  u"2024-06-11 19:00:00.000"_s);
        // The opening f3 names is absent, so its amount shows as "—".
        addCaisse(u"f3"_s, u"1"_s, u"gone"_s, {u"100"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s},
                  u"2024-06-12 19:00:00.000"_s);
        Team *team = openMember(member);
        auto *view = child<QListView>(team, u"caissesListView"_s);
        QTRY_VERIFY(view->isVisible());
        QAbstractItemModelTester tester(view->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Only closings are listed, newest first by datec, each titled by its date with a trailing
        // space.
        QCOMPARE(rowTexts(view->model(), TeamRowDelegate::TitleRole),
                 (QStringList{u"12-06-2024 "_s, u"11-06-2024 "_s, u"10-06-2024 "_s}));
        QCOMPARE(rowTexts(view->model(), TeamRowDelegate::AmountRole),
                 (QStringList{u"—"_s, u"-10.000f"_s, u"37.000f"_s}));
        // A closing without its opening opens nothing; one with it opens its review.
        clickRow(view, 0);
        QCOMPARE(nav->currentPage(), team);
        clickRow(view, 1);
        auto *review = qobject_cast<ValidCaisse *>(nav->currentPage());
        QVERIFY(review);
        // Popping the review returns to the member page.
        nav->pop();
        QTRY_COMPARE(nav->currentPage(), team);
    }

    void memberWithoutAccount()
    {
        auto member = addContact(kMember, u"Awa"_s);
        // The only account belongs to someone else, so the member has none and every account field
        // reads "Inconnu".
        addAccount(u"someone else"_s, u"771234567"_s, u"3"_s);
        Team *team = openMember(member);
        for (const QString &name : {u"ageLabel"_s, u"sexeLabel"_s, u"roleLabel"_s, u"salaireLabel"_s}) {
            QCOMPARE(text(team, name), u"Inconnu"_s);
        }
        for (const QString &name : {u"actifButton"_s, u"inactifButton"_s, u"resetButton"_s}) {
            QVERIFY(!child<QPushButton>(team, name)->isEnabled());
        }
        // bloquer without an account queues nothing and starts no change.
        team->bloquer(u"0"_s, u"0"_s);
        QCOMPARE(Boxes::getUpdates()->length(), 0);
        QVERIFY(!team->accessChangeRunning());
    }

    void modifierSavesTheNewName()
    {
        auto member = addContact(kMember, u"Awa"_s);
        addAccount(kMember, u"771234567"_s, u"3"_s);
        Team *team = openMember(member);
        QCoreApplication::processEvents(); // the page's own first reads are done
        click(team, u"modifierButton"_s);
        auto *editor = qobject_cast<EditUser *>(nav->topDialog());
        QVERIFY(editor);
        auto *nom = child<QLineEdit>(editor, u"nomLineEdit"_s);
        QCOMPARE(nom->text(), u"Awa"_s);
        nom->setFocus();
        // Ctrl+A selects the old name so the typed text replaces it.
        QTest::keyClick(nom, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(nom, u"Awa Fall"_s);
        click(editor, u"updateButton"_s);
        QTRY_COMPARE(nav->dialogCount(), 0);

        QCOMPARE(nav->currentPage(), team);
        QCOMPARE(text(team, u"nomLabel"_s), u"Awa Fall"_s);
        QCOMPARE(text(team, u"historiqueLabel"_s), u"HISTORIQUE DES TRANSACTIONS AWA FALL"_s);
        QCOMPARE(Boxes::getUsers()->length(), 1); // changed in place
        // Read back by box key: the stored record now holds the new name.
        const auto stored = Boxes::getUsers()->get(BoxKey(std::uint32_t(member->boxKey()))).as<AllUser>();
        QCOMPARE(stored->nom, u"Awa Fall"_s);
        // The service is out of reach: the change waits in the queue.
        const auto changes = queued();
        QCOMPARE(changes.size(), std::size_t(1));
        QCOMPARE(changes.front()->table, u"user"_s);
        QCOMPARE(queuedMap(*changes.front()).value(u"nom"_s).toString(), u"Awa Fall"_s);
    }

    void pageIsReadAgainHoweverTheEditorCloses()
    {
        shop->prefs().setString(u"caisse"_s, u"0"_s);
        auto member = addContact(kMember, u"Awa"_s);
        addAccount(kMember, u"771234567"_s, u"3"_s);
        Team *team = openMember(member);
        // No transactions before the editor opens.
        QCOMPARE(text(team, u"transactionsLabel"_s), u"0"_s);
        click(team, u"modifierButton"_s);
        QWidget *editor = nav->topDialog();
        QVERIFY(qobject_cast<EditUser *>(editor));
        // Recorded meanwhile on this computer.
        addVente(u"1718000000001"_s, u"1"_s, u"10000"_s, u"2024-06-05 14:05:00.000"_s);
        // Dismissed by tapping outside, not saved: the page is still read again, so it counts the
        // new sale, keeps the old name and queues nothing.
        QTest::mouseClick(editor->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_COMPARE(nav->dialogCount(), 0);
        QCOMPARE(text(team, u"transactionsLabel"_s), u"1"_s);
        QCOMPARE(text(team, u"nomLabel"_s), u"Awa"_s);
        QCOMPARE(Boxes::getUpdates()->length(), 0);
    }

    // --- The access change ---

    void inactifSendsTheAccount()
    {
        // A running service with the shop served on it, so the access change is sent right away.
        StandinService service;
        QVERIFY(service.start());
        const QString shopId = serveSignedInShop(service);
        auto member = addContact(kMember, u"Awa"_s);
        addAccount(u"first"_s, u"700000000"_s, u"Gerant"_s);
        auto account = addAccount(kMember, u"771234567"_s, u"3"_s);
        // A temporary password on the account that must never travel in the request.
        account->tmpass = u"Ab3dEf7hJk"_s;
        Team *team = openMember(member);
        // The lit property marks the chip of the current state; actif is lit first because the
        // account is active.
        QVERIFY(child<QPushButton>(team, u"actifButton"_s)->property("lit").toBool());

        click(team, u"inactifButton"_s);
        QCOMPARE(account->actif, u"0"_s); // stored before the request
        QTRY_VERIFY(!team->accessChangeRunning());
        QVERIFY(child<QPushButton>(team, u"inactifButton"_s)->property("lit").toBool());
        QVERIFY(!child<QPushButton>(team, u"actifButton"_s)->property("lit").toBool());

        // Exactly one users request, with query bloqued=yes and exactly these form fields in this
        // order.
        const QList<StandinRequest> requests = service.requests(u"users"_s);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).queryValue(u"bloqued"_s), u"yes"_s);
        QCOMPARE(requests.at(0).fieldNames(),
                 (QStringList{u"token"_s, u"shopid"_s, u"device"_s, u"actif"_s, u"data"_s}));
        QCOMPARE(requests.at(0).field(u"actif"_s), u"0"_s);
        QCOMPARE(requests.at(0).field(u"device"_s), SignedInShop::device());
        const QJsonArray envelope = envelopeOf(requests.at(0));
        QCOMPARE(envelope.size(), 1);
        const QJsonObject change = envelope.at(0).toObject();
        // The envelope: a 13-character upid, the session token as auteur, table team and action
        // update.
        QCOMPARE(change.value(u"upid"_s).toString().size(), 13);
        QCOMPARE(change.value(u"auteur"_s).toString(), SignedInShop::token());
        QCOMPARE(change.value(u"table"_s).toString(), u"team"_s);
        QCOMPARE(change.value(u"action"_s).toString(), u"update"_s);
        // The account map has 11 keys in the service's order, with the phone under talephone and
        // no tmpass key or value anywhere.
        const QJsonObject map = change.value(u"data"_s).toArray().at(0).toObject();
        QCOMPARE(map.keys().size(), 11);
        QVERIFY(keysInOrder(requests.at(0).field(u"data"_s)));
        QCOMPARE(map.value(u"actif"_s).toString(), u"0"_s);
        QCOMPARE(map.value(u"talephone"_s).toString(), u"771234567"_s);
        QVERIFY(!map.contains(u"tmpass"_s));
        QVERIFY(!requests.at(0).field(u"data"_s).contains(u"Ab3dEf7hJk"_s));
        // Answered with 200: nothing queued, no indate stored, and the service logged one change.
        QCOMPARE(requests.at(0).status, 200);
        QCOMPARE(Boxes::getIndates()->length(), 0);
        QCOMPARE(Boxes::getUpdates()->length(), 0);
        QCOMPARE(service.changeLog(shopId).size(), 1);
    }

    // Three ways the change misses the service: nothing listens, the service answers 500, or the
    // device preference is missing so nothing is sent.
    void failedAccessChangeIsQueued_data()
    {
        QTest::addColumn<bool>("serviceRunning"); // false: nothing listens
        QTest::addColumn<bool>("fault");
        QTest::addColumn<bool>("deviceSet");
        QTest::newRow("service stopped") << false << false << true;
        QTest::newRow("fault 500") << true << true << true;
        QTest::newRow("device not set: not sent") << true << false << false;
    }

    void failedAccessChangeIsQueued()
    {
        QFETCH(bool, serviceRunning);
        QFETCH(bool, fault);
        QFETCH(bool, deviceSet);
        StandinService service;
        if (serviceRunning) {
            QVERIFY(service.start());
            serveSignedInShop(service);
        }
        if (fault) {
            StandinFault status500;
            status500.status = 500;
            status500.body = "{}";
            service.setFault(u"users"_s, status500);
        }
        if (!deviceSet) {
            shop->prefs().remove(u"device"_s);
        }
        auto member = addContact(kMember, u"Awa"_s);
        addAccount(u"first"_s, u"700000000"_s, u"Gerant"_s);
        auto account = addAccount(kMember, u"771234567"_s, u"3"_s);
        Team *team = openMember(member);
        click(team, u"inactifButton"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!team->accessChangeRunning(), 10000);

        // The change waits in the queue: one team update keyed by the account's box key, authored
        // by the session token, with actif already "0" locally.
        const auto updates = queued();
        QCOMPARE(updates.size(), size_t(1));
        QCOMPARE(updates.at(0)->table, u"team"_s);
        QCOMPARE(updates.at(0)->action, u"update"_s);
        QCOMPARE(updates.at(0)->keyp, QString::number(account->boxKey()));
        QCOMPARE(updates.at(0)->auteur, SignedInShop::token());
        QCOMPARE(updates.at(0)->upid.size(), 13);
        QCOMPARE(queuedMap(*updates.at(0)).value(u"actif"_s).toString(), u"0"_s);
        QCOMPARE(account->actif, u"0"_s);
        QCOMPARE(Boxes::getIndates()->length(), 0);
        // Only the 500 case reached the service; in the other two no users request was recorded.
        QCOMPARE(service.requests(u"users"_s).size(), fault ? 1 : 0);
    }

    void resetOfABlockedMember()
    {
        StandinService service;
        QVERIFY(service.start());
        serveSignedInShop(service);
        auto member = addContact(kMember, u"Awa"_s);
        // The account is stored blocked, with actif "0".
        auto account = addAccount(kMember, u"771234567"_s, u"3"_s, u"0"_s);
        Team *team = openMember(member);
        click(team, u"resetButton"_s);
        QTRY_VERIFY(!team->accessChangeRunning());

        // The temporary password is ten letters or digits; the account keeps its digest, lastpass
        // "0", and stays blocked.
        static const QRegularExpression tenLettersOrDigits(u"^[A-Za-z0-9]{10}$"_s);
        const QString tmpass = account->tmpass;
        QVERIFY(tenLettersOrDigits.match(tmpass).hasMatch());
        QCOMPARE(text(team, u"tmpassLabel"_s), tmpass);
        QCOMPARE(account->password, passwordDigest(tmpass));
        QCOMPARE(account->lastpass, u"0"_s);
        QCOMPARE(account->actif, u"0"_s);
        QVERIFY(child<QPushButton>(team, u"inactifButton"_s)->property("lit").toBool());

        const QList<StandinRequest> requests = service.requests(u"users"_s);
        QCOMPARE(requests.size(), 1);
        // The request's actif field is "1" while the account map still says "0"; the map carries
        // the digest, never the temporary password itself.
        QCOMPARE(requests.at(0).field(u"actif"_s), u"1"_s);
        const QJsonObject map = envelopeOf(requests.at(0)).at(0).toObject().value(u"data"_s).toArray().at(0).toObject();
        QCOMPARE(map.value(u"actif"_s).toString(), u"0"_s);
        QCOMPARE(map.value(u"lastpass"_s).toString(), u"0"_s);
        QCOMPARE(map.value(u"password"_s).toString(), passwordDigest(tmpass));
        QVERIFY(!requests.at(0).field(u"data"_s).contains(tmpass));

        // A second reset replaces the temporary password.
        click(team, u"resetButton"_s);
        QTRY_VERIFY(!team->accessChangeRunning());
        QVERIFY(account->tmpass != tmpass);
        QCOMPARE(account->password, passwordDigest(account->tmpass));
        QCOMPARE(text(team, u"tmpassLabel"_s), account->tmpass);
    }

    void twoQuickTapsGiveOneChange()
    {
        StandinService service;
        QVERIFY(service.start());
        serveSignedInShop(service);
        // Every users answer is delayed 300 ms, so the first change is still running during the
        // next taps.
        StandinFault slow;
        slow.delayMs = 300;
        service.setFault(u"users"_s, slow);
        auto member = addContact(kMember, u"Awa"_s);
        auto account = addAccount(kMember, u"771234567"_s, u"3"_s);
        Team *team = openMember(member);
        click(team, u"resetButton"_s);
        const QString first = account->tmpass;
        // The second reset and the inactif tap land while the first change runs, and change
        // neither the temporary password nor actif.
        click(team, u"resetButton"_s);
        click(team, u"inactifButton"_s);
        QCOMPARE(account->tmpass, first);
        QCOMPARE(account->actif, u"1"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!team->accessChangeRunning(), 10000);
        // One request reached the service and nothing was queued.
        QCOMPARE(service.requests(u"users"_s).size(), 1);
        QCOMPARE(Boxes::getUpdates()->length(), 0);
        // Once it is answered, the next tap goes through.
        click(team, u"inactifButton"_s);
        QCOMPARE(account->actif, u"0"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!team->accessChangeRunning(), 10000);
        QCOMPARE(service.requests(u"users"_s).size(), 2);
    }

    // Three access changes, each under its own writer id, so the service
    // keeps them all: after a synchronisation the member is blocked.
    void blockedActiveBlockedStaysBlockedAfterASync()
    {
        StandinService service;
        QVERIFY(service.start());
        serveSignedInShop(service);
        // The service hands rows back exactly as they were sent.
        service.setRowsAsSent(true);
        const auto contact = createMember(u"784445566"_s);
        QVERIFY(contact);
        // The temporary password from creation, used to sign in at the end.
        const QString tmpass = Team::accountOf(contact->uid)->tmpass;
        Clock::advance(1000);
        Team *team = openMember(contact);
        // Inactif, actif, inactif, each waited out before the next tap.
        for (const QString &chip : {u"inactifButton"_s, u"actifButton"_s, u"inactifButton"_s}) {
            click(team, chip);
            QTRY_VERIFY_WITH_TIMEOUT(!team->accessChangeRunning(), 10000);
        }
        // Upids of the access-change requests, those with the bloqued query; three distinct ids,
        // each answered 200.
        QSet<QString> upids;
        for (const StandinRequest &request : service.requests(u"users"_s)) {
            if (request.hasQuery(u"bloqued"_s)) {
                QCOMPARE(request.status, 200);
                upids.insert(envelopeOf(request).at(0).toObject().value(u"upid"_s).toString());
            }
        }
        QCOMPARE(upids.size(), 3);
        QCOMPARE(Boxes::getUpdates()->length(), 0);

        // After synchronising, the stored account is blocked, so signing in stops at step 2 with
        // the no-access message.
        synchronise();
        QCOMPARE(Team::accountOf(contact->uid)->actif, u"0"_s);
        Register *login = logIn(u"784445566"_s, tmpass);
        QCOMPARE(login->loginStep(), 2);
        QCOMPARE(child<QLabel>(login, u"messageLabel"_s)->text(), u"Vous n'avez pas accès a cette caisse!"_s);
    }

    // --- User creation ---

    // The form sends the member's phone as "talephone"; a service that
    // hands rows back as they came still gives the other computers a
    // member who can sign in.
    void memberMadeHereSignsInOnAnotherComputer()
    {
        StandinService service;
        QVERIFY(service.start());
        const QString shopId = serveSignedInShop(service);
        service.setRowsAsSent(true);
        const auto contact = createMember(u"784445566"_s);
        QVERIFY(contact);
        const QString tmpass = Team::accountOf(contact->uid)->tmpass;
        // The last logged change is the account, whose phone was sent as talephone only.
        const StandinChange account = service.changeLog(shopId).last();
        QCOMPARE(account.table, u"team"_s);
        QVERIFY(account.data.contains("\"talephone\":\"784445566\""));
        QVERIFY(!account.data.contains("\"telephone\""));

        switchComputer();
        // On the new computer the account comes back from the service with its phone, and the
        // temporary password signs in to Home.
        synchronise();
        QCOMPARE(Team::accountOf(contact->uid)->telephone, u"784445566"_s);
        logIn(u"784445566"_s, tmpass);
        QTRY_VERIFY(qobject_cast<Home *>(nav->currentPage()));
        // The signed-in uid is the new member's.
        QCOMPARE(Preferences::instance().getString(u"uid"_s), contact->uid);
    }


    // Nine digits starting with 7 are accepted; empty, a leading 6 or eight digits show an error
    // under the phone field.
    void phoneCheck_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message"); // empty: created
        QTest::newRow("empty") << u""_s << u"Veillez saisir un numéro"_s;
        QTest::newRow("full, with 7") << u"771234567"_s << u""_s;
        QTest::newRow("full, with 6") << u"671234567"_s << u"Le numéro saisi est invalide"_s;
        QTest::newRow("one digit short") << u"77123456"_s << u"Le numéro saisi est invalide"_s;
    }

    void phoneCheck()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        // Offline, so an accepted number creates the member locally and closes the form.
        shop->connectivity().setReachable(false);
        AddeurUser *form = openForm();
        typePhone(form, typed);
        click(form, u"ajouterButton"_s);
        if (message.isEmpty()) {
            QTRY_COMPARE(nav->dialogCount(), 0);
            QCOMPARE(Boxes::getTeams()->length(), 1);
            return;
        }
        QCOMPARE(text(form, u"telephoneErrorLabel"_s), message);
        QVERIFY(child<QLabel>(form, u"telephoneErrorLabel"_s)->isVisible());
        // Lets queued events run before checking that the form is still open and nothing was
        // stored.
        QTest::qWait(0);
        QCOMPARE(nav->dialogCount(), 1);
        QCOMPARE(Boxes::getUsers()->length(), 0);
        QCOMPARE(Boxes::getTeams()->length(), 0);
    }

    // Picture sizes around the 15000-byte limit; 0 means no file is chosen.
    void picture_data()
    {
        QTest::addColumn<qint64>("size"); // 0: no picture chosen
        QTest::addColumn<bool>("kept");
        QTest::newRow("15000 bytes") << qint64(15000) << true;
        QTest::newRow("15001 bytes") << qint64(15001) << false;
        QTest::newRow("none") << qint64(0) << false;
    }

    void picture()
    {
        QFETCH(qint64, size);
        QFETCH(bool, kept);
        shop->connectivity().setReachable(false);
        // The photo lives in a temporary folder removed when the test ends.
        QTemporaryDir dir;
        const QByteArray bytes = size ? pngOfSize(size) : QByteArray();
        const QString path = dir.filePath(u"photo.png"_s);
        if (size) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        AddeurUser *form = openForm();
        if (size) {
            // The file chooser answers with the photo's path instead of asking.
            FileChooser::setHandler([path]() -> std::optional<QString> { return path; });
            click(form, u"cameraButton"_s);
            QTest::qWait(0);
        }
        // The form's picture is always the avatar.
        QVERIFY(child<RoundPicture>(form, u"avatarPicture"_s)->showsFallback());
        typePhone(form, u"771234567"_s);
        click(form, u"ajouterButton"_s);
        QTRY_COMPARE(nav->dialogCount(), 0);
        const auto users = Boxes::getUsers()->records<AllUser>();
        QCOMPARE(users.size(), size_t(1));
        // A kept picture is stored as the base64 of the file's bytes; otherwise the avatar stays
        // default.png.
        QCOMPARE(users.at(0)->avatar, kept ? QString::fromLatin1(bytes.toBase64()) : u"default.png"_s);
    }

    void offlineCreationQueuesTwoChanges()
    {
        shop->connectivity().setReachable(false);
        AddeurUser *form = openForm();
        // The form shows its 13-character upid as it opens; it becomes the new user's and
        // account's uid and both queued changes' upid.
        const QString upid = form->upidText();
        QCOMPARE(upid.size(), 13);
        typePhone(form, u"771234567"_s);
        QTest::keyClicks(child<QLineEdit>(form, u"prenomLineEdit"_s), u"Fatou Sow"_s);
        QTest::keyClicks(child<QLineEdit>(form, u"salaireLineEdit"_s), u"150000"_s);
        QTest::keyClicks(child<QLineEdit>(form, u"emailLineEdit"_s), u"fatou@example.sn"_s);
        auto *role = child<QComboBox>(form, u"roleComboBox"_s);
        // The combo offers "Gérant"; the user record stores "Gerant".
        role->setCurrentIndex(role->findText(u"Gérant"_s));
        auto *sexe = child<QComboBox>(form, u"sexeComboBox"_s);
        sexe->setCurrentIndex(sexe->findText(u"Femme"_s));

        // The birth date: the picker opens on 1 January 2022 within 1950 to 2023.
        auto *naissance = child<QLineEdit>(form, u"naissanceLineEdit"_s);
        QTest::mouseClick(naissance, Qt::LeftButton);
        // The picker is a second dialog above the form.
        QTRY_COMPARE(nav->dialogCount(), 2);
        auto *calendar = child<QCalendarWidget>(nav->topDialog(), u"naissanceCalendarWidget"_s);
        QCOMPARE(calendar->selectedDate(), QDate(2022, 1, 1));
        QCOMPARE(calendar->minimumDate(), QDate(1950, 1, 1));
        QCOMPARE(calendar->maximumDate(), QDate(2023, 1, 1));
        calendar->setSelectedDate(QDate(1995, 3, 7));
        click(nav->topDialog(), u"okButton"_s);
        QTRY_COMPARE(nav->dialogCount(), 1);
        // Shown day-first with a trailing space, stored as 1995-03-07.
        QCOMPARE(naissance->text(), u"07-03-1995 "_s);

        click(form, u"ajouterButton"_s);
        QTRY_COMPARE(nav->dialogCount(), 0);

        const auto users = Boxes::getUsers()->records<AllUser>();
        const auto teams = Boxes::getTeams()->records<AllTeam>();
        QCOMPARE(users.size(), size_t(1));
        QCOMPARE(teams.size(), size_t(1));
        const AllUser &user = *users.at(0);
        const AllTeam &team = *teams.at(0);
        QCOMPARE(user.uid, upid);
        QCOMPARE(user.nom, u"Fatou Sow"_s);
        QCOMPARE(user.telephone, u"771234567"_s);
        QCOMPARE(user.email, u"fatou@example.sn"_s);
        QCOMPARE(user.role, u"Gerant"_s);
        QCOMPARE(user.auteur, SignedInShop::uid());
        QCOMPARE(user.actif, u"1"_s);
        QCOMPARE(team.tid, upid);
        QCOMPARE(team.uid, upid);
        QCOMPARE(team.telephone, u"771234567"_s);
        // The account's role stays "3" whatever the combo says; only the user record gets the
        // chosen role.
        QCOMPARE(team.role, u"3"_s);
        QCOMPARE(team.sexe, u"Femme"_s);
        QCOMPARE(team.salaire, u"150000"_s);
        QCOMPARE(team.naissance, u"1995-03-07"_s);
        QCOMPARE(team.lastpass, u"1"_s);
        QCOMPARE(team.actif, u"1"_s);
        // Created at kNow, with a ten-character temporary password whose digest is the password.
        QCOMPARE(team.date.left(16), u"2024-06-20 10:00"_s);
        QCOMPARE(team.tmpass.size(), 10);
        QCOMPARE(team.password, passwordDigest(team.tmpass));

        // Two queued creations, user then team, sharing the form's upid, both keyed by the user's
        // box key and authored by the session token.
        const auto updates = queued();
        QCOMPARE(updates.size(), size_t(2));
        QCOMPARE(updates.at(0)->table, u"user"_s);
        QCOMPARE(updates.at(1)->table, u"team"_s);
        for (const auto &update : updates) {
            QCOMPARE(update->upid, upid);
            QCOMPARE(update->keyp, QString::number(users.at(0)->boxKey()));
            QCOMPARE(update->action, u"create"_s);
            QCOMPARE(update->auteur, SignedInShop::token());
        }
        const QJsonObject userMap = queuedMap(*updates.at(0));
        // The user map in exact text: the name as cin and the phone as cit; its auteur is the
        // session token, while the stored user's auteur is the shop's uid.
        QCOMPARE(JsonText::write(JsonText::fromBox(updates.at(0)->data->at(0))),
                 (u"{\"uid\":\"%1\",\"avatar\":\"default.png\",\"role\":\"Gerant\",\"email\":\"fatou@example.sn\","
                  "\"cin\":\"Fatou Sow\",\"cit\":\"771234567\",\"auteur\":\"%2\",\"actif\":\"1\"}"_s)
                     .arg(upid, SignedInShop::token())
                     .toUtf8());
        // The account map keeps tmpass and names the phone talephone, in exactly this key order.
        QCOMPARE(JsonText::write(JsonText::fromBox(updates.at(1)->data->at(0))),
                 (u"{\"tid\":\"%1\",\"uid\":\"%1\",\"password\":\"%2\",\"lastpass\":\"1\",\"tmpass\":\"%3\","
                  "\"salaire\":\"150000\",\"talephone\":\"771234567\",\"date\":\"%4\",\"actif\":\"1\","
                  "\"naissance\":\"1995-03-07\",\"sexe\":\"Femme\",\"role\":\"3\"}"_s)
                     .arg(upid, team.password, team.tmpass, team.date)
                     .toUtf8());
        QCOMPARE(Boxes::getIndates()->length(), 0);
        // The session token stays out of the stored records: only the queue,
        // which must hand it to the service, holds it.
        QCOMPARE(filesHolding(shop->dir().path(), SignedInShop::token()), QStringList{u"updatess.box"_s});
    }

    void noBirthDatePickedStoresNone()
    {
        shop->connectivity().setReachable(false);
        AddeurUser *form = openForm();
        // A cancelled picker leaves the field as it was.
        QTest::mouseClick(child<QLineEdit>(form, u"naissanceLineEdit"_s), Qt::LeftButton);
        QTRY_COMPARE(nav->dialogCount(), 2);
        click(nav->topDialog(), u"annulerButton"_s);
        QTRY_COMPARE(nav->dialogCount(), 1);
        QCOMPARE(child<QLineEdit>(form, u"naissanceLineEdit"_s)->text(), QString());
        typePhone(form, u"771234567"_s);
        click(form, u"ajouterButton"_s);
        QTRY_COMPARE(nav->dialogCount(), 0);
        // With no date picked the account's naissance is empty.
        QCOMPARE(Boxes::getTeams()->records<AllTeam>().at(0)->naissance, u""_s);
    }

    void onlineCreationSendsBothChanges()
    {
        StandinService service;
        QVERIFY(service.start());
        const QString shopId = serveSignedInShop(service);
        // Created online with no role chosen.
        AddeurUser *form = openForm();
        const QString upid = form->upidText();
        typePhone(form, u"771234567"_s);
        QTest::keyClicks(child<QLineEdit>(form, u"prenomLineEdit"_s), u"Fatou Sow"_s);
        QTest::keyClicks(child<QLineEdit>(form, u"emailLineEdit"_s), u"fatou@example.sn"_s);
        click(form, u"ajouterButton"_s);
        QTRY_COMPARE_WITH_TIMEOUT(nav->dialogCount(), 0, 10000);

        // One request carries both changes: queries create and config, exactly these form fields
        // in this order, and role Vendeur by default.
        const QList<StandinRequest> requests = service.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).operation, u"users"_s);
        QVERIFY(requests.at(0).hasQuery(u"create"_s));
        QVERIFY(requests.at(0).hasQuery(u"config"_s));
        QCOMPARE(requests.at(0).fieldNames(),
                 (QStringList{u"token"_s, u"shopid"_s, u"avatar"_s, u"email"_s, u"role"_s, u"uid"_s, u"cin"_s,
                              u"cit"_s, u"device"_s, u"data"_s}));
        QCOMPARE(requests.at(0).field(u"role"_s), u"Vendeur"_s);
        QCOMPARE(requests.at(0).field(u"uid"_s), upid);
        QCOMPARE(requests.at(0).field(u"cin"_s), u"Fatou Sow"_s);
        QCOMPARE(requests.at(0).field(u"cit"_s), u"771234567"_s);
        QCOMPARE(requests.at(0).status, 200);
        const QJsonArray envelope = envelopeOf(requests.at(0));
        QCOMPARE(envelope.size(), 2);
        QCOMPARE(envelope.at(0).toObject().value(u"table"_s).toString(), u"user"_s);
        QCOMPARE(envelope.at(1).toObject().value(u"table"_s).toString(), u"team"_s);

        // The service logged user then team; one indate keyed by the upid acknowledges them and
        // the queue stays empty.
        QList<QString> tables;
        for (const StandinChange &change : service.changeLog(shopId)) {
            tables << change.table;
        }
        QCOMPARE(tables, (QList<QString>{u"user"_s, u"team"_s}));
        const auto acks = Boxes::getIndates()->records<AllIndate>();
        QCOMPARE(acks.size(), size_t(1));
        QCOMPARE(acks.at(0)->inid, upid);
        QCOMPARE(Boxes::getUpdates()->length(), 0);
    }

    void failedCreationQueuesBoth()
    {
        StandinService service;
        QVERIFY(service.start());
        serveSignedInShop(service);
        // Every users request fails with 500; both changes are queued, user then team, and no
        // indate is stored.
        StandinFault fault;
        fault.status = 500;
        fault.body = "{}";
        service.setFault(u"users"_s, fault);
        AddeurUser *form = openForm();
        const QString upid = form->upidText();
        typePhone(form, u"771234567"_s);
        click(form, u"ajouterButton"_s);
        QTRY_COMPARE_WITH_TIMEOUT(nav->dialogCount(), 0, 10000);
        QCOMPARE(service.requests().size(), 1);
        const auto updates = queued();
        QCOMPARE(updates.size(), size_t(2));
        QCOMPARE(updates.at(0)->table, u"user"_s);
        QCOMPARE(updates.at(1)->table, u"team"_s);
        QCOMPARE(updates.at(1)->upid, upid);
        QCOMPARE(Boxes::getIndates()->length(), 0);
    }

    // The store refuses the member's record: the change's note ends, nothing
    // reaches the service or the queue, and the screen is ready for another
    // press, which goes through once the disk has room again.
    void refusedWriteSendsNothing_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("box"); // the box file the store cannot write
        QTest::newRow("access change") << u"access change"_s << u"teamse"_s;
        QTest::newRow("new member") << u"new member"_s << u"ussers"_s;
    }

    void refusedWriteSendsNothing()
    {
        QFETCH(QString, writer);
        QFETCH(QString, box);
        StandinService service;
        QVERIFY(service.start());
        serveSignedInShop(service);
        // The shop's store is closed, given the refusing file system and its record boxes
        // reopened, so later writes go through it.
        files = std::make_unique<RefusingFileSystem>();
        shop->store().closeAll();
        shop->store().setFileSystem(files.get());
        openRecordBoxes(shop->store());
        // Seeded before refuses is set, so these writes succeed.
        auto member = addContact(kMember, u"Awa"_s);
        addAccount(kMember, u"771234567"_s, u"3"_s);
        // Refuses every file whose base name is this row's box.
        files->refuses = [box](const QString &path) { return QFileInfo(path).baseName() == box; };

        QWidget *screen = nullptr;
        QString press;
        if (writer == u"access change"_s) {
            screen = openMember(member);
            press = u"inactifButton"_s;
        } else {
            auto *form = openForm();
            typePhone(form, u"784445566"_s);
            screen = form;
            press = u"ajouterButton"_s;
        }
        click(screen, press);
        // The change is busy as soon as the press returns and must end on its own.
        QVERIFY(SessionWork::instance().isBusy());
        QTRY_VERIFY(!SessionWork::instance().isBusy()); // the change has ended
        QCOMPARE(Outbox::pending(), 0);
        QCOMPARE(service.requests(u"users"_s).size(), 0);
        QCOMPARE(Boxes::getUpdates()->length(), 0);
        QCOMPARE(Boxes::getUsers()->length(), 1);
        // The member page is ready again; the form stays open with its busy indicator hidden and
        // its phone kept.
        if (auto *team = qobject_cast<Team *>(screen)) {
            QVERIFY(!team->accessChangeRunning());
        } else {
            QCOMPARE(nav->dialogCount(), 1);
            QVERIFY(!child<QWidget>(screen, u"ajouterBusyIndicator"_s)->isVisible());
            QVERIFY(!child<QLineEdit>(screen, u"telephoneLineEdit"_s)->text().isEmpty()); // kept for another press
        }

        // With the disk writable again, the same press sends one users request and leaves nothing
        // pending; the new-member row stores a second contact.
        files->refuses = nullptr;
        click(screen, press);
        QTRY_COMPARE_WITH_TIMEOUT(service.requests(u"users"_s).size(), 1, 10000);
        QTRY_VERIFY(!SessionWork::instance().isBusy());
        QCOMPARE(Outbox::pending(), 0);
        QCOMPARE(Boxes::getUsers()->length(), writer == u"new member"_s ? 2 : 1);
    }
};

// Builds the QApplication and runs every test slot of TestTeam.
QTEST_MAIN(TestTeam)
#include "tst_team.moc"
