#include "processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace tivora::platform {

namespace {

using Clock = std::chrono::steady_clock;

// The executable's file name of a process, empty when it cannot be read (gone, a zombie, another
// user's process, a kernel thread).
QString executableName(pid_t pid)
{
    QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    if (target.isEmpty())
        return QString();
    static const QString deleted = QStringLiteral(" (deleted)");
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    return QFileInfo(target).fileName();
}

// The real uid of a process from the first field of its "Uid:" line; -1 when it cannot be read.
long long realUid(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Files of /proc report no size, so they are read whole rather than up to an end they announce.
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("Uid:")) {
            const QList<QByteArray> fields = line.mid(4).simplified().split(' ');
            bool ok = false;
            const long long uid = fields.value(0).toLongLong(&ok);
            return ok ? uid : -1;
        }
    }
    return -1;
}

bool isOurs(pid_t pid)
{
    return realUid(pid) == static_cast<long long>(::getuid());
}

// Waits until none of the still-marked processes runs or the deadline passes.
void waitGone(std::vector<EndedProcess> &results, const QString &exeName, Clock::time_point deadline)
{
    for (;;) {
        bool allGone = true;
        for (EndedProcess &result : results) {
            if (!result.ended && !isProcessRunning(result.pid, exeName))
                result.ended = true;
            allGone = allGone && result.ended;
        }
        if (allGone || Clock::now() >= deadline)
            return;
        QThread::msleep(10);
    }
}

} // namespace

std::vector<pid_t> findProcessesByExecutable(const QString &exeName)
{
    std::vector<pid_t> pids;
    if (exeName.isEmpty())
        return pids;
    const pid_t self = ::getpid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const pid_t pid = static_cast<pid_t>(entry.toLong(&numeric));
        if (!numeric || pid <= 0 || pid == self)
            continue;
        if (executableName(pid) == exeName && isOurs(pid))
            pids.push_back(pid);
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

bool isProcessRunning(pid_t pid, const QString &exeName)
{
    return executableName(pid) == exeName;
}

std::vector<EndedProcess> endProcesses(const std::vector<pid_t> &pids, const QString &exeName,
                                       std::chrono::milliseconds grace)
{
    std::vector<EndedProcess> results;
    for (const pid_t pid : pids) {
        EndedProcess result;
        result.pid = pid;
        if (::kill(pid, SIGTERM) != 0) {
            result.error = errno;
            result.ended = result.error == ESRCH;
        }
        results.push_back(result);
    }
    waitGone(results, exeName, Clock::now() + grace);

    bool killed = false;
    for (EndedProcess &result : results) {
        if (result.ended)
            continue;
        if (::kill(result.pid, SIGKILL) != 0) {
            result.error = errno;
            result.ended = result.error == ESRCH;
        }
        killed = true;
    }
    if (killed)
        waitGone(results, exeName, Clock::now() + grace);
    return results;
}

} // namespace tivora::platform
