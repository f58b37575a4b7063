#pragma once

// Ends the calling process together with every process it started, at once: the descendants first, each
// by its own process id, then the caller itself. Nothing outside the caller's own tree is touched (no
// process group is signalled), so the shell or test runner that started the client carries on.

#include <sys/types.h>

#include <vector>

namespace tivora::platform {

// The ids of every living descendant of the process, children before their own children.
std::vector<pid_t> descendantProcesses(pid_t root);

// Kills every descendant of the calling process, then ends the process with the exit code. Destructors and
// exit handlers do not run.
[[noreturn]] void exitProcessTree(int exitCode = 0);

} // namespace tivora::platform
