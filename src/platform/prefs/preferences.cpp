#include "platform/prefs/preferences.h"

#include "common/apppaths.h"
#include "platform/prefs/deletionhold.h"
#include "platform/prefs/keychaincredentialstore.h"
#include "platform/prefs/privatefile.h"
#include "store/boxfilesystem.h"
#include "store/wholefile.h"

#include <QDir>
#include <QStandardPaths>
#include <QtDebug>

namespace {
Preferences *g_instance = nullptr;
std::unique_ptr<Preferences> g_default;
} // namespace

Preferences::Preferences(const QString &filePath, std::shared_ptr<CredentialStore> credentials)
    : m_filePath(filePath)
    , m_credentials(std::move(credentials))
{
}

Preferences::~Preferences()
{
    if (g_instance == this) {
        g_instance = nullptr;
    }
}

Preferences &Preferences::instance()
{
    if (g_instance == nullptr) {
        if (!g_default) {
            g_default = createDefault();
            g_default->load();
        }
        g_instance = g_default.get();
    }
    return *g_instance;
}

void Preferences::setInstance(Preferences *preferences)
{
    g_instance = preferences;
}

QString Preferences::defaultDirectory()
{
    QString dir = qEnvironmentVariable("VUNO_DATA_DIR");
    if (dir.isEmpty()) {
        dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    }
    dir = QDir::cleanPath(dir);
    AppPaths::ensurePrivateDir(dir);
    return dir;
}

std::unique_ptr<Preferences> Preferences::createDefault()
{
    const QDir dir(defaultDirectory());
    // A demo shop or a test under VUNO_DATA_DIR keeps its own token.
    QString service = QStringLiteral("Vuno");
    if (qEnvironmentVariableIsSet("VUNO_DATA_DIR")) {
        service += QStringLiteral(" (") + dir.absolutePath() + QStringLiteral(")");
    }
    auto credentials = std::make_shared<KeychainCredentialStore>(service, dir.filePath(QStringLiteral("credentials.json")));
    return std::make_unique<Preferences>(dir.filePath(QStringLiteral("preferences.json")), std::move(credentials));
}

bool Preferences::load()
{
    m_values.clear();
    m_order.clear();
    m_token.reset();
    m_error.clear();
    Json object;
    QString error;
    if (!PrivateFile::readObject(m_filePath, &object, &error)) {
        m_error = error;
        m_readOnly = true;
        m_loaded = false;
        return false;
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = JsonText::text(it.key());
        if (!it.value().is_string()) {
            m_values.clear();
            m_order.clear();
            m_error = QStringLiteral("the value of \"%1\" is not a text").arg(key);
            m_readOnly = true;
            m_loaded = false;
            return false;
        }
        if (key == tokenKey()) {
            continue;
        }
        m_values.insert(key, JsonText::stringOf(it.value()));
        m_order.append(key);
    }
    m_readOnly = false;
    m_loaded = true;
    return true;
}

const QString &Preferences::token() const
{
    // Read from the credential store at the first use only, so that a start
    // that never needs the token never wakes the credential service.
    if (!m_token) {
        // The credential service may answer through a nested event loop: the
        // caller must not be deleted under it meanwhile.
        const DeletionHold hold;
        m_token = m_credentials ? m_credentials->read(tokenKey()) : QString();
    }
    return *m_token;
}

QString Preferences::getString(const QString &key) const
{
    if (key == tokenKey()) {
        return token();
    }
    return m_values.value(key);
}

bool Preferences::containsKey(const QString &key) const
{
    if (key == tokenKey()) {
        return !token().isNull();
    }
    return m_values.contains(key);
}

bool Preferences::writeToken(const QString &value, QString *error)
{
    const DeletionHold hold;
    if (m_credentials && m_credentials->write(tokenKey(), value)) {
        m_token = value;
        return true;
    }
    if (error) {
        *error = m_credentials ? m_credentials->errorString() : QString();
    }
    // The store may hold the old token, or part of a write: it says which.
    m_token.reset();
    return false;
}

bool Preferences::setString(const QString &key, const QString &value, QString *error)
{
    return setStrings({{key, value}}, error);
}

bool Preferences::setStrings(const Entries &entries, QString *error)
{
    bool saved = true;
    const auto refuse = [&saved, error](const QString &why) {
        if (saved && error) {
            *error = why;
        }
        saved = false;
    };
    // An absent value is the caller's fault, not the disk's: nothing is
    // written, so that no half of the caller's set reaches the file.
    for (const auto &[key, value] : entries) {
        if (value.isNull()) {
            qWarning().noquote() << QStringLiteral("Preference \"%1\": an absent value cannot be written.").arg(key);
            refuse(QStringLiteral("la valeur de « %1 » manque").arg(key));
            return false;
        }
    }
    const QHash<QString, QString> values = m_values;
    const QStringList order = m_order;
    bool toFile = false;
    for (const auto &[key, value] : entries) {
        if (key == tokenKey()) {
            if (QString why; !writeToken(value, &why)) {
                refuse(why);
            }
            continue;
        }
        if (!m_values.contains(key)) {
            m_order.append(key);
        }
        m_values.insert(key, value);
        toFile = true;
    }
    if (toFile) {
        if (QString why; !persist(&why)) {
            refuse(why);
            m_values = values;
            m_order = order;
        }
    }
    return saved;
}

bool Preferences::remove(const QString &key, QString *error)
{
    if (key == tokenKey()) {
        const DeletionHold hold;
        if (!m_credentials || m_credentials->remove(key)) {
            m_token = QString();
            return true;
        }
        if (error) {
            *error = m_credentials->errorString();
        }
        m_token.reset();
        return false;
    }
    if (!m_values.contains(key)) {
        return true;
    }
    const QHash<QString, QString> values = m_values;
    const QStringList order = m_order;
    m_values.remove(key);
    m_order.removeOne(key);
    if (!persist(error)) {
        m_values = values;
        m_order = order;
        return false;
    }
    return true;
}

QStringList Preferences::keys() const
{
    QStringList out = m_order;
    if (!token().isNull()) {
        out.append(tokenKey());
    }
    return out;
}

bool Preferences::persist(QString *error)
{
    // A file that could not be read is never replaced: it may still hold
    // the user's settings.
    if (m_readOnly) {
        if (error) {
            *error = m_error;
        }
        return false;
    }
    // In the order the keys were first written.
    Json object = Json::object();
    for (const QString &key : std::as_const(m_order)) {
        object[JsonText::key(key)] = JsonText::key(m_values.value(key));
    }
    QString why;
    WholeFile::Holds holds = WholeFile::Holds::Earlier;
    if (!PrivateFile::writeObject(m_files ? *m_files : *BoxFileSystem::standard(), m_filePath, object, &why, &holds)) {
        if (holds == WholeFile::Holds::New) {
            // The file took the new text though its folder could not be
            // synced: memory follows the file, as the credential file does.
            qWarning().noquote()
                << QStringLiteral("Preferences saved to %1, its folder not synced: %2").arg(m_filePath, why);
            return true;
        }
        qWarning().noquote() << QStringLiteral("Preferences could not be saved to %1: %2").arg(m_filePath, why);
        if (error) {
            *error = why;
        }
        return false;
    }
    return true;
}
