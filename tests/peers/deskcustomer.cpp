#include "deskcustomer.h"

#include "customerservicepushes.h"
#include "customerservicescript.h"
#include "pipelineanswers.h"
#include "pushbodies.h"

#include <chrono>

namespace tivora::peers {

namespace {

// The customer's photo: an orange disc, 48 x 48.
const char kPhoto[] = "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x30\x00\x00\x00\x30"
                      "\x08\x02\x00\x00\x00\xd8\x60\x6e\xd0\x00\x00\x00\x89\x49\x44\x41\x54\x78\xda\xed\xd8\xc1\x0d\xc0"
                      "\x20\x0c\x43\x51\xef\xd4\x79\x3b\x6b\x39\x57\x25\xa5\x54\x60\x1c\xe1\x88\x01\xde\x09\x25\x1f\x97"
                      "\xd8\xc0\xa0\xbd\x40\xe7\x51\x7f\x54\x50\x84\x18\x84\xc3\x44\xca\x2f\x16\x18\x9a\x1e\x13\x18\x94"
                      "\x1e\x16\xa8\x9a\x0f\x26\xb0\x35\x2d\x13\x16\x68\x5e\x4d\x59\x40\xb3\x35\xb1\x09\xcb\x34\x81\x49"
                      "\x1f\xc4\xd4\xd4\x4c\x06\x25\x07\xf1\x35\x0f\x93\x41\x06\x19\xb4\x39\xc8\x3f\xb5\x41\x03\x40\xde"
                      "\x18\x33\x2e\xf9\xbe\xcb\x92\x9e\xd2\x8a\xb1\x41\x31\xc7\x28\x06\x2b\xd1\xa4\xa7\x18\x3d\x45\xb3"
                      "\xb0\x4b\xbe\x41\xf7\x29\xd0\xe1\x13\x1c\x80\x04\x7f\x36\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42"
                      "\x60\x82";

// The agents' photos: a blue disc, 48 x 48.
const char kAgentPhoto[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x30\x00\x00\x00\x30"
    "\x08\x02\x00\x00\x00\xd8\x60\x6e\xd0\x00\x00\x00\x89\x49\x44\x41\x54\x78\xda\xed\xd8\xdb\x0d\xc0"
    "\x20\x0c\x43\x51\x2f\xd6\xd5\x58\x9d\xfe\x97\x47\x4b\x05\xc6\x11\x8e\x18\xe0\x7c\xa1\xe4\x22\x8b"
    "\x0d\x0c\x3a\x0a\x74\xa5\xfa\xa3\x82\x5a\x88\x59\x38\xac\xa3\xfc\x63\x81\xa0\x19\x32\x81\x40\x19"
    "\x62\x81\xa9\xf9\x62\x02\x59\xf3\x6a\x02\x5f\xd3\x37\x05\x01\xad\xd6\x74\x4c\xd8\xa5\x69\x99\xe4"
    "\x41\x4c\x4d\xd5\x64\x50\x6c\x10\x5f\x53\x9a\x0c\x32\xc8\xa0\xb3\x41\xfe\xa9\x0d\x9a\x00\xf2\xc6"
    "\x18\x71\xc9\xf7\x5d\x16\xf4\x94\x56\x8c\x0d\x8a\x39\x46\x31\x58\x89\x26\x3d\xc5\xe8\x29\x9a\x85"
    "\x5d\xf2\x0d\x7a\xcc\x0d\x50\x3a\xab\x5d\xfa\xcc\xae\x80\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42"
    "\x60\x82";

std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// {"code":1,"msgId"} for a message sent, {"code":0,"message"} when no agent is connected.
WebAnswer sayAnswer(const std::string &msgId)
{
    Json::Value reply(Json::objectValue);
    reply["code"] = msgId.empty() ? 0 : 1;
    if (msgId.empty())
        reply["message"] = "no agent is connected";
    else
        reply["msgId"] = msgId;
    return WebAnswer::raw(200, compactUtf8Json(reply));
}

std::string conversationId()
{
    return "0_" + std::to_string(sampleAgent().serviceId) + "_" + deskCustomer().userId;
}

} // namespace

const DeskCustomer &deskCustomer()
{
    static const DeskCustomer customer;
    return customer;
}

void DeskCustomerSkill::apply(WebApiPeer &web, WebApiPeer &customerService, PipelinePeer &pipeline,
                              ObjectStoragePeer &storage, const std::string &bucket)
{
    m_pipeline = &pipeline;
    storage.putObject(bucket, deskCustomer().photoKey, std::string(kPhoto, sizeof kPhoto - 1), "image/png");
    const std::string photoUrl = storage.baseUrl() + "/" + bucket + "/" + deskCustomer().photoKey;
    for (const std::string &key : agentPhotoKeys())
        storage.putObject(bucket, key, std::string(kAgentPhoto, sizeof kAgentPhoto - 1), "image/png");

    // The customer's profile beside the profiles the web API peer knows already.
    const std::string profilePath = "/v3/account/getUserStandardInfo";
    const WebApiPeer::Responder others = web.responder(profilePath);
    web.setResponder(profilePath, [others, photoUrl](const HttpRequestRecord &request) {
        WebAnswer answer = others ? others(request) : WebAnswer::envelope(0, "", Json::Value(Json::arrayValue));
        const Json::Value ids = jsonObjectOf(request.body)["userIdList"];
        if (answer.mode != WebAnswer::Mode::Envelope || !ids.isArray())
            return answer;
        for (const Json::Value &id : ids) {
            if (!id.isString() || id.asString() != deskCustomer().userId)
                continue;
            Json::Value profile(Json::objectValue);
            profile["userId"] = deskCustomer().userId;
            profile["userName"] = deskCustomer().userName;
            profile["userPhoto"] = photoUrl;
            profile["userType"] = 1;
            profile["userSex"] = "2";
            profile["selfSignature"] = "";
            profile["location"] = "";
            if (!answer.data.isArray())
                answer.data = Json::Value(Json::arrayValue);
            answer.data.append(profile);
        }
        return answer;
    });

    customerService.setResponder("/loopback/customer/say", [this](const HttpRequestRecord &request) {
        const std::string text = textOf(jsonObjectOf(request.body), "text");
        if (text.empty())
            return WebAnswer::raw(400, R"({"code":0,"message":"no text"})");
        return sayAnswer(say(text));
    });
    customerService.setResponder("/loopback/customer/leave",
                                 [this](const HttpRequestRecord &) { return sayAnswer(say("客户已离线")); });
    // The session statuses the desk reports, remembered for the customer's conversation.
    customerService.setResponder("/csIMSession/v1/pc/imSession/setStatus", [this](const HttpRequestRecord &request) {
        const Json::Value body = jsonObjectOf(request.body);
        if (textOf(body, "conversationId") == conversationId() && body["conversationStatus"].isIntegral()) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_statuses.push_back(body["conversationStatus"].asInt());
        }
        return WebAnswer::raw(200, R"({"code":1})");
    });
    customerService.setResponder("/loopback/customer/status", [this](const HttpRequestRecord &) {
        Json::Value reply(Json::objectValue);
        reply["conversationId"] = conversationId();
        reply["statuses"] = Json::Value(Json::arrayValue);
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int status : m_statuses)
            reply["statuses"].append(status);
        return WebAnswer::raw(200, compactUtf8Json(reply));
    });
}

std::string DeskCustomerSkill::say(const std::string &text)
{
    PushedMessage message;
    message.fromId = deskCustomer().userId;
    message.toId = std::to_string(sampleAgent().serviceId);
    message.msgTime = nowMs();
    message.text = text;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        message.msgId = "customer-" + std::to_string(m_nextMessage++);
        message.sequence = ++m_nextSequence;
    }
    if (!m_pipeline->sendFrame(1103, newMessagePush(message)))
        return {};
    return message.msgId;
}

} // namespace tivora::peers
