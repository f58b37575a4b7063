#include "bimsdk/service/completion.h"

#include "bimsdk/enginelog.h"

#include <exception>

namespace Brevanto::IM {

void complete(const BIMCommCallback &callback, int code, const std::string &error, const std::string &data,
              const char *where)
{
    const auto function = callback.callback();
    if (!function)
        return;
    try {
        function(code, error.c_str(), data.c_str(), callback.userData());
    } catch (const std::exception &e) {
        BIMLOG_ERROR("%s catch exception = %s", where, e.what());
    }
}

} // namespace Brevanto::IM
