#pragma once

// Entry points of the second SDK's fuzz targets, shared with the test that replays their kept inputs.
// imStream hands one input to a signed-in SDK (its user databases in a private home, the managers, the receive
// queue and its thread); imDecode, imOfflinePage and imHttpAnswer run only the decoders, so that they take
// thousands of inputs a second. Each returns once what the input set off has run.

#include <cstddef>
#include <cstdint>

namespace tivora::fuzz {

// An arbitrary byte stream from the IM server: cut into frames by the TCP client, each decoded frame dispatched by
// the receive queue as the IM thread dispatches it.
void imStream(const std::uint8_t *data, std::size_t size);

// An arbitrary byte stream from the IM server: cut and decoded by the TCP client, each packet read into the packet
// class the dispatch reads it into by its apiId, a chat message's body into every body class.
void imDecode(const std::uint8_t *data, std::size_t size);

// The body of an answer to the offline request (1101), as JSON text ({"api", "code", "data": the page}): read into
// its packet, each record's Base64 frame decoded and read as imDecode reads a packet.
void imOfflinePage(const std::uint8_t *data, std::size_t size);

// An answer of one of the library's web calls: the first byte picks the reader, the rest is the answer's body.
// 0 the message-id service's answer to one id, 1 to a batch, 2 the user look-up, 3 the group look-up, 4 the member
// look-up, 5 the contact synchronisation, 6 a group's member list (for group 7).
void imHttpAnswer(const std::uint8_t *data, std::size_t size);

// Drops the library's debug output (the fuzz targets call it; the replay test keeps it).
void quietQtMessages();

} // namespace tivora::fuzz
