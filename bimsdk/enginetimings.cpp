#include "bimsdk/enginetimings.h"

namespace Brevanto {
namespace IM {

EngineTimings &engineTimings()
{
    // Never destroyed: engine threads may read it during static destruction.
    static EngineTimings *timings = new EngineTimings;
    return *timings;
}

} // namespace IM
} // namespace Brevanto
