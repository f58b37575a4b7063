#pragma once

// Logins of one process are numbered. Work handed to an engine pool keeps the number of the login it was
// posted in, and the user's database refuses work of an earlier login: a task that was queued before a
// logout never writes into the next login's database.

#include <cstdint>

namespace Brevanto::IM::sessionepoch {

// The number of the current login; 1 before the first one.
std::uint64_t current();
// A login starts or ends: work posted so far belongs to the past.
void advance();

// The number of the login whose work this thread runs; 0 when the thread runs no such work (the caller's
// thread, the network thread).
std::uint64_t ofThisThread();

// While it exists, this thread runs work of the given login.
class Scope
{
public:
    explicit Scope(std::uint64_t epoch);
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

private:
    std::uint64_t m_previous;
};

// The number a task posted from this thread keeps: the thread's own when it runs posted work, otherwise
// the current one.
inline std::uint64_t forNewTask()
{
    const std::uint64_t own = ofThisThread();
    return own != 0 ? own : current();
}

// Whether this thread may use the user's database: it runs no posted work, or work of the current login.
inline bool thisThreadIsCurrent()
{
    const std::uint64_t own = ofThisThread();
    return own == 0 || own == current();
}

} // namespace Brevanto::IM::sessionepoch
