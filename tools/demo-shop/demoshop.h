#pragma once

#include <QString>

// Writes a signed-in demo shop into a data directory, through the box store
// and the preference store the program itself uses: the shop's preferences,
// its owner (a contact and a team account with the role "Gerant"), a dozen
// products with barcodes and prices (or a menu and two tables for a
// restaurant) and two customers.
//
// When the web service answers, the owner is signed up ("?e=connexions") and
// the shop created ("?e=createShop") there, and the token and shop id it gives
// back are kept, so that the shop's changes are accepted by it. When no
// service answers, the account and the shop are written into the data file of
// the stand-in service that scripts/run.sh starts for the directory
// (DIR/standin-service.sqlite). Either way the service then holds one create
// change per record written here, so the first synchronisation brings the
// whole shop back instead of emptying it.
class DemoShop
{
public:
    struct Options {
        QString directory;
        bool restaurant = false;
        QString ownerName = QStringLiteral("Awa Ndiaye");
        QString phone = QStringLiteral("77 123 45 67"); // as the phone mask shows it
        QString password; // empty: a random one
        QString secondShop; // the name of a second shop of the same owner on the service; empty: none
    };

    struct Result {
        bool ok = false;
        QString error;
        bool online = false;   // the service signed the owner up and made the shop
        QString serviceNote;   // why the service was not used, when it was not
        QString serviceFile;   // the stand-in data file seeded instead, when it was
        QString shopid;
        QString secondShopid; // when a second shop was asked for
        QString phoneDigits;   // what the local login asks for
        QString password;
    };

    // Needs a Qt application object (the service calls run a local event loop).
    // Refuses a directory that already holds a shop.
    static Result write(const Options &options);
};
