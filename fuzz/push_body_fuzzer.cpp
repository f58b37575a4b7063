// libFuzzer target: arbitrary JSON bodies for each push handler.

#include "fuzzentries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    tivora::fuzz::pushBody(data, size);
    return 0;
}
