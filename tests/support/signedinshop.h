#pragma once

#include "recordstore.h"
#include "tempdatadir.h"
#include "temppreferences.h"

#include <QString>

#include <memory>

class FakeConnectivity;

// A signed-in shop for screen and writer tests: a fresh data directory with
// the seventeen record boxes open, preferences in memory holding a session
// (token, uid, shopid, device, shop name, business type) and a fake
// connectivity check, all installed as the program's instances for the
// fixture's lifetime.
//
//     SignedInShop shop;              // online by default
//     shop.connectivity().setReachable(false);
//     shop.prefs().setString(u"tva"_s, u"18"_s);
class SignedInShop
{
public:
    static QString token() { return QStringLiteral("tok-awa"); }
    static QString uid() { return QStringLiteral("1716000000000"); }
    static QString shopid() { return QStringLiteral("SHOP-1"); }
    static QString device() { return QStringLiteral("{\"computerName\":\"caisse-1\"}"); }
    static QString boutique() { return QStringLiteral("Chez Awa"); }

    SignedInShop();
    ~SignedInShop();
    SignedInShop(const SignedInShop &) = delete;
    SignedInShop &operator=(const SignedInShop &) = delete;

    TempDataDir &dir() { return m_dir; }
    BoxStore &store() { return m_store; }
    Preferences &prefs() { return m_prefs; }
    FakeConnectivity &connectivity() { return *m_connectivity; }

private:
    TempDataDir m_dir;
    RecordStore m_store;
    TempPreferences m_prefs;
    std::unique_ptr<FakeConnectivity> m_connectivity;
};
