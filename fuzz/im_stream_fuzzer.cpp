// libFuzzer target: byte streams from the IM server, through a signed-in SDK's receive dispatch.

#include "sdkfuzzentries.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    tivora::fuzz::quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    tivora::fuzz::imStream(data, size);
    return 0;
}
