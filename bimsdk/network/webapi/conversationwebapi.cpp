/*
 * Turns conversation requests into JSON posts to the message service and hands the raw reply text
 * back. Three of the methods build the body here, while setConversationList takes one already
 * written. Each then posts, logs the exchange and returns the code; the class has no fields, so
 * nothing carries over between calls. A code of 0 does not say that the server accepted the
 * request, so callers must look for that in the reply.
 */
#include "bimsdk/network/webapi/conversationwebapi.h"

#include "bimsdk/enginelog.h"
#include "bimsdk/enginetimings.h"
#include "bimsdk/network/webapi/webapicall.h"
#include "bimsdk/sdkcontext.h"

namespace Brevanto {
namespace IM {

int ConversationWebapi::deleteConversation(const std::string &conversationId, const std::string &itemId,
                                           int32_t itemType, std::string &response)
{
    // The value starts as null and becomes an object at the first keyed assignment. jsoncpp keeps
    // keys sorted, so the order of these assignments does not change the body.
    Json::Value object;
    object["conversationId"] = conversationId;
    object["itemId"] = itemId;
    object["itemType"] = itemType;
    object["fromId"] = webapi::ownId();
    const std::string body = writeCompactJsonEscaped(object);
    std::string url;
    const int code =
        webapi::post("v3/msgService/deleteConversation", body, response, engineTimings().conversationWebTimeout, url);
    BIMLOG_DEBUG("ConversationWebapi::deleteConversation code = %d, request url = %s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

int ConversationWebapi::getConversatinListBySeq(int64_t lastSequence, int32_t itemType, std::string &response)
{
    const SdkContext &context = SdkContext::instance();
    Json::Value object;
    object["fromId"] = context.userId();
    // Naming the 64-bit type keeps the choice of constructor independent of how the platform
    // defines int64_t, and sequences above 2147483647 keep their full value.
    object["lastSequence"] = Json::Int64(lastSequence);
    object["itemType"] = itemType;
    // The casts give a plain JSON number; only the low 8 bits of the client type are sent.
    object["clientType"] = Json::UInt(static_cast<uint8_t>(context.clientType()));
    const std::string body = writeCompactJsonEscaped(object);
    std::string url;
    const int code =
        webapi::post("v3/msgService/syncConversationList", body, response, engineTimings().conversationWebTimeout, url);
    BIMLOG_DEBUG("ConversationWebapi::getConversatinListBySeq code = %d, request url = %s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

int ConversationWebapi::getConversationSetListBySeq(int64_t lastSequence, std::string &response)
{
    Json::Value object;
    object["fromId"] = webapi::ownId();
    object["lastSequence"] = Json::Int64(lastSequence);
    const std::string body = writeCompactJsonEscaped(object);
    std::string url;
    const int code = webapi::post("v3/msgService/syncConversationSetList", body, response,
                                  engineTimings().conversationWebTimeout, url);
    BIMLOG_DEBUG("ConversationWebapi::getConversationSetListBySeq code = %d, request url = %s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

// The caller's text goes out unchanged: no own id or client type is added, so it must already hold
// them if they are needed.
int ConversationWebapi::setConversationList(const std::string &body, std::string &response)
{
    std::string url;
    const int code =
        webapi::post("v3/msgService/setConversationList", body, response, engineTimings().conversationWebTimeout, url);
    BIMLOG_DEBUG("ConversationWebapi::setConversationList code = %d, request url=%s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
    return code;
}

} // namespace IM
} // namespace Brevanto
