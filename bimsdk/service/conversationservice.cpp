// ConversationService: the client's conversation requests.

#include "bimsdk/service/conversationservice.h"

#include "bimsdk/cache/dao/daoutil.h"
#include "bimsdk/cache/dao/messagedao.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/jsontext.h"
#include "bimsdk/logtext.h"
#include "bimsdk/network/webapi/conversationwebapi.h"
#include "bimsdk/network/webapi/response/httpresponse.h"
#include "bimsdk/sdkcontext.h"
#include "bimsdk/service/completion.h"
#include "bimsdk/service/servicesupport.h"
#include "bimsdk/service/storefailures.h"
#include "bimsdk/threadpool.h"

#include <json/json.h>

#include <functional>

namespace Brevanto::IM {

namespace {

// The two texts differ by the closing "!", and both reach the client as error text. This one goes
// with a failed create or draft. The marked one goes with a failed list, history read or message
// delete, so merging them would change what the client receives.
constexpr char kDataBaseError[] = "data base error";
constexpr char kDataBaseErrorMark[] = "data base error!";

// The item id that a delete request names: the text between the first and the last "_" of the conversation
// id, which for "<type>_<own id>_<peer>" is the own user id; all after the first "_" when there is only one.
std::string deleteRequestItemId(const std::string &conversationId)
{
    // A conversation id without "_" gives an empty item id. deleteConversation does not stop on
    // that and still sends the request.
    const size_t first = conversationId.find('_');
    if (first == std::string::npos)
        return std::string();
    // Taking the text from first + 1 is valid even when "_" is the last character; the result is
    // then empty.
    std::string itemId = conversationId.substr(first + 1);
    const size_t last = conversationId.rfind('_');
    // With a one-character type the first "_" is at index 1, so last - 2 is the length of the text
    // between the two marks. "1_alice_bob" has last = 7: "alice_bob" is cut to 5 characters,
    // "alice". "1_bob" has last = 1, so the cut is skipped and "bob" stays; last - 2 would wrap
    // round there, as size_t is unsigned. An own id that contains "_" stays whole: "1_a_b_c" gives
    // "a_b".
    if (last >= 2)
        itemId = itemId.substr(0, last - 2);
    return itemId;
}

} // namespace

// The DAO is shared by the queued tasks, which reach it through the self pointer they hold. The
// response made here serves setConversationMessage, while deleteConversation makes one for each
// request.
ConversationService::ConversationService()
    : m_messageDao(std::make_shared<MessageDao>())
    , m_response(std::make_shared<HttpResponse>())
{}

void ConversationService::createConversation(const std::string &conversationId, const std::string &itemId, int itemType,
                                             const BIMCommCallback &callback)
{
    // The task's copy of self keeps the service alive until the task has run, so the service must
    // already be owned by a shared_ptr when a request is made. The arguments are captured by value
    // because the caller's references may be gone by then.
    auto self = shared_from_this();
    ThreadPool::instance().enqueue([self, conversationId, itemId, itemType, callback] {
        ConversationRecord conversation;
        conversation.conversationId = conversationId;
        conversation.itemId = itemId;
        conversation.itemType = itemType;
        std::string result;
        if (self->m_messageDao->createConversationByToItemId(conversation, result)) {
            complete(callback, 0, std::string(), result, "ConversationService::createConversation");
            return;
        }
        BIMLOG_ERROR("craete Conversation data base error id = %s", conversationId.c_str());
        // The failure is read in the same task that made the failing store call. The data stays
        // empty here, unlike a failed draft, which hands its text back.
        complete(callback, 1, StoreFailures::errorText(daoutil::lastStoreFailure(), kDataBaseError), std::string(),
                 "ConversationService::createConversation");
    });
}

void ConversationService::getConversationList(const BIMCommCallback &callback)
{
    auto self = shared_from_this();
    // The completion runs on the request worker itself, so a slow client function holds up that
    // worker; history pages avoid this through reportHistory.
    ThreadPool::instance().enqueue([self, callback] {
        std::string result;
        if (self->m_messageDao->getConversationList(result))
            complete(callback, 0, std::string(), result, "ConversationService::getConversationList");
        else
            complete(callback, 1, kDataBaseErrorMark, std::string(), "ConversationService::getConversationList");
    });
}

namespace {

// History pages are answered from the callback worker, so a slow client callback never holds the request
// worker.
void reportHistory(const BIMCommCallback &callback, bool read, std::string page, const char *where)
{
    // The page is moved into the task, but `where` is kept as a bare pointer, so it must outlive
    // the queue: callers pass string literals. When the read failed, the page is dropped and the
    // data is empty.
    CallbackThreadPool::instance().enqueue([callback, read, page = std::move(page), where] {
        if (read)
            complete(callback, 0, std::string(), page, where);
        else
            complete(callback, 1, kDataBaseErrorMark, std::string(), where);
    });
}

} // namespace

void ConversationService::getConversationMessage(const std::string &conversationId, int count, int64_t beforeTime,
                                                 const BIMCommCallback &callback)
{
    auto self = shared_from_this();
    ThreadPool::instance().enqueue([self, conversationId, count, beforeTime, callback] {
        // Set before the read, and left set even when the read fails.
        SdkContext::instance().setCurrentConversationId(conversationId);
        std::string page;
        const bool read = self->m_messageDao->getConversationMessage(conversationId, count, beforeTime, page);
        // The reset comes after the page is read and runs whether or not that read worked. Its own
        // failure is only logged: the answer depends on the read alone.
        if (!self->m_messageDao->resetConversationUnReadCount(conversationId))
            BIMLOG_WARN("ConversationService::getConversationMessage unread count of %s not reset",
                        conversationId.c_str());
        reportHistory(callback, read, std::move(page), "ConversationService::getConversationMessage");
    });
}

void ConversationService::getConversationMessageByMessageType(const std::string &conversationId,
                                                              HistoryMessageType kind, int64_t beforeTime, int count,
                                                              const BIMCommCallback &callback)
{
    auto self = shared_from_this();
    ThreadPool::instance().enqueue([self, conversationId, kind, beforeTime, count, callback] {
        // A read by type also makes this the current conversation, but it leaves the unread count
        // as it is.
        SdkContext::instance().setCurrentConversationId(conversationId);
        std::string page;
        const bool read =
            self->m_messageDao->getConversationMessageByType(conversationId, kind, beforeTime, count, page);
        reportHistory(callback, read, std::move(page), "ConversationService::getConversationMessageByMessageType");
    });
}

namespace {

// Reports a message delete: code 1 when the store failed, otherwise the object of what was deleted, made of
// "code", "conversationId" and "error" and the members that addDeleted adds.
void reportDeleted(const BIMCommCallback &callback, bool deleted, const std::string &conversationId,
                   const std::function<void(Json::Value &)> &addDeleted)
{
    // A local array is enough because complete runs before this function returns; a queued report
    // would need a longer-lived text.
    constexpr char kWhere[] = "ConversationService::deleteConversationMessage";
    if (!deleted) {
        complete(callback, 1, StoreFailures::errorText(daoutil::lastStoreFailure(), kDataBaseErrorMark), std::string(),
                 kWhere);
        return;
    }
    Json::Value report(Json::objectValue);
    report["code"] = 0;
    report["conversationId"] = conversationId;
    report["error"] = "";
    // Called before this function returns, which is why the callers' lambdas may capture by
    // reference.
    addDeleted(report);
    complete(callback, 0, std::string(), writeCompactJsonEscaped(report), kWhere);
}

} // namespace

void ConversationService::deleteConversationMessage(const std::string &conversationId, const std::string &msgId,
                                                    const std::string &fromId, const std::string &toId, int msgIndex,
                                                    const BIMCommCallback &callback)
{
    auto self = shared_from_this();
    ThreadPool::instance().enqueue([self, conversationId, msgId, fromId, toId, msgIndex, callback] {
        const bool deleted = self->m_messageDao->deleteMessage(conversationId, msgId, fromId, toId, msgIndex);
        reportDeleted(callback, deleted, conversationId, [&](Json::Value &report) {
            report["fromId"] = fromId;
            report["msgId"] = msgId;
            // The member is named "msgIdx", not after the parameter; clients parse this name.
            report["msgIdx"] = msgIndex;
            report["toId"] = toId;
        });
    });
}

void ConversationService::deleteConversationMessage(const std::string &conversationId,
                                                    const std::vector<std::string> &msgIds,
                                                    const BIMCommCallback &callback)
{
    auto self = shared_from_this();
    ThreadPool::instance().enqueue([self, conversationId, msgIds, callback] {
        const bool deleted = self->m_messageDao->deleteMessage(conversationId, msgIds);
        reportDeleted(callback, deleted, conversationId, [&](Json::Value &report) {
            // The first append turns the null member into an array, so ids a and b give
            // "msgId":["a","b"], where the single delete gives a plain string. With an empty list
            // the loop never runs and the report has no "msgId" at all.
            for (const std::string &msgId : msgIds)
                report["msgId"].append(msgId);
        });
    });
}

void ConversationService::deleteConversation(const std::string &conversationId, const BIMCommCallback &callback)
{
    auto self = shared_from_this();
    ThreadPool::instance().enqueue([self, conversationId, callback] {
        ConversationWebapi webapi;
        HttpResponse response;
        // The server is asked first. Without a readable reply the task ends here, and the local
        // conversation stays.
        if (!askServer(webapi, &ConversationWebapi::deleteConversation, response, conversationId,
                       deleteRequestItemId(conversationId), conversationItemType(conversationId))) {
            BIMLOG_ERROR("ConversationService::deleteConversation reply for %s is not readable: %s",
                         conversationId.c_str(), describeJsonText(response.body()).c_str());
            const WebFailure failure = webFailureOf(response);
            complete(callback, failure.code, failure.error, conversationId, "ConversationService::deleteConversation");
            return;
        }
        // The code test must come first: a refused delete then never touches the local store. A
        // failed local delete is only logged, and the client still hears the server's code 0.
        if (response.getCode() == 0 && !self->m_messageDao->deleteConversationByConversationId(conversationId))
            BIMLOG_ERROR("ConversationService::deleteConversation %s not deleted locally", conversationId.c_str());
        complete(callback, response.getCode(), response.getError(), conversationId,
                 "ConversationService::deleteConversation");
    });
}

void ConversationService::setConversationDraft(const std::string &conversationId, const std::string &draft,
                                               const BIMCommCallback &callback)
{
    auto self = shared_from_this();
    ThreadPool::instance().enqueue([self, conversationId, draft, callback] {
        // A draft is only stored locally, with no request to the server. Its text is handed back
        // as data on success and on failure alike.
        if (self->m_messageDao->setConversationDraft(conversationId, draft)) {
            complete(callback, 0, std::string(), draft, "ConversationService::setConversationDraft");
            return;
        }
        BIMLOG_ERROR("setConversationDraft set data base error !");
        complete(callback, 1, StoreFailures::errorText(daoutil::lastStoreFailure(), kDataBaseError), draft,
                 "ConversationService::setConversationDraft");
    });
}

void ConversationService::setConversationMessage(const std::string &settings, const BIMCommCallback &callback)
{
    auto self = shared_from_this();
    ThreadPool::instance().enqueue([self, settings, callback] {
        ConversationWebapi webapi;
        HttpResponse &response = *self->m_response;
        if (!askServer(webapi, &ConversationWebapi::setConversationList, response, settings)) {
            // Unreachable server or a reply that cannot be read: the change was not confirmed, so the caller
            // hears it failed (and shows what is held), as for a refusal.
            BIMLOG_ERROR("ConversationService::setConversationMessage reply is not readable: %s",
                         describeJsonText(response.body()).c_str());
            const WebFailure failure = webFailureOf(response);
            complete(callback, failure.code, failure.error, settings, "ConversationService::setConversationMessage");
            return;
        }
        // A refusal returns before the store is touched, so the local settings change only after
        // the server accepted them.
        if (response.getCode() != 0) {
            complete(callback, response.getCode(), response.getError(), settings,
                     "ConversationService::setConversationMessage");
            return;
        }
        // A failed local update does not change the answer: the server already holds the settings,
        // so the client still gets code 0, with the server's own error text passed along.
        if (!self->m_messageDao->updateConverSationSetAndExtend(settings))
            BIMLOG_ERROR("update conversation set data base error !");
        complete(callback, 0, response.getError(), settings, "ConversationService::setConversationMessage");
    });
}

} // namespace Brevanto::IM
