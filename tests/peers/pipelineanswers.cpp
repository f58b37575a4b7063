/*
 * Builds the JSON bodies and binary pongs a pipeline server sends back, wraps them with
 * encodePipelineFrame, and hooks them to a PipelinePeer as handlers keyed by the incoming command.
 * A handler reads the request through jsonObjectOf and textOf, so a body that is not JSON, or
 * lacks a field, still gets an answer with empty texts in it. Only the message handler keeps state
 * between frames, namely its sequence and the refusals left.
 */
#include "pipelineanswers.h"

#include <json/json.h>

#include <atomic>
#include <ctime>
#include <memory>

namespace tivora::peers {

// The empty indentation setting makes jsoncpp leave out line breaks and padding. Members come out
// sorted by name, so the order in which callers assign them does not show in the text.
std::string compactJson(const Json::Value &value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

Json::Value jsonObjectOf(const std::string &text)
{
    Json::CharReaderBuilder builder;
    // newCharReader hands over ownership of the reader, hence the unique_ptr.
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    // Valid JSON that is not an object, such as an array or a number, is turned into an empty
    // object too, because looking up a member by name in it would be an error in jsoncpp.
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors) || !value.isObject())
        return Json::Value(Json::objectValue);
    return value;
}

std::string textOf(const Json::Value &object, const char *key)
{
    // Lookup on a const Value yields a shared null for a missing key and does not insert it.
    const Json::Value &value = object[key];
    return value.isString() ? value.asString() : std::string();
}

namespace {

// The conversation a sent message belongs to as its sender stores it: its own "conversationId", or the one its
// sender and receiver (or group) make.
std::string conversationIdOf(const Json::Value &message)
{
    const std::string given = textOf(message, "conversationId");
    if (!given.empty())
        return given;
    // A group id wins over a receiver: fromId "a" with groupId "g" gives "1_a_g" even when toId is
    // set, and with toId "b" and no group it gives "0_a_b".
    const std::string groupId = textOf(message, "groupId");
    if (!groupId.empty())
        return "1_" + textOf(message, "fromId") + "_" + groupId;
    return "0_" + textOf(message, "fromId") + "_" + textOf(message, "toId");
}

} // namespace

std::string pipelineLoginAnswer(int code)
{
    Json::Value body(Json::objectValue);
    body["code"] = code;
    return encodePipelineFrame(1002, compactJson(body));
}

std::string pipelinePong(std::uint32_t serverTime)
{
    // The body is four raw bytes, not JSON, most significant first: 0x01020304 goes out as 01 02
    // 03 04.
    std::string body(4, '\0');
    body[0] = static_cast<char>(serverTime >> 24);
    body[1] = static_cast<char>((serverTime >> 16) & 0xFF);
    body[2] = static_cast<char>((serverTime >> 8) & 0xFF);
    body[3] = static_cast<char>(serverTime & 0xFF);
    return encodePipelineFrame(0xFFFE, body);
}

std::string pipelineMessageAck(std::uint16_t ackCommand, const std::string &msgId, const std::string &conversationId,
                               std::int64_t msgSequence)
{
    Json::Value body(Json::objectValue);
    body["code"] = 0;
    body["data"]["msgId"] = msgId;
    body["data"]["conversationId"] = conversationId;
    body["data"]["msgSequence"] = Json::Int64(msgSequence);
    return encodePipelineFrame(ackCommand, compactJson(body));
}

std::string pipelineErrorAnswer(std::uint16_t command, int code, const std::string &msgId)
{
    Json::Value body(Json::objectValue);
    body["code"] = code;
    body["data"]["msgId"] = msgId;
    body["error"] = "refused by server";
    return encodePipelineFrame(command, compactJson(body));
}

void answerLogins(PipelinePeer &peer, int code)
{
    peer.onFrame(1002, [code](const PipelineFrame &) { return std::vector<std::string>{pipelineLoginAnswer(code)}; });
}

ServerClock systemServerClock()
{
    return [] { return static_cast<std::uint32_t>(std::time(nullptr)); };
}

ServerClock fixedServerClock(std::uint32_t serverTime)
{
    return [serverTime] { return serverTime; };
}

void answerHeartbeats(PipelinePeer &peer, ServerClock clock)
{
    // The handler owns the clock and calls it for each heartbeat, so the clock must hold a
    // function; an empty one throws when called.
    peer.onFrame(0xFFFF, [clock = std::move(clock)](const PipelineFrame &) {
        return std::vector<std::string>{pipelinePong(clock())};
    });
}

void answerHeartbeats(PipelinePeer &peer, std::uint32_t serverTime)
{
    answerHeartbeats(peer, fixedServerClock(serverTime));
}

void acknowledgeMessages(PipelinePeer &peer, std::uint16_t messageCommand, std::uint16_t ackCommand)
{
    // With no refusals the first frame already finds the counter at 0 and is acknowledged.
    refuseThenAcknowledgeMessages(peer, messageCommand, ackCommand, 0);
}

void refuseThenAcknowledgeMessages(PipelinePeer &peer, std::uint16_t messageCommand, std::uint16_t ackCommand,
                                   int refusals)
{
    // Both counters are held by shared_ptr so that copies of the handler go on counting together.
    // They belong to this one call, not to a connection, so frames from several connections share
    // one sequence.
    auto sequence = std::make_shared<std::atomic<std::int64_t>>(0);
    auto refusalsLeft = std::make_shared<std::atomic<int>>(refusals);
    peer.onFrame(messageCommand, [ackCommand, sequence, refusalsLeft](const PipelineFrame &frame) {
        const Json::Value message = jsonObjectOf(frame.body);
        const std::string msgId = textOf(message, "msgId");
        // fetch_sub returns the value before the subtraction. With refusals = 2 the frames see 2,
        // 1, 0: two are refused and the third is acknowledged with sequence 1, since a refusal
        // does not use up a sequence number.
        if (refusalsLeft->fetch_sub(1) > 0)
            return std::vector<std::string>{pipelineErrorAnswer(ackCommand, 23001, msgId)};
        return std::vector<std::string>{pipelineMessageAck(ackCommand, msgId, conversationIdOf(message), ++*sequence)};
    });
}

void acknowledgeTransfers(PipelinePeer &peer)
{
    peer.onFrame(1120, [](const PipelineFrame &frame) {
        Json::Value body(Json::objectValue);
        body["code"] = 0;
        body["msgId"] = textOf(jsonObjectOf(frame.body), "msgId");
        return std::vector<std::string>{encodePipelineFrame(1049, compactJson(body))};
    });
}

void acknowledgeRecalls(PipelinePeer &peer)
{
    peer.onFrame(1050, [](const PipelineFrame &frame) {
        const Json::Value recall = jsonObjectOf(frame.body);
        Json::Value data(Json::objectValue);
        for (const char *key : {"fromId", "msgId", "toId"})
            data[key] = textOf(recall, key);
        // A missing or non-integral itemType is answered as 0, while the three ids fall back to
        // empty texts.
        data["itemType"] = recall["itemType"].isIntegral() ? recall["itemType"].asInt() : 0;
        Json::Value body(Json::objectValue);
        body["code"] = 0;
        body["data"] = data;
        return std::vector<std::string>{encodePipelineFrame(1051, compactJson(body))};
    });
}

} // namespace tivora::peers
