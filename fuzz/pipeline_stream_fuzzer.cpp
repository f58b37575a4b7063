// libFuzzer target: arbitrary byte streams from the pipeline server.

#include "fuzzentries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    tivora::fuzz::pipelineStream(data, size);
    return 0;
}
