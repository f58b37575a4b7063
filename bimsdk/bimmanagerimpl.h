#pragma once

// The engine's one implementation object behind every BIMManager handle; it owns the services that the
// facade forwards to, each made once when the library loads and kept for the life of the process, in
// member order.

#include "bimsdk/bimcommcallback.h"
#include "bimsdk/bimdefine.h"
#include "bimsdk/service/friendshipservice.h"
#include "bimsdk/service/groupservice.h"
#include "bimsdk/service/userservice.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Brevanto {
namespace IM {

class ConversationService;
class FaceService;
class MessageService;

class BIMManagerImpl
{
public:
    BIMManagerImpl();

    // --- social services ---
    UserService &userService() const { return *m_userService; }
    FriendshipService &friendshipService() const { return *m_friendshipService; }
    GroupService &groupService() const { return *m_groupService; }

    // --- conversation, message and sticker services ---

    const std::shared_ptr<ConversationService> &conversationService() const { return m_conversationService; }
    const std::shared_ptr<MessageService> &messageService() const { return m_messageService; }
    const std::shared_ptr<FaceService> &faceService() const { return m_faceService; }

    // History reads, passed on to the conversation service unchanged.
    void getConversationMessage(const std::string &conversationId, int count, int64_t beforeTime,
                                const BIMCommCallback &callback);
    void getConversationMessageByType(const std::string &conversationId, HistoryMessageType kind, int64_t beforeTime,
                                      int count, const BIMCommCallback &callback);

private:
    // --- social services ---
    std::shared_ptr<UserService> m_userService = std::make_shared<UserService>();
    std::shared_ptr<FriendshipService> m_friendshipService = std::make_shared<FriendshipService>();
    std::shared_ptr<GroupService> m_groupService = std::make_shared<GroupService>();

    // --- conversation, message and sticker services ---
    std::shared_ptr<ConversationService> m_conversationService;
    std::shared_ptr<MessageService> m_messageService;
    std::shared_ptr<FaceService> m_faceService;
};

} // namespace IM
} // namespace Brevanto
