/*
 * Hands out one shared object by reference, so a changed value reaches later readers.
 */
#include "setuptimings.h"

namespace tivora::setup {

SetupTimings &setupTimings()
{
    static SetupTimings timings;
    return timings;
}

} // namespace tivora::setup
