#pragma once

// A lock that one process of a program holds at a time: a lock file named after the program in the
// user's runtime folder. A lock left by a process that has died is taken over.

#include <QLockFile>
#include <QString>

namespace tivora::platform {

class InstanceLock
{
public:
    explicit InstanceLock(const QString &programName);

    // Takes the lock unless another process (or another InstanceLock of this process) holds it; true
    // when this object holds it now. The lock is held until the object is destroyed.
    bool tryLock();
    bool isLocked() const { return m_file.isLocked(); }
    QString fileName() const { return m_fileName; }

private:
    QString m_fileName;
    QLockFile m_file;
};

} // namespace tivora::platform
