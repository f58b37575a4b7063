#pragma once

// What a pipeline server answers: the login answer, the pong, acknowledgements of sent messages and
// error answers, as encoded frames and as scripted answers of a PipelinePeer.

#include "pipelinepeer.h"

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <string>

namespace tivora::peers {

// The value as compact JSON text.
std::string compactJson(const Json::Value &value);
// The JSON object a text holds; an empty object for anything else.
Json::Value jsonObjectOf(const std::string &text);
// The text under a key of an object; empty when it is missing or not text.
std::string textOf(const Json::Value &object, const char *key);

// 1002 {"code":code}
std::string pipelineLoginAnswer(int code);
// 0xFFFE with the server time as a big-endian uint32.
std::string pipelinePong(std::uint32_t serverTime);
// ackCommand {"code":0,"data":{"conversationId","msgId","msgSequence"}}
std::string pipelineMessageAck(std::uint16_t ackCommand, const std::string &msgId,
                               const std::string &conversationId = "0_a_b", std::int64_t msgSequence = 1);
// command {"code":code,"data":{"msgId":msgId},"error":"..."}
std::string pipelineErrorAnswer(std::uint16_t command, int code, const std::string &msgId);

// The server's clock as its pongs carry it, in seconds since 1970; read once for each pong.
using ServerClock = std::function<std::uint32_t()>;
// The time now, as a deployment's server has it.
ServerClock systemServerClock();
// A clock that stands still at one time.
ServerClock fixedServerClock(std::uint32_t serverTime);

// Scripted answers.
void answerLogins(PipelinePeer &peer, int code);
// Every heartbeat is answered with a pong carrying what the clock reads at that moment.
void answerHeartbeats(PipelinePeer &peer, ServerClock clock);
// The same with a clock that stands still at serverTime.
void answerHeartbeats(PipelinePeer &peer, std::uint32_t serverTime);
// Every frame of messageCommand is acknowledged at once with ackCommand, for the "msgId" of its body, with the
// message's conversation id (its own "conversationId", else "0_<fromId>_<toId>" or "1_<fromId>_<groupId>") and
// sequences 1, 2, ... in the order the frames arrive.
void acknowledgeMessages(PipelinePeer &peer, std::uint16_t messageCommand, std::uint16_t ackCommand);
// The same, except that the first `refusals` frames are refused with an error answer (code 23001) on ackCommand.
void refuseThenAcknowledgeMessages(PipelinePeer &peer, std::uint16_t messageCommand, std::uint16_t ackCommand,
                                   int refusals);
// Every forward (1120) is acknowledged at once with a 1049 {"code":0,"msgId"} for the "msgId" of its body.
void acknowledgeTransfers(PipelinePeer &peer);
// Every recall (1050) is acknowledged at once with a 1051 {"code":0,"data":{"fromId","itemType","msgId","toId"}}
// naming the message of its body.
void acknowledgeRecalls(PipelinePeer &peer);

} // namespace tivora::peers
