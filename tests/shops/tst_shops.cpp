/*
 * Drives the settings page, the shop list, the shop switch and the shop editor under Qt Test, each
 * against a StandinService started by the test or, when none is, against the closed port init puts
 * in VUNO_SERVICE_URL, so requests fail and changes are queued. init gives each test a signed-in
 * shop, a shown Navigator with a base page, and an Alerts handler that records every alert instead
 * of drawing it; cleanup destroys the window before the shop whose preferences and boxes its pages
 * use. The free helpers find widgets by object name and act as a user does, build the shop list's
 * JSON entries, and read what the service received: each request's changes, known by their upid,
 * and the tables logged per shop. Many switch tests read the order of the service's requests to
 * show that work begun in the shop being left is answered, and uploaded under that shop, before
 * the switcher request.
 */
#include "allocationcount.h"
#include "arrowlook.h"
#include "boxesonfiles.h"
#include "closedport.h"
#include "refusingfilesystem.h"
#include "servedshop.h"
#include "signedinshop.h"
#include "testrecords.h"

#include "common/appfonts.h"
#include "common/clock.h"
#include "common/roundpicture.h"
#include "crm/credit.h"
#include "crm/credit_client.h"
#include "crm/depense.h"
#include "crm/ledgerrow.h"
#include "home.h"
#include "models/boxes.h"
#include "models/recordadapters.h"
#include "models/records.h"
#include "navigation/alerts.h"
#include "navigation/dashboard/add_caisse.h"
#include "navigation/dashboard/dashboards.h"
#include "navigation/navigator.h"
#include "navigation/src/titlebar.h"
#include "platform/net/fakeconnectivity.h"
#include "platform/net/httpclient.h"
#include "platform/net/jsontext.h"
#include "platform/picker/photopicker.h"
#include "product/addeur.h"
#include "product/product.h"
#include "product/stock.h"
#include "registration/create_shop.h"
#include "shop/boutique.h"
#include "shop/shopcarddelegate.h"
#include "shop/shoplistmodel.h"
#include "shop/editshop.h"
#include "shop/setting.h"
#include "shop/table.h"
#include "shop/updates.h"
#include "shop/users.h"
#include "standinservice.h"
#include "startup.h"
#include "store/box.h"
#include "sync/pendingcreation.h"
#include "sync/pendingreplacement.h"
#include "sync/sessionwork.h"
#include "vente/paymentdialog.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QComboBox>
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
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// qFatal ends the whole run when the widget is missing or of another type; a helper that returns a
// pointer cannot use QVERIFY, which returns from its function without a value.
template <typename T> T *child(QWidget *parent, const QString &name)
{
    T *widget = parent->findChild<T *>(name);
    if (!widget) {
        qFatal("no %s", qPrintable(name));
    }
    return widget;
}

// The QLabel's text; a widget of another type under that name counts as missing.
QString text(QWidget *parent, const QString &name)
{
    return child<QLabel>(parent, name)->text();
}

// Only a QPushButton is found this way; tool buttons are clicked directly with QTest.
void click(QWidget *parent, const QString &name)
{
    QTest::mouseClick(child<QPushButton>(parent, name), Qt::LeftButton);
}

// Clears by selecting all and pressing Backspace once, then types key by key, so the field's
// validator and change handlers act as on a user's typing: "250" typed into the rate field shows
// "25". An empty typed text leaves the field empty.
void retype(QWidget *parent, const QString &name, const QString &typed)
{
    auto *edit = child<QLineEdit>(parent, name);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, typed);
}

// A 4×4 red PNG padded with zero bytes to exactly size bytes, so a size limit can be hit to the
// byte (100000 against 100001) and a painted logo can be recognised by its red.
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

// Every change waiting in the updates box, in box order.
std::vector<std::shared_ptr<AllUpdate>> queued()
{
    return Boxes::getUpdates()->records<AllUpdate>();
}

// The first element of the change's data list, as a JSON object: the one map a shop editor change
// carries.
QJsonObject queuedMap(const AllUpdate &update)
{
    return QJsonDocument::fromJson(JsonText::write(JsonText::fromBox(update.data->at(0)))).object();
}

// One sale in the sales box, enough for the editor to treat the shop as having sold.
void addSale()
{
    auto v = blankRecord<AllVente>();
    v->vid = u"1718000000001"_s;
    v->type = u"1"_s;
    v->montant = u"1000"_s;
    v->date = u"2024-06-20 10:00:00.000"_s;
    storeRecord(Boxes::getVentes(), v);
}

// An entry shaped like the ones in the shop list the service answers, every value a string and the
// role "4"; tests erase or replace fields to make odd entries.
Json shopEntry(const QString &shopid, const QString &nom, const QString &typebise = u"1"_s)
{
    Json j = Json::object();
    j["shopid"] = shopid.toStdString();
    j["nom"] = nom.toStdString();
    j["logo"] = "default.png";
    j["telephone"] = "77 000 00 00";
    j["adresse"] = "Dakar";
    j["role"] = "4";
    j["typebise"] = typebise.toStdString();
    j["today"] = "0";
    j["yesterday"] = "0";
    j["week"] = "0";
    return j;
}

// Empties the box the shop list keeps and fills it in the given order: what the list page shows
// when the service cannot be reached.
void keepShops(const QList<Json> &entries)
{
    Box *box = Boutique::openBox();
    box->clear();
    for (const Json &entry : entries) {
        box->add(JsonText::toBox(entry));
    }
}

// The shop creation's form filled as an owner does, once its lists are here.
void fillShopForm(QWidget *screen)
{
    retype(screen, u"nomLineEdit"_s, u"Chez Fatou"_s);
    retype(screen, u"telephoneLineEdit"_s, u"771234567"_s);
    auto *category = child<QComboBox>(screen, u"categoryComboBox"_s);
    auto *ville = child<QComboBox>(screen, u"villeComboBox"_s);
    // Waits until both combo boxes hold their lists (5 categories, 6 towns) before choosing in
    // them.
    [&] { QTRY_VERIFY(category->isVisible() && category->count() == 5 && ville->count() == 6); }();
    // One Down key on each focused combo box moves it to another item, as a keyboard choice would.
    for (QComboBox *box : {category, ville}) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Down);
    }
    retype(screen, u"adresseLineEdit"_s, u"Medina"_s);
}

// The "nom" of each kept entry, in box order, whether or not it gets a card.
QStringList keptShopNames()
{
    QStringList out;
    for (const BoxValue &value : Boutique::openBox()->values()) {
        out << JsonText::stringAt(JsonText::fromBox(value), u"nom"_s);
    }
    return out;
}

// A product creation change under the given upid, written by the signed-in token, put straight
// into the updates box as a queued change would be.
void queueChange(const QString &upid)
{
    auto u = std::make_shared<AllUpdate>();
    u->upid = upid;
    u->table = u"product"_s;
    u->keyp = u"0"_s;
    u->data = BoxValue::List{JsonText::toBox(Json::parse(R"({"pid":"p1","nom":"Riz"})"))};
    u->auteur = SignedInShop::token();
    u->action = u"create"_s;
    Boxes::getUpdates()->add(BoxValue(BoxValue::Record(u)));
}

// One product in the products box: a successful switch empties the box, a failed one keeps it.
void addProduct()
{
    auto p = blankRecord<AllProduct>();
    p->pid = u"p1"_s;
    p->nom = u"Riz"_s;
    p->prix = u"500"_s;
    p->quant = u"10"_s;
    storeRecord(Boxes::getProducts(), p);
}

// The change objects a request's `data` carries.
QJsonArray changesOf(const StandinRequest &request)
{
    // A data field that is absent or not a JSON array gives an empty array, so such requests carry
    // no change.
    return QJsonDocument::fromJson(request.field(u"data"_s).toUtf8()).array();
}

bool carries(const StandinRequest &request, const QString &upid)
{
    // true as soon as one change in the request's data has that upid; requests without data never
    // do.
    for (const QJsonValue &change : changesOf(request)) {
        if (change.toObject().value(u"upid"_s).toString() == upid) {
            return true;
        }
    }
    return false;
}

// The tables of the shop's logged changes sent under the writer's `upid`, sorted.
QStringList loggedTables(const StandinService &service, const QString &shopId, const QString &upid)
{
    QStringList out;
    // Only changes sent under that upid are kept, and the sort takes the order of arrival out of
    // the comparison.
    for (const StandinChange &change : service.changeLog(shopId)) {
        if (change.writerUpid == upid) {
            out << change.table;
        }
    }
    out.sort();
    return out;
}

} // namespace

// Each test runs on a fresh signed-in shop and window; only the pictures directory lasts across
// tests.
class TestShops : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SignedInShop> shop;
    std::unique_ptr<Navigator> nav;
    // Lives as long as the test object; pictureFile writes into it.
    QTemporaryDir pictures;
    // Every alert raised since init, in order; the handler answers each with button 0.
    QList<Alerts::Alert> alerts;

    // Writes pngOfSize(size) under the pictures directory and returns its path for a picker
    // handler to hand back.
    QString pictureFile(const QString &name, qint64 size)
    {
        const QString path = pictures.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(pngOfSize(size));
        return path;
    }

    Boutique *openList()
    {
        auto *page = new Boutique;
        // The tester is parented to the page, so it checks the card model through loading and
        // resets and goes away with the page.
        new QAbstractItemModelTester(cardsView(page)->model(), QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     page);
        nav->push(page);
        return page;
    }

    static QListView *cardsView(Boutique *page) { return child<QListView>(page, u"shopsListView"_s); }
    // Rows are cards: entries that are no shops have none, so this can be smaller than the kept
    // box.
    static int cardCount(Boutique *page) { return cardsView(page)->model()->rowCount(); }
    static QString cardText(Boutique *page, int row, int role)
    {
        return cardsView(page)->model()->index(row, 0).data(role).toString();
    }
    // Where the card stands on screen; empty when it is not in sight.
    static QRect cardRect(Boutique *page, int row)
    {
        QListView *view = cardsView(page);
        // Clipping to the viewport empties the rect of any card out of sight, such as the last of
        // 3,000 before a scroll.
        return view->visualRect(view->model()->index(row, 0)) & view->viewport()->rect();
    }

    static bool loaded(Boutique *page)
    {
        // Loaded means the busy indicator is hidden itself or sits inside a hidden parent.
        return child<QWidget>(page, u"boutiqueBusyIndicator"_s)->isHidden()
            || !child<QWidget>(page, u"boutiqueBusyIndicator"_s)->isVisibleTo(page);
    }

    void switchTo(Boutique *page, int index)
    {
        // A double-click at the card's centre asks for the switch; the card must be in sight, or
        // the check fails first.
        const QRect card = cardRect(page, index);
        QVERIFY(!card.isEmpty());
        QTest::mouseDClick(cardsView(page)->viewport(), Qt::LeftButton, {}, card.center());
    }

    // Back to `page` as the user would go: every screen and dialog over it closed.
    void backTo(QWidget *page)
    {
        // Pops until page is on top, never popping the last page; the comparison fails when page
        // was not in the stack.
        while (nav->topRoute() != page && nav->depth() > 1) {
            nav->pop();
        }
        QCOMPARE(nav->topRoute(), page);
    }

    // Drives the writer's own screen, pushed over the shop list, up to the
    // press that stores its record and sends its change.
    void makeChange(const QString &writer)
    {
        // Each branch opens the writer's own screen and fills its form as a user does; the last
        // press sends the change whose request the test holds back.
        if (writer == u"expense") {
            auto *expenses = new Depense;
            nav->push(expenses);
            click(expenses, u"nouvelleDepenseButton"_s);
            QWidget *form = nav->topDialog();
            QVERIFY(form);
            QTest::keyClicks(child<QLineEdit>(form, u"motifLineEdit"_s), u"Transport"_s);
            QTest::keyClicks(child<QLineEdit>(form, u"montantLineEdit"_s), u"1500"_s);
            click(form, u"creerButton"_s);
        } else if (writer == u"settlement") {
            // A client with a credit sale of 5000 of which 2000 was received, so 3000 is owed and
            // settled in full below.
            storeClient(u"C7"_s, u"Fatou"_s);
            auto credit = blankRecord<AllVente>();
            credit->vid = u"1717833600000"_s;
            credit->date = u"2024-06-08 10:00:00.000"_s;
            credit->type = u"2"_s;
            credit->client = u"C7"_s;
            credit->montant = u"5000"_s;
            credit->recu = u"2000"_s;
            storeRecord(Boxes::getVentes(), credit);
            auto *accounts = new Credit;
            nav->push(accounts);
            LedgerRow *row = nullptr;
            // The account row appears once the page has read the sales box.
            QTRY_VERIFY((row = accounts->findChild<LedgerRow *>(u"creditRowButton"_s)));
            QTest::mouseClick(row, Qt::LeftButton);
            auto *account = qobject_cast<CreditClient *>(nav->currentPage());
            QVERIFY(account);
            click(account, u"reglementButton"_s);
            QWidget *sheet = nav->topDialog();
            QVERIFY(sheet);
            QTest::keyClicks(child<QLineEdit>(sheet, u"montantLineEdit"_s), u"3000"_s); // all that is owed
            click(sheet, u"reglerButton"_s);
        } else if (writer == u"register opening") {
            // The received amount is typed before the sale button is pressed.
            auto *sales = new Dashboards;
            nav->push(sales);
            QTest::keyClicks(child<QLineEdit>(sales, u"recuLineEdit"_s), u"100"_s);
            click(sales, u"venteButton"_s); // no register open yet: its opening is asked
            auto *opening = qobject_cast<AddCaisse *>(nav->topDialog());
            QVERIFY(opening);
            // The register's five opening amounts, each 5000.
            for (const QString &name :
                 {u"fondLineEdit"_s, u"omLineEdit"_s, u"waveLineEdit"_s, u"paypalLineEdit"_s, u"carteLineEdit"_s}) {
                QTest::keyClicks(child<QLineEdit>(opening, name), u"5000"_s);
            }
            click(opening, u"demarrerButton"_s);
        } else if (writer.startsWith(u"stock receipt")) {
            // A product and a supplier user that the receipt form can offer in its list.
            auto riz = storeTillProduct(u"P-Riz"_s, u"Riz"_s, u"1500"_s, u"10"_s);
            auto diop = blankRecord<AllUser>();
            diop->uid = u"F1"_s;
            diop->nom = u"Diop"_s;
            diop->avatar = u"default.png"_s;
            diop->role = u"2"_s;
            diop->actif = u"1"_s;
            storeRecord(Boxes::getUsers(), diop);
            auto *product = new Product(riz);
            nav->push(product);
            click(product, u"ajouterStockButton"_s);
            auto *form = qobject_cast<Addeur *>(nav->topDialog());
            QVERIFY(form);
            QTest::keyClicks(child<QLineEdit>(form, u"quantLineEdit"_s), u"12"_s);
            QTest::keyClicks(child<QLineEdit>(form, u"prixLineEdit"_s), u"1000"_s);
            if (writer.endsWith(u"new supplier")) {
                click(form, u"newProviderButton"_s);
                QTest::keyClicks(child<QLineEdit>(form, u"providerNameLineEdit"_s), u"Sow"_s);
                QTest::keyClicks(child<QLineEdit>(form, u"phoneLineEdit"_s), u"771234567"_s);
            } else {
                // setCurrentIndex does not emit activated, which Qt emits only on user action, so
                // it is emitted by hand for the form to take the choice.
                auto *suppliers = child<QComboBox>(form, u"providerComboBox"_s);
                suppliers->setCurrentIndex(0);
                emit suppliers->activated(0);
            }
            click(form, u"creerButton"_s);
        } else if (writer == u"product") {
            auto *catalogue = new Stock;
            nav->push(catalogue);
            click(catalogue, u"addButton"_s);
            QWidget *form = nav->topDialog();
            QVERIFY(form);
            QTest::keyClicks(child<QLineEdit>(form, u"upceanLineEdit"_s), u"6111"_s);
            QTest::keyClicks(child<QLineEdit>(form, u"nomLineEdit"_s), u"riz"_s);
            QTest::keyClicks(child<QLineEdit>(form, u"prixLineEdit"_s), u"500"_s);
            click(form, u"ajouterButton"_s);
        } else if (writer == u"team member") {
            auto *members = new User;
            nav->push(members);
            click(members, u"addUserButton"_s);
            QWidget *form = nav->topDialog();
            QVERIFY(form);
            QTest::keyClicks(child<QLineEdit>(form, u"telephoneLineEdit"_s), u"784445566"_s);
            QTest::keyClicks(child<QLineEdit>(form, u"prenomLineEdit"_s), u"Fatou Sow"_s);
            click(form, u"ajouterButton"_s);
        } else {
            // QFAIL returns only from this helper; the caller checks currentTestFailed before
            // going on.
            QFAIL(qPrintable(u"no such writer: "_s + writer));
        }
    }

    Setting *openSetting()
    {
        auto *page = new Setting;
        nav->push(page);
        return page;
    }

    EditShop *openEditor(const QString &logo = u"default.png"_s)
    {
        auto *editor = new EditShop(logo);
        nav->push(editor);
        return editor;
    }

    void pickPicture(EditShop *editor, const std::optional<QString> &path)
    {
        // The handler answers every source with path; nullopt acts as a cancelled pick.
        PhotoPicker::setHandler([path](PhotoSource) { return path; });
        click(editor, u"cameraButton"_s);
        QWidget *sheet = nav->topDialog();
        QVERIFY(sheet);
        // The sheet's title label has no object name, so it is found by the empty name.
        QCOMPARE(child<QLabel>(sheet, QString())->text(), u"Choisir une photo"_s);
        QTest::mouseClick(child<QToolButton>(sheet, u"galeryButton"_s), Qt::LeftButton);
        // The sheet closes once the gallery pick is answered.
        QTRY_COMPARE(nav->dialogCount(), 0);
    }

    void storeShopPreferences()
    {
        // The preferences the shop editor reads, written one by one; this sets the logo to the
        // default, so tests wanting another logo set it afterwards.
        Preferences &p = shop->prefs();
        p.setString(u"ntel"_s, u"771234567"_s);
        p.setString(u"adresseb"_s, u"Dakar"_s);
        p.setString(u"tva"_s, u"18"_s);
        p.setString(u"logo"_s, u"default.png"_s);
        p.setString(u"paperSize"_s, u"58"_s);
    }

private slots:
    void init()
    {
        // A closed port: without a started service every request fails.
        qputenv("VUNO_SERVICE_URL", closedServiceUrl());
        shop = std::make_unique<SignedInShop>();
        nav = std::make_unique<Navigator>();
        nav->resize(1224, 800);
        nav->show();
        // The shell's place: the screens under test are pushed over it.
        auto *base = new QWidget;
        base->setObjectName(u"baseWidget"_s);
        nav->push(base);
        alerts.clear();
        // Alerts are recorded, not drawn, so no alert dialog ever enters dialogCount.
        Alerts::setHandler([this](const Alerts::Alert &alert) {
            alerts << alert;
            return 0;
        });
    }

    void cleanup()
    {
        // The window goes first, because its pages use the shop's preferences and boxes.
        nav.reset();
        shop.reset();
        Alerts::resetHandler();
        PhotoPicker::resetHandler();
        qunsetenv("VUNO_SERVICE_URL");
    }

    // --- The settings page ---

    void settingIsEmptyUntilTheShopNameIsRead()
    {
        // With no shop name stored the page's content stays hidden, even after a turn of the event
        // loop.
        shop->prefs().remove(u"boutique"_s);
        Setting *page = openSetting();
        QWidget *content = child<QWidget>(page, u"settingPageWidget"_s);
        QVERIFY(!content->isVisibleTo(page));
        QCoreApplication::processEvents();
        QVERIFY(!content->isVisibleTo(page));

        shop->prefs().setString(u"boutique"_s, u"Chez Awa"_s);
        shop->prefs().setString(u"ntel"_s, u"77 123 45 67"_s);
        shop->prefs().setString(u"adresseb"_s, u"Dakar"_s);
        Setting *second = openSetting();
        content = child<QWidget>(second, u"settingPageWidget"_s);
        QVERIFY(!content->isVisibleTo(second)); // read on the next turn of the event loop
        // The second page shows its content once it has read the name.
        QTRY_VERIFY(content->isVisibleTo(second));
        QCOMPARE(text(second, u"nomLabel"_s), u"Nom: Chez Awa"_s);
        QCOMPARE(text(second, u"telLabel"_s), u"Tel: 77 123 45 67"_s);
        QCOMPARE(text(second, u"adresseLabel"_s), u"Adresse: Dakar"_s);
        // No logo preference gives the fallback picture.
        QVERIFY(child<RoundPicture>(second, u"logoRoundPicture"_s)->showsFallback());
    }

    void settingFollowsTheBusinessType_data()
    {
        QTest::addColumn<QString>("typebise"); // "-": not set
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("opens");
        QTest::addColumn<QColor>("accent");
        const QColor blue(0xFF003FA2);
        const QColor green(0xFF039708);
        // The restaurant type "5" gets a Tables button leading to the tables page; every other
        // type, unset included, gets Inventaire. The pharmacy type "4" gets green as accent, the
        // rest blue.
        QTest::newRow("restaurant") << u"5"_s << u"tablesButton"_s << u"tabaleWidget"_s << blue;
        QTest::newRow("pharmacy") << u"4"_s << u"inventaireButton"_s << u"inventoryWidget"_s << green;
        QTest::newRow("shop") << u"1"_s << u"inventaireButton"_s << u"inventoryWidget"_s << blue;
        QTest::newRow("not set") << u"-"_s << u"inventaireButton"_s << u"inventoryWidget"_s << blue;
    }

    void settingFollowsTheBusinessType()
    {
        QFETCH(QString, typebise);
        QFETCH(QString, button);
        QFETCH(QString, opens);
        QFETCH(QColor, accent);
        if (typebise == u"-") {
            shop->prefs().remove(u"typebise"_s);
        } else {
            shop->prefs().setString(u"typebise"_s, typebise);
        }
        Setting *page = openSetting();
        QTRY_VERIFY(child<QWidget>(page, u"settingPageWidget"_s)->isVisibleTo(page));
        QCOMPARE(child<RoundPicture>(page, u"logoRoundPicture"_s)->ringColour(), accent);
        auto *fifth = child<QPushButton>(page, button);
        QVERIFY(fifth->text().endsWith(typebise == u"5" ? u"Tables"_s : u"Inventaire"_s));
        // The accent's name, in "#rrggbb" form, is what the style sheets carry.
        QVERIFY(fifth->styleSheet().contains(u"color: "_s + accent.name()));
        QVERIFY(child<QPushButton>(page, u"configurationButton"_s)
                    ->styleSheet()
                    .contains(u"background: "_s + accent.name()));
        QTest::mouseClick(fifth, Qt::LeftButton);
        QCOMPARE(nav->currentPage()->objectName(), opens);
    }

    void settingShowsTheEditedShopOnceTheEditorCloses()
    {
        storeShopPreferences();
        Setting *page = openSetting();
        QTRY_VERIFY(child<QWidget>(page, u"settingPageWidget"_s)->isVisibleTo(page));
        click(page, u"configurationButton"_s);
        auto *editor = qobject_cast<EditShop *>(nav->currentPage());
        QVERIFY(editor);
        // A 2000-byte picture, below the editor's limit, so it is taken.
        pickPicture(editor, pictureFile(u"logo.png"_s, 2000));
        retype(editor, u"nomLineEdit"_s, u"Chez Awa Deux"_s);
        click(editor, u"mettreAJourButton"_s); // the service cannot be reached: queued
        QTRY_COMPARE(nav->currentPage(), page);
        // Once the editor closes, the settings page shows the new name in its label and title bar,
        // and the picked logo in place of the fallback.
        QCOMPARE(text(page, u"nomLabel"_s), u"Nom: Chez Awa Deux"_s);
        QCOMPARE(child<TitleBar>(page, u"titleBarWidget"_s)->title(), u"Chez Awa Deux"_s);
        QVERIFY(!child<RoundPicture>(page, u"logoRoundPicture"_s)->showsFallback());
    }

    // --- The shop list ---

    void listLoad_data()
    {
        QTest::addColumn<QString>("answer"); // "served": the service's own list; "none": no service
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<bool>("emptyText");
        const QStringList before{u"Ancienne"_s};
        // Only a JSON array of objects replaces the kept list; an error object, a non-JSON text or
        // an array of strings leaves it as it was, and an empty array empties it and shows the
        // empty text.
        QTest::newRow("a list replaces the kept one")
            << u"served"_s << QStringList{u"Chez Awa"_s, u"Chez Fatou"_s} << false;
        QTest::newRow("no answer keeps it") << u"none"_s << before << false;
        QTest::newRow("an error object keeps it") << uR"({"error":"unknown token"})"_s << before << false;
        QTest::newRow("not JSON keeps it") << u"<html>oops</html>"_s << before << false;
        QTest::newRow("a list of texts keeps it") << uR"(["a","b"])"_s << before << false;
        QTest::newRow("an empty list empties it") << u"[]"_s << QStringList{} << true;
    }

    void listLoad()
    {
        QFETCH(QString, answer);
        // The kept list before loading: one entry, "Ancienne".
        keepShops({shopEntry(u"9"_s, u"Ancienne"_s)});
        StandinService service;
        if (answer != u"none") {
            QVERIFY(service.start());
            serveSignedInShop(service);
            // In the served row the service holds the signed-in shop and a second one, so the kept
            // list becomes those two.
            service.seedShop(*service.account(u"77 123 45 67"_s), u"Chez Fatou"_s, u"5"_s);
            if (answer != u"served") {
                // A 200 answer with that body takes the place of the service's own list.
                service.setFault(u"configs"_s, StandinFault{200, answer.toUtf8()});
            }
        }
        Boutique *page = openList();
        QTRY_VERIFY(loaded(page));
        // QTEST compares with the "kept" column; the box must match before the cards are counted.
        QTEST(keptShopNames(), "kept");
        QFETCH(QStringList, kept);
        QTRY_COMPARE(cardCount(page), kept.size());
        for (int i = 0; i < kept.size(); ++i) {
            QCOMPARE(cardText(page, i, ShopListModel::NomRole), kept.at(i));
        }
        QFETCH(bool, emptyText);
        QCOMPARE(child<QLabel>(page, u"emptyLabel"_s)->isVisibleTo(page), emptyText);
        // The empty text's words are set whether or not it shows.
        QCOMPARE(child<QLabel>(page, u"emptyLabel"_s)->text(), u"Vous n'avez pas de boutiques"_s);
    }

    void listSendsTheTokenIntact()
    {
        // The token holds '+', '&', '=', a blank and a non-ASCII letter, each of which a query
        // string must encode.
        const QString token = u"a+b&c=d %é"_s;
        shop->prefs().setString(u"token"_s, token);
        StandinService service;
        QVERIFY(service.start());
        service.seedShop(service.seedAccount(u"Awa"_s, u"77 123 45 67"_s, token), u"Chez Awa"_s);
        // The list's requests go to this service, seeded with that token, in place of the closed
        // port.
        qputenv("VUNO_SERVICE_URL", service.url().toEncoded());
        Boutique *page = openList();
        QTRY_COMPARE(cardCount(page), 1);
        const QList<StandinRequest> sent = service.requests(u"configs"_s);
        QCOMPARE(sent.size(), 1);
        // One configs request, whose decoded token equals the stored one.
        QCOMPARE(sent.at(0).queryValue(u"token"_s), token);
    }

    void listCards()
    {
        Json resto = shopEntry(u"1"_s, u"Chez Awa"_s, u"5"_s);
        resto["today"] = "12500";
        resto["yesterday"] = "800";
        resto["week"] = "1250000";
        Json plain = shopEntry(u"2"_s, u"Sans type"_s);
        plain.erase("typebise");
        plain.erase("logo");
        Json odd = shopEntry(u"3"_s, u"Autre"_s, u"9"_s);
        odd["logo"] = QString::fromLatin1(pngOfSize(300).toBase64()).toStdString();
        keepShops({resto, plain, odd});
        Boutique *page = openList(); // the service cannot be reached: the kept list shows
        QTRY_VERIFY(loaded(page));
        QCOMPARE(cardCount(page), 3);
        // Type "5" shows as Restaurant; a missing type and an unknown one ("9") both show as
        // Boutique.
        QCOMPARE(cardText(page, 0, ShopListModel::TypeRole), u"Restaurant"_s);
        // Amounts are grouped by thousands with dots and end in "f": 12500 gives "12.500f",
        // 1250000 gives "1.250.000f".
        QCOMPARE(cardText(page, 0, ShopListModel::TodayRole), u"12.500f"_s);
        QCOMPARE(cardText(page, 0, ShopListModel::YesterdayRole), u"800f"_s);
        QCOMPARE(cardText(page, 0, ShopListModel::WeekRole), u"1.250.000f"_s);
        QCOMPARE(cardText(page, 1, ShopListModel::TypeRole), u"Boutique"_s);
        QCOMPARE(cardText(page, 2, ShopListModel::TypeRole), u"Boutique"_s);
        // The picture is red; the default one is not.
        const QImage painted = cardsView(page)->viewport()->grab().toImage();
        // Reads the painted colour at the centre of a card's logo.
        const auto logoColour = [&](int row) {
            return painted.pixelColor(ShopCardDelegate::logoRect(cardRect(page, row)).center());
        };
        QVERIFY(logoColour(0) != QColor(Qt::red));
        QVERIFY(logoColour(1) != QColor(Qt::red));
        // Only the card with a base64 logo is painted red; the default logo and the missing one
        // are not.
        QCOMPARE(logoColour(2), QColor(Qt::red));
        QCOMPARE(cardRect(page, 0).size(), QSize(250, 241));
    }

    void listShowsOnlyShops_data()
    {
        QTest::addColumn<QByteArray>("other"); // kept before a shop
        QTest::addColumn<bool>("card");
        // The rows show the rule: a string id of letters, digits, '-' and '_' gets a card; a
        // missing id, a number, "0" or an id with a blank does not.
        QTest::newRow("a shop id") << QByteArray(R"({"shopid":"a1-B_2","nom":"Autre"})") << true;
        QTest::newRow("no shop id") << QByteArray(R"({"nom":"Autre"})") << false;
        QTest::newRow("an empty object") << QByteArray("{}") << false;
        QTest::newRow("a number") << QByteArray(R"({"shopid":7,"nom":"Autre"})") << false;
        QTest::newRow("the word for none") << QByteArray(R"({"shopid":"0","nom":"Autre"})") << false;
        QTest::newRow("not an id") << QByteArray(R"({"shopid":"a b","nom":"Autre"})") << false;
    }

    void listShowsOnlyShops()
    {
        QFETCH(QByteArray, other);
        QFETCH(bool, card);
        keepShops({*JsonText::read(other), shopEntry(u"1"_s, u"Chez Awa"_s)});
        Boutique *page = openList();
        QTRY_VERIFY(loaded(page));
        // The box keeps both entries; only the cards leave the other one out.
        QCOMPARE(Boutique::openBox()->length(), 2);
        QStringList shown;
        for (int row = 0; row < cardCount(page); ++row) {
            shown << cardText(page, row, ShopListModel::NomRole);
        }
        const QStringList expected = card ? QStringList{u"Autre"_s, u"Chez Awa"_s} : QStringList{u"Chez Awa"_s};
        QCOMPARE(shown, expected);
    }

    // The service answers 3,000 entries. Each shop gets a card, but only
    // the cards in sight are painted: what the page adds stays small, and
    // entries that are no shops add next to nothing.
    void longListStaysSmall_data()
    {
        QTest::addColumn<bool>("shops"); // else 3,000 {}
        QTest::addColumn<int>("boundKiB");
        QTest::newRow("3,000 {}") << false << 1024;
        QTest::newRow("3,000 shops") << true << 32768;
    }

    void longListStaysSmall()
    {
        QFETCH(bool, shops);
        QFETCH(int, boundKiB);
        QVERIFY(AppFonts::load());
        StandinService service;
        QVERIFY(service.start());
        serveSignedInShop(service);
        // A first showing, so that what any page loads once is not counted.
        Boutique *first = openList();
        QTRY_COMPARE(cardCount(first), 1);
        // grab paints the cards, so fonts and pictures loaded for any first paint are not counted
        // below.
        first->grab();
        nav->pop();

        constexpr int count = 3000;
        const std::string logo = pngOfSize(100).toBase64().toStdString();
        // The body is built as text: 3,000 empty objects, or 3,000 shop entries of type "2" each
        // carrying the same red logo.
        QByteArray body = "[";
        for (int i = 0; i < count; ++i) {
            body += i ? "," : "";
            if (!shops) {
                body += "{}";
                continue;
            }
            Json entry = shopEntry(u"S%1"_s.arg(i), u"Boutique %1"_s.arg(i), u"2"_s);
            entry["logo"] = logo;
            entry["today"] = "12500";
            body += JsonText::write(entry);
        }
        body += "]";
        // A 200 answer with this body takes the place of the service's list.
        service.setFault(u"configs"_s, StandinFault{200, body});

        QVERIFY(AllocationCount::counts());
        std::size_t held = 0;
        Boutique *page = nullptr;
        {
            // The peak of bytes allocated while this object lives: the page's opening, loading and
            // first paint.
            const AllocationCount::Peak peak;
            page = openList();
            QTRY_VERIFY(loaded(page));
            QVERIFY(QTest::qWaitForWindowExposed(nav.get()));
            QCoreApplication::processEvents();
            held = peak.bytes();
        }
        // The bounds are 1 MiB for the empty objects and 32 MiB for the shops.
        QVERIFY2(held <= std::size_t(boundKiB) * 1024, qPrintable(u"%1 KiB added"_s.arg(held / 1024)));
        QCOMPARE(Boutique::openBox()->length(), count);
        QCOMPARE(cardCount(page), shops ? count : 0);
        QCOMPARE(child<QLabel>(page, u"emptyLabel"_s)->isVisibleTo(page), !shops);
        if (!shops) {
            return;
        }
        // The first cards are painted: grey around, the logo, the blue band.
        const QImage painted = cardsView(page)->viewport()->grab().toImage();
        for (int row : {0, 1}) {
            const QRect card = cardRect(page, row);
            QVERIFY(card.isValid());
            // Each card's corner, its logo's centre and its lower band are read from the painted
            // image.
            QCOMPARE(painted.pixelColor(card.topLeft() + QPoint(2, 2)), QColor(0xFFEEEEEE));
            QCOMPARE(painted.pixelColor(ShopCardDelegate::logoRect(card).center()), QColor(Qt::red));
            QCOMPARE(painted.pixelColor(card.bottomLeft() + QPoint(8, -8)), QColor(0xFF003FA2));
        }
        // The last card has no rect until the view scrolls to it.
        QVERIFY(cardRect(page, count - 1).isEmpty()); // out of sight, until the page scrolls
        cardsView(page)->scrollToBottom();
        const QRect last = cardRect(page, count - 1);
        QVERIFY(last.isValid());
        QCOMPARE(cardsView(page)->viewport()->grab().toImage().pixelColor(ShopCardDelegate::logoRect(last).center()),
                 QColor(Qt::red));
    }

    void listOfflineAddBusinessShowsTheAlert()
    {
        // Reported unreachable before the page loads, so the list is not asked for.
        shop->connectivity().setReachable(false);
        Boutique *page = openList();
        QTRY_VERIFY(loaded(page));
        // Nothing kept and nothing loaded: the empty text shows.
        QVERIFY(child<QLabel>(page, u"emptyLabel"_s)->isVisibleTo(page));
        click(page, u"ajouterBusinessButton"_s);
        QTRY_COMPARE(alerts.size(), 1);
        QCOMPARE(alerts.at(0).text, u"Désolé vous n'êtes pas connecté à internet!"_s);
        // The alert goes to the handler and no creation dialog opens.
        QCOMPARE(nav->dialogCount(), 0);
    }

    void listOpensTheShopCreationAndReloadsWhenItCloses()
    {
        StandinService service;
        QVERIFY(service.start());
        serveSignedInShop(service);
        Boutique *page = openList();
        QTRY_COMPARE(cardCount(page), 1);
        QCOMPARE(service.requests(u"configs"_s).size(), 1);
        // Counts model resets, which only a changed list should cause.
        QSignalSpy resets(cardsView(page)->model(), &QAbstractItemModel::modelReset);
        // Closed with no new shop: the same list comes, the cards stay as they are.
        click(page, u"ajouterBusinessButton"_s);
        QTRY_COMPARE(nav->dialogCount(), 1);
        // Each close of the creation dialog asks for the list again.
        nav->closeDialog(nav->topDialog());
        QTRY_COMPARE(service.requests(u"configs"_s).size(), 2);
        QTRY_VERIFY(loaded(page));
        // The same list coming back leaves the model alone.
        QCOMPARE(resets.size(), 0);

        click(page, u"ajouterBusinessButton"_s);
        QTRY_COMPARE(nav->dialogCount(), 1);
        // The creation screen is either the dialog itself or inside it.
        QVERIFY(nav->topDialog()->findChild<CreateShop *>() || qobject_cast<CreateShop *>(nav->topDialog()));
        // A shop made while the dialog is open, which the reload on closing brings.
        service.seedShop(*service.account(u"77 123 45 67"_s), u"Chez Fatou"_s, u"5"_s);
        nav->closeDialog(nav->topDialog());
        QTRY_COMPARE(cardCount(page), 2);
        QCOMPARE(service.requests(u"configs"_s).size(), 3);
        QCOMPARE(resets.size(), 1);
    }

    // A creation from the list whose answer comes after the limit, the
    // service having made the shop: the line says the answer did not come,
    // and the next press goes on with that shop. One new card, not two.
    void creationAnsweredLateMakesOneNewCard()
    {
        StandinService service;
        QVERIFY(service.start());
        serveSignedInShop(service);
        Boutique *page = openList();
        QTRY_COMPARE(cardCount(page), 1);
        click(page, u"ajouterBusinessButton"_s);
        QTRY_COMPARE(nav->dialogCount(), 1);
        auto *creation = nav->topDialog()->findChild<CreateShop *>();
        creation = creation ? creation : qobject_cast<CreateShop *>(nav->topDialog());
        QVERIFY(creation);
        fillShopForm(creation);
        // A 1000 ms deadline and a createShop answer held 2000 ms: the client gives up while the
        // service still makes the shop.
        HttpClient::instance().setDeadlineMs(1000);
        // Restores the default deadline whatever the test's outcome.
        const auto restore = qScopeGuard([] { HttpClient::instance().setDeadlineMs(HttpClient::defaultDeadlineMs); });
        service.setFault(u"createShop"_s, StandinFault{0, {}, {}, 2000, false, 1});
        click(creation, u"terminerButton"_s);
        QTRY_COMPARE(text(creation, u"creationErrorLabel"_s), CreateShop::unansweredText());
        // The service made the shop though its answer came too late.
        QTRY_COMPARE(service.shops().size(), 2); // made after all

        // The second press goes on with that shop: no second createShop request, and the
        // preferences now name it.
        click(creation, u"terminerButton"_s);
        QTRY_VERIFY(qobject_cast<Home *>(nav->currentPage()));
        QCOMPARE(service.requests(u"createShop"_s).size(), 1);
        QCOMPARE(service.shops().size(), 2);
        QCOMPARE(shop->prefs().getString(u"shopid"_s), service.shops().constLast().id);
        QCOMPARE(shop->prefs().getString(u"boutique"_s), u"Chez Fatou"_s);
        Boutique *list = openList();
        QTRY_COMPARE(cardCount(list), 2);
        // Two kept entries: the shop made is listed once.
        QCOMPARE(keptShopNames(), (QStringList{SignedInShop::boutique(), u"Chez Fatou"_s}));
    }

    // The white arrow on the blue band stays in sight under the pointer and
    // while pressed.
    void backArrowStaysVisibleUnderThePointer_data()
    {
        QTest::addColumn<bool>("list"); // "Mes Boutiques"; else the shop editor
        QTest::newRow("Mes Boutiques") << true;
        QTest::newRow("MA BOUTIQUE") << false;
    }

    void backArrowStaysVisibleUnderThePointer()
    {
        QFETCH(bool, list);
        QVERIFY(AppFonts::load());
        QWidget *page = list ? static_cast<QWidget *>(openList()) : openEditor();
        QVERIFY(QTest::qWaitForWindowExposed(nav.get()));
        auto *arrow = child<QToolButton>(page, u"backButton"_s);
        QVERIFY(arrow->isVisible());
        // Over 20 white pixels: the arrow shows at rest.
        const ArrowLook idle = arrowLook(arrow);
        QVERIFY(idle.white > 20);
        // Two looks, under the pointer then pressed; each must show the arrow as it is at rest.
        const QList<ArrowLook> looks = hoveredAndPressed(arrow);
        QCOMPARE(looks.size(), 2);
        QVERIFY2(looks[0].shows(idle), "under the pointer");
        QVERIFY2(looks[1].shows(idle), "pressed");
        QCOMPARE(nav->currentPage(), page);
    }

    // --- The shop switch ---

    // A creation whose answer was lost noted the shops there before it. A
    // switch to the shop it made (the list shows it) ends the note: a later
    // "Terminer" over the first shop then creates a shop of its own. A
    // switch to a shop that was there before leaves it.
    void switchToTheShopALostCreationMadeEndsItsNote_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("noted");
        QTest::newRow("the shop it made") << u"Chez Fatou"_s << false;
        QTest::newRow("a shop there before") << u"Ancienne"_s << true;
    }

    void switchToTheShopALostCreationMadeEndsItsNote()
    {
        QFETCH(QString, to);
        QFETCH(bool, noted);
        StandinService service;
        QVERIFY(service.start());
        const QString current = serveSignedInShop(service);
        const StandinAccount owner = *service.account(u"77 123 45 67"_s);
        const QString before = service.seedShop(owner, u"Ancienne"_s);
        // The note of a lost creation: the user, the shop current then, the shops there before and
        // the name asked.
        PendingCreation::State note;
        note.uid = SignedInShop::uid();
        note.current = current;
        note.before = {current, before};
        note.nom = u"Chez Fatou"_s;
        QVERIFY(PendingCreation::write(note));
        // Made after the note, so the note's list of shops before does not hold it.
        const QString made = service.seedShop(owner, u"Chez Fatou"_s);
        Boutique *page = openList();
        QTRY_COMPARE(keptShopNames(), (QStringList{SignedInShop::boutique(), u"Ancienne"_s, u"Chez Fatou"_s}));
        QTRY_COMPARE(cardCount(page), 3);
        // The chosen shop's row is its index in the kept list.
        switchTo(page, int(keptShopNames().indexOf(to)));
        QTRY_COMPARE(shop->prefs().getString(u"shopid"_s), to == u"Ancienne" ? before : made);
        // A switch to the shop made ends the note; a switch to a shop in the note's list keeps it.
        QCOMPARE(PendingCreation::read().has_value(), noted);
        // The synchronisation runs to its end before the service goes away.
        QTRY_VERIFY(qobject_cast<Home *>(nav->currentPage()));
    }

    void switchSucceeds()
    {
        StandinService service;
        QVERIFY(service.start());
        const QString oldShop = serveSignedInShop(service);
        const QString newShop = service.seedShop(*service.account(u"77 123 45 67"_s), u"Chez Fatou"_s, u"5"_s);
        // A product and two queued changes in the shop being left.
        addProduct();
        queueChange(u"1718000000001"_s);
        queueChange(u"1718000000002"_s);
        shop->prefs().setString(u"role"_s, u"4"_s);
        Boutique *page = openList();
        QTRY_COMPARE(cardCount(page), 2);
        QStringList pushed;
        // Records the class name of each page pushed during the switch.
        connect(nav.get(), &Navigator::pagePushed, this,
                [&pushed](QWidget *p) { pushed << QString::fromLatin1(p->metaObject()->className()); });
        switchTo(page, 1);
        QTRY_VERIFY(!pushed.isEmpty());
        // The synchronisation screen is the first page pushed.
        QCOMPARE(pushed.first(), u"MakeUpdates"_s);

        // The queue went up under the shop being left, before the switch.
        const QList<StandinRequest> all = service.requests();
        // The loop keeps the last index of each operation.
        qsizetype upload = -1;
        qsizetype switched = -1;
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (all.at(i).operation == u"updates") {
                upload = i;
            } else if (all.at(i).operation == u"switcher") {
                switched = i;
            }
        }
        // The upload comes before the switcher, under the shop being left.
        QVERIFY(upload >= 0 && switched > upload);
        QCOMPARE(all.at(upload).field(u"shopid"_s), oldShop);
        // Both queued changes went in that one upload.
        QCOMPARE(QJsonDocument::fromJson(all.at(upload).field(u"data"_s).toUtf8()).array().size(), 2);
        // The switcher request carries the token and the new shop's id, in that order and nothing
        // else.
        QCOMPARE(all.at(switched).fields,
                 (QList<QPair<QString, QString>>{{u"token"_s, SignedInShop::token()}, {u"shopid"_s, newShop}}));
        // The queue was sent and the boxes emptied for the new shop.
        QCOMPARE(Boxes::getUpdates()->length(), 0);
        QCOMPARE(Boxes::getProducts()->length(), 0);

        const Preferences &p = shop->prefs();
        QCOMPARE(p.getString(u"shopid"_s), newShop);
        // The new shop's preferences come from the switch: its type "5", the role "4" and the
        // default logo.
        QCOMPARE(p.getString(u"myshop"_s), u"active"_s);
        QCOMPARE(p.getString(u"logo"_s), u"default.png"_s);
        QCOMPARE(p.getString(u"boutique"_s), u"Chez Fatou"_s);
        QCOMPARE(p.getString(u"role"_s), u"4"_s);
        QCOMPARE(p.getString(u"typebise"_s), u"5"_s);

        // The synchronisation runs to its end on a fresh shell before the shop goes away.
        QTRY_COMPARE(QString::fromLatin1(nav->currentPage()->metaObject()->className()), u"Home"_s);
        // No emptying is left to finish after the synchronisation.
        QVERIFY(!PendingReplacement::isPending());
    }

    // A sale of the shop being left and a switch at once (the sale's answer
    // slow, then a failure that queues it; or the sale made while the
    // switcher's answer is slow): the switch lets the sale end and sends it
    // up under the shop it was made in; the new shop never gets it.
    void switchAndASaleAtOnceLeaveTheSaleInItsShop_data()
    {
        QTest::addColumn<bool>("saleFirst");
        QTest::newRow("switch during a slow sale") << true;
        QTest::newRow("sale during the switcher's request") << false;
    }

    void switchAndASaleAtOnceLeaveTheSaleInItsShop()
    {
        QFETCH(bool, saleFirst);
        const qint64 nine = QDateTime(QDate(2024, 6, 10), QTime(9, 0), QTimeZone::utc()).toMSecsSinceEpoch();
        // The clock is pinned for this test and restored by the scope guard whatever its outcome.
        Clock::setFixed(nine);
        const auto unpin = qScopeGuard([] { Clock::reset(); });
        StandinService service;
        QVERIFY(service.start());
        const QString oldShop = serveSignedInShop(service);
        const QString newShop = service.seedShop(*service.account(u"77 123 45 67"_s), u"Chez Fatou"_s, u"5"_s);
        shop->prefs().setString(u"role"_s, u"4"_s);
        const int slow = 3000;
        // The sale's request answers 500 in both rows; in the first it is held 3000 ms, so the
        // switch begins while the sale is out.
        service.setFault(u"createVente"_s,
                         StandinFault{500, R"({"error":"slow"})", "application/json", saleFirst ? slow : 0, false, 1});
        if (!saleFirst) {
            // In the second row the switcher's answer is held 3000 ms and the sale is made while
            // it waits.
            service.setFault(u"switcher"_s, StandinFault{0, {}, {}, slow, false, 1});
        }
        // An open register and a product, so a sale can be made without asking for a register
        // opening.
        storeOpenRegister(u"C1"_s, SignedInShop::uid(), u"2024-06-10 08:00:00.000"_s);
        storeTillProduct(u"P-Riz"_s, u"Riz"_s, u"1500"_s, u"10"_s);

        // Makes a sale paid by card, waits for its request, then closes every dialog with a tap
        // outside, flushing deferred deletes each time so topDialog gives the one below.
        auto sell = [this, &service] {
            auto *sales = new Dashboards;
            nav->push(sales);
            QPushButton *tile = nullptr;
            QTRY_VERIFY((tile = sales->findChild<QPushButton *>(u"productTileButton"_s)));
            QTest::mouseClick(tile, Qt::LeftButton);
            QTest::keyClicks(sales->findChild<QLineEdit *>(u"recuLineEdit"_s), u"1500"_s);
            QTest::mouseClick(sales->findChild<QPushButton *>(u"venteButton"_s), Qt::LeftButton);
            auto *payment = qobject_cast<PaymentDialog *>(nav->topDialog());
            QVERIFY(payment);
            QTest::mouseClick(payment->findChild<QPushButton *>(u"carteTileButton"_s), Qt::LeftButton);
            QTRY_COMPARE(service.requests(u"createVente"_s).size(), 1);
            while (nav->dialogCount() > 0) {
                QTest::mouseClick(nav->topDialog()->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        };
        Boutique *page = openList();
        QTRY_COMPARE(cardCount(page), 2);
        if (saleFirst) {
            sell();
            nav->pop(); // the sales screen goes; its sale goes on
            QTRY_COMPARE(nav->currentPage(), page);
            QVERIFY(SessionWork::instance().isBusy()); // the sale is still on its way
        }
        switchTo(page, 1);
        if (!saleFirst) {
            QTRY_COMPARE(service.requests(u"switcher"_s).size(), 1);
            sell();
        }
        // 20 s, since the held answers and the synchronisation that follows take seconds.
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromLatin1(nav->currentPage()->metaObject()->className()), u"Home"_s, 20000);
        QCOMPARE(shop->prefs().getString(u"shopid"_s), newShop);

        // The sale went up, queued, under the shop it was made in.
        const QList<StandinRequest> all = service.requests();
        // The index of the first request of an operation, or -1 when there is none.
        auto at = [&all](const QString &operation) {
            for (qsizetype i = 0; i < all.size(); ++i) {
                if (all.at(i).operation == operation) {
                    return i;
                }
            }
            return qsizetype(-1);
        };
        // The sale's failed request comes before the upload that carries it.
        QVERIFY(at(u"createVente"_s) < at(u"updates"_s));
        QCOMPARE(all.at(at(u"updates"_s)).field(u"shopid"_s), oldShop);
        // One upload in all, under the old shop.
        QCOMPARE(service.requests(u"updates"_s).size(), 1);
        // Counts the sales in a shop's change log.
        auto salesIn = [&service](const QString &shopId) {
            int n = 0;
            for (const StandinChange &change : service.changeLog(shopId)) {
                n += change.table == u"vente" ? 1 : 0;
            }
            return n;
        };
        // The sale is logged in the shop it was made in, and never in the new one.
        QCOMPARE(salesIn(oldShop), 1);
        QCOMPARE(salesIn(newShop), 0);
        QCOMPARE(Boxes::getUpdates()->length(), 0);
    }

    // The shop editor's answer, 4 s late, to a rename asked just before a
    // switch to a restaurant: the switch waits for it, the rename lands in
    // the shop it was made in, and the new shop's preferences are its own.
    void editorAnswerDoesNotFollowTheSwitch()
    {
        StandinService service;
        QVERIFY(service.start());
        const QString oldShop = serveSignedInShop(service);
        const QString newShop = service.seedShop(*service.account(u"77 123 45 67"_s), u"Chez Fatou"_s, u"5"_s);
        storeShopPreferences();
        shop->prefs().setString(u"role"_s, u"4"_s);
        // The updateShop answer is held 4000 ms.
        service.setFault(u"updateShop"_s, StandinFault{0, {}, {}, 4000, false, 1});
        // Where the rename was when the switcher came: answered, or still out.
        int renameStatusAtSwitch = -1;
        // When the switcher is handled, records the status of the first rename request; value(0)
        // gives an empty request when none came.
        connect(&service, &StandinService::requestHandled, this, [&](const StandinRequest &request) {
            if (request.operation == u"switcher") {
                renameStatusAtSwitch = service.requests(u"updateShop"_s).value(0).status;
            }
        });
        Boutique *page = openList();
        QTRY_COMPARE(cardCount(page), 2);

        EditShop *editor = openEditor();
        retype(editor, u"nomLineEdit"_s, u"Chez Awa Plus"_s);
        click(editor, u"mettreAJourButton"_s);
        QTRY_COMPARE(service.requests(u"updateShop"_s).size(), 1);
        nav->pop(); // back to the list; the rename goes on
        QTRY_COMPARE(nav->currentPage(), page);
        switchTo(page, 1);
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromLatin1(nav->currentPage()->metaObject()->className()), u"Home"_s, 20000);
        QTRY_VERIFY(!SessionWork::instance().isBusy());
        QCOMPARE(renameStatusAtSwitch, 200); // the switch waited for the rename's answer

        const Preferences &p = shop->prefs();
        QCOMPARE(p.getString(u"shopid"_s), newShop);
        // The new shop's name, type and phone come from the service's entry for it, none from the
        // rename.
        QCOMPARE(p.getString(u"boutique"_s), u"Chez Fatou"_s);
        QCOMPARE(p.getString(u"typebise"_s), u"5"_s);
        QCOMPARE(p.getString(u"ntel"_s), u"77 000 00 00"_s);
        // The rename went to the shop it was made in, before the switcher.
        const QList<StandinRequest> all = service.requests();
        qsizetype renamed = -1;
        qsizetype switched = -1;
        for (qsizetype i = 0; i < all.size(); ++i) {
            // Keeps the last index of each operation.
            renamed = all.at(i).operation == u"updateShop" ? i : renamed;
            switched = all.at(i).operation == u"switcher" ? i : switched;
        }
        QVERIFY(renamed >= 0 && switched > renamed);
        QCOMPARE(all.at(renamed).field(u"shopid"_s), oldShop);
        // The old shop took the rename; the new one kept its own name.
        for (const StandinShop &s : service.shops()) {
            QCOMPARE(s.nom, s.id == oldShop ? u"Chez Awa Plus"_s : u"Chez Fatou"_s);
        }
        QCOMPARE(Boxes::getUpdates()->length(), 0);
    }

    // A change of the shop being left on its way when the owner asks for a
    // switch from the shop list: answered 3 s late, or failing with a 500
    // after 3 s and so queued. The switch waits for it (and for its upload
    // under the shop it was made in), and the change lands in that shop
    // once, never in the new one, whichever writer sent it.
    void switchWaitsForAWritersChange_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("operation");  // the request answered late
        QTest::addColumn<QStringList>("tables"); // what the shop's log gets, sorted
        const QStringList suppliedStock{u"stock"_s, u"user"_s};
        const QStringList member{u"team"_s, u"user"_s};
        // Each row names the writer, the request held back and the tables its change logs; a
        // receipt from a new supplier sends the supplier's users change first, held, and the stock
        // change once it has ended.
        QTest::newRow("expense late") << u"expense"_s << false << u"createVente"_s << QStringList{u"vente"_s};
        QTest::newRow("settlement late") << u"settlement"_s << false << u"reglement"_s << QStringList{u"reglement"_s};
        QTest::newRow("register opening late")
            << u"register opening"_s << false << u"createCaisse"_s << QStringList{u"caisse"_s};
        QTest::newRow("stock receipt late")
            << u"stock receipt"_s << false << u"createStock"_s << QStringList{u"stock"_s};
        // The supplier's change late, the receipt's sent once it has ended.
        QTest::newRow("stock receipt from a new supplier late")
            << u"stock receipt from a new supplier"_s << false << u"users"_s << suppliedStock;
        QTest::newRow("product late") << u"product"_s << false << u"products"_s << QStringList{u"product"_s};
        QTest::newRow("team member late") << u"team member"_s << false << u"users"_s << member;
        QTest::newRow("expense failing") << u"expense"_s << true << u"createVente"_s << QStringList{u"vente"_s};
        QTest::newRow("stock receipt from a new supplier failing")
            << u"stock receipt from a new supplier"_s << true << u"users"_s << suppliedStock;
        QTest::newRow("team member failing") << u"team member"_s << true << u"users"_s << member;
    }

    void switchWaitsForAWritersChange()
    {
        QFETCH(QString, writer);
        QFETCH(bool, fails);
        QFETCH(QString, operation);
        StandinService service;
        QVERIFY(service.start());
        const QString oldShop = serveSignedInShop(service);
        const QString newShop = service.seedShop(*service.account(u"77 123 45 67"_s), u"Chez Fatou"_s, u"5"_s);
        shop->prefs().setString(u"role"_s, u"4"_s);
        const int late = 3000;
        // A failing row answers 500 after the delay, which queues the change; the others answer
        // normally after it.
        service.setFault(operation,
                         fails ? StandinFault{500, R"({"error":"late"})", "application/json", late, false, 1}
                               : StandinFault{0, {}, {}, late, false, 1});
        QList<StandinRequest> answered;
        // Every request in the order the service handled it.
        connect(&service, &StandinService::requestHandled, &service,
                [&answered](const StandinRequest &request) { answered << request; });
        Boutique *page = openList();
        QTRY_COMPARE(cardCount(page), 2);

        makeChange(writer);
        // makeChange may fail inside; QFAIL there does not end this function.
        if (QTest::currentTestFailed()) {
            return;
        }
        QTRY_COMPARE(service.requests(operation).size(), 1);
        // The writer's change is known by the upid of the first change in its held request.
        const QString upid = changesOf(service.requests(operation).at(0)).at(0).toObject().value(u"upid"_s).toString();
        QVERIFY(!upid.isEmpty());
        backTo(page); // the writer's screen goes; its change goes on
        switchTo(page, 1);
        // While it waits, the spinner says why, as the logout page does.
        auto *waiting = child<QLabel>(page, u"boutiqueWaitLabel"_s);
        // While the switch waits for the writer, the list shows the busy indicator with the wait
        // text.
        QTRY_VERIFY(waiting->isVisibleTo(page) && child<QWidget>(page, u"boutiqueBusyIndicator"_s)->isVisibleTo(page));
        QCOMPARE(waiting->text(), Alerts::waitText());
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromLatin1(nav->currentPage()->metaObject()->className()), u"Home"_s, 20000);
        // Whatever the switch did, the writer's work has ended before anything is looked at.
        const auto writerEnded = [&service, &upid] {
            const QList<StandinRequest> all = service.requests();
            return std::all_of(all.begin(), all.end(),
                               [&upid](const StandinRequest &r) { return !carries(r, upid) || r.status != 0; });
        };
        // The writer has ended when every request carrying its upid has a non-zero status.
        QTRY_VERIFY(writerEnded());
        QTRY_VERIFY(!SessionWork::instance().isBusy());
        QCOMPARE(shop->prefs().getString(u"shopid"_s), newShop);
        QCOMPARE(shop->prefs().getString(u"boutique"_s), u"Chez Fatou"_s);

        // The writer's requests were answered, and a failed change went up
        // under the shop it was made in, before the switcher was asked.
        QCOMPARE(service.requests(operation).at(0).status, fails ? 500 : 200);
        // The switcher's place in the order the service handled requests.
        const auto switcher = std::find_if(answered.cbegin(), answered.cend(),
                                           [](const StandinRequest &r) { return r.operation == u"switcher"; });
        QVERIFY(switcher != answered.cend());
        int uploads = 0;
        for (auto r = answered.cbegin(); r != answered.cend(); ++r) {
            if (!carries(*r, upid)) {
                continue;
            }
            // Each request carrying the change was handled before the switcher.
            QVERIFY2(r < switcher, qPrintable(r->operation + u" answered after the switcher"_s));
            if (r->operation == u"updates") {
                ++uploads;
                QCOMPARE(r->field(u"shopid"_s), oldShop);
            }
        }
        // Only a failed change is uploaded, once, and under the shop it was made in.
        QCOMPARE(uploads, fails ? 1 : 0);
        // QTEST compares with the row's tables; the new shop's log holds nothing of the change.
        QTEST(loggedTables(service, oldShop, upid), "tables");
        QCOMPARE(loggedTables(service, newShop, upid), QStringList());
        QCOMPARE(Boxes::getUpdates()->length(), 0);
    }

    void switchWhoseDownloadFailsIsShownUnfinished()
    {
        StandinService service;
        QVERIFY(service.start());
        serveSignedInShop(service);
        const QString newShop = service.seedShop(*service.account(u"77 123 45 67"_s), u"Chez Fatou"_s, u"5"_s);
        // The download of the new shop's data answers 500 once.
        service.setFault(u"indates"_s, StandinFault{500, "oops", "text/plain", 0, false, 1});
        addProduct();
        Boutique *page = openList();
        QTRY_COMPARE(cardCount(page), 2);
        switchTo(page, 1);
        QTRY_VERIFY(qobject_cast<Home *>(nav->currentPage()));
        // The boxes were emptied for the new shop, whose data did not come.
        QCOMPARE(shop->prefs().getString(u"shopid"_s), newShop);
        QCOMPARE(Boxes::getProducts()->length(), 0);
        // The replacement stays noted as unfinished.
        QVERIFY(PendingReplacement::isPending());
        auto *line = child<QLabel>(nav->currentPage(), u"syncIncompleteLabel"_s);
        QVERIFY(!line->isHidden());
        QCOMPARE(line->text(), Home::incompleteText());

        // The next synchronisation completes it.
        nav->pushFromBottom(new MakeUpdates);
        // The synchronisation downloads what was missing and clears the note.
        QTRY_VERIFY(!PendingReplacement::isPending());
        QTRY_VERIFY(qobject_cast<Home *>(nav->currentPage()));
        QVERIFY(child<QLabel>(nav->currentPage(), u"syncIncompleteLabel"_s)->isHidden());
    }

    void switchFails_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status"); // 0: the connection is closed without an answer
        // A failed upload stops the switch before the switcher is asked; a 403, a dropped
        // connection or a 200 answer that is not JSON makes the switcher fail.
        QTest::newRow("upload 500") << u"updates"_s << 500;
        QTest::newRow("switcher 403") << u"switcher"_s << 403;
        QTest::newRow("switcher dropped") << u"switcher"_s << 0;
        QTest::newRow("switcher not JSON") << u"switcher"_s << 200;
    }

    void switchFails()
    {
        QFETCH(QString, operation);
        QFETCH(int, status);
        StandinService service;
        QVERIFY(service.start());
        const QString oldShop = serveSignedInShop(service);
        service.seedShop(*service.account(u"77 123 45 67"_s), u"Chez Fatou"_s, u"5"_s);
        StandinFault fault;
        fault.status = status;
        // "{}" for the error statuses and HTML for the 200 row, so that answer is not JSON.
        fault.body = status == 200 ? "<html>" : "{}";
        fault.closeWithoutAnswer = status == 0;
        service.setFault(operation, fault);
        addProduct();
        queueChange(u"1718000000001"_s);
        Boutique *page = openList();
        QTRY_COMPARE(cardCount(page), 2);
        // The keys before the switch, to show that a failure adds or removes none.
        const QStringList keysBefore = shop->prefs().keys();
        switchTo(page, 1);
        QTRY_COMPARE(alerts.size(), 1);
        QCOMPARE(alerts.at(0).text, u"Le changement de boutique a échoué, réessayez plus tard."_s);
        QCOMPARE(alerts.at(0).buttons, QStringList{u"Sortir"_s});
        QCOMPARE(nav->currentPage(), page);
        // The list is usable again: loaded, with its add button shown.
        QVERIFY(loaded(page));
        QVERIFY(child<QWidget>(page, u"ajouterBusinessButton"_s)->isVisibleTo(page));
        QCOMPARE(Boxes::getProducts()->length(), 1);
        // A failed upload leaves the change queued; a failing switcher comes after the queue was
        // sent.
        QCOMPARE(Boxes::getUpdates()->length(), operation == u"updates" ? 1 : 0);
        QCOMPARE(shop->prefs().getString(u"shopid"_s), oldShop);
        QCOMPARE(shop->prefs().getString(u"boutique"_s), SignedInShop::boutique());
        QCOMPARE(shop->prefs().keys(), keysBefore);
        // A dropped connection may be retried once by the transport.
        QCOMPARE(service.requests(u"switcher"_s).isEmpty(), operation == u"updates");
    }

    // A switch the disk stops (a box it will not empty or whose emptying it
    // will not sync, the note it will not take, the preferences it will not
    // take) says what helps and the system's error, without a file's path
    // nor "try later"; the file of preferences still names the shop left,
    // and what was begun stays noted for the next synchronisation or start.
    void switchRefusedByTheDiskSaysWhy_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("a box's emptying") << u"emptying"_s;
        QTest::newRow("the note's write") << u"note"_s;
        QTest::newRow("the emptied boxes' sync") << u"sync"_s;
        QTest::newRow("the preferences' write") << u"preferences"_s;
    }

    void switchRefusedByTheDiskSaysWhy()
    {
        QFETCH(QString, step);
        StandinService service;
        QVERIFY(service.start());
        const QString oldShop = serveSignedInShop(service);
        service.seedShop(*service.account(u"77 123 45 67"_s), u"Chez Fatou"_s, u"5"_s);
        const QString prefsFile = shop->prefs().filePath();
        QFile file(prefsFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray prefsBefore = file.readAll();
        file.close();
        RefusingFileSystem files;
        // Shared by the truncate and sync hooks: set once the products box's file has been
        // emptied.
        auto emptied = std::make_shared<bool>(false);
        files.truncate = [step, emptied](BoxFileSystem::File &real, const QString &path, qint64 size, QString *error) {
            // The products box's file, by its base name as it stands, emptied to 0 bytes: refused
            // at the emptying step, noted otherwise.
            if (size == 0 && QFileInfo(path).baseName() == u"prodcts"_s) {
                if (step == u"emptying") {
                    *error = u"No space left on device"_s;
                    return false;
                }
                *emptied = true;
            }
            return real.truncate(size, error);
        };
        // The emptying is not on disk: the preferences must not name the new shop.
        files.sync = [step, emptied](BoxFileSystem::File &real, const QString &path, bool metadata, QString *error) {
            // At the sync step only the emptied products file's sync is refused.
            if (step == u"sync" && *emptied && QFileInfo(path).baseName() == u"prodcts"_s) {
                *error = u"No space left on device"_s;
                return false;
            }
            return real.sync(metadata, error);
        };
        // As the real file system says it: with the temporary file's path.
        files.write = [step](BoxFileSystem::File &real, const QString &path, qint64 offset, const char *data, qint64 n,
                             QString *error) {
            // At the note and preferences steps the write of that file is refused, the message
            // holding its path.
            if ((step == u"note" && path.contains(PendingReplacement::fileName()))
                || (step == u"preferences" && path.contains(u"preferences.json"_s))) {
                *error = u"Could not write %1: No space left on device"_s.arg(path);
                return false;
            }
            return real.write(offset, data, n, error);
        };
        shop->prefs().setFileSystem(&files);
        // The preferences go back to the real file system at the end, after back below closes the
        // boxes' files.
        const auto ownFiles = qScopeGuard([this] { shop->prefs().setFileSystem(nullptr); });
        // The boxes' files use `files` until `back` closes them, the window first.
        const BoxesOnFiles back(shop->store(), files, [this] { nav.reset(); });
        addProduct();
        Boutique *page = openList();
        QTRY_COMPARE(cardCount(page), 2);
        switchTo(page, 1);
        QTRY_COMPARE(alerts.size(), 1);
        // The alert gives the system's error in the write-failure text; the path is left out, so
        // no '/' appears.
        QCOMPARE(alerts.at(0).text, Startup::writeFailureText(u"No space left on device"_s));
        QVERIFY(!alerts.at(0).text.contains(u'/'));
        QCOMPARE(nav->currentPage(), page);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // At every step the preferences file holds its bytes from before the switch.
        QCOMPARE(file.readAll(), prefsBefore);
        file.close();
        // The begun replacement is noted except when the note itself was refused.
        QCOMPARE(PendingReplacement::isPending(), step != u"note");
        QCOMPARE(shop->prefs().getString(u"shopid"_s), oldShop);
        // Only the sync and preferences rows find the products box empty; when the emptying or the
        // note is refused, the product stays.
        QCOMPARE(Boxes::getProducts()->length(), step == u"preferences" || step == u"sync" ? 0 : 1);
    }

    void switchOfflineShowsTheAlertOnly()
    {
        // Two kept entries, so the page shows cards without a service.
        keepShops({shopEntry(u"1"_s, u"Chez Awa"_s), shopEntry(u"2"_s, u"Chez Fatou"_s)});
        addProduct();
        Boutique *page = openList();
        QTRY_VERIFY(loaded(page));
        // Unreachable only after the list loaded, so the switch itself meets no connection.
        shop->connectivity().setReachable(false);
        switchTo(page, 1);
        QTRY_COMPARE(alerts.size(), 1);
        QCOMPARE(alerts.at(0).text, u"Désolé vous n'êtes pas connecté à internet!"_s);
        QCOMPARE(shop->prefs().getString(u"shopid"_s), SignedInShop::shopid());
        // Nothing was emptied or changed.
        QCOMPARE(Boxes::getProducts()->length(), 1);
        QVERIFY(loaded(page));
    }

    void switchIgnoresASecondDoubleTap()
    {
        StandinService service;
        QVERIFY(service.start());
        serveSignedInShop(service);
        service.seedShop(*service.account(u"77 123 45 67"_s), u"Chez Fatou"_s, u"5"_s);
        // The switcher answers 403 after 300 ms, long enough for the second double-tap and the
        // press to fall while it is out.
        StandinFault slow;
        slow.delayMs = 300;
        slow.status = 403;
        slow.body = "{}";
        service.setFault(u"switcher"_s, slow);
        Boutique *page = openList();
        QTRY_COMPARE(cardCount(page), 2);
        switchTo(page, 1);
        QTRY_COMPARE(service.requests(u"switcher"_s).size(), 1);
        // The add button is hidden while the switch is under way.
        QVERIFY(!child<QWidget>(page, u"ajouterBusinessButton"_s)->isVisibleTo(page));
        switchTo(page, 0);
        click(page, u"ajouterBusinessButton"_s);
        QTRY_COMPARE(alerts.size(), 1);
        // The second double-tap and the press sent nothing: one switcher request, and the one
        // alert is the 403's.
        QCOMPARE(service.requests(u"switcher"_s).size(), 1);
        QCOMPARE(nav->dialogCount(), 0);
    }

    void switchNeedsAShopIdAndARole()
    {
        // A shop without a role and one with a numeric id: neither may be switched to.
        Json noRole = shopEntry(u"2"_s, u"Chez Fatou"_s);
        noRole.erase("role");
        Json numericId = shopEntry(u"3"_s, u"Chez Binta"_s);
        numericId["shopid"] = 3;
        keepShops({noRole, numericId});
        Boutique *page = openList();
        QTRY_VERIFY(loaded(page));
        QCOMPARE(cardCount(page), 1); // a number is no shop id: no card
        // A switch first checks connectivity; the count shows that no check is made.
        const int checks = shop->connectivity().checks();
        switchTo(page, 0);
        QCoreApplication::processEvents();
        QCOMPARE(shop->connectivity().checks(), checks);
        QCOMPARE(shop->prefs().getString(u"shopid"_s), SignedInShop::shopid());
    }

    // --- The shop editor ---

    void editorChecksTheName_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<bool>("accepted");
        // Only unaccented letters and blanks pass; an accented letter, a digit or an empty name is
        // refused.
        QTest::newRow("letters and blanks") << u"Ma boutique"_s << true;
        QTest::newRow("accented letter") << u"Épicerie"_s << false;
        QTest::newRow("digit") << u"Shop2"_s << false;
        QTest::newRow("empty") << u""_s << false;
    }

    void editorChecksTheName()
    {
        QFETCH(QString, nom);
        QFETCH(bool, accepted);
        storeShopPreferences();
        EditShop *editor = openEditor();
        retype(editor, u"nomLineEdit"_s, nom);
        QCOMPARE(child<QLineEdit>(editor, u"nomLineEdit"_s)->text(), nom);
        click(editor, u"mettreAJourButton"_s);
        auto *message = child<QLabel>(editor, u"nomErrorLabel"_s);
        QCOMPARE(message->isVisibleTo(editor), !accepted);
        if (accepted) {
            QTRY_VERIFY(nav->currentPage() != editor);
            // The accepted name is written though no service answers, the change being queued.
            QCOMPARE(shop->prefs().getString(u"boutique"_s), nom);
        } else {
            QCOMPARE(message->text(), u"Veillez saisir le nom de votre boutique"_s);
            QCOMPARE(nav->currentPage(), editor);
            QCOMPARE(shop->prefs().getString(u"boutique"_s), SignedInShop::boutique());
        }
    }

    void editorCapsTheRate_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // Rates above 25 show as 25, and letters are dropped: "1a8" shows "18".
        QTest::newRow("3") << u"3"_s << u"3"_s;
        QTest::newRow("24") << u"24"_s << u"24"_s;
        QTest::newRow("30") << u"30"_s << u"25"_s;
        QTest::newRow("250") << u"250"_s << u"25"_s;
        QTest::newRow("letters") << u"1a8"_s << u"18"_s;
    }

    void editorCapsTheRate()
    {
        QFETCH(QString, typed);
        EditShop *editor = openEditor();
        retype(editor, u"tvaLineEdit"_s, typed);
        QTEST(child<QLineEdit>(editor, u"tvaLineEdit"_s)->text(), "shown");
    }

    void editorOffersCategoriesOnlyBeforeTheFirstSale()
    {
        StandinService service;
        QVERIFY(service.start());
        serveSignedInShop(service);
        storeShopPreferences();
        // Type "4" shows as PHARMACIE in the combo box.
        shop->prefs().setString(u"typebise"_s, u"4"_s);
        EditShop *editor = openEditor();
        auto *combo = child<QComboBox>(editor, u"categoryComboBox"_s);
        // The catalogue brings five categories, RESTAURANT being the fifth.
        QTRY_COMPARE(combo->count(), 5);
        QVERIFY(child<QWidget>(editor, u"categoryPlaceWidget"_s)->isVisibleTo(editor));
        QCOMPARE(combo->itemText(4), u"RESTAURANT"_s);
        QCOMPARE(combo->currentText(), u"PHARMACIE"_s);
        // The editor is closed before a sale is added.
        nav->close(editor);

        addSale();
        editor = openEditor();
        QTRY_COMPARE(child<QComboBox>(editor, u"categoryComboBox"_s)->count(), 5);
        // Once the shop has a sale the category choice is hidden, and the update keeps the stored
        // type.
        QVERIFY(!child<QWidget>(editor, u"categoryPlaceWidget"_s)->isVisibleTo(editor));
        click(editor, u"mettreAJourButton"_s);
        QTRY_COMPARE(service.requests(u"updateShop"_s).size(), 1);
        QCOMPARE(service.requests(u"updateShop"_s).at(0).field(u"typebise"_s), u"4"_s);
    }

    void editorShowsTheFetchFailure()
    {
        StandinService service;
        QVERIFY(service.start());
        serveSignedInShop(service);
        // The categories' request answers 500.
        service.setFault(u"catalogue"_s, StandinFault{500, "oops"});
        EditShop *editor = openEditor();
        // The failure's text takes the place of the combo box.
        QTRY_COMPARE(text(editor, u"categoryTextLabel"_s), u"Error during fetching data"_s);
        QVERIFY(!child<QComboBox>(editor, u"categoryComboBox"_s)->isVisibleTo(editor));
    }

    void editorSendsTheShopAndRewritesThePreferences()
    {
        StandinService service;
        QVERIFY(service.start());
        const QString shopId = serveSignedInShop(service);
        storeShopPreferences();
        EditShop *editor = openEditor();
        // The stored phone is shown in pairs of digits.
        QCOMPARE(child<QLineEdit>(editor, u"telephoneLineEdit"_s)->text(), u"77 123 45 67"_s);
        QTRY_COMPARE(child<QComboBox>(editor, u"categoryComboBox"_s)->count(), 5);
        auto *category = child<QComboBox>(editor, u"categoryComboBox"_s);
        // Index 4 is RESTAURANT; activated is emitted by hand since setCurrentIndex does not emit
        // it.
        category->setCurrentIndex(4);
        emit category->activated(4);
        auto *paper = child<QComboBox>(editor, u"paperSizeComboBox"_s);
        // The paper size combo box starts on the stored "58".
        QCOMPARE(paper->currentData().toString(), u"58"_s);
        retype(editor, u"nomLineEdit"_s, u"Chez Awa"_s);
        retype(editor, u"telephoneLineEdit"_s, u"781112233"_s);
        retype(editor, u"adresseLineEdit"_s, QString());
        retype(editor, u"tvaLineEdit"_s, u"10"_s);
        click(editor, u"mettreAJourButton"_s);
        // A press while the first update is out is ignored: one request only.
        click(editor, u"mettreAJourButton"_s); // busy: ignored
        QTRY_VERIFY(nav->currentPage() != editor);

        const QList<StandinRequest> sent = service.requests(u"updateShop"_s);
        QCOMPARE(sent.size(), 1);
        const StandinRequest &r = sent.at(0);
        QCOMPARE(r.status, 200);
        // The form fields, in this order and no others.
        QCOMPARE(r.fieldNames(),
                 (QStringList{u"token"_s, u"shopid"_s, u"nom"_s, u"telephone"_s, u"adresse"_s, u"logo"_s, u"auteur"_s,
                              u"tva"_s, u"caisse"_s, u"typebise"_s, u"data"_s}));
        QCOMPARE(r.field(u"token"_s), SignedInShop::token());
        QCOMPARE(r.field(u"shopid"_s), shopId);
        QCOMPARE(r.field(u"telephone"_s), u"78 111 22 33"_s);
        QCOMPARE(r.field(u"adresse"_s), QString());
        // The register field is "null" when no register preference is stored.
        QCOMPARE(r.field(u"caisse"_s), u"null"_s);
        QCOMPARE(r.field(u"auteur"_s), SignedInShop::uid());
        QCOMPARE(r.field(u"typebise"_s), u"5"_s);
        const QJsonArray data = QJsonDocument::fromJson(r.field(u"data"_s).toUtf8()).array();
        QCOMPARE(data.size(), 1);
        const QJsonObject map = data.at(0).toObject();
        // The one change map holds nine keys.
        QCOMPARE(map.keys().size(), 9);
        const QString raw = r.field(u"data"_s);
        qsizetype at = 0;
        // QJsonObject sorts its keys, so their order is read from the raw text: each key must be
        // found at or after the one before it.
        for (const QString &key : {u"logo"_s, u"boutique"_s, u"tel"_s, u"adresse"_s, u"auteur"_s, u"device"_s, u"tva"_s,
                                   u"typebise"_s, u"shopid"_s}) {
            const qsizetype next = raw.indexOf(u"\""_s + key + u"\":"_s, at);
            QVERIFY2(next >= at, qPrintable(key));
            at = next;
        }
        // The map carries the device and the phone as formatted.
        QCOMPARE(map.value(u"device"_s).toString(), SignedInShop::device());
        QCOMPARE(map.value(u"tel"_s).toString(), u"78 111 22 33"_s);

        const Preferences &p = shop->prefs();
        QCOMPARE(p.getString(u"logo"_s), u"default.png"_s);
        QCOMPARE(p.getString(u"boutique"_s), u"Chez Awa"_s);
        QCOMPARE(p.getString(u"ntel"_s), u"78 111 22 33"_s);
        QCOMPARE(p.getString(u"tva"_s), u"10"_s);
        QCOMPARE(p.getString(u"typebise"_s), u"5"_s);
        // The emptied address is stored as an empty string.
        QCOMPARE(p.getString(u"adresseb"_s), QString(u""_s));
        QCOMPARE(p.getString(u"paperSize"_s), u"58"_s);
        QCOMPARE(p.getString(u"caisse"_s), u"null"_s);
        // Delivered: nothing queued, and the indates box left empty.
        QCOMPARE(queued().size(), std::size_t(0));
        QCOMPARE(Boxes::getIndates()->length(), 0);
        QCOMPARE(service.shops().at(0).typebise, u"5"_s);
    }

    void editorQueuesAnUndeliveredChange_data()
    {
        QTest::addColumn<bool>("serviceUp");
        // A stopped service and a 500 answer both queue the change.
        QTest::newRow("service stopped") << false;
        QTest::newRow("fault 500") << true;
    }

    void editorQueuesAnUndeliveredChange()
    {
        QFETCH(bool, serviceUp);
        StandinService service;
        if (serviceUp) {
            QVERIFY(service.start());
            serveSignedInShop(service);
            service.setFault(u"updateShop"_s, StandinFault{500, "oops"});
        }
        storeShopPreferences();
        // No paper size and a register value of "0", to see what the editor writes for each.
        shop->prefs().remove(u"paperSize"_s);
        shop->prefs().setString(u"caisse"_s, u"0"_s);
        EditShop *editor = openEditor();
        retype(editor, u"nomLineEdit"_s, u"Chez Fatou"_s);
        click(editor, u"mettreAJourButton"_s);
        QTRY_VERIFY(nav->currentPage() != editor);

        QCOMPARE(queued().size(), std::size_t(1));
        const AllUpdate &change = *queued().at(0);
        QCOMPARE(change.table, u"shop"_s);
        QCOMPARE(change.action, u"update"_s);
        QCOMPARE(change.keyp, SignedInShop::shopid());
        QCOMPARE(change.auteur, SignedInShop::uid());
        // The upid is 13 characters long.
        QCOMPARE(change.upid.size(), 13);
        const QJsonObject map = queuedMap(change);
        QCOMPARE(map.value(u"boutique"_s).toString(), u"Chez Fatou"_s);
        QCOMPARE(map.value(u"shopid"_s).toString(), SignedInShop::shopid());
        QCOMPARE(shop->prefs().getString(u"boutique"_s), u"Chez Fatou"_s);
        // A missing paper size is written as "80"; the register value stays "0".
        QCOMPARE(shop->prefs().getString(u"paperSize"_s), u"80"_s);
        QCOMPARE(shop->prefs().getString(u"caisse"_s), u"0"_s);
    }

    void editorTakesOnlyPicturesTheServiceAccepts_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("taken");
        // 100000 bytes is the largest picture taken; one byte more keeps the stored logo.
        QTest::newRow("100000 bytes") << qint64(100000) << true;
        QTest::newRow("100001 bytes") << qint64(100001) << false;
    }

    void editorTakesOnlyPicturesTheServiceAccepts()
    {
        QFETCH(qint64, size);
        QFETCH(bool, taken);
        const QString stored = QString::fromLatin1(pngOfSize(300).toBase64());
        // Set again after storeShopPreferences, which writes the default logo.
        shop->prefs().setString(u"logo"_s, stored);
        storeShopPreferences();
        shop->prefs().setString(u"logo"_s, stored);
        EditShop *editor = openEditor(stored);
        const QString path = pictureFile(u"big.png"_s, size);
        pickPicture(editor, path);
        click(editor, u"mettreAJourButton"_s);
        QTRY_VERIFY(nav->currentPage() != editor);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString chosen = QString::fromLatin1(file.readAll().toBase64());
        QCOMPARE(shop->prefs().getString(u"logo"_s), taken ? chosen : stored);
        // The queued change's map carries the same logo as the preferences.
        QCOMPARE(queuedMap(*queued().at(0)).value(u"logo"_s).toString(), taken ? chosen : stored);
    }

    void editorCancelledPickDropsTheEarlierPicture()
    {
        storeShopPreferences();
        EditShop *editor = openEditor();
        pickPicture(editor, pictureFile(u"a.png"_s, 500));
        QVERIFY(!child<RoundPicture>(editor, u"logoRoundPicture"_s)->showsFallback());
        // A cancelled pick drops the picture picked before and shows the fallback again.
        pickPicture(editor, std::nullopt);
        QVERIFY(child<RoundPicture>(editor, u"logoRoundPicture"_s)->showsFallback());
        click(editor, u"mettreAJourButton"_s);
        QTRY_VERIFY(nav->currentPage() != editor);
        // The saved logo is the default, not the dropped picture.
        QCOMPARE(shop->prefs().getString(u"logo"_s), u"default.png"_s);
    }
};

QTEST_MAIN(TestShops)
#include "tst_shops.moc"
