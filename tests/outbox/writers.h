#pragma once

#include <QString>

#include <functional>

class Dashboards;
class Navigator;

// The writers' real screens, driven as a cashier would, for the tests that
// follow one change from its button to the service.
namespace Writers {

// One "Riz" (the till's product) into the cart of `sales`, paid with 1500.
bool fillCart(Dashboards *sales);

// Makes one change through the screen of `writer` on `nav`: "expense" (a
// "Transport" of 2500), "product" ("Mil" at 900), "receipt" (5 of the
// shop's last product from the new supplier "Sow"), "opening" (a register
// opened at 1000 from the till, with one "Riz" in the cart). `beforePress`
// runs just before the press that makes the change. Returns what went
// wrong, or an empty text once the button is pressed.
QString makeChange(Navigator &nav, const QString &writer, const std::function<void()> &beforePress = {});

} // namespace Writers
