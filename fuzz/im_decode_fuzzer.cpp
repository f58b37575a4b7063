// libFuzzer target: the decoders of byte streams from the IM server: frames, packets and chat bodies.

#include "sdkfuzzentries.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    tivora::fuzz::quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    tivora::fuzz::imDecode(data, size);
    return 0;
}
