#pragma once

// Entry points shared by the fuzz targets and the test that replays their kept inputs. pipelineStream and pushBody
// hand one input to a logged-in engine without a pipe (a real encrypted user database, the worker pools, an
// in-process web API peer) and return once everything the input set off has run. pipelineDecode, offlinePage,
// webAnswer and objectStorageAnswer run only the readers, with nothing behind them, so that they take thousands of
// inputs a second.

#include <cstddef>
#include <cstdint>

namespace tivora::fuzz {

// An arbitrary byte stream from the pipeline server: split into frames as the TCP client splits it, each whole
// frame handed to the pipeline client's frame handler.
void pipelineStream(const std::uint8_t *data, std::size_t size);

// One push: the first two bytes are the command (big-endian; a command the dispatcher does not know picks one of
// those it knows), the rest is the body, handed to the dispatcher as the frame handler would when it is JSON.
void pushBody(const std::uint8_t *data, std::size_t size);

// An arbitrary byte stream from the pipeline server split into frames; each body read as the frame handler reads
// it, and a new-message push into the rows it would be stored as.
void pipelineDecode(const std::uint8_t *data, std::size_t size);

// One answer of the web API's offline messages read as the login's loader reads it, into the rows of a one-to-one
// and of a group conversation.
void offlinePage(const std::uint8_t *data, std::size_t size);

// One answer of the web API other than the offline page, read as the login and its synchronisation read it: the
// first byte picks the reader (the login answer's pipeline addresses, the sync check, the friend-application, friend
// and black-list pages, the users' custom items, the friend remarks, the joined-group, group-information and
// group-remark pages, the conversation and conversation-setting pages, the user profiles, the sticker list), the
// rest is the answer's body.
void webAnswer(const std::uint8_t *data, std::size_t size);

// One answer of the object-storage service: header lines up to the first empty line, then the body, read as every
// answer's headers, as an error document and as the answer that starts a multipart upload.
void objectStorageAnswer(const std::uint8_t *data, std::size_t size);

} // namespace tivora::fuzz
