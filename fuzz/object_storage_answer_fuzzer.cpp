// libFuzzer target: the reading of the object-storage service's answers: header lines, error documents, upload ids,
// with no engine behind it.

#include "fuzzentries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    tivora::fuzz::objectStorageAnswer(data, size);
    return 0;
}
