/*
 * Creates the conversation, message and sticker services, hooks the network client's file-resend
 * callback to the message service, and forwards history reads to the conversation service.
 */
#include "bimsdk/bimmanagerimpl.h"

#include "bimsdk/network/pipelineclient.h"
#include "bimsdk/service/conversationservice.h"
#include "bimsdk/service/faceservice.h"
#include "bimsdk/service/filemessageinfo.h"
#include "bimsdk/service/messageservice.h"

namespace Brevanto {
namespace IM {

BIMManagerImpl::BIMManagerImpl()
    : m_conversationService(std::make_shared<ConversationService>())
    , m_messageService(std::make_shared<MessageService>())
    , m_faceService(std::make_shared<FaceService>())
{
    // --- media ---
    // A failed upload that is due again goes back to this one message service, which outlives the jobs it posts.
    std::weak_ptr<MessageService> messages = m_messageService;
    // The handler holds only a weak pointer, so the client singleton does not keep the message
    // service alive; a record that arrives once the service is gone is dropped.
    PipelineClient::getInstance()->setFileResendHandler([messages](const std::shared_ptr<FileMessageInfo> &record) {
        if (std::shared_ptr<MessageService> service = messages.lock())
            service->resendUploadRecord(*record);
    });
}

void BIMManagerImpl::getConversationMessage(const std::string &conversationId, int count, int64_t beforeTime,
                                            const BIMCommCallback &callback)
{
    m_conversationService->getConversationMessage(conversationId, count, beforeTime, callback);
}

// beforeTime precedes count here, the reverse of getConversationMessage; both are integers, so
// swapped arguments would still compile.
void BIMManagerImpl::getConversationMessageByType(const std::string &conversationId, HistoryMessageType kind,
                                                  int64_t beforeTime, int count, const BIMCommCallback &callback)
{
    m_conversationService->getConversationMessageByMessageType(conversationId, kind, beforeTime, count, callback);
}

} // namespace IM
} // namespace Brevanto
