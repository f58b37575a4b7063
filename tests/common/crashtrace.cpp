/*
 * Prints the stacks of the process's threads when one of five fatal signals arrives, then lets
 * that signal end the process. installCrashTrace prepares everything beforehand, including the
 * process id as text in g_pid. On a fault, onFault forks a child that becomes gdb and attaches to
 * the parent, which waits for it. The handler then restores the default action and raises the
 * signal again, so the exit status still names the original signal.
 */
#include "crashtrace.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <sys/wait.h>
#include <unistd.h>

// The sanitizers report faults themselves.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TIVORA_CRASH_TRACE 0
#else
#define TIVORA_CRASH_TRACE 1
#endif

namespace tivora::test {

#if TIVORA_CRASH_TRACE
namespace {

constexpr const char *kDebugger = "/usr/bin/gdb";
// Written before any fault: the handler may only call what is safe in a signal handler.
char g_pid[16];

void onFault(int signal)
{
    static const char header[] = "\n*** the test died of a fatal signal; the stacks of its threads follow ***\n";
    if (::write(STDERR_FILENO, header, sizeof header - 1) < 0) {
        // Nothing to report it to.
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        ::execl(kDebugger, "gdb", "-nx", "-batch", "-p", g_pid, "-ex", "thread apply all bt 40",
                static_cast<char *>(nullptr));
        ::_exit(127);
    }
    // A failed fork skips the wait, and a gdb that cannot start ends the child with 127; either
    // way the signal is raised again.
    if (child > 0) {
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace
#endif

void installCrashTrace()
{
#if TIVORA_CRASH_TRACE
    const char *wanted = std::getenv("TIVORA_TEST_CRASH_TRACE");
    if (!wanted || !*wanted || ::access(kDebugger, X_OK) != 0)
        return;
    std::snprintf(g_pid, sizeof g_pid, "%d", static_cast<int>(::getpid()));
    struct sigaction action
    {};
    action.sa_handler = onFault;
    sigemptyset(&action.sa_mask);
    // Resets the action on entry, so the same fault inside onFault ends the process instead of
    // re-entering it.
    action.sa_flags = SA_RESETHAND;
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        ::sigaction(signal, &action, nullptr);
#endif
}

} // namespace tivora::test
