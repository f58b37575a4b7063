// ConversationService: the conversation list and the conversation settings paged in from the web API after
// login.

#include "bimsdk/service/conversationservice.h"

#include "bimsdk/cache/dao/daoutil.h"
#include "bimsdk/cache/dao/frienddao.h"
#include "bimsdk/cache/dao/messagedao.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/network/webapi/conversationwebapi.h"
#include "bimsdk/network/webapi/response/httpresponse.h"
#include "bimsdk/sdkcontext.h"
#include "bimsdk/service/completion.h"
#include "bimsdk/service/pageretries.h"
#include "bimsdk/service/servicesupport.h"
#include "bimsdk/service/storefailures.h"
#include "bimsdk/service/webanswers.h"
#include "bimsdk/threadpool.h"

#include <algorithm>

#include <json/json.h>

namespace Brevanto::IM {

namespace webanswers {

// Reads one entry of the conversation list into a record. JsonCpp gives 0, false or an empty
// string for a missing key, so a sparse entry still yields a record; a value that cannot be
// converted throws, and getConversationFromWeb catches that for the whole run.
ConversationRecord conversationOf(const Json::Value &entry)
{
    ConversationRecord conversation;
    conversation.conversationId = entry["conversationId"].asString();
    conversation.itemId = entry["toId"].asString();
    conversation.itemType = entry["itemType"].asInt();
    conversation.lastMsgId = entry["lastMsgId"].asString();
    conversation.lastMsgTime = entry["lastMsgTime"].asInt64();
    // A time of 0, which is also what a missing key reads as, is replaced by the current server
    // time, so the record does not carry a zero time into the store.
    if (conversation.lastMsgTime == 0)
        conversation.lastMsgTime = SdkContext::instance().serverTimeMs();
    conversation.unreadCount = entry["unreadCount"].asInt();
    return conversation;
}

// Splits one page of settings into what has to be stored and what has to be deleted, without
// touching the store. It throws on a value of the wrong type; the page is returned whole or not at
// all, so the caller never stores half of one.
SettingsPage settingsPageOf(const Json::Value &data)
{
    SettingsPage page;
    page.maxSequence = data["maxSequence"].asInt64();
    page.completed = data["isCompleted"].asBool();
    for (const Json::Value &entry : data["dataList"]) {
        const std::string conversationId = entry["conversationId"].asString();
        const std::string toId = entry["toId"].asString();
        const int itemType = entry["itemType"].asInt();
        // An entry flagged as deleted goes only into the two deletion lists and skips the
        // settings. The conversation id serves the store; the item type and peer id serve the
        // caller's group and user lists.
        if (entry["conversationDelFlag"].asBool()) {
            page.deleted.push_back(conversationId);
            page.deletedPeers.emplace_back(itemType, toId);
            continue;
        }
        ConversationSetRecord setting;
        setting.conversationId = conversationId;
        setting.itemId = toId;
        setting.itemType = itemType;
        setting.doNotDisturb = entry["doNotDisturb"].asBool() ? 1 : 0;
        setting.conversationTop = entry["conversationTop"].asInt64();
        setting.readedSequence = entry["readedMsgSequence"].asInt64();
        page.settings.push_back(setting);
        // Custom items are flattened into one row per key, each carrying its conversation's id: a
        // conversation with two items adds one setting and two rows.
        for (const Json::Value &item : entry["customItem"])
            page.items.push_back({conversationId, std::string(), item["key"].asString(), item["value"].asString()});
    }
    return page;
}

} // namespace webanswers

namespace {

using namespace webanswers;

// Both the read at the start of a pass and the save after each page use this key, so the two must
// stay the same.
constexpr char kSettingsCursor[] = "syncConversationSetList";

// Takes the first entry equal to id out of the list, if there is one.
void removeFirst(std::vector<std::string> &ids, const std::string &id)
{
    const auto it = std::find(ids.begin(), ids.end(), id);
    if (it != ids.end())
        ids.erase(it);
}

} // namespace

// Collects both passes in memory first and writes to the store only after the last page. An early
// return therefore leaves the store untouched, though the ids read so far are already in the
// caller's lists.
bool ConversationService::getConversationFromWeb(std::vector<std::string> &groupIds, std::vector<std::string> &userIds)
{
    // One run through the list for one item type. lastSequence is the position the next page is
    // asked from and, at the end, the value saved under cursor.
    struct Pass
    {
        int itemType;
        const char *cursor;
        int64_t lastSequence;
    };
    // Both passes start at 0 whatever cursor was saved before, so each call reads the complete
    // lists, item type 0 first and then 1.
    Pass passes[] = {{0, "syncConversionSingleList", 0}, {1, "syncConversionGoupList", 0}};
    ConversationWebapi webapi;
    std::vector<ConversationRecord> conversations;
    PageRetries retries("ConversationService::getConversationFromWeb");
    try {
        for (Pass &pass : passes) {
            bool completed = false;
            while (!completed) {
                std::string reply;
                webapi.getConversatinListBySeq(pass.lastSequence, pass.itemType, reply);
                m_response->setBody(reply);
                if (!m_response->parseMessage()) {
                    // Retrying leaves lastSequence alone, so the same page is asked for again.
                    if (!retries.retry("reply is not readable"))
                        return false;
                    continue;
                }
                if (m_response->getCode() != 0) {
                    // The server refused the list: nothing is stored this time.
                    BIMLOG_ERROR("ConversationService::getConversationFromWeb code = %d, error = %s",
                                 m_response->getCode(), m_response->getError().c_str());
                    // A refusal counts as a finished run, not as a failure: the caller gets true,
                    // and conversations gathered from earlier pages are dropped unsaved.
                    return true;
                }
                const Json::Value &data = m_response->getRoot()["data"];
                const int64_t maxSequence = data["maxSequence"].asInt64();
                completed = data["isCompleted"].asBool();
                // Asked from 120, an unfinished page that again reports 120 is retried, while one
                // reporting 180 makes 180 the next start. A finished page may repeat the sequence,
                // since nothing is asked after it.
                if (!completed && maxSequence == pass.lastSequence) {
                    // A page that neither ends the list nor moves on would be asked for forever.
                    if (!retries.retry("the page does not move on"))
                        return false;
                    continue;
                }
                // A usable page clears the count, so failures spread over a long list do not add
                // up to the limit.
                retries.reset();
                pass.lastSequence = maxSequence;
                for (const Json::Value &entry : data["dataList"]) {
                    ConversationRecord conversation = conversationOf(entry);
                    (conversation.itemType == 1 ? groupIds : userIds).push_back(conversation.itemId);
                    // The id has to be copied into the peer list before this move empties the
                    // record.
                    conversations.push_back(std::move(conversation));
                }
            }
        }
    } catch (const std::exception &e) {
        // A value of the wrong type would most likely come back the same, so the run ends here
        // without a retry.
        BIMLOG_ERROR("ConversationService::getConversationFromWeb catch exception %s", e.what());
        return false;
    }

    // The whole batch is offered again on each attempt, under the same retry counter as the
    // paging.
    while (!m_messageDao->saveConversionList(conversations)) {
        BIMLOG_ERROR("ConversationService::getConversationFromWeb single data base error!");
        if (!retries.retry("conversations not stored"))
            return false;
    }
    // The cursors move only once their pages are stored.
    FriendDao friendDao;
    for (const Pass &pass : passes) {
        // A cursor that could not be saved is only logged: the conversations are stored by now,
        // and the result stays true.
        if (!friendDao.saveLastSeqence(pass.cursor, pass.lastSequence))
            BIMLOG_ERROR("ConversationService::getConversationFromWeb %s not stored", pass.cursor);
    }
    return true;
}

// Works page by page: ask, decode, store, adjust the lists, move the cursor. Each page is complete
// before the next is asked for, so a pass that breaks off keeps the pages before it.
bool ConversationService::getConversationSetFromWeb(int64_t serverSequence, std::vector<std::string> &groupIds,
                                                    std::vector<std::string> &userIds, WebFailure *failure)
{
    FriendDao friendDao;
    const int64_t stored = friendDao.getLastSequenceByItemName(kSettingsCursor);
    int64_t lastSequence = stored;
    // With a stored cursor of 40, a serverSequence of -1 clears the settings and pages from 0, 0
    // pages from 40, 35 returns at once because nothing is newer, and 41 pages from 40.
    if (serverSequence < 0) {
        if (!m_messageDao->deleteAllConversationSet())
            BIMLOG_ERROR("ConversationService::getConversationSetFromWeb stored settings not deleted");
        lastSequence = 0;
    } else if (serverSequence > 0 && serverSequence <= stored) {
        return true;
    }

    ConversationWebapi webapi;
    PageRetries retries("ConversationService::getConversationSetFromWeb");
    // A caller that takes the failure asks once: the first one ends the pass.
    const auto askAgain = [&](const char *reason, WebFailure cause) {
        if (!failure)
            return retries.retry(reason);
        // Logged before the move below, which leaves cause without its text.
        BIMLOG_ERROR("ConversationService::getConversationSetFromWeb %s (code %d, %s)", reason, cause.code,
                     cause.error.c_str());
        *failure = std::move(cause);
        return false;
    };
    bool completed = false;
    while (!completed) {
        HttpResponse &response = *m_response;
        if (!askServer(webapi, &ConversationWebapi::getConversationSetListBySeq, response, lastSequence)) {
            if (!askAgain("reply is not readable", webFailureOf(response)))
                return false;
            continue;
        }
        if (response.getCode() != 0) {
            BIMLOG_ERROR("ConversationService::getConversationSetFromWeb code = %d, error = %s", response.getCode(),
                         response.getError().c_str());
            if (failure) {
                *failure = {response.getCode(), response.getError()};
                // The same refusal gives false to a caller that passed failure and true to one
                // that did not; the latter can tell it only from the log.
                return false;
            }
            return true;
        }
        SettingsPage page;
        // page is assigned only after the decoding has succeeded, so an exception leaves nothing
        // of this page to store.
        try {
            page = settingsPageOf(response.getRoot()["data"]);
        } catch (const std::exception &e) {
            BIMLOG_ERROR("ConversationService::getConversationSetFromWeb catch exception %s", e.what());
            if (failure) {
                *failure = {kBIMWebUnreadable, std::string("the settings cannot be read: ") + e.what()};
                return false;
            }
            return true;
        }
        if (!page.completed && page.maxSequence == lastSequence) {
            // A page that neither ends the settings nor moves on would be asked for forever.
            if (!askAgain("the page does not move on", {kBIMWebUnreadable, "the settings do not move on"}))
                return false;
            continue;
        }

        // Settings and deletions are both attempted even if the first fails. If either fails,
        // lastSequence stays put and a retry fetches and applies the whole page again, so both
        // store calls must bear repetition.
        const bool settingsStored = m_messageDao->saveConversationSetList(page.settings, page.items);
        if (!settingsStored)
            BIMLOG_ERROR("ConversationService::getConversationSetFromWeb data base error!");
        const bool deleted = m_messageDao->deleteConversationList(page.deleted);
        if (!deleted)
            BIMLOG_ERROR("ConversationService::deleteConversationList data base error!");
        if (!settingsStored || !deleted) {
            if (!askAgain("page not stored",
                          {1, StoreFailures::errorText(daoutil::lastStoreFailure(), "data base error!")}))
                return false;
            continue;
        }
        retries.reset();

        // Done only after the page is stored: removeFirst takes out one match per call, so running
        // it for a page that is then retried could remove a second equal id.
        for (const auto &[itemType, peer] : page.deletedPeers)
            removeFirst(itemType == 1 ? groupIds : userIds, peer);
        // The cursor moves only once its page is stored.
        if (!friendDao.saveLastSeqence(kSettingsCursor, page.maxSequence))
            BIMLOG_ERROR("ConversationService::getConversationSetFromWeb %s not stored", kSettingsCursor);
        // Paging goes on from the new position even when the cursor could not be saved; the next
        // page's save then carries a later value.
        lastSequence = page.maxSequence;
        completed = page.completed;
    }
    return true;
}

// Runs one pass without retries on the worker and then answers with the stored list, whether or
// not the pass succeeded.
void ConversationService::reloadSettings(const BIMCommCallback &callback)
{
    auto self = shared_from_this();
    ThreadPool::instance().enqueue([self, callback] {
        // The pass needs lists to take deleted peers out of; here they start empty and are not
        // used afterwards.
        std::vector<std::string> groupIds;
        std::vector<std::string> userIds;
        WebFailure failure;
        // A sequence of 0 avoids both the clearing and the early return, so the server is asked at
        // least once. The result can be ignored because failure holds the cause.
        self->getConversationSetFromWeb(0, groupIds, userIds, &failure);
        std::string list;
        // A failed read of the list is reported only if the pass itself went well, so the server's
        // code and error are not overwritten.
        if (!self->m_messageDao->getConversationList(list) && failure.code == 0)
            failure = {1, "data base error!"};
        complete(callback, failure.code, failure.error, list, "ConversationService::reloadSettings");
    });
}

} // namespace Brevanto::IM
