#pragma once

// The process's crash-dump writer, in place of a minidump kit.
//
// While an ExceptionHandler exists, the fatal signals (SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS, SIGTRAP)
// are caught on an alternate stack. The first crash of the process writes one file "<id>.dmp" directly
// into the dump folder, <id> being a random unique id in the 8-4-4-4-12 hexadecimal form, and then hands
// the signal on to the handlers that were in force before, so the process ends as it would have without
// this one. Only async-signal-safe calls run once a signal has arrived.
//
// The dump is text: the signal, its code and fault address, the process and thread ids, the return
// addresses of the crashing thread and a copy of /proc/self/maps to place them in their libraries.
//
// One handler can be installed per process; destroying it puts the previous handlers back.

#include <string>

namespace tivora::platform {

class ExceptionHandler
{
public:
    explicit ExceptionHandler(const std::string &dumpFolder);
    ~ExceptionHandler();
    ExceptionHandler(const ExceptionHandler &) = delete;
    ExceptionHandler &operator=(const ExceptionHandler &) = delete;

    // False when another handler was installed already or sigaction refused.
    bool isInstalled() const { return m_installed; }
    const std::string &dumpFolder() const { return m_dumpFolder; }

private:
    std::string m_dumpFolder;
    bool m_installed = false;
};

} // namespace tivora::platform
