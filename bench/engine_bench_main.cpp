// The engine benchmarks: history pages, the conversation list, ingest and send.

#include "benchfigures.h"
#include "enginebench.h"

int main(int argc, char **argv)
{
    // The engine logs out before the table is printed, so what it prints on the way does not end up in the table.
    return tivora::bench::runBenchmarks(argc, argv, [] { tivora::bench::Engine::stop(); });
}
