/*
 * Drives the app's real screens through QTest so tests can make one change each: expense, product,
 * receipt or register opening. `makeChange` opens the writer's page or dialog, clicks the button
 * that brings up its form, and hands that form to `press`. `press` types each field, runs the
 * caller's hook, then clicks the button that makes the change. Each step reports the first missing
 * widget as text, so a test can tell which part of the screen was not there.
 */
#include "writers.h"

#include "crm/depense.h"
#include "models/allproduct.h"
#include "models/boxes.h"
#include "navigation/dashboard/add_caisse.h"
#include "navigation/dashboard/dashboards.h"
#include "navigation/navigator.h"
#include "product/addeur.h"
#include "product/stock.h"
#include "store/box.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Skips a null button without a word; the missing form then shows up as "no form" or "no field"
// from `press`.
void click(QWidget *button)
{
    if (button) {
        QTest::mouseClick(button, Qt::LeftButton);
    }
}

// Types the fields in list order, then looks up the button, so a missing button is reported only
// after all fields are filled. `beforePress` runs only once every field and the button were found.
QString press(QWidget *form, const QList<std::pair<QString, QString>> &typed, const QString &button,
              const std::function<void()> &beforePress)
{
    if (!form) {
        return u"no form"_s;
    }
    for (const auto &[name, text] : typed) {
        auto *field = form->findChild<QLineEdit *>(name);
        if (!field) {
            return u"no field "_s + name;
        }
        // keyClicks appends to any text already in the field; it does not clear it.
        QTest::keyClicks(field, text);
    }
    auto *pressed = form->findChild<QPushButton *>(button);
    if (!pressed) {
        return u"no button "_s + button;
    }
    if (beforePress) {
        beforePress();
    }
    click(pressed);
    return QString();
}

} // namespace

// Polls for up to 10000 ms while processing events, because the product tile may appear only after
// the page loads; returns false on timeout.
bool Writers::fillCart(Dashboards *sales)
{
    QPushButton *tile = nullptr;
    if (!QTest::qWaitFor(
            [&] {
                tile = sales->findChild<QPushButton *>(u"productTileButton"_s);
                return tile && tile->isVisible();
            },
            10000)) {
        return false;
    }
    QTest::mouseClick(tile, Qt::LeftButton);
    auto *recu = sales->findChild<QLineEdit *>(u"recuLineEdit"_s);
    QTest::keyClicks(recu, u"1500"_s);
    // Reports success only if the typed amount actually reached the field.
    return !recu->text().isEmpty();
}

// Each branch opens its screen, clicks through to the form and presses it; an unknown writer name
// gives "no writer " followed by the name.
QString Writers::makeChange(Navigator &nav, const QString &writer, const std::function<void()> &beforePress)
{
    if (writer == u"expense"_s) {
        auto *page = new Depense;
        nav.push(page);
        click(page->findChild<QPushButton *>(u"nouvelleDepenseButton"_s));
        return press(nav.topDialog(), {{u"motifLineEdit"_s, u"Transport"_s}, {u"montantLineEdit"_s, u"2500"_s}},
                     u"creerButton"_s, beforePress);
    }
    if (writer == u"product"_s) {
        auto *stock = new Stock;
        nav.push(stock);
        click(stock->findChild<QPushButton *>(u"addButton"_s));
        return press(nav.topDialog(),
                     {{u"upceanLineEdit"_s, u"6112"_s}, {u"nomLineEdit"_s, u"Mil"_s}, {u"prixLineEdit"_s, u"900"_s}},
                     u"ajouterButton"_s, beforePress);
    }
    if (writer == u"receipt"_s) {
        // The receipt form is built on the last product in the store and shown as a dialog, so
        // `press` gets it directly rather than through `topDialog`.
        auto *form = new Addeur(Boxes::getProducts()->lastRecord<AllProduct>());
        nav.showDialog(form);
        click(form->findChild<QPushButton *>(u"newProviderButton"_s));
        return press(form,
                     {{u"quantLineEdit"_s, u"5"_s},
                      {u"prixLineEdit"_s, u"250"_s},
                      {u"providerNameLineEdit"_s, u"Sow"_s},
                      {u"phoneLineEdit"_s, u"771234567"_s}},
                     u"creerButton"_s, beforePress);
    }
    if (writer == u"opening"_s) {
        auto *sales = new Dashboards;
        nav.push(sales);
        if (!fillCart(sales)) {
            return u"no product tile"_s;
        }
        // No register is open: VENTE asks for one first.
        click(sales->findChild<QPushButton *>(u"venteButton"_s));
        const QString fond = u"1000"_s;
        // qobject_cast returns null if the top dialog is not an AddCaisse, and `press` then
        // returns "no form".
        return press(qobject_cast<AddCaisse *>(nav.topDialog()),
                     {{u"fondLineEdit"_s, fond},
                      {u"omLineEdit"_s, fond},
                      {u"waveLineEdit"_s, fond},
                      {u"paypalLineEdit"_s, fond},
                      {u"carteLineEdit"_s, fond}},
                     u"demarrerButton"_s, beforePress);
    }
    return u"no writer "_s + writer;
}
