/*
 * Holds one process-wide atomic login counter and a per-thread number; Scope saves the thread's
 * number and restores it, so nested scopes unwind in order.
 */
#include "bimsdk/sessionepoch.h"

#include <atomic>

namespace Brevanto::IM::sessionepoch {

namespace {

std::atomic<std::uint64_t> g_current{1};
thread_local std::uint64_t t_epoch = 0;

} // namespace

std::uint64_t current()
{
    return g_current.load();
}

void advance()
{
    ++g_current;
}

std::uint64_t ofThisThread()
{
    return t_epoch;
}

Scope::Scope(std::uint64_t epoch)
    : m_previous(t_epoch)
{
    t_epoch = epoch;
}

Scope::~Scope()
{
    t_epoch = m_previous;
}

} // namespace Brevanto::IM::sessionepoch
