#pragma once

// The customer-service desk's pushes: 3002 another agent asks to hand over a conversation, 3003 the answer to
// this agent's transfer request, 3004 a conversation was created for this agent. Each is acknowledged
// ({"msgId"}) and its body text handed to the client on the request worker; nothing is stored.

namespace Brevanto {
namespace IM {

class ProtocolManager;

namespace CustomerServicePush {
constexpr int kApplyTransferConversation = 3002;
constexpr int kApprovTransferConversationApply = 3003;
constexpr int kCreateConversation = 3004;
} // namespace CustomerServicePush

// Adds the three commands to the manager's table.
void registerCustomerServiceProtocols(ProtocolManager &manager);

} // namespace IM
} // namespace Brevanto
