/*
 * Ties each customer-service command to one callback slot. registerCustomerServiceProtocols has
 * acknowledgedNotice build a handler for each slot and enters it in the manager's table; on a
 * push, that handler posts a task that sends the receipt and then fires the slot.
 */
#include "bimsdk/network/protocols/tcpcustomerservice.h"

#include "bimsdk/enginecallbacktable.h"
#include "bimsdk/network/protocolmanager.h"
#include "bimsdk/network/protocolmanager_p.h"

#include <json/json.h>

#include <string>

namespace Brevanto {
namespace IM {

namespace {

using Slot = CallbackSlot<const char *>;

// The task of each notice: acknowledge the push's "msgId", then hand its text to the client.
ProtocolManager::CommandHandler acknowledgedNotice(const Slot &slot)
{
    // The handler and its queued tasks hold the slot by reference, so it must outlive both; the
    // slots passed here are members of the EngineCallbackTable singleton. text and json are copied
    // because the task may run after the handler has returned.
    return [&slot](const std::string &text, const Json::Value &json) {
        pushdetail::postTask([text, json, &slot] {
            pushdetail::acknowledge(json["msgId"].asString());
            slot.fire(text.c_str());
        });
    };
}

} // namespace

void registerCustomerServiceProtocols(ProtocolManager &manager)
{
    EngineCallbackTable &table = EngineCallbackTable::instance();
    manager.registerCommand(CustomerServicePush::kApplyTransferConversation,
                            acknowledgedNotice(table.applyTransferConversationNotify));
    manager.registerCommand(CustomerServicePush::kApprovTransferConversationApply,
                            acknowledgedNotice(table.approvTransferConversationApplyNotify));
    manager.registerCommand(CustomerServicePush::kCreateConversation,
                            acknowledgedNotice(table.createConversationNotify));
}

} // namespace IM
} // namespace Brevanto
