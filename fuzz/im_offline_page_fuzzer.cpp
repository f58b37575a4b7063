// libFuzzer target: the reading of the IM server's offline-message pages and the frames they carry.

#include "sdkfuzzentries.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    tivora::fuzz::quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    tivora::fuzz::imOfflinePage(data, size);
    return 0;
}
