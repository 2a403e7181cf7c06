#include "closedport.h"
#include "servedshop.h"
#include "signedinshop.h"
#include "testrecords.h"

#include "common/clock.h"
#include "crm/edituser.h"
#include "models/boxes.h"
#include "models/records.h"
#include "navigation/navigator.h"
#include "platform/net/jsontext.h"
#include "platform/picker/filechooser.h"
#include "standinservice.h"
#include "store/box.h"

#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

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
    return storeRecord(Boxes::getUsers(), u);
}

template <typename T> T *child(QWidget *parent, const QString &name)
{
    T *widget = parent->findChild<T *>(name);
    if (!widget) {
        qFatal("no %s", qPrintable(name));
    }
    return widget;
}

void click(QWidget *parent, const QString &name)
{
    QTest::mouseClick(child<QAbstractButton>(parent, name), Qt::LeftButton);
}

// Replaces the whole text of a field by typing.
void retype(QLineEdit *field, const QString &text)
{
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

std::vector<std::shared_ptr<AllUpdate>> queued()
{
    return Boxes::getUpdates()->records<AllUpdate>();
}

QByteArray queuedMap(const AllUpdate &update)
{
    return JsonText::write(JsonText::fromBox(update.data->at(0)));
}

// A red square as PNG, padded after its end to exactly `size` bytes.
QByteArray redPicture(qint64 size)
{
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qFatal("cannot write %s", qPrintable(path));
    }
    file.write(bytes);
    return path;
}

// The colour at the middle of a label's picture.
QColor middleOf(QLabel *label)
{
    const QImage image = label->pixmap().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

const QDateTime kNow(QDate(2024, 6, 10), QTime(9, 30));

} // namespace

class TestContacts : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SignedInShop> shop;
    std::unique_ptr<Navigator> nav;

    // Opens the editor as the histories do; `result` gets what it closed with.
    EditUser *openEditor(const std::shared_ptr<AllUser> &user, std::optional<std::shared_ptr<AllUser>> *result = nullptr)
    {
        return EditUser::open(user, this, [result](const std::shared_ptr<AllUser> &r) {
            if (result) {
                *result = r;
            }
        });
    }

    // Chooses the picture and waits until the circle shows it (a red square).
    static bool choosePicture(EditUser *editor, const QString &path)
    {
        FileChooser::setHandler([path]() -> std::optional<QString> { return path; });
        click(editor, u"cameraButton"_s);
        auto *picture = child<QLabel>(editor, u"pictureLabel"_s);
        return QTest::qWaitFor([picture] { return middleOf(picture) == QColor(Qt::red); });
    }

private slots:
    void init()
    {
        qputenv("VUNO_NET_LOOPBACK_ONLY", "1");
        // A send that should not happen (or a send "offline") fails there.
        qputenv("VUNO_SERVICE_URL", closedServiceUrl());
        Clock::setFixed(kNow.toMSecsSinceEpoch());
        shop = std::make_unique<SignedInShop>();
        nav = std::make_unique<Navigator>();
        nav->resize(1400, 900);
        nav->show();
    }

    void cleanup()
    {
        nav.reset();
        shop.reset();
        FileChooser::resetHandler();
        Clock::reset();
        qunsetenv("VUNO_SERVICE_URL");
    }

    // --- The contact editor ---

    void editorPhoneCheck_data()
    {
        QTest::addColumn<QString>("telephone");
        QTest::addColumn<QString>("message"); // empty: accepted

        QTest::newRow("empty") << u""_s << u"Veillez saisir un numéro"_s;
        QTest::newRow("a letter") << u"77 12a 45 67"_s << u"Veillez saisir un numéro"_s;
        QTest::newRow("eight digits") << u"77 123 45 6"_s << u"Le numéro saisi est invalide"_s;
        QTest::newRow("not a 7") << u"66 123 45 67"_s << u"Le numéro saisi est invalide"_s;
        QTest::newRow("nine digits from 7") << u"77 123 45 67"_s << u""_s;
    }

    void editorPhoneCheck()
    {
        QFETCH(QString, telephone);
        QFETCH(QString, message);

        auto user = addUser(u"C1"_s, u"awa"_s, u"1"_s, u"77 000 00 00"_s);
        EditUser *editor = openEditor(user);
        // Set as a paste would, past the mask, so the check itself is what refuses.
        child<QLineEdit>(editor, u"telephoneLineEdit"_s)->setText(telephone);
        click(editor, u"updateButton"_s);

        auto *error = child<QLabel>(editor, u"telephoneErrorLabel"_s);
        if (message.isEmpty()) {
            QVERIFY(error->isHidden());
            QTRY_COMPARE(nav->dialogCount(), 0);
            QCOMPARE(user->telephone, telephone);
        } else {
            QVERIFY(!error->isHidden());
            QCOMPARE(error->text(), message);
            QCOMPARE(nav->dialogCount(), 1);
            QCOMPARE(user->telephone, u"77 000 00 00"_s);
            QCOMPARE(Boxes::getUpdates()->length(), 0);
        }
    }

    void editorPhoneFieldShowsStoredPhoneThroughMask()
    {
        auto user = addUser(u"C1"_s, u"awa"_s, u"1"_s, u"771234567"_s);
        EditUser *editor = openEditor(user);
        auto *field = child<QLineEdit>(editor, u"telephoneLineEdit"_s);
        QCOMPARE(field->text(), u"77 123 45 67"_s);
        retype(field, u"781112233"_s);
        QCOMPARE(field->text(), u"78 111 22 33"_s);
    }

    void editorPictureSizeLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("taken");

        QTest::newRow("100000 bytes") << qint64(100000) << true;
        QTest::newRow("100001 bytes") << qint64(100001) << false;
    }

    void editorPictureSizeLimit()
    {
        QFETCH(qint64, size);
        QFETCH(bool, taken);

        QTemporaryDir dir;
        const QByteArray bytes = redPicture(size);
        QCOMPARE(bytes.size(), size);
        const QString path = writeFile(dir, u"photo.png"_s, bytes);
        auto user = addUser(u"C1"_s, u"awa"_s, u"1"_s);
        user->avatar = QString::fromLatin1(QByteArray("old picture").toBase64());
        EditUser *editor = openEditor(user);
        QVERIFY(choosePicture(editor, path));
        click(editor, u"updateButton"_s);
        QTRY_COMPARE(nav->dialogCount(), 0);

        const QString expected = taken ? QString::fromLatin1(bytes.toBase64())
                                       : QString::fromLatin1(QByteArray("old picture").toBase64());
        QCOMPARE(user->avatar, expected);
        const auto updates = queued();
        QCOMPARE(updates.size(), size_t(1));
        const QByteArray avatarEntry = "\"avatar\":\"" + expected.toLatin1() + "\"";
        QVERIFY(queuedMap(*updates.at(0)).contains(avatarEntry));
    }

    void editorRoleThenNameSavesBoth()
    {
        auto user = addUser(u"C1"_s, u"awa"_s, u"1"_s);
        EditUser *editor = openEditor(user);
        auto *roles = child<QComboBox>(editor, u"roleComboBox"_s);
        QCOMPARE(roles->count(), 2);
        QCOMPARE(roles->itemText(0), u"CLIENT"_s);
        QCOMPARE(roles->itemText(1), u"FOURNISSEUR"_s);
        QCOMPARE(roles->currentIndex(), 0);
        roles->setFocus();
        QTest::keyClick(roles, Qt::Key_Down);
        QCOMPARE(roles->currentText(), u"FOURNISSEUR"_s);
        retype(child<QLineEdit>(editor, u"nomLineEdit"_s), u"Awa Fall"_s);
        QCOMPARE(roles->currentText(), u"FOURNISSEUR"_s);
        click(editor, u"updateButton"_s);
        QTRY_COMPARE(nav->dialogCount(), 0);

        QCOMPARE(user->role, u"2"_s);
        QCOMPARE(user->nom, u"Awa Fall"_s);
        QCOMPARE(user->email, u"contact@exemple.sn"_s); // untouched, kept
        const auto stored = Boxes::getUsers()->get(BoxKey(std::uint32_t(user->boxKey()))).as<AllUser>();
        QCOMPARE(stored->role, u"2"_s);
        QCOMPARE(stored->nom, u"Awa Fall"_s);
    }

    void editorNameTypedBeforePictureIsKept()
    {
        QTemporaryDir dir;
        const QByteArray bytes = redPicture(500);
        const QString path = writeFile(dir, u"photo.jpg"_s, bytes);
        auto user = addUser(u"C1"_s, u"awa"_s, u"1"_s);
        EditUser *editor = openEditor(user);
        retype(child<QLineEdit>(editor, u"nomLineEdit"_s), u"Awa Ndiaye"_s);
        QVERIFY(choosePicture(editor, path));
        QCOMPARE(child<QLineEdit>(editor, u"nomLineEdit"_s)->text(), u"Awa Ndiaye"_s);
        click(editor, u"updateButton"_s);
        QTRY_COMPARE(nav->dialogCount(), 0);
        QCOMPARE(user->nom, u"Awa Ndiaye"_s);
        QCOMPARE(user->avatar, QString::fromLatin1(bytes.toBase64()));
    }

    void editorStaffRoleOfTheCreationFormIsKept()
    {
        auto user = addUser(u"S1"_s, u"moussa"_s, u"Vendeur"_s);
        EditUser *editor = openEditor(user);
        auto *roles = child<QComboBox>(editor, u"roleComboBox"_s);
        QCOMPARE(roles->count(), 2);
        QCOMPARE(roles->itemText(0), u"VENDEUR"_s);
        QCOMPARE(roles->itemText(1), u"GÉRANT"_s);
        QCOMPARE(roles->currentIndex(), -1);
        QVERIFY(!child<QPushButton>(editor, u"bloquerButton"_s)->isHidden());
        click(editor, u"updateButton"_s);
        QTRY_COMPARE(nav->dialogCount(), 0);
        QCOMPARE(user->role, u"Vendeur"_s);
    }

    void editorBlockButton_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("actif");
        QTest::addColumn<QString>("text"); // empty: no button

        QTest::newRow("customer") << u"1"_s << u"1"_s << u""_s;
        QTest::newRow("supplier") << u"2"_s << u"1"_s << u""_s;
        QTest::newRow("active seller") << u"3"_s << u"1"_s << u"Bloquer"_s;
        QTest::newRow("blocked manager") << u"4"_s << u"0"_s << u"Activer"_s;
    }

    void editorBlockButton()
    {
        QFETCH(QString, role);
        QFETCH(QString, actif);
        QFETCH(QString, text);

        auto user = addUser(u"U1"_s, u"awa"_s, role);
        user->actif = actif;
        EditUser *editor = openEditor(user);
        auto *button = child<QPushButton>(editor, u"bloquerButton"_s);
        QCOMPARE(button->isHidden(), text.isEmpty());
        if (!text.isEmpty()) {
            QCOMPARE(button->text(), text);
        }
    }

    void editorBackArrowClosesWithTheRecordUnsaved()
    {
        auto user = addUser(u"C1"_s, u"awa"_s, u"1"_s);
        std::optional<std::shared_ptr<AllUser>> result;
        EditUser *editor = openEditor(user, &result);
        retype(child<QLineEdit>(editor, u"nomLineEdit"_s), u"Autre"_s);
        click(editor, u"backButton"_s);
        QTRY_COMPARE(nav->dialogCount(), 0);
        QVERIFY(result.has_value());
        QCOMPARE(result->get(), user.get());
        QCOMPARE(user->nom, u"awa"_s);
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
        const QString upid = editor->upidText();
        const int replacedBefore = Boxes::getUsers()->replacedCount();
        int replacedAtRequest = -1;
        QString nomInBoxAtRequest;
        connect(&service, &StandinService::requestHandled, this, [&](const StandinRequest &) {
            replacedAtRequest = Boxes::getUsers()->replacedCount();
            nomInBoxAtRequest = Boxes::getUsers()->get(BoxKey(std::uint32_t(user->boxKey()))).as<AllUser>()->nom;
        });

        retype(child<QLineEdit>(editor, u"nomLineEdit"_s), u"Awa Diop"_s);
        retype(child<QLineEdit>(editor, u"emailLineEdit"_s), u"awa@exemple.sn"_s);
        click(editor, u"updateButton"_s);
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
        QCOMPARE(result->get(), user.get());

        QCOMPARE(replacedAtRequest, replacedBefore + 1);
        QCOMPARE(nomInBoxAtRequest, u"Awa Diop"_s);
        const QList<StandinRequest> requests = service.requests();
        QCOMPARE(requests.size(), 1);
        const StandinRequest &r = requests.at(0);
        QCOMPARE(r.operation, u"users"_s);
        QCOMPARE(r.queryValue(u"update"_s), u"yes"_s);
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
        QCOMPARE(r.field(u"data"_s),
                 (u"[{\"upid\":\"%1\",\"auteur\":\"%2\",\"table\":\"user\",\"action\":\"update\",\"data\":[{\"uid\":"
                  "\"C7\",\"avatar\":\"default.png\",\"role\":\"1\",\"email\":\"awa@exemple.sn\",\"nom\":\"Awa Diop\","
                  "\"telephone\":\"77 123 45 67\"}],\"key\":1}]"_s)
                     .arg(upid, SignedInShop::token()));
        QCOMPARE(r.status, 200);

        // Delivered: nothing queued, and no acknowledgement kept.
        QCOMPARE(Boxes::getUpdates()->length(), 0);
        QCOMPARE(Boxes::getIndates()->length(), 0);
        QCOMPARE(service.changeLog(shopId).size(), 1);
    }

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
        click(editor, u"bloquerButton"_s);
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
        QCOMPARE(nav->dialogCount(), 0);

        QCOMPARE(user->actif, u"0"_s);
        QCOMPARE(user->nom, u"moussa"_s);
        QCOMPARE(actifAtRequest, u"0"_s);
        const QList<StandinRequest> requests = service.requests();
        QCOMPARE(requests.size(), 1);
        const StandinRequest &r = requests.at(0);
        QCOMPARE(r.operation, u"users"_s);
        QCOMPARE(r.queryValue(u"bloqued"_s), u"yes"_s);
        QCOMPARE(r.fieldNames(), (QStringList{u"token"_s, u"shopid"_s, u"device"_s, u"actif"_s, u"data"_s}));
        QCOMPARE(r.field(u"actif"_s), u"0"_s);
        QCOMPARE(r.field(u"data"_s),
                 (u"[{\"upid\":\"%1\",\"auteur\":\"%2\",\"table\":\"user\",\"action\":\"update\",\"data\":[{\"uid\":"
                  "\"S1\",\"avatar\":\"default.png\",\"role\":\"3\",\"email\":\"contact@exemple.sn\",\"nom\":"
                  "\"moussa\",\"telephone\":\"77 123 45 67\",\"actif\":\"0\"}],\"key\":1}]"_s)
                     .arg(upid, SignedInShop::token()));
        QCOMPARE(Boxes::getUpdates()->length(), 0);
    }

    void editorUndeliveredChangeIsQueuedOnce_data()
    {
        QTest::addColumn<QString>("how"); // "offline", "500", "dropped"
        QTest::addColumn<bool>("block");

        for (const QString &how : {u"offline"_s, u"500"_s, u"dropped"_s}) {
            QTest::addRow("save, %s", qPrintable(how)) << how << false;
            QTest::addRow("block, %s", qPrintable(how)) << how << true;
        }
    }

    void editorUndeliveredChangeIsQueuedOnce()
    {
        QFETCH(QString, how);
        QFETCH(bool, block);

        StandinService service;
        if (how != u"offline") {
            QVERIFY(service.start());
            serveSignedInShop(service);
            StandinFault fault;
            if (how == u"500") {
                fault.status = 500;
                fault.body = "{}";
            } else {
                fault.closeWithoutAnswer = true;
            }
            service.setFault(u"users"_s, fault);
        }

        auto user = addUser(u"S1"_s, u"moussa"_s, u"4"_s);
        std::optional<std::shared_ptr<AllUser>> result;
        EditUser *editor = openEditor(user, &result);
        const QString upid = editor->upidText();
        click(editor, block ? u"bloquerButton"_s : u"updateButton"_s);
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);

        const auto updates = queued();
        QCOMPARE(updates.size(), size_t(1));
        const AllUpdate &u = *updates.at(0);
        QCOMPARE(u.table, u"user"_s);
        QCOMPARE(u.action, u"update"_s);
        QCOMPARE(u.keyp, QString::number(user->boxKey()));
        QCOMPARE(u.upid, upid);
        QCOMPARE(u.auteur, SignedInShop::token());
        const QByteArray map = queuedMap(u);
        QVERIFY2(map.startsWith("{\"uid\":\"S1\",\"avatar\":\"default.png\",\"role\":\"4\""), map.constData());
        QCOMPARE(map.endsWith(",\"actif\":\"0\"}"), block);
        QCOMPARE(Boxes::getIndates()->length(), 0);
    }

    void editorSecondPressWhileBusyDoesNothing()
    {
        StandinService service;
        QVERIFY(service.start());
        serveSignedInShop(service);
        StandinFault slow;
        slow.delayMs = 400;
        service.setFault(u"users"_s, slow);

        auto user = addUser(u"S1"_s, u"moussa"_s, u"3"_s);
        std::optional<std::shared_ptr<AllUser>> result;
        EditUser *editor = openEditor(user, &result);
        click(editor, u"updateButton"_s);
        QVERIFY(child<QPushButton>(editor, u"updateButton"_s)->text().isEmpty());
        QVERIFY(!child<QWidget>(child<QPushButton>(editor, u"updateButton"_s), u"busyIndicator"_s)->isHidden());
        click(editor, u"updateButton"_s);
        click(editor, u"bloquerButton"_s);
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);

        QCOMPARE(service.requests().size(), 1);
        QCOMPARE(user->actif, u"1"_s);
        QCOMPARE(Boxes::getUpdates()->length(), 0);
    }
};

QTEST_MAIN(TestContacts)
#include "tst_contacts.moc"
