#include "signedinshop.h"

#include "models/recordadapters.h"
#include "platform/net/fakeconnectivity.h"
#include "platform/prefs/memorycredentialstore.h"
#include "platform/prefs/preferences.h"
#include "store/boxstore.h"

SignedInShop::SignedInShop()
    : m_store(std::make_unique<BoxStore>())
    , m_connectivity(std::make_unique<FakeConnectivity>(true))
{
    BoxStore::setInstance(m_store.get());
    m_store->init(m_dir.path());
    registerRecordAdapters(*m_store);
    openRecordBoxes(*m_store);

    m_prefs = std::make_unique<Preferences>(m_dir.filePath(QStringLiteral("preferences.json")),
                                            std::make_shared<MemoryCredentialStore>());
    m_prefs->load();
    Preferences::setInstance(m_prefs.get());
    m_prefs->setString(QStringLiteral("token"), token());
    m_prefs->setString(QStringLiteral("uid"), uid());
    m_prefs->setString(QStringLiteral("shopid"), shopid());
    m_prefs->setString(QStringLiteral("device"), device());
    m_prefs->setString(QStringLiteral("boutique"), boutique());
    m_prefs->setString(QStringLiteral("typebise"), QStringLiteral("1"));
    m_prefs->setString(QStringLiteral("role"), QStringLiteral("4"));

    Connectivity::setInstance(m_connectivity.get());
}

SignedInShop::~SignedInShop()
{
    Connectivity::setInstance(nullptr);
    Preferences::setInstance(nullptr);
    BoxStore::setInstance(nullptr);
    m_prefs.reset();
    m_store.reset();
}
