#include "platform/processtree/processtree.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

namespace tivora::platform {

namespace {

// The parent of a process from /proc/<pid>/stat, or -1 when the process is gone or the line is unreadable.
pid_t parentOf(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE *file = std::fopen(path, "re");
    if (!file)
        return -1;
    char line[1024];
    const size_t length = std::fread(line, 1, sizeof line - 1, file);
    std::fclose(file);
    line[length] = '\0';
    // "pid (command) state ppid ...": the command may hold spaces and parentheses, so read after the last ')'.
    const char *close = std::strrchr(line, ')');
    if (!close)
        return -1;
    char state = 0;
    int parent = -1;
    if (std::sscanf(close + 1, " %c %d", &state, &parent) != 2)
        return -1;
    // A zombie is already over; it only waits for its parent to collect it.
    if (state == 'Z')
        return -1;
    return static_cast<pid_t>(parent);
}

std::multimap<pid_t, pid_t> childrenByParent()
{
    std::multimap<pid_t, pid_t> children;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return children;
    while (dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (!end || *end != '\0' || pid <= 0)
            continue;
        const pid_t parent = parentOf(static_cast<pid_t>(pid));
        if (parent > 0)
            children.emplace(parent, static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    return children;
}

} // namespace

std::vector<pid_t> descendantProcesses(pid_t root)
{
    const std::multimap<pid_t, pid_t> children = childrenByParent();
    std::vector<pid_t> found;
    std::vector<pid_t> pending{root};
    while (!pending.empty()) {
        const pid_t parent = pending.back();
        pending.pop_back();
        const auto range = children.equal_range(parent);
        for (auto it = range.first; it != range.second; ++it) {
            found.push_back(it->second);
            pending.push_back(it->second);
        }
    }
    return found;
}

void exitProcessTree(int exitCode)
{
    const pid_t self = ::getpid();
    // Stop the tree first so that no descendant starts another process while it is being ended, then end every
    // process found in either look.
    const std::vector<pid_t> descendants = descendantProcesses(self);
    for (pid_t pid : descendants)
        ::kill(pid, SIGSTOP);
    for (pid_t pid : descendantProcesses(self))
        ::kill(pid, SIGKILL);
    for (pid_t pid : descendants)
        ::kill(pid, SIGKILL);
    std::fflush(nullptr);
    ::_exit(exitCode);
}

} // namespace tivora::platform
