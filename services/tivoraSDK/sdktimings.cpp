/*
 * Holds the one timings object, made on the first call and shared by reference.
 */
#include "sdktimings.h"

namespace tivoraSDK {

SdkTimings &sdkTimings()
{
    static SdkTimings timings;
    return timings;
}

} // namespace tivoraSDK
