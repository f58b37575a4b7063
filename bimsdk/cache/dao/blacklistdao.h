#pragma once

// Black-list rows written by the server's black-list pushes.

#include "bimsdk/cache/dao/frienddao.h"

#include <list>
#include <string>

namespace Brevanto::IM {

class BlacklistDao
{
public:
    bool saveBlacklistList(const std::list<BlackListEntry> &entries);
    bool deleteBlackList(const std::list<std::string> &ids);
};

} // namespace Brevanto::IM
