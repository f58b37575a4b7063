// libFuzzer target: the decoders of byte streams from the pipeline server, with no engine behind them.

#include "fuzzentries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    tivora::fuzz::pipelineDecode(data, size);
    return 0;
}
