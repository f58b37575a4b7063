/*
 * Turns a kind of notice into the command number and JSON body the customer-service server would
 * push, then sends the pair as one frame. customerServicePush fills the body, compactUtf8Json
 * makes it text, and pushCustomerServiceNotice joins the two with the peer. No state is kept
 * between calls.
 */
#include "customerservicepushes.h"

#include "pipelinepeer.h"

#include <json/writer.h>

namespace tivora::peers {

std::string compactUtf8Json(const Json::Value &value)
{
    Json::StreamWriterBuilder builder;
    // An empty indentation puts the document on one line; without emitUTF8, 客服002 would go out as
    // escape sequences.
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

CustomerServicePush customerServicePush(CustomerServiceNotice notice, const std::string &msgId)
{
    Json::Value body(Json::objectValue);
    body["msgId"] = msgId;
    std::uint16_t command = 0;
    switch (notice) {
    case CustomerServiceNotice::ApplyTransfer:
        command = 3002;
        // The two agents' ids change places between this request and the answer below, and each
        // conversationId carries the number given in fromId.
        body["toId"] = "1234";
        body["fromId"] = "1235";
        body["userName"] = "客服002";
        body["itemKey"] = "0_1235_9001";
        body["conversationId"] = "0_1235_9001";
        break;
    case CustomerServiceNotice::ApproveTransfer:
        command = 3003;
        body["toId"] = "1235";
        body["fromId"] = "1234";
        body["userName"] = "客服002";
        body["conversationId"] = "0_1234_9001";
        body["approvStatus"] = 1;
        break;
    case CustomerServiceNotice::RepeatLogin:
        command = 1085;
        break;
    case CustomerServiceNotice::AdminDeletedUser:
        command = 3001;
        body["userId"] = "9001";
        break;
    case CustomerServiceNotice::CreateConversation:
        command = 3004;
        body["conversationId"] = "0_1234_9002";
        body["userId"] = "9002";
        break;
    }
    return {command, compactUtf8Json(body)};
}

bool pushCustomerServiceNotice(PipelinePeer &peer, CustomerServiceNotice notice, const std::string &msgId)
{
    const CustomerServicePush push = customerServicePush(notice, msgId);
    return peer.sendFrame(push.command, push.body);
}

} // namespace tivora::peers
