#pragma once

// The reading table generated at build time: kChars is sorted; the readings of kChars[i] are the
// space-separated, zero-terminated text at kReadings + kOffsets[i].

#include <cstddef>
#include <cstdint>

namespace tivora::pinyin {

extern const char kReadings[];
extern const std::uint16_t kChars[];
extern const std::uint32_t kOffsets[];
extern const std::size_t kCount;

} // namespace tivora::pinyin
