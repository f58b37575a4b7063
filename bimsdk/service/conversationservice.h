#pragma once

// The engine's conversation service: the client's conversation requests (list, history, deletes, draft,
// settings), each posted to the request worker and answered through the caller's completion, and the paged
// synchronisation of the conversation list and settings after login.

#include "bimsdk/bimcommcallback.h"
#include "bimsdk/bimdefine.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Brevanto::IM {

class HttpResponse;
class MessageDao;
struct WebFailure;

// Posted work holds the service through shared ownership: create it with std::make_shared.
class ConversationService : public std::enable_shared_from_this<ConversationService>
{
public:
    ConversationService();

    // --- requests: posted to the request worker; the history reads report on the callback worker ---

    void createConversation(const std::string &conversationId, const std::string &itemId, int itemType,
                            const BIMCommCallback &callback);
    void getConversationList(const BIMCommCallback &callback);
    // One page of history, newest first, older than beforeTime unless it is 0; resets the unread count.
    void getConversationMessage(const std::string &conversationId, int count, int64_t beforeTime,
                                const BIMCommCallback &callback);
    void getConversationMessageByMessageType(const std::string &conversationId, HistoryMessageType kind,
                                             int64_t beforeTime, int count, const BIMCommCallback &callback);
    void deleteConversationMessage(const std::string &conversationId, const std::string &msgId,
                                   const std::string &fromId, const std::string &toId, int msgIndex,
                                   const BIMCommCallback &callback);
    void deleteConversationMessage(const std::string &conversationId, const std::vector<std::string> &msgIds,
                                   const BIMCommCallback &callback);
    // Deletes on the server, then locally when the server agreed; reports the server's code and error.
    void deleteConversation(const std::string &conversationId, const BIMCommCallback &callback);
    void setConversationDraft(const std::string &conversationId, const std::string &draft,
                              const BIMCommCallback &callback);
    // Sends the settings update (JSON text) to the server and stores it once the server accepted it.
    void setConversationMessage(const std::string &settings, const BIMCommCallback &callback);

    // --- synchronisation after login, on the caller's thread ---

    // Pages the one-to-one and then the group conversations from sequence 0, stores the new ones once after
    // both passes and appends the peers' ids to the lists. False when a page could not be read or stored
    // within the retry limit.
    bool getConversationFromWeb(std::vector<std::string> &groupIds, std::vector<std::string> &userIds);
    // Pages the conversation settings from the stored cursor (serverSequence < 0: from scratch), stores each
    // page, deletes the conversations the server removed and takes their peers out of the lists. False when a
    // page could not be read or stored within the retry limit. Given `failure`, nothing is asked again: the first
    // refusal, unreadable page or refused store ends the pass with false and is kept there.
    bool getConversationSetFromWeb(int64_t serverSequence, std::vector<std::string> &groupIds,
                                   std::vector<std::string> &userIds, WebFailure *failure = nullptr);

    // --- what the server holds ---
    // Asks the server again for the conversations' settings (pinned, muted, deleted) from the stored cursor, and
    // stores them. Completes with (0, "", the conversation list as getConversationList gives it); a refused or
    // unanswered ask with its code and error and the stored list.
    void reloadSettings(const BIMCommCallback &callback);

private:
    std::shared_ptr<MessageDao> m_messageDao;
    // Used by one thread only: the request worker for the held service, the synchronisation's thread for its
    // own instance.
    std::shared_ptr<HttpResponse> m_response;
};

} // namespace Brevanto::IM
