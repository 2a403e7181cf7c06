#include "crm/customer.h"

#include "models/alluser.h"
#include "models/boxes.h"
#include "navigation/src/titlebar.h"

#include <QListWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
QListWidget *names(const Boxes::Users &users, const QString &objectName)
{
    auto *list = new QListWidget;
    list->setObjectName(objectName);
    for (const auto &user : users) {
        list->addItem(user->nom + QStringLiteral("  ") + user->telephone);
    }
    return list;
}
} // namespace

Customer::Customer(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("customerWidget"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new TitleBar(QStringLiteral("Contacts"), false, this));
    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("contactsTabWidget"));
    tabs->addTab(names(Boxes::getAllClients(), QStringLiteral("clientsListWidget")), QStringLiteral("Clients"));
    tabs->addTab(names(Boxes::getAllFournisseurs(), QStringLiteral("fournisseursListWidget")), QStringLiteral("Fournisseurs"));
    column->addWidget(tabs, 1);
}
