// libFuzzer target: the reading of the web API's answers other than the offline page (the first byte picks the reader),
// with no engine behind it.

#include "fuzzentries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    tivora::fuzz::webAnswer(data, size);
    return 0;
}
