#pragma once

// Shared helpers of the MessageDao source files.

#include "bimsdk/cache/dao/daoutil.h"
#include "bimsdk/cache/dao/messagedao.h"

namespace Brevanto::IM::messagedao_detail {

inline constexpr int kStateRecalled = 4;
inline constexpr int kStateReceived = 5;

} // namespace Brevanto::IM::messagedao_detail
