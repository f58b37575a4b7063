#pragma once

// Entry points shared by the fuzz targets and the test that replays their kept inputs. Each call hands one input
// to a logged-in engine without a pipe (a real encrypted user database, the worker pools, an in-process web API
// peer) and returns once everything the input set off has run.

#include <cstddef>
#include <cstdint>

namespace tivora::fuzz {

// An arbitrary byte stream from the pipeline server: split into frames as the TCP client splits it, each whole
// frame handed to the pipeline client's frame handler.
void pipelineStream(const std::uint8_t *data, std::size_t size);

// One push: the first two bytes are the command (big-endian; a command the dispatcher does not know picks one of
// those it knows), the rest is the body, handed to the dispatcher as the frame handler would when it is JSON.
void pushBody(const std::uint8_t *data, std::size_t size);

} // namespace tivora::fuzz
