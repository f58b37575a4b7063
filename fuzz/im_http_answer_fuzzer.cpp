// libFuzzer target: the readers of the second SDK's web answers (message ids, user, group and member look-ups, the
// contact synchronisation and member lists).

#include "sdkfuzzentries.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    tivora::fuzz::quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    tivora::fuzz::imHttpAnswer(data, size);
    return 0;
}
