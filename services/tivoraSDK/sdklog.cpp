/*
 * Returns the version literal that the log macros also put in their records.
 */
#include "sdklog.h"

namespace tivoraSDK {

QString sdkVersion()
{
    return QStringLiteral(TIVORA_SDK_VERSION);
}

} // namespace tivoraSDK
