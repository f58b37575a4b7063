#pragma once

// The pipeline server's customer-service notices, for a sample pair of agents: a transfer request from another
// agent (3002), the answer to this agent's request (3003), the account logged in elsewhere (1085), an
// administrator deleted a user (3001) and a conversation created for this agent (3004). Compact JSON text.

#include <json/value.h>

#include <cstdint>
#include <string>

namespace tivora::peers {

class PipelinePeer;

enum class CustomerServiceNotice
{
    ApplyTransfer,
    ApproveTransfer,
    RepeatLogin,
    AdminDeletedUser,
    CreateConversation,
};

struct CustomerServicePush
{
    std::uint16_t command = 0;
    std::string body;
};

// Compact JSON text with non-ASCII text written as UTF-8, as the customer-service servers write it.
std::string compactUtf8Json(const Json::Value &value);

// The notice's command and body; the body carries msgId.
CustomerServicePush customerServicePush(CustomerServiceNotice notice, const std::string &msgId);

// Sends the notice to the peer's client; false when no client is connected.
bool pushCustomerServiceNotice(PipelinePeer &peer, CustomerServiceNotice notice, const std::string &msgId);

} // namespace tivora::peers
