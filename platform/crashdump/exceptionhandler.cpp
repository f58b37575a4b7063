#include "platform/crashdump/exceptionhandler.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace tivora::platform {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS, SIGTRAP};
constexpr std::size_t kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);
constexpr std::size_t kPathCapacity = 4096;
constexpr std::size_t kAltStackBytes = 256 * 1024;
constexpr int kMaxFrames = 128;

// Everything the signal handler reads is prepared at install time: it may not allocate.
struct InstalledState
{
    char folder[kPathCapacity] = {};
    std::size_t folderLength = 0;
    struct sigaction previous[kSignalCount] = {};
    stack_t previousStack = {};
    void *altStack = nullptr;
    bool ownsAltStack = false;
};

std::mutex g_installMutex;
InstalledState *g_state = nullptr; // set while a handler is installed
std::atomic<bool> g_crashing{false};

// ---- async-signal-safe helpers ----

class SafeWriter
{
public:
    explicit SafeWriter(int fd)
        : m_fd(fd)
    {}

    void text(const char *s) { raw(s, std::strlen(s)); }
    void raw(const char *data, std::size_t size)
    {
        while (size > 0) {
            const ssize_t written = ::write(m_fd, data, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return;
            data += written;
            size -= static_cast<std::size_t>(written);
        }
    }
    void number(long long value)
    {
        char buffer[32];
        std::size_t pos = sizeof(buffer);
        const bool negative = value < 0;
        unsigned long long magnitude =
            negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
        do {
            buffer[--pos] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (negative)
            buffer[--pos] = '-';
        raw(buffer + pos, sizeof(buffer) - pos);
    }
    void hex(std::uintptr_t value)
    {
        char buffer[2 + 2 * sizeof(value)];
        std::size_t pos = sizeof(buffer);
        do {
            buffer[--pos] = "0123456789abcdef"[value & 0xf];
            value >>= 4;
        } while (value != 0);
        buffer[--pos] = 'x';
        buffer[--pos] = '0';
        raw(buffer + pos, sizeof(buffer) - pos);
    }

private:
    int m_fd;
};

void fillRandom(unsigned char *bytes, std::size_t size)
{
    long got = ::syscall(SYS_getrandom, bytes, size, 1 /* GRND_NONBLOCK */);
    if (got == static_cast<long>(size))
        return;
    // No entropy available: mix the clock, the process and the thread, still unique enough per crash.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t seed = static_cast<std::uint64_t>(now.tv_sec) * 1000000007ULL ^
                         static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(::getpid()) << 32) ^
                         static_cast<std::uint64_t>(::syscall(SYS_gettid));
    for (std::size_t i = 0; i < size; ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        bytes[i] = static_cast<unsigned char>(seed);
    }
}

// folder + "/" + 8-4-4-4-12 hex id + ".dmp"; false when it does not fit.
bool buildDumpPath(const InstalledState &state, char *out, std::size_t capacity)
{
    constexpr std::size_t kIdLength = 36;
    if (state.folderLength + 1 + kIdLength + 4 + 1 > capacity)
        return false;
    std::memcpy(out, state.folder, state.folderLength);
    std::size_t pos = state.folderLength;
    out[pos++] = '/';
    unsigned char bytes[16];
    fillRandom(bytes, sizeof(bytes));
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40); // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80); // variant 1
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out[pos++] = '-';
        out[pos++] = "0123456789abcdef"[bytes[i] >> 4];
        out[pos++] = "0123456789abcdef"[bytes[i] & 0xf];
    }
    std::memcpy(out + pos, ".dmp", 5);
    return true;
}

void copyFile(const char *path, SafeWriter &out)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        out.raw(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
}

void writeDump(const InstalledState &state, int signo, const siginfo_t *info)
{
    char path[kPathCapacity];
    if (!buildDumpPath(state, path, sizeof(path)))
        return;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return; // the folder is missing or not writable: the crash goes unrecorded
    SafeWriter out(fd);
    out.text("TIVORA-CRASH-DUMP 1\nsignal ");
    out.number(signo);
    out.text("\ncode ");
    out.number(info ? info->si_code : 0);
    out.text("\naddress ");
    out.hex(info ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0);
    out.text("\npid ");
    out.number(::getpid());
    out.text("\ntid ");
    out.number(::syscall(SYS_gettid));
    out.text("\nframes\n");
    void *frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    for (int i = 0; i < count; ++i) {
        out.hex(reinterpret_cast<std::uintptr_t>(frames[i]));
        out.text("\n");
    }
    out.text("maps\n");
    copyFile("/proc/self/maps", out);
    ::fsync(fd);
    ::close(fd);
}

void restorePrevious(const InstalledState &state)
{
    for (std::size_t i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &state.previous[i], nullptr);
}

void onFatalSignal(int signo, siginfo_t *info, void *)
{
    InstalledState *state = g_state;
    if (g_crashing.exchange(true)) {
        // Another thread is writing the dump; it ends the process once done. Wait for that, but not
        // forever, in case a chained handler lets the process go on.
        for (int i = 0; i < 100; ++i) {
            timespec pause{0, 50 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
    } else if (state) {
        writeDump(*state, signo, info);
    }
    if (state)
        restorePrevious(*state);
    else
        ::signal(signo, SIG_DFL);
    // A fault re-executes its instruction on return and so reaches the previous handler; a signal that
    // was sent (abort, kill, raise) must be sent again. It stays blocked until this handler returns.
    if (!info || info->si_code <= 0 || signo == SIGABRT)
        ::syscall(SYS_tgkill, ::getpid(), ::syscall(SYS_gettid), signo);
}

bool isOurs(const struct sigaction &action)
{
    return (action.sa_flags & SA_SIGINFO) && action.sa_sigaction == onFatalSignal;
}

} // namespace

ExceptionHandler::ExceptionHandler(const std::string &dumpFolder)
    : m_dumpFolder(dumpFolder)
{
    std::lock_guard<std::mutex> lock(g_installMutex);
    if (g_state || dumpFolder.size() + 1 > kPathCapacity)
        return;

    auto *state = new InstalledState;
    std::memcpy(state->folder, dumpFolder.data(), dumpFolder.size());
    state->folderLength = dumpFolder.size();
    while (state->folderLength > 1 && state->folder[state->folderLength - 1] == '/')
        state->folder[--state->folderLength] = '\0';

    // The first call of backtrace() may load its unwinder, which allocates: do it now, not in a crash.
    void *warmUp[4];
    (void)::backtrace(warmUp, 4);

    // A stack overflow leaves no room on the thread's own stack for the handler.
    state->altStack = std::malloc(kAltStackBytes);
    if (state->altStack) {
        stack_t stack{};
        stack.ss_sp = state->altStack;
        stack.ss_size = kAltStackBytes;
        if (::sigaltstack(&stack, &state->previousStack) == 0)
            state->ownsAltStack = true;
    }

    struct sigaction action
    {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signo : kSignals)
        sigaddset(&action.sa_mask, signo);

    g_state = state;
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        if (::sigaction(kSignals[i], &action, &state->previous[i]) != 0) {
            // Put back what was changed so far.
            for (std::size_t j = 0; j < i; ++j)
                ::sigaction(kSignals[j], &state->previous[j], nullptr);
            g_state = nullptr;
            if (state->ownsAltStack)
                ::sigaltstack(&state->previousStack, nullptr);
            std::free(state->altStack);
            delete state;
            return;
        }
    }
    m_installed = true;
}

ExceptionHandler::~ExceptionHandler()
{
    if (!m_installed)
        return;
    std::lock_guard<std::mutex> lock(g_installMutex);
    InstalledState *state = g_state;
    if (!state)
        return;
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        struct sigaction current
        {};
        // A handler installed after this one stays where it is.
        if (::sigaction(kSignals[i], nullptr, &current) == 0 && isOurs(current))
            ::sigaction(kSignals[i], &state->previous[i], nullptr);
    }
    g_state = nullptr;
    bool stackInUse = false;
    if (state->ownsAltStack) {
        stack_t current{};
        if (::sigaltstack(nullptr, &current) == 0 && current.ss_sp == state->altStack) {
            if (::sigaltstack(&state->previousStack, nullptr) != 0)
                stackInUse = true;
        } else {
            // Installed on another thread, which still uses this memory as its signal stack.
            stackInUse = true;
        }
    }
    if (!stackInUse)
        std::free(state->altStack);
    delete state;
}

} // namespace tivora::platform
