/*
 * Sets up a signed-in shop: the store and preferences share the temporary directory, the session
 * keys go into preferences, and the fake connectivity is installed.
 */
#include "signedinshop.h"

#include "platform/net/fakeconnectivity.h"

SignedInShop::SignedInShop()
    : m_store(m_dir.path())
    , m_prefs(m_dir.path())
    , m_connectivity(std::make_unique<FakeConnectivity>(true))
{
    m_prefs.setString(QStringLiteral("token"), token());
    m_prefs.setString(QStringLiteral("uid"), uid());
    m_prefs.setString(QStringLiteral("shopid"), shopid());
    m_prefs.setString(QStringLiteral("device"), device());
    m_prefs.setString(QStringLiteral("boutique"), boutique());
    m_prefs.setString(QStringLiteral("typebise"), QStringLiteral("1"));
    m_prefs.setString(QStringLiteral("role"), QStringLiteral("4"));

    Connectivity::setInstance(m_connectivity.get());
}

SignedInShop::~SignedInShop()
{
    // Cleared in the body, before the member destructors free the fake it points at.
    Connectivity::setInstance(nullptr);
}
