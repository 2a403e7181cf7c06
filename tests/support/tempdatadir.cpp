/*
 * Points VUNO_DATA_DIR at a temporary directory while the object lives, then restores the
 * variable.
 */
#include "tempdatadir.h"

#include <QtGlobal>

TempDataDir::TempDataDir()
    : m_previous(qgetenv("VUNO_DATA_DIR"))
    , m_hadPrevious(qEnvironmentVariableIsSet("VUNO_DATA_DIR"))
{
    qputenv("VUNO_DATA_DIR", m_dir.path().toUtf8());
}

TempDataDir::~TempDataDir()
{
    // Set-but-empty and unset both read back as empty, so the flag decides between restoring and
    // unsetting.
    if (m_hadPrevious) {
        qputenv("VUNO_DATA_DIR", m_previous);
    } else {
        qunsetenv("VUNO_DATA_DIR");
    }
}

QString TempDataDir::path() const
{
    return m_dir.path();
}

QString TempDataDir::filePath(const QString &name) const
{
    return m_dir.filePath(name);
}
