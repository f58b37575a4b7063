#pragma once

// The IM service library's log records: the suite's log with "-" and "-" in the two free fields and the
// library's own version, beside the client's TVLOG.

#include "log/tivoralog.h"
#include "tivorasdk_global.h"

#include <QString>

// The version every record of this library carries.
#define TIVORA_SDK_VERSION "2.2.56"

namespace tivoraSDK {

// The library's version text.
TIVORASDK_EXPORT QString sdkVersion();

} // namespace tivoraSDK

// level: 0 information, 1 warning, 2 error (error records also go to the error file).
#define TVSDKLOG(level, title, message)                                                                                \
    TivoraLog::instance()->log(__FILE__, __FUNCTION__, __LINE__, (level), QStringLiteral("-"), QStringLiteral("-"),    \
                               QStringLiteral(TIVORA_SDK_VERSION), (title), (message))
#define TVSDKLOG_INFO(title, message) TVSDKLOG(TivoraLog::Info, title, message)
#define TVSDKLOG_WARN(title, message) TVSDKLOG(TivoraLog::Warn, title, message)
#define TVSDKLOG_ERROR(title, message) TVSDKLOG(TivoraLog::Error, title, message)
