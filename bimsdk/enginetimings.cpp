#include "bimsdk/enginetimings.h"

namespace Brevanto {
namespace IM {

EngineTimings &engineTimings()
{
    static EngineTimings timings;
    return timings;
}

} // namespace IM
} // namespace Brevanto
