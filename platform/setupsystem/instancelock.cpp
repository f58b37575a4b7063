#include "instancelock.h"

#include <QDir>
#include <QStandardPaths>

namespace tivora::platform {

namespace {

QString lockFileName(const QString &programName)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QLatin1Char('/') + programName + QStringLiteral(".lock");
}

} // namespace

InstanceLock::InstanceLock(const QString &programName)
    : m_fileName(lockFileName(programName))
    , m_file(m_fileName)
{
    // Only a dead holder frees the lock, however long a live one has held it.
    m_file.setStaleLockTime(0);
}

bool InstanceLock::tryLock()
{
    return m_file.isLocked() || m_file.tryLock(0);
}

} // namespace tivora::platform
