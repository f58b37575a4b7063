#pragma once

// Finding and ending the running processes of a program by its executable file.

#include <QString>

#include <chrono>
#include <sys/types.h>
#include <vector>

namespace tivora::platform {

// Ids of the processes of this user (their real uid is ours) whose executable file is named exeName,
// in ascending order; the calling process is never among them. The name is compared with the whole file
// name of /proc/<pid>/exe (a " (deleted)" suffix of a replaced file ignored), not with the short name
// the kernel keeps, which is cut at 15 characters.
std::vector<pid_t> findProcessesByExecutable(const QString &exeName);

// Whether pid is still a running process whose executable is named exeName (an ended process that its
// parent has not reaped yet no longer counts).
bool isProcessRunning(pid_t pid, const QString &exeName);

struct EndedProcess
{
    pid_t pid = 0;
    bool ended = false; // gone by the end of the wait
    int error = 0;      // errno of a refused signal, 0 when none
};

// Ends the processes found for exeName: SIGTERM to each, SIGKILL to those still running after `grace`,
// then waits up to `grace` again for them to be gone. One result per process, in the order of pids.
std::vector<EndedProcess> endProcesses(const std::vector<pid_t> &pids, const QString &exeName,
                                       std::chrono::milliseconds grace);

} // namespace tivora::platform
