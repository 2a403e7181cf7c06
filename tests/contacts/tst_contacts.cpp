/*
 * Exercises the contacts screens through their widgets with Qt Test: the user editor, the list
 * page with its customer and supplier tabs, and the customer and supplier history dialogs. The
 * helpers in the anonymous namespace write user, sale, product and stock records into the boxes,
 * and the tests then open a page that reads them. init fixes the clock, creates a signed-in shop
 * and shows a fresh Navigator; every page and dialog opened by a test goes through that navigator.
 * Tests that check sending start a StandinService, then compare the requests it recorded and what
 * was left in the updates box.
 */
#include "closedport.h"
#include "servedshop.h"
#include "signedinshop.h"
#include "testrecords.h"
#include "widgettest.h"

#include "common/clock.h"
#include "crm/achat.h"
#include "crm/client.h"
#include "crm/contactlistmodel.h"
#include "crm/customer.h"
#include "crm/edituser.h"
#include "crm/provider.h"
#include "models/boxes.h"
#include "models/records.h"
#include "navigation/navigator.h"
#include "platform/net/jsontext.h"
#include "platform/picker/filechooser.h"
#include "standinservice.h"
#include "store/box.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Builds an active user (actif "1") with a fixed avatar and email, stores it in the users box and
// returns the stored pointer. Tests later compare that same object's fields, because the editor is
// expected to change it in place. The default telephone is in the masked form with blanks.
std::shared_ptr<AllUser> addUser(const QString &uid, const QString &nom, const QString &role,
                                 const QString &telephone = u"77 123 45 67"_s)
{
    auto u = blankRecord<AllUser>();
    u->uid = uid;
    u->nom = nom;
    u->avatar = u"default.png"_s;
    u->telephone = telephone;
    u->email = u"contact@exemple.sn"_s;
    u->role = role;
    u->auteur = SignedInShop::uid();
    u->actif = u"1"_s;
    // The returned pointer is the one tests hand to the editor and the histories, so changes made
    // through them show on it.
    return storeRecord(Boxes::getUsers(), u);
}

// Serializes only the first record in the update's data list, so the update must carry at least
// one. Tests search the resulting bytes for entries such as "avatar":"…".
QByteArray queuedMap(const AllUpdate &update)
{
    return JsonText::write(JsonText::fromBox(update.data->at(0)));
}

// A red square as PNG, padded after its end to exactly `size` bytes.
QByteArray redPicture(qint64 size)
{
    // The image is re-encoded on each call, so the padding below depends on the encoded length,
    // and size must be at least that length.
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Zero bytes after the PNG's end raise the file to exactly size bytes without changing the
    // picture. For example, redPicture(100001) is one byte over the editor's limit and still
    // decodes as the same red square.
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

// Writes bytes to a file in the temporary directory and returns its path.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        // qFatal stops the whole test run, because a test without its input file cannot mean
        // anything.
        qFatal("cannot write %s", qPrintable(path));
    }
    file.write(bytes);
    // The QFile closes when it goes out of scope here, so the bytes are on disk before the caller
    // hands the path to the chooser.
    return path;
}

// The colour at the middle of a label's picture.
QColor middleOf(QLabel *label)
{
    // Samples the centre pixel only, so clipping the picture to a circle and scaling it do not
    // change the result for a plain red square.
    const QImage image = label->pixmap().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Stores one sale for the given client uid. Every call reuses the same vid, so histories must pick
// sales by client rather than by vid. type selects the row's badge and word, as clientRows shows.
// A non-empty mtc is what the amount label shows instead of montant.
void addSale(const QString &client, const QString &type, const QString &date, const QString &montant,
             const QString &mtc)
{
    auto v = blankRecord<AllVente>();
    v->vid = u"1718000000000"_s;
    v->date = date;
    v->montant = montant;
    v->client = client;
    v->type = type;
    v->recu = u"0"_s;
    v->auteur = SignedInShop::uid();
    v->mode = u"Cash"_s;
    v->tva = u"0"_s;
    // mtc is kept as given, blanks included; clientAmount expects "5 000" to be read as 5000.
    v->mtc = mtc;
    storeRecord(Boxes::getVentes(), v);
}

// Stores a product with a fixed price, image and quantity. The price is not read by the supplier
// history, which takes its price from the receipt's achat.
void addProduct(const QString &pid, const QString &nom)
{
    auto p = blankRecord<AllProduct>();
    p->pid = pid;
    p->nom = nom;
    p->prix = u"100"_s;
    p->image = u"default.png"_s;
    p->quant = u"1"_s;
    storeRecord(Boxes::getProducts(), p);
}

// Stores a stock receipt that links supplier uid, product pid, unit price achat, quantity and
// date. The sid is fixed on every call, as with sales.
void addReceipt(const QString &provider, const QString &pid, const QString &achat, const QString &quant,
                const QString &date)
{
    auto s = blankRecord<AllStock>();
    s->sid = u"1718000000001"_s;
    s->productkey = pid;
    s->achat = achat;
    s->quant = quant;
    s->provider = provider;
    s->date = date;
    s->auteur = SignedInShop::uid();
    storeRecord(Boxes::getStocks(), s);
}

// The fixed instant that init installs through Clock::setFixed for every test.
const QDateTime kNow(QDate(2024, 6, 10), QTime(9, 30));

} // namespace

// Each private slot other than init and cleanup is one test; the *_data slots supply the rows that
// QFETCH reads in the test of the same name.
class TestContacts : public QObject
{
    Q_OBJECT

private:
    // Recreated in init and released in cleanup, so every test gets its own signed-in shop.
    std::unique_ptr<SignedInShop> shop;
    // Owns the window that all pages and dialogs are shown in. It is released before the shop in
    // cleanup, which closes any dialogs a test left open.
    std::unique_ptr<Navigator> nav;

    // Opens the editor as the histories do; `result` gets what it closed with.
    EditUser *openEditor(const std::shared_ptr<AllUser> &user, std::optional<std::shared_ptr<AllUser>> *result = nullptr)
    {
        // The callback captures only the pointer. When result is non-null it records the pointer
        // the editor closed with, and tests wait on has_value() to know the editor finished. The
        // optional lives in the test's frame, and every caller waits for it before returning.
        return EditUser::open(user, this, [result](const std::shared_ptr<AllUser> &r) {
            if (result) {
                *result = r;
            }
        });
    }

    // Chooses the picture and waits until the circle shows it (a red square).
    static bool choosePicture(EditUser *editor, const QString &path)
    {
        // The chooser then returns path instead of asking, until cleanup resets the handler.
        FileChooser::setHandler([path]() -> std::optional<QString> { return path; });
        click(editor, u"cameraButton"_s);
        auto *picture = child<QLabel>(editor, u"pictureLabel"_s);
        // Polls for the default qWaitFor timeout and returns false if the centre never turns red,
        // so the caller's QVERIFY fails instead of hanging.
        return QTest::qWaitFor([picture] { return middleOf(picture) == QColor(Qt::red); });
    }

    // Seeds two customers (role "1"), two suppliers (role "2") and one role "3" user that neither
    // tab is expected to list. V1's phone shares "123 45" with C1 and its name starts with "Awa",
    // so the searches for "123 45" and "aw" prove that V1 is filtered out by role.
    void seedContacts()
    {
        addUser(u"C1"_s, u"awa diop"_s, u"1"_s, u"77 123 45 67"_s);
        addUser(u"S1"_s, u"Sow Fournitures"_s, u"2"_s, u"76 555 44 33"_s);
        addUser(u"V1"_s, u"Awa vendeuse"_s, u"3"_s, u"77 123 45 00"_s);
        addUser(u"C2"_s, u"moussa fall"_s, u"1"_s, u"78 000 11 22"_s);
        addUser(u"S2"_s, u"Ba Quincaillerie"_s, u"2"_s, u"70 111 22 33"_s);
    }

    Customer *pushCustomer()
    {
        // The page is pushed rather than embedded in the home shell, so it shows its back arrow
        // (see customerBackArrowOnlyWhenPushed).
        auto *page = new Customer;
        nav->push(page);
        return page;
    }

    static QAbstractItemModel *listModel(QWidget *page)
    {
        // Both tabs are served by this one model; customerRowsShowPhoneAndBadge keeps the pointer
        // across a tab switch.
        return child<QListView>(page, u"contactsListView"_s)->model();
    }

    // Collects the display text of column 0 for every row, in model order.
    static QStringList rowNames(QWidget *page)
    {
        QStringList names;
        const QAbstractItemModel *model = listModel(page);
        for (int i = 0; i < model->rowCount(); ++i) {
            names.append(model->index(i, 0).data().toString());
        }
        return names;
    }

    static void clickRow(QWidget *page, int row)
    {
        auto *view = child<QListView>(page, u"contactsListView"_s);
        // Clicks the centre of the row's visual rectangle. This needs the view to be laid out and
        // shown, which init's nav->show() provides.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, 0)).center());
    }

    Client *openClient(const std::shared_ptr<AllUser> &user)
    {
        auto *page = new Client(user);
        // Opens the history as a 1024-wide page dialog, the width that
        // customerRowsOpenHistoriesClearOfTheSidebar expects from a row click as well.
        nav->showPageDialog(page, 1024);
        return page;
    }

    // Same as openClient, but for a supplier's history.
    Provider *openProvider(const std::shared_ptr<AllUser> &user)
    {
        auto *page = new Provider(user);
        nav->showPageDialog(page, 1024);
        return page;
    }

    // Reads a receipt row's cells in the order date, product, price, quantity, amount. The tests'
    // expected lists follow this order.
    static QStringList cellTexts(QWidget *row)
    {
        QStringList texts;
        // Called on the whole page, child finds a single cell, so tests with more than one receipt
        // pass each receiptRow widget instead.
        for (const QString &name : {u"dateCellLabel"_s, u"produitCellLabel"_s, u"achatCellLabel"_s,
                                    u"quantCellLabel"_s, u"montantCellLabel"_s}) {
            texts.append(child<QLabel>(row, name)->text());
        }
        return texts;
    }

private slots:
    void init()
    {
        // Set before the shop and the navigator are built, so everything created in the test sees
        // it.
        qputenv("VUNO_NET_LOOPBACK_ONLY", "1");
        // A send that should not happen (or a send "offline") fails there.
        qputenv("VUNO_SERVICE_URL", closedServiceUrl());
        // Set before any page is built, so whatever reads Clock during the test gets the same
        // instant.
        Clock::setFixed(kNow.toMSecsSinceEpoch());
        shop = std::make_unique<SignedInShop>();
        nav = std::make_unique<Navigator>();
        // 1400 px leaves 376 px beside a 1024-wide dialog, room for the left edge of at least 140
        // px that the history test checks.
        nav->resize(1400, 900);
        nav->show();
    }

    void cleanup()
    {
        // The navigator goes first, so its pages are destroyed while the shop still exists.
        nav.reset();
        shop.reset();
        // Stops a handler that captured one test's path from answering in a later test.
        FileChooser::resetHandler();
        Clock::reset();
        qunsetenv("VUNO_SERVICE_URL");
    }

    // --- The contact editor ---

    void editorPhoneCheck_data()
    {
        // Each row enters a phone and the error text expected under the field.
        QTest::addColumn<QString>("telephone");
        QTest::addColumn<QString>("message"); // empty: accepted

        // An empty field and a field with a letter get the same message. Digit-only numbers that
        // are wrong get the second message, whether they have eight digits or nine starting with
        // 6. Only nine digits starting with 7 pass.
        QTest::newRow("empty") << u""_s << u"Veillez saisir un numéro"_s;
        QTest::newRow("a letter") << u"77 12a 45 67"_s << u"Veillez saisir un numéro"_s;
        QTest::newRow("eight digits") << u"77 123 45 6"_s << u"Le numéro saisi est invalide"_s;
        QTest::newRow("not a 7") << u"66 123 45 67"_s << u"Le numéro saisi est invalide"_s;
        QTest::newRow("nine digits from 7") << u"77 123 45 67"_s << u""_s;
    }

    // On refusal the editor must stay open, keep the record unchanged and queue nothing. On
    // acceptance it must close and store the number with its blanks.
    void editorPhoneCheck()
    {
        QFETCH(QString, telephone);
        QFETCH(QString, message);

        // The stored phone differs from every row, so the refusal branch can prove the record was
        // not touched.
        auto user = addUser(u"C1"_s, u"awa"_s, u"1"_s, u"77 000 00 00"_s);
        EditUser *editor = openEditor(user);
        // Set as a paste would, past the mask, so the check itself is what refuses.
        child<QLineEdit>(editor, u"telephoneLineEdit"_s)->setText(telephone);
        // No service is started here, so an accepted save goes to the closed URL set in init.
        click(editor, u"updateButton"_s);

        auto *error = child<QLabel>(editor, u"telephoneErrorLabel"_s);
        if (message.isEmpty()) {
            QVERIFY(error->isHidden());
            QTRY_COMPARE(nav->dialogCount(), 0);
            // The number is stored exactly as entered, blanks included, not as bare digits.
            QCOMPARE(user->telephone, telephone);
        } else {
            QVERIFY(!error->isHidden());
            QCOMPARE(error->text(), message);
            QCOMPARE(nav->dialogCount(), 1);
            // The refused number must not reach the record.
            QCOMPARE(user->telephone, u"77 000 00 00"_s);
            // Nothing may be queued for sending after a refusal.
            QCOMPARE(Boxes::getUpdates()->length(), 0);
        }
    }

    // The mask shows the stored "771234567" as "77 123 45 67" and also formats typed digits:
    // "781112233" becomes "78 111 22 33".
    void editorPhoneFieldShowsStoredPhoneThroughMask()
    {
        auto user = addUser(u"C1"_s, u"awa"_s, u"1"_s, u"771234567"_s);
        EditUser *editor = openEditor(user);
        auto *field = child<QLineEdit>(editor, u"telephoneLineEdit"_s);
        QCOMPARE(field->text(), u"77 123 45 67"_s);
        // retype replaces the field's content, so the result shows the mask alone formatting the
        // new digits.
        retype(field, u"781112233"_s);
        QCOMPARE(field->text(), u"78 111 22 33"_s);
    }

    // The limit sits between these two sizes: 100000 bytes is accepted, and one byte more keeps
    // the old picture.
    void editorPictureSizeLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("taken");

        // Both sizes come from the same red PNG padded with zeros, so the only difference between
        // the rows is the byte count.
        QTest::newRow("100000 bytes") << qint64(100000) << true;
        QTest::newRow("100001 bytes") << qint64(100001) << false;
    }

    // Whether or not the picture is taken, the save itself goes ahead: the dialog closes and
    // exactly one update is queued, carrying whichever avatar ended up on the record.
    void editorPictureSizeLimit()
    {
        QFETCH(qint64, size);
        QFETCH(bool, taken);

        QTemporaryDir dir;
        const QByteArray bytes = redPicture(size);
        // Checks that the padding in redPicture produced exactly the requested size.
        QCOMPARE(bytes.size(), size);
        const QString path = writeFile(dir, u"photo.png"_s, bytes);
        auto user = addUser(u"C1"_s, u"awa"_s, u"1"_s);
        // A distinct avatar, so the refused case can be told apart from the "default.png" that
        // addUser sets.
        user->avatar = QString::fromLatin1(QByteArray("old picture").toBase64());
        EditUser *editor = openEditor(user);
        // Even the oversized picture must be shown in the circle; the limit only matters when
        // saving.
        QVERIFY(choosePicture(editor, path));
        click(editor, u"updateButton"_s);
        // The dialog must close in both rows, the refused one included.
        QTRY_COMPARE(nav->dialogCount(), 0);

        // The avatar is stored as the Base64 text of the file's bytes, padding included.
        const QString expected = taken ? QString::fromLatin1(bytes.toBase64())
                                       : QString::fromLatin1(QByteArray("old picture").toBase64());
        QCOMPARE(user->avatar, expected);
        const auto updates = queued();
        // The send to the closed URL fails, so the change is expected in the queue exactly once.
        QCOMPARE(updates.size(), size_t(1));
        const QByteArray avatarEntry = "\"avatar\":\"" + expected.toLatin1() + "\"";
        // The entry is built with JSON quotes, so it matches only the avatar field's value.
        QVERIFY(queuedMap(*updates.at(0)).contains(avatarEntry));
    }

    // For a role "1" user the combo box offers CLIENT and FOURNISSEUR, starting at index 0. Moving
    // down selects index 1, which saves role "2". Retyping the name afterwards must not reset the
    // role, and both changes must reach the box.
    void editorRoleThenNameSavesBoth()
    {
        auto user = addUser(u"C1"_s, u"awa"_s, u"1"_s);
        EditUser *editor = openEditor(user);
        auto *roles = child<QComboBox>(editor, u"roleComboBox"_s);
        // Two items only, although users with role "3" and "4" exist elsewhere in these tests.
        QCOMPARE(roles->count(), 2);
        QCOMPARE(roles->itemText(0), u"CLIENT"_s);
        QCOMPARE(roles->itemText(1), u"FOURNISSEUR"_s);
        QCOMPARE(roles->currentIndex(), 0);
        roles->setFocus();
        // One Down key moves from index 0 to 1, that is from CLIENT to FOURNISSEUR.
        QTest::keyClick(roles, Qt::Key_Down);
        QCOMPARE(roles->currentText(), u"FOURNISSEUR"_s);
        retype(child<QLineEdit>(editor, u"nomLineEdit"_s), u"Awa Fall"_s);
        // Editing the name must leave the chosen role alone.
        QCOMPARE(roles->currentText(), u"FOURNISSEUR"_s);
        click(editor, u"updateButton"_s);
        QTRY_COMPARE(nav->dialogCount(), 0);

        // Index 1 is saved as "2", the role that puts the user in the suppliers tab.
        QCOMPARE(user->role, u"2"_s);
        QCOMPARE(user->nom, u"Awa Fall"_s);
        QCOMPARE(user->email, u"contact@exemple.sn"_s); // untouched, kept
        // Reads the record back from the users box by its key, showing the change was written to
        // the store and not only to the in-memory object.
        const auto stored = Boxes::getUsers()->get(BoxKey(std::uint32_t(user->boxKey()))).as<AllUser>();
        QCOMPARE(stored->role, u"2"_s);
        QCOMPARE(stored->nom, u"Awa Fall"_s);
    }

    // Choosing a picture after typing a name must not rebuild the name field, and the save must
    // keep both the typed name and the new avatar.
    void editorNameTypedBeforePictureIsKept()
    {
        QTemporaryDir dir;
        const QByteArray bytes = redPicture(500);
        const QString path = writeFile(dir, u"photo.jpg"_s, bytes);
        auto user = addUser(u"C1"_s, u"awa"_s, u"1"_s);
        EditUser *editor = openEditor(user);
        retype(child<QLineEdit>(editor, u"nomLineEdit"_s), u"Awa Ndiaye"_s);
        // The .jpg name holds PNG bytes; the test expects the picture to load all the same.
        QVERIFY(choosePicture(editor, path));
        QCOMPARE(child<QLineEdit>(editor, u"nomLineEdit"_s)->text(), u"Awa Ndiaye"_s);
        click(editor, u"updateButton"_s);
        QTRY_COMPARE(nav->dialogCount(), 0);
        QCOMPARE(user->nom, u"Awa Ndiaye"_s);
        QCOMPARE(user->avatar, QString::fromLatin1(bytes.toBase64()));
    }

    // A role stored as text ("Vendeur") offers VENDEUR and GÉRANT, yet matches neither item, so no
    // item is selected (index -1). Saving must then keep the stored role unchanged.
    void editorStaffRoleOfTheCreationFormIsKept()
    {
        auto user = addUser(u"S1"_s, u"moussa"_s, u"Vendeur"_s);
        EditUser *editor = openEditor(user);
        auto *roles = child<QComboBox>(editor, u"roleComboBox"_s);
        QCOMPARE(roles->count(), 2);
        QCOMPARE(roles->itemText(0), u"VENDEUR"_s);
        QCOMPARE(roles->itemText(1), u"GÉRANT"_s);
        // Index -1 means no item is selected.
        QCOMPARE(roles->currentIndex(), -1);
        QVERIFY(!child<QPushButton>(editor, u"bloquerButton"_s)->isHidden());
        click(editor, u"updateButton"_s);
        QTRY_COMPARE(nav->dialogCount(), 0);
        // With nothing selected, the save leaves the stored role text as it was.
        QCOMPARE(user->role, u"Vendeur"_s);
    }

    // text is the expected button label; an empty text means the button must be hidden.
    void editorBlockButton_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("actif");
        QTest::addColumn<QString>("text"); // empty: no button

        // Role "1" and role "2" users get no block button.
        QTest::newRow("customer") << u"1"_s << u"1"_s << u""_s;
        QTest::newRow("supplier") << u"2"_s << u"1"_s << u""_s;
        QTest::newRow("active seller") << u"3"_s << u"1"_s << u"Bloquer"_s;
        // The label follows actif: "1" shows Bloquer and "0" shows Activer.
        QTest::newRow("blocked manager") << u"4"_s << u"0"_s << u"Activer"_s;
    }

    // Only the button's visibility and label are checked; pressing it is covered by
    // editorBlockStoresActifAndSends.
    void editorBlockButton()
    {
        QFETCH(QString, role);
        QFETCH(QString, actif);
        QFETCH(QString, text);

        auto user = addUser(u"U1"_s, u"awa"_s, role);
        user->actif = actif;
        EditUser *editor = openEditor(user);
        auto *button = child<QPushButton>(editor, u"bloquerButton"_s);
        // Hidden exactly when the row expects no label.
        QCOMPARE(button->isHidden(), text.isEmpty());
        if (!text.isEmpty()) {
            QCOMPARE(button->text(), text);
        }
    }

    // The back arrow still calls the callback, with the same pointer, but the typed name is
    // dropped and nothing is queued.
    void editorBackArrowClosesWithTheRecordUnsaved()
    {
        auto user = addUser(u"C1"_s, u"awa"_s, u"1"_s);
        std::optional<std::shared_ptr<AllUser>> result;
        EditUser *editor = openEditor(user, &result);
        retype(child<QLineEdit>(editor, u"nomLineEdit"_s), u"Autre"_s);
        click(editor, u"backButton"_s);
        QTRY_COMPARE(nav->dialogCount(), 0);
        // has_value shows the callback ran even though nothing was saved.
        QVERIFY(result.has_value());
        QCOMPARE(result->get(), user.get());
        QCOMPARE(user->nom, u"awa"_s);
        // Nothing is queued, because the back arrow sends nothing.
        QCOMPARE(Boxes::getUpdates()->length(), 0);
    }

    // --- The editor against the stand-in service ---

    void editorSaveWritesTheBoxThenSends()
    {
        StandinService service;
        QVERIFY(service.start());
        const QString shopId = serveSignedInShop(service);

        auto user = addUser(u"C7"_s, u"awa"_s, u"1"_s);
        std::optional<std::shared_ptr<AllUser>> result;
        EditUser *editor = openEditor(user, &result);
        // Read before saving, because the request's data must carry this same upid.
        const QString upid = editor->upidText();
        // A count of replacements in the users box before the save; the handler below compares
        // against it.
        const int replacedBefore = Boxes::getUsers()->replacedCount();
        int replacedAtRequest = -1;
        QString nomInBoxAtRequest;
        // Runs when the service has handled the request and records what the box held at that
        // moment. References to locals are safe because the test waits for the result before
        // returning, and the connection ends when the service is destroyed.
        connect(&service, &StandinService::requestHandled, this, [&](const StandinRequest &) {
            replacedAtRequest = Boxes::getUsers()->replacedCount();
            nomInBoxAtRequest = Boxes::getUsers()->get(BoxKey(std::uint32_t(user->boxKey()))).as<AllUser>()->nom;
        });

        retype(child<QLineEdit>(editor, u"nomLineEdit"_s), u"Awa Diop"_s);
        retype(child<QLineEdit>(editor, u"emailLineEdit"_s), u"awa@exemple.sn"_s);
        click(editor, u"updateButton"_s);
        // A 10 s limit, because this save makes a real HTTP round trip to the local service.
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
        QCOMPARE(result->get(), user.get());

        // Exactly one replacement had already happened when the request arrived, so the box is
        // written before the send.
        QCOMPARE(replacedAtRequest, replacedBefore + 1);
        QCOMPARE(nomInBoxAtRequest, u"Awa Diop"_s);
        const QList<StandinRequest> requests = service.requests();
        QCOMPARE(requests.size(), 1);
        const StandinRequest &r = requests.at(0);
        QCOMPARE(r.operation, u"users"_s);
        QCOMPARE(r.queryValue(u"update"_s), u"yes"_s);
        // The form fields must come in exactly this order.
        QCOMPARE(r.fieldNames(), (QStringList{u"token"_s, u"shopid"_s, u"avatar"_s, u"email"_s, u"role"_s, u"uid"_s,
                                              u"nom"_s, u"telephone"_s, u"device"_s, u"data"_s}));
        QCOMPARE(r.field(u"token"_s), SignedInShop::token());
        QCOMPARE(r.field(u"shopid"_s), SignedInShop::shopid());
        QCOMPARE(r.field(u"avatar"_s), u"default.png"_s);
        QCOMPARE(r.field(u"email"_s), u"awa@exemple.sn"_s);
        QCOMPARE(r.field(u"role"_s), u"1"_s);
        QCOMPARE(r.field(u"uid"_s), u"C7"_s);
        QCOMPARE(r.field(u"nom"_s), u"Awa Diop"_s);
        QCOMPARE(r.field(u"telephone"_s), u"77 123 45 67"_s);
        QCOMPARE(r.field(u"device"_s), SignedInShop::device());
        // The data field is a one-element JSON array. Its auteur is the shop token, not the user
        // uid. Its data holds the changed user's fields and its key is 1.
        QCOMPARE(r.field(u"data"_s),
                 (u"[{\"upid\":\"%1\",\"auteur\":\"%2\",\"table\":\"user\",\"action\":\"update\",\"data\":[{\"uid\":"
                  "\"C7\",\"avatar\":\"default.png\",\"role\":\"1\",\"email\":\"awa@exemple.sn\",\"nom\":\"Awa Diop\","
                  "\"telephone\":\"77 123 45 67\"}],\"key\":1}]"_s)
                     .arg(upid, SignedInShop::token()));
        // 200 is the status the service answered with; the changes below follow from that
        // delivery.
        QCOMPARE(r.status, 200);

        // Delivered: nothing queued, and no acknowledgement kept.
        QCOMPARE(Boxes::getUpdates()->length(), 0);
        // No acknowledgement is kept in the indates box.
        QCOMPARE(Boxes::getIndates()->length(), 0);
        // The service recorded exactly one change for the shop.
        QCOMPARE(service.changeLog(shopId).size(), 1);
    }

    // A block writes actif "0" to the box before sending and ignores any text typed into the
    // fields. The request uses the bloqued query and carries actif as its own field, and its data
    // carries the stored fields plus actif.
    void editorBlockStoresActifAndSends()
    {
        StandinService service;
        QVERIFY(service.start());
        serveSignedInShop(service);

        auto user = addUser(u"S1"_s, u"moussa"_s, u"3"_s);
        std::optional<std::shared_ptr<AllUser>> result;
        EditUser *editor = openEditor(user, &result);
        const QString upid = editor->upidText();
        QString actifAtRequest;
        connect(&service, &StandinService::requestHandled, this, [&](const StandinRequest &) {
            actifAtRequest = Boxes::getUsers()->get(BoxKey(std::uint32_t(user->boxKey()))).as<AllUser>()->actif;
        });
        // Typed texts are not applied by a block.
        retype(child<QLineEdit>(editor, u"nomLineEdit"_s), u"Autre nom"_s);
        // The block button acts at once; no save press comes first.
        click(editor, u"bloquerButton"_s);
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
        QCOMPARE(nav->dialogCount(), 0);

        // The box already held actif "0" when the request arrived, as the handler above records.
        QCOMPARE(user->actif, u"0"_s);
        // The typed name is ignored, so the stored name stays.
        QCOMPARE(user->nom, u"moussa"_s);
        QCOMPARE(actifAtRequest, u"0"_s);
        const QList<StandinRequest> requests = service.requests();
        QCOMPARE(requests.size(), 1);
        const StandinRequest &r = requests.at(0);
        QCOMPARE(r.operation, u"users"_s);
        // The query key is spelled "bloqued" here, and the test matches it as it is.
        QCOMPARE(r.queryValue(u"bloqued"_s), u"yes"_s);
        // Fewer form fields than a save: no avatar, email, role, uid, nom or telephone of their
        // own.
        QCOMPARE(r.fieldNames(), (QStringList{u"token"_s, u"shopid"_s, u"device"_s, u"actif"_s, u"data"_s}));
        QCOMPARE(r.field(u"actif"_s), u"0"_s);
        QCOMPARE(r.field(u"data"_s),
                 (u"[{\"upid\":\"%1\",\"auteur\":\"%2\",\"table\":\"user\",\"action\":\"update\",\"data\":[{\"uid\":"
                  "\"S1\",\"avatar\":\"default.png\",\"role\":\"3\",\"email\":\"contact@exemple.sn\",\"nom\":"
                  "\"moussa\",\"telephone\":\"77 123 45 67\",\"actif\":\"0\"}],\"key\":1}]"_s)
                     .arg(upid, SignedInShop::token()));
        QCOMPARE(Boxes::getUpdates()->length(), 0);
    }

    // Three ways of failing (offline, status 500, connection dropped) times save or block give six
    // rows.
    void editorUndeliveredChangeIsQueuedOnce_data()
    {
        // "offline" leaves the service unstarted, so the closed URL from init is used.
        QTest::addColumn<QString>("how"); // "offline", "500", "dropped"
        QTest::addColumn<bool>("block");

        // addRow names each row, for example "block, 500".
        for (const QString &how : {u"offline"_s, u"500"_s, u"dropped"_s}) {
            QTest::addRow("save, %s", qPrintable(how)) << how << false;
            QTest::addRow("block, %s", qPrintable(how)) << how << true;
        }
    }

    // However the send fails, the change must end up in the updates box exactly once. It is keyed
    // by the box key and upid, its author is the token, and its JSON has actif "0" at the end only
    // for a block.
    void editorUndeliveredChangeIsQueuedOnce()
    {
        QFETCH(QString, how);
        QFETCH(bool, block);

        StandinService service;
        // Only the two faulty-service rows start the service; offline relies on the closed URL set
        // in init.
        if (how != u"offline") {
            QVERIFY(service.start());
            serveSignedInShop(service);
            StandinFault fault;
            if (how == u"500") {
                fault.status = 500;
                fault.body = "{}";
            } else {
                // The "dropped" row closes the connection without any answer.
                fault.closeWithoutAnswer = true;
            }
            // The fault applies to requests for the users operation.
            service.setFault(u"users"_s, fault);
        }

        auto user = addUser(u"S1"_s, u"moussa"_s, u"4"_s);
        std::optional<std::shared_ptr<AllUser>> result;
        EditUser *editor = openEditor(user, &result);
        const QString upid = editor->upidText();
        click(editor, block ? u"bloquerButton"_s : u"updateButton"_s);
        // The callback must run even when the send fails, so the editor still closes.
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);

        const auto updates = queued();
        QCOMPARE(updates.size(), size_t(1));
        const AllUpdate &u = *updates.at(0);
        QCOMPARE(u.table, u"user"_s);
        QCOMPARE(u.action, u"update"_s);
        // keyp is the record's box key as decimal text.
        QCOMPARE(u.keyp, QString::number(user->boxKey()));
        QCOMPARE(u.upid, upid);
        QCOMPARE(u.auteur, SignedInShop::token());
        const QByteArray map = queuedMap(u);
        // QVERIFY2 prints the map when it fails, so a mismatch shows the real JSON.
        QVERIFY2(map.startsWith("{\"uid\":\"S1\",\"avatar\":\"default.png\",\"role\":\"4\""), map.constData());
        // A block appends actif as the last entry; a save leaves it out.
        QCOMPARE(map.endsWith(",\"actif\":\"0\"}"), block);
        // A failed send leaves no acknowledgement either.
        QCOMPARE(Boxes::getIndates()->length(), 0);
    }

    // A 400 ms delay keeps the first request pending. Meanwhile the update button shows its busy
    // indicator instead of text, and further presses on update or block do nothing: only one
    // request is sent and actif stays "1".
    void editorSecondPressWhileBusyDoesNothing()
    {
        StandinService service;
        QVERIFY(service.start());
        serveSignedInShop(service);
        StandinFault slow;
        // Long enough for the two extra clicks below to land while the request is still pending.
        slow.delayMs = 400;
        service.setFault(u"users"_s, slow);

        auto user = addUser(u"S1"_s, u"moussa"_s, u"3"_s);
        std::optional<std::shared_ptr<AllUser>> result;
        EditUser *editor = openEditor(user, &result);
        click(editor, u"updateButton"_s);
        // While busy, the button shows its busy indicator and has no text.
        QVERIFY(child<QPushButton>(editor, u"updateButton"_s)->text().isEmpty());
        QVERIFY(!child<QWidget>(child<QPushButton>(editor, u"updateButton"_s), u"busyIndicator"_s)->isHidden());
        // Both presses land during the delay; neither may start a second request or a block.
        click(editor, u"updateButton"_s);
        click(editor, u"bloquerButton"_s);
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);

        // Only the first press reached the service.
        QCOMPARE(service.requests().size(), 1);
        QCOMPARE(user->actif, u"1"_s);
        QCOMPARE(Boxes::getUpdates()->length(), 0);
    }

    // --- The contacts page ---

    void customerSearch_data()
    {
        // names lists the rows left in the Clients tab after typing; '\b' in typed stands for a
        // Backspace key press.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("names"); // rows of "Clients" afterwards

        // Matching ignores case: "DIO" finds "awa diop".
        QTest::newRow("part of a name in capitals") << u"DIO"_s << QStringList{u"awa diop"_s};
        // The phone is matched as stored, blanks included, so "123 45" finds "77 123 45 67"…
        QTest::newRow("phone part with its blanks") << u"123 45"_s << QStringList{u"awa diop"_s};
        // …while the same number typed without blanks matches nothing.
        QTest::newRow("whole phone without blanks") << u"771234567"_s << QStringList{};
        // Typing "x" and then deleting it must bring back the full customer list.
        QTest::newRow("typed then cleared") << u"x\b"_s << QStringList{u"awa diop"_s, u"moussa fall"_s};
        QTest::newRow("no match") << u"zzz"_s << QStringList{};
    }

    // Each character is typed one key at a time, so the filter reacts to every keystroke.
    void customerSearch()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, names);

        seedContacts();
        Customer *page = pushCustomer();
        auto *field = child<QLineEdit>(page, u"searchLineEdit"_s);
        // Watches the model while the filter changes and fails the test through QtTest if the
        // model's signals and row counts disagree.
        QAbstractItemModelTester tester(listModel(page), QAbstractItemModelTester::FailureReportingMode::QtTest);
        field->setFocus();
        // Backspace is sent as a key press; other characters go through keyClicks.
        for (QChar c : typed) {
            if (c == u'\b') {
                QTest::keyClick(field, Qt::Key_Backspace);
            } else {
                QTest::keyClicks(field, QString(c));
            }
        }
        QCOMPARE(rowNames(page), names);
        // The empty label is visible exactly when no rows remain.
        QCOMPARE(child<QLabel>(page, u"emptyLabel"_s)->isHidden(), !names.isEmpty());
    }

    // Only the two role "1" users appear under Clients, in the order they were stored. Each row
    // exposes its phone and a badge through custom roles: "C" for customers, "F" for suppliers.
    void customerRowsShowPhoneAndBadge()
    {
        seedContacts();
        Customer *page = pushCustomer();
        QAbstractItemModel *model = listModel(page);
        // The role "3" user is not counted among customers.
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->index(0, 0).data(ContactListModel::TelephoneRole).toString(), u"77 123 45 67"_s);
        QCOMPARE(model->index(0, 0).data(ContactListModel::BadgeRole).toString(), u"C"_s);
        click(page, u"fournisseursTabButton"_s);
        QCOMPARE(rowNames(page), (QStringList{u"Sow Fournitures"_s, u"Ba Quincaillerie"_s}));
        // The model pointer taken before the tab switch now serves the suppliers' rows.
        QCOMPARE(model->index(0, 0).data(ContactListModel::BadgeRole).toString(), u"F"_s);
    }

    // With no users at all, both tabs show the empty label.
    void customerEmptyBoxSaysNoContact()
    {
        Customer *page = pushCustomer();
        QVERIFY(!child<QLabel>(page, u"emptyLabel"_s)->isHidden());
        QCOMPARE(child<QLabel>(page, u"emptyLabel"_s)->text(), u"Aucun contact!"_s);
        // The suppliers tab shows the empty label too.
        click(page, u"fournisseursTabButton"_s);
        QVERIFY(!child<QLabel>(page, u"emptyLabel"_s)->isHidden());
    }

    // The search text is shared by both tabs, but each tab keeps the list from its last filtering.
    // "aw" leaves only "awa diop" in Clients. Switching to Fournisseurs shows both suppliers even
    // though the text is still "aw". Backspacing to "a" there leaves "Ba Quincaillerie", since
    // "Sow Fournitures" has no "a". Going back to Clients shows "awa diop" again.
    void customerEachTabKeepsItsList()
    {
        seedContacts();
        Customer *page = pushCustomer();
        auto *field = child<QLineEdit>(page, u"searchLineEdit"_s);
        QTest::keyClicks(field, u"aw"_s);
        QCOMPARE(rowNames(page), QStringList{u"awa diop"_s});

        // The tab switch keeps the typed text but does not filter the suppliers with it.
        click(page, u"fournisseursTabButton"_s);
        QCOMPARE(field->text(), u"aw"_s);
        QCOMPARE(rowNames(page), (QStringList{u"Sow Fournitures"_s, u"Ba Quincaillerie"_s}));
        field->setFocus();
        // Backspace turns "aw" into "a", which filters the suppliers tab.
        QTest::keyClick(field, Qt::Key_Backspace); // "a"
        QCOMPARE(rowNames(page), QStringList{u"Ba Quincaillerie"_s});

        // Switching back shows the customers list as it was last filtered.
        click(page, u"clientsTabButton"_s);
        QCOMPARE(rowNames(page), QStringList{u"awa diop"_s});
    }

    // Turns "awa diop" into a supplier from her history's editor. After both dialogs close, her
    // row stays in Clients with badge "F". A new search, however, lists customers only: typing "a"
    // leaves "moussa fall".
    void customerMadeSupplierStaysInItsTab()
    {
        seedContacts();
        Customer *page = pushCustomer();
        // Row 0 is "awa diop", the first customer stored.
        clickRow(page, 0);
        auto *history = qobject_cast<Client *>(nav->topDialog());
        QVERIFY(history);
        click(history, u"modifierButton"_s);
        auto *editor = qobject_cast<EditUser *>(nav->topDialog());
        QVERIFY(editor);
        auto *roles = child<QComboBox>(editor, u"roleComboBox"_s);
        roles->setFocus();
        QTest::keyClick(roles, Qt::Key_Down);
        click(editor, u"updateButton"_s);
        // Only the editor closes; the history under it stays open.
        QTRY_COMPARE(nav->dialogCount(), 1);
        click(history, u"backButton"_s);
        QTRY_COMPARE(nav->dialogCount(), 0);

        // The row stays in place without a new search…
        QCOMPARE(rowNames(page), (QStringList{u"awa diop"_s, u"moussa fall"_s}));
        QCOMPARE(listModel(page)->index(0, 0).data(ContactListModel::BadgeRole).toString(), u"F"_s);
        // Searched again, the tab holds customers only.
        QTest::keyClicks(child<QLineEdit>(page, u"searchLineEdit"_s), u"a"_s);
        // …but the new search drops her, since she is now a supplier.
        QCOMPARE(rowNames(page), QStringList{u"moussa fall"_s});
    }

    // typebise is a shop preference. "-" means the key is removed from the preferences.
    void customerAccent_data()
    {
        QTest::addColumn<QString>("typebise"); // "-": not set
        QTest::addColumn<QString>("colour");

        // Only "4" gives the first colour. "1", "5" and an unset key all give the other.
        QTest::newRow("4") << u"4"_s << u"#039708"_s;
        QTest::newRow("1") << u"1"_s << u"#003fa2"_s;
        QTest::newRow("5") << u"5"_s << u"#003fa2"_s;
        QTest::newRow("not set") << u"-"_s << u"#003fa2"_s;
    }

    void customerAccent()
    {
        QFETCH(QString, typebise);
        QFETCH(QString, colour);

        // Removing the key tests the value used when the preference is absent.
        if (typebise == u"-") {
            shop->prefs().remove(u"typebise"_s);
        } else {
            shop->prefs().setString(u"typebise"_s, typebise);
        }
        Customer *page = pushCustomer();
        // The active tab's style sheet sets its background to the colour; the inactive tab's style
        // sheet must not mention it at all.
        QVERIFY(child<QPushButton>(page, u"clientsTabButton"_s)->styleSheet().contains(u"background: "_s + colour));
        QVERIFY(!child<QPushButton>(page, u"fournisseursTabButton"_s)->styleSheet().contains(colour));
        click(page, u"fournisseursTabButton"_s);
        QVERIFY(child<QPushButton>(page, u"fournisseursTabButton"_s)->styleSheet().contains(colour));
    }

    // A Customer page embedded in the home shell hides its back arrow. One pushed onto the
    // navigator shows it, and pressing it returns to the home page.
    void customerBackArrowOnlyWhenPushed()
    {
        // The home page opens the contacts through its second navigation entry.
        nav->replaceWithHome();
        QWidget *home = nav->currentPage();
        click(home, u"navEntry2Button"_s);
        Customer *inShell = nullptr;
        // The assignment sits inside QTRY_VERIFY, so inShell holds the found page once the retry
        // succeeds.
        QTRY_VERIFY((inShell = home->findChild<Customer *>()) != nullptr);
        QTRY_VERIFY(inShell->isVisible());
        // Inside the shell, the back arrow is hidden.
        QVERIFY(child<QToolButton>(inShell, u"backButton"_s)->isHidden());

        Customer *pushed = pushCustomer();
        QVERIFY(!child<QToolButton>(pushed, u"backButton"_s)->isHidden());
        click(pushed, u"backButton"_s);
        // The back arrow pops the pushed page and returns to the home page.
        QTRY_COMPARE(nav->currentPage(), home);
    }

    // Row 1 opens moussa fall's history as a 1024-wide dialog whose left edge is at least 140 px.
    // A click at (5, 5) of its parent, outside the dialog, closes it. In the suppliers tab, row 0
    // opens a Provider.
    void customerRowsOpenHistoriesClearOfTheSidebar()
    {
        seedContacts();
        Customer *page = pushCustomer();
        // Row 1 is "moussa fall", the second customer stored.
        clickRow(page, 1);
        auto *history = qobject_cast<Client *>(nav->topDialog());
        QVERIFY(history);
        QCOMPARE(history->contact()->nom, u"moussa fall"_s);
        QCOMPARE(history->width(), 1024);
        // Leaves at least 140 px on the left free of the dialog.
        QVERIFY(history->geometry().left() >= 140);
        // Clicking the dialog's parent at (5, 5) lands outside the dialog and closes it.
        QTest::mouseClick(history->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5)); // outside
        QTRY_COMPARE(nav->dialogCount(), 0);

        // The same row click opens a Provider from the suppliers tab.
        click(page, u"fournisseursTabButton"_s);
        clickRow(page, 0);
        auto *supplier = qobject_cast<Provider *>(nav->topDialog());
        QVERIFY(supplier);
        QCOMPARE(child<QLabel>(supplier, u"nomLabel"_s)->text(), u"Sow Fournitures"_s);
    }

    // --- A customer's history ---

    void clientAmount_data()
    {
        // shown is the expected amount label; an empty shown means the amount could not be read.
        QTest::addColumn<QString>("mtc");
        QTest::addColumn<QString>("montant");
        QTest::addColumn<QString>("shown");

        // Amounts get a dot every three digits and a trailing "f": 5000 shows as "5.000f".
        QTest::newRow("no mtc") << u""_s << u"5000"_s << u"5.000f"_s;
        // A non-empty mtc wins over montant, and its blank is ignored: "5 000" with montant 120
        // still shows "5.000f".
        QTest::newRow("mtc with a blank") << u"5 000"_s << u"120"_s << u"5.000f"_s;
        QTest::newRow("three digits") << u""_s << u"999"_s << u"999f"_s;
        // Ten digits are shown without separators.
        QTest::newRow("ten digits") << u""_s << u"1234567890"_s << u"1234567890f"_s;
        // An amount that is not a number leaves the label empty.
        QTest::newRow("unreadable") << u""_s << u"cinq"_s << u""_s;
    }

    // The sale is stored as a credit sale (type "2") dated June 8; only the amount and the day are
    // checked here.
    void clientAmount()
    {
        QFETCH(QString, mtc);
        QFETCH(QString, montant);
        QFETCH(QString, shown);

        auto user = addUser(u"C1"_s, u"awa"_s, u"1"_s);
        // The microseconds in the date must not stop it from being read.
        addSale(u"C1"_s, u"2"_s, u"2024-06-08 17:45:12.345678"_s, montant, mtc);
        Client *page = openClient(user);
        QCOMPARE(child<QLabel>(page, u"amountLabel"_s)->text(), shown);
        // The day is shown as day-month-year followed by one blank.
        QCOMPARE(child<QLabel>(page, u"dayLabel"_s)->text(), u"08-06-2024 "_s);
    }

    // The time at the end of each word is hours and minutes taken from the sale's date.
    void clientRows_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("word");

        // Type "1" gives badge "V" and "Cash : ", type "2" gives "C" and "Crédit: ", type "3"
        // gives "D" and "Dép.: ". The date may carry seconds with or without a fraction, or stop
        // at the minutes.
        QTest::newRow("settled sale") << u"1"_s << u"2024-06-08 17:45:12.345678"_s << u"V"_s << u"08-06-2024 "_s
                                      << u"Cash : 17:45"_s;
        QTest::newRow("credit sale") << u"2"_s << u"2024-12-31 08:05:59"_s << u"C"_s << u"31-12-2024 "_s
                                     << u"Crédit: 08:05"_s;
        QTest::newRow("other") << u"3"_s << u"2024-01-02 23:59"_s << u"D"_s << u"02-01-2024 "_s << u"Dép.: 23:59"_s;
        // When the date cannot be read, the day is empty and the word keeps its text without a
        // time.
        QTest::newRow("unreadable date") << u"1"_s << u"hier"_s << u"V"_s << u""_s << u"Cash : "_s;
    }

    // Each row adds one sale for C1 and one for C2. Only C1's sale may be listed, with the fields
    // chosen by the row.
    void clientRows()
    {
        QFETCH(QString, type);
        QFETCH(QString, date);
        QFETCH(QString, badge);
        QFETCH(QString, day);
        QFETCH(QString, word);

        auto user = addUser(u"C1"_s, u"awa"_s, u"1"_s);
        addUser(u"C2"_s, u"moussa"_s, u"1"_s);
        // C2's sale must not appear, and it shares its vid with C1's sale, so the list must go by
        // client.
        addSale(u"C2"_s, u"2"_s, u"2024-06-08 10:00:00"_s, u"100"_s, u""_s); // another customer's
        addSale(u"C1"_s, type, date, u"2500"_s, u""_s);
        Client *page = openClient(user);
        // One row only: the other customer's sale is filtered out.
        QCOMPARE(page->findChildren<QPushButton *>(u"transactionButton"_s).size(), 1);
        QCOMPARE(child<QLabel>(page, u"badgeLabel"_s)->text(), badge);
        QCOMPARE(child<QLabel>(page, u"dayLabel"_s)->text(), day);
        QCOMPARE(child<QLabel>(page, u"wordLabel"_s)->text(), word);
        QCOMPARE(child<QLabel>(page, u"amountLabel"_s)->text(), u"2.500f"_s);
        QCOMPARE(child<QLabel>(page, u"historiqueLabel"_s)->text(), u"Historique des achâts de awa"_s);
        QVERIFY(child<QLabel>(page, u"emptyLabel"_s)->isHidden());
    }

    // With no sales, the history shows the empty label.
    void clientWithoutSalesSaysSo()
    {
        auto user = addUser(u"C1"_s, u"awa"_s, u"1"_s);
        Client *page = openClient(user);
        QVERIFY(!child<QLabel>(page, u"emptyLabel"_s)->isHidden());
        // The text is matched exactly as the page shows it.
        QCOMPARE(child<QLabel>(page, u"emptyLabel"_s)->text(), u"Pas de trasaction"_s);
    }

    // A transaction row opens its receipt over the history. Closing the receipt leaves the history
    // as the top dialog.
    void clientRowOpensItsReceipt()
    {
        auto user = addUser(u"C1"_s, u"awa"_s, u"1"_s);
        addSale(u"C1"_s, u"2"_s, u"2024-06-08 17:45:12"_s, u"2500"_s, u""_s);
        Client *page = openClient(user);
        // There is a single sale, so this finds its row.
        click(page, u"transactionButton"_s);
        auto *receipt = qobject_cast<Achat *>(nav->topDialog());
        QVERIFY(receipt);
        click(receipt, u"fermerButton"_s);
        // Only the receipt closes; the history stays open.
        QTRY_COMPARE(nav->dialogCount(), 1);
        QCOMPARE(nav->topDialog(), static_cast<QWidget *>(page));
    }

    // After a save in the editor, the history's name label and its title must show the new name
    // without reopening.
    void clientRenameShowsAtOnce()
    {
        auto user = addUser(u"C1"_s, u"awa"_s, u"1"_s);
        Client *page = openClient(user);
        click(page, u"modifierButton"_s);
        auto *editor = qobject_cast<EditUser *>(nav->topDialog());
        QVERIFY(editor);
        retype(child<QLineEdit>(editor, u"nomLineEdit"_s), u"Awa Diop"_s);
        click(editor, u"updateButton"_s);
        // Only the editor closes; the history stays open.
        QTRY_COMPARE(nav->dialogCount(), 1);
        // The history shows the new name without being reopened.
        QCOMPARE(child<QLabel>(page, u"nomLabel"_s)->text(), u"Awa Diop"_s);
        QCOMPARE(child<QLabel>(page, u"historiqueLabel"_s)->text(), u"Historique des achâts de Awa Diop"_s);
    }

    // A click outside the editor closes only the editor. The history still holds the same user
    // object, the typed name is dropped and nothing is queued.
    void clientTapOutsideTheEditorKeepsTheCustomer()
    {
        auto user = addUser(u"C1"_s, u"awa"_s, u"1"_s);
        Client *page = openClient(user);
        click(page, u"modifierButton"_s);
        auto *editor = qobject_cast<EditUser *>(nav->topDialog());
        QVERIFY(editor);
        retype(child<QLineEdit>(editor, u"nomLineEdit"_s), u"Autre"_s);
        // Clicking the editor's parent at (5, 5) lands outside the editor.
        QTest::mouseClick(editor->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_COMPARE(nav->dialogCount(), 1);
        // The history still holds the original record; the click discarded the edit.
        QCOMPARE(page->contact().get(), user.get());
        QCOMPARE(child<QLabel>(page, u"nomLabel"_s)->text(), u"awa"_s);
        // Nothing is queued, because the outside click saves nothing.
        QCOMPARE(Boxes::getUpdates()->length(), 0);
    }

    // --- A supplier's history ---

    void providerCells_data()
    {
        // prix is the expected price cell (from achat); montant is the expected amount cell, achat
        // × quant.
        QTest::addColumn<QString>("achat");
        QTest::addColumn<QString>("quant");
        QTest::addColumn<QString>("prix");
        QTest::addColumn<QString>("montant");

        // 1500 × 2 = 3000, shown as "3.000f".
        QTest::newRow("price with a blank") << u"1 500"_s << u"2"_s << u"1.500f"_s << u"3.000f"_s;
        // The quantity cell shows quant as stored ("1 200"), while 500 × 1200 = 600000 shows as
        // "600.000f".
        QTest::newRow("quantity with a blank") << u"500"_s << u"1 200"_s << u"500f"_s << u"600.000f"_s;
        // 1000000 × 10000 = 10000000000, eleven digits, shown without separators.
        QTest::newRow("ten digits") << u"1 000 000"_s << u"10000"_s << u"1.000.000f"_s << u"10000000000f"_s;
        // When the price cannot be read, both price and amount are empty.
        QTest::newRow("unreadable price") << u"1x0"_s << u"2"_s << u""_s << u""_s;
        // The price shows, but 999999999999 × 99999999999 is about 10^23, far beyond a 64-bit
        // integer, so the amount is left empty.
        QTest::newRow("too large to multiply") << u"999999999999"_s << u"99999999999"_s << u"999999999999f"_s
                                               << u""_s;
    }

    // One receipt, so cellTexts can read the page directly.
    void providerCells()
    {
        QFETCH(QString, achat);
        QFETCH(QString, quant);
        QFETCH(QString, prix);
        QFETCH(QString, montant);

        auto supplier = addUser(u"F1"_s, u"Sow"_s, u"2"_s);
        addProduct(u"P1"_s, u"Riz"_s);
        // The fractional seconds must not stop the date from being read.
        addReceipt(u"F1"_s, u"P1"_s, achat, quant, u"2024-06-10 09:00:00.000"_s);
        Provider *page = openProvider(supplier);
        // The date cell uses the same day-month-year form as the customer history.
        QCOMPARE(cellTexts(page), (QStringList{u"10-06-2024 "_s, u"Riz"_s, prix, quant, montant}));
    }

    // The supplier's two receipts are listed as receiptRow widgets in the order stored; F2's
    // receipt is left out. The cells show the product name found by pid and amounts computed as
    // price × quantity.
    void providerProductAndDate()
    {
        auto supplier = addUser(u"F1"_s, u"Sow"_s, u"2"_s);
        addUser(u"F2"_s, u"Ba"_s, u"2"_s);
        addProduct(u"P1"_s, u"Riz"_s);
        // A second product with the same pid; the expected row shows this later name.
        addProduct(u"P1"_s, u"Riz parfumé"_s);
        // A date with a "T" between day and time is accepted too.
        addReceipt(u"F1"_s, u"P1"_s, u"100"_s, u"1"_s, u"2024-06-10T09:00:00"_s);
        addReceipt(u"F2"_s, u"P1"_s, u"100"_s, u"1"_s, u"2024-06-10 09:00:00"_s); // another supplier's
        // An unknown pid and an unreadable date leave the product and date cells empty, while
        // price, quantity and amount (100 × 3) still show.
        addReceipt(u"F1"_s, u"P9"_s, u"100"_s, u"3"_s, u"le 10 juin"_s);
        Provider *page = openProvider(supplier);
        const auto rows = page->findChildren<QWidget *>(u"receiptRow"_s);
        QCOMPARE(rows.size(), 2);
        // Rows are compared one by one, in the order the receipts were stored.
        QCOMPARE(cellTexts(rows.at(0)), (QStringList{u"10-06-2024 "_s, u"Riz parfumé"_s, u"100f"_s, u"1"_s, u"100f"_s}));
        // The row for the unknown pid "P9" with its unreadable date.
        QCOMPARE(cellTexts(rows.at(1)), (QStringList{u""_s, u""_s, u"100f"_s, u"3"_s, u"300f"_s}));
        QCOMPARE(child<QLabel>(page, u"historiqueLabel"_s)->text(), u"Historique des fournitures de Sow"_s);
    }

    // With no receipts, the history shows the empty label while keeping its column headers.
    void providerWithoutReceiptsSaysSo()
    {
        auto supplier = addUser(u"F1"_s, u"Sow"_s, u"2"_s);
        Provider *page = openProvider(supplier);
        QVERIFY(!child<QLabel>(page, u"emptyLabel"_s)->isHidden());
        QCOMPARE(child<QLabel>(page, u"emptyLabel"_s)->text(), u"Pas de trasaction"_s);
        // The column headers are still shown with no rows under them.
        QCOMPARE(child<QLabel>(page, u"dateHeaderLabel"_s)->text(), u"Date"_s);
        QVERIFY(child<QLabel>(page, u"montantHeaderLabel"_s)->isVisible());
    }

    // The supplier's name label and its history title update as soon as the editor saves.
    void providerRenameShowsAtOnce()
    {
        auto supplier = addUser(u"F1"_s, u"Sow"_s, u"2"_s);
        Provider *page = openProvider(supplier);
        click(page, u"modifierButton"_s);
        auto *editor = qobject_cast<EditUser *>(nav->topDialog());
        QVERIFY(editor);
        retype(child<QLineEdit>(editor, u"nomLineEdit"_s), u"Sow et Fils"_s);
        click(editor, u"updateButton"_s);
        // Only the editor closes; the supplier history stays open.
        QTRY_COMPARE(nav->dialogCount(), 1);
        QCOMPARE(child<QLabel>(page, u"nomLabel"_s)->text(), u"Sow et Fils"_s);
        QCOMPARE(child<QLabel>(page, u"historiqueLabel"_s)->text(), u"Historique des fournitures de Sow et Fils"_s);
    }
};

QTEST_MAIN(TestContacts)
#include "tst_contacts.moc"
