// libFuzzer target: the reading of the web API's offline-message pages, with no engine behind it.

#include "fuzzentries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    tivora::fuzz::offlinePage(data, size);
    return 0;
}
