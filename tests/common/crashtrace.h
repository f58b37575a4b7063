#pragma once

namespace tivora::test {

// When TIVORA_TEST_CRASH_TRACE is set (the private display wrapper sets it), a test that dies of a fault prints the
// stack of every thread before it ends, read by gdb attached to it: a crash seen once on a loaded machine then
// names where it happened. Without gdb, or in a sanitizer build (the sanitizers report faults themselves), the
// fault ends the test as before.
void installCrashTrace();

} // namespace tivora::test
