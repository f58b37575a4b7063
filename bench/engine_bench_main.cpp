// The engine benchmarks: history pages, the conversation list, ingest and send.

#include "benchfigures.h"
#include "enginebench.h"

int main(int argc, char **argv)
{
    const int result = tivora::bench::runBenchmarks(argc, argv);
    tivora::bench::Engine::stop();
    return result;
}
