// GroupService: what the login synchronisation loads of groups (joined groups, group remarks, the groups of
// conversations, group offline messages), and the groups a request or a push asks for with their members.
// Everything runs on the calling thread.

#include "bimsdk/cache/dao/daoutil.h"
#include "bimsdk/cache/dao/frienddao.h"
#include "bimsdk/cache/dao/groupdao.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/jsontext.h"
#include "bimsdk/logtext.h"
#include "bimsdk/network/webapi/groupwebapi.h"
#include "bimsdk/network/webapi/response/httpresponse.h"
#include "bimsdk/network/webapi/webapicall.h"
#include "bimsdk/sdkcontext.h"
#include "bimsdk/service/groupservice.h"
#include "bimsdk/service/groupservice_p.h"
#include "bimsdk/service/offlinemessages.h"
#include "bimsdk/service/pageretries.h"
#include "bimsdk/service/servicesupport.h"
#include "bimsdk/service/storefailures.h"
#include "bimsdk/service/webanswers.h"

#include <algorithm>
#include <exception>

namespace Brevanto::IM {

namespace webanswers {

// Appends one row per element, so one list can gather the items of many groups. An empty memberId
// marks an item of the group itself. A missing customItem reads as null, has no elements and adds
// nothing.
void appendCustomItems(const std::string &ownerId, const std::string &memberId, const Json::Value &customItem,
                       std::list<ExtendItemRecord> &items)
{
    for (const Json::Value &item : customItem)
        items.push_back(ExtendItemRecord{ownerId, memberId, item["key"].asString(), item["value"].asString()});
}

// Copies one group object of a reply. A field the reply lacks becomes an empty text or 0, while a
// value that cannot be converted makes jsoncpp throw, so callers run this inside a try block.
// groupRemark stays unset because remarks come from their own request, see syncGroupRemarks.
GroupRecord groupRecordOf(const Json::Value &group)
{
    GroupRecord record;
    record.groupId = group["groupId"].asString();
    record.groupName = group["groupName"].asString();
    record.ownerId = group["ownerId"].asString();
    record.groupType = group["groupType"].asInt();
    record.groupPhoto = group["groupPhoto"].asString();
    record.introduction = group["introduction"].asString();
    // The group's notice: kept with the group, reported by getJoinedGroupList.
    record.notification = group["notification"].asString();
    record.memberNum = group["memberNum"].asInt();
    record.maxMemberNum = group["maxMemberNum"].asInt();
    // The own role as the group object states it; readGroupInfos replaces it when the member list
    // names the user.
    record.selfRole = group["groupMemberRole"].asInt();
    record.createTime = group["createTime"].asInt64();
    record.applyJoinOption = group["applyJoinOption"].asInt();
    record.delFlag = group["delFlag"].asInt();
    return record;
}

JoinedGroupPage::JoinedGroupPage(const Json::Value &dataList)
{
    for (const Json::Value &entry : dataList) {
        // Both tests must hold for a joined group. Flag false with role 0 goes to left, and so
        // does flag true with role 2. A missing flag reads as false but a missing role as 0, so an
        // entry without a role counts as left.
        if (!entry["groupMemberDelFlag"].asBool() && entry["groupMemberRole"].asInt() != 0) {
            groups.push_back(groupRecordOf(entry));
            appendCustomItems(groups.back().groupId, std::string(), entry["customItem"], items);
        } else {
            left.push_back(entry["groupId"].asString());
        }
    }
}

// Fills page while it walks the reply. When an entry throws, what was read before stays in page,
// and loadGroupsFromWeb relies on that to store the readable part.
void readGroupInfos(const Json::Value &data, const std::string &ownId, GroupInfoPage &page)
{
    for (const Json::Value &entry : data) {
        GroupRecord group = groupRecordOf(entry);
        appendCustomItems(group.groupId, std::string(), entry["customItem"], page.groupItems);
        for (const Json::Value &member : entry["memberList"]) {
            page.members.push_back(memberRowOf(group.groupId, member));
            appendCustomItems(group.groupId, page.members.back().memberId, member["customItem"], page.memberItems);
            if (page.members.back().memberId == ownId)
                group.selfRole = page.members.back().role;
        }
        // Added only after the member loop, because that loop may still set selfRole and the list
        // takes a copy.
        page.groups.push_back(group);
    }
}

// An absent remark reads as an empty text, and applyRemarks sets it like any other, overwriting
// what the record held.
std::list<GroupRecord> groupRemarksOf(const Json::Value &dataList)
{
    std::list<GroupRecord> page;
    for (const Json::Value &entry : dataList) {
        GroupRecord remark;
        remark.groupId = entry["groupId"].asString();
        remark.groupRemark = entry["remark"].asString();
        page.push_back(remark);
    }
    return page;
}

} // namespace webanswers

namespace {

using namespace webanswers;

// Names under which FriendDao keeps the two positions. They are separate, so joined groups and
// remarks advance independently.
constexpr char kJoinedGroupsItem[] = "syncJoinedGroupList";
constexpr char kGroupRemarkItem[] = "syncGroupRemark";

// The remarks of the user's groups, paged from start: (group id, remark) pairs as records with only those two
// fields, and the last page's "maxSequence". A page that is refused, unreadable or of the wrong shape is asked
// for again within the retry budget; false at the bound.
bool syncGroupRemarks(GroupWebapi &webapi, int64_t start, std::list<GroupRecord> &remarks, int64_t &maxSequence)
{
    PageRetries retries("GroupService remark sync");
    HttpResponse response;
    int64_t from = start;
    // Set before the first page, so that on false the caller holds the position of the last page
    // taken, or start when there was none.
    maxSequence = start;
    for (;;) {
        const bool parsed = askServer(webapi, &GroupWebapi::getGroupRemark, response, from);
        BIMLOG_DEBUG("GroupService::loadGroupFromWeb, get group remark,local sequence: %lld",
                     static_cast<long long>(from));
        std::string askAgain;
        if (!parsed) {
            askAgain = "remark reply is not readable";
        } else if (response.getCode() != 0) {
            askAgain = "remark page refused with code " + std::to_string(response.getCode());
        } else {
            try {
                const Json::Value &data = response.getRoot()["data"];
                BIMLOG_INFO("GroupService::loadGroupsFromWeb data remarkValue: %s", describeJson(data).c_str());
                const bool completed = data["isCompleted"].asBool();
                // 64-bit: a sequence above 2^31 must not wrap into an earlier position.
                const int64_t next = data["maxSequence"].asInt64();
                // Read into its own list before anything of the caller's changes: if an entry
                // throws, remarks and maxSequence stay as they were and the page can be asked for
                // again without duplicates.
                std::list<GroupRecord> page = groupRemarksOf(data["dataList"]);
                // An unfinished page must move the position, or the loop would fetch the same page
                // forever. With from 40, an unfinished reply with 55 is taken and the next request
                // starts at 55; an unfinished reply with 40 is retried; a completed reply with 40
                // is taken and ends the loop.
                if (completed || next != from) {
                    remarks.splice(remarks.end(), page);
                    maxSequence = next;
                    if (completed)
                        return true;
                    from = next;
                    // A page that was taken clears the count, so earlier trouble does not use up
                    // the attempts of later pages.
                    retries.reset();
                    continue;
                }
                askAgain = "remark page does not move on";
            } catch (const std::exception &e) {
                BIMLOG_ERROR("GroupService::loadGroupsFromWeb catch exception %s", e.what());
                askAgain = "remark page has the wrong shape";
            }
        }
        if (!retries.retry(askAgain.c_str()))
            return false;
    }
}

// Sets the remark of each record that a pair names.
void applyRemarks(const std::list<GroupRecord> &remarks, std::list<GroupRecord> &groups)
{
    // Pairs are applied in page order, so when an id occurs twice the later remark wins. A pair
    // whose group is not in the list changes nothing.
    for (const GroupRecord &remark : remarks) {
        for (GroupRecord &group : groups) {
            if (group.groupId == remark.groupId)
                group.groupRemark = remark.groupRemark;
        }
    }
}

// {"groupIdList": ids} to "v3/group/getGroup"; false when the reply does not parse.
bool fetchGroups(GroupWebapi &webapi, const std::list<std::string> &groupIds, HttpResponse &response)
{
    Json::Value request(Json::objectValue);
    // Created as an array up front, so the field would be [] and not null even without ids.
    request["groupIdList"] = Json::Value(Json::arrayValue);
    for (const std::string &id : groupIds)
        request["groupIdList"].append(id);
    // True says only that the reply parsed. The server's own code is left for the caller to check.
    return askServer(webapi, &GroupWebapi::getGroupInfo, response, writeCompactJsonEscaped(request));
}

} // namespace

bool GroupService::parseEmojiMessagbody(const Json::Value &content, std::string &thumbUrl, std::string &originalUrl)
{
    return readStickerUrls(content, thumbUrl, originalUrl);
}

// Works in two rounds, joined groups first and remarks second, each storing its data before its
// position. All group pages are gathered in memory, so a failed fetch stores nothing. A failure in
// the remark round leaves the group round in place, and the next call can go straight to the
// remarks if the position has caught up.
bool GroupService::loadGroupFromWeb(int64_t serverSequence)
{
    FriendDao syncItems;
    const int64_t stored = syncItems.getLastSequenceByItemName(kJoinedGroupsItem);
    PageRetries retries("GroupService::loadGroupFromWeb");

    std::list<GroupRecord> groups;
    std::list<ExtendItemRecord> items;
    std::list<std::string> left;
    bool fetched = false;
    int64_t position = stored;
    // A server sequence the stored position has reached loads no groups; the remarks are synchronised all the same.
    if (serverSequence <= 0 || stored < serverSequence) {
        // With 120 stored, a server sequence of 150 loads from 120, 0 also loads from 120, a
        // negative one reloads everything from 0, and 120 or less above 0 does not get here.
        int64_t start = serverSequence < 0 ? 0 : stored;
        HttpResponse response;
        for (;;) {
            const bool parsed = askServer(*m_webapi, &GroupWebapi::getJoinGroupListBySeq, response, start);
            if (!parsed) {
                if (!retries.retry("reply is not readable"))
                    return false;
                continue;
            }
            // A refusal ends the load at once, unlike in syncGroupRemarks, where a refused page is
            // asked for again. Only an unreadable reply or a page that stands still is retried
            // here.
            if (response.getCode() != 0) {
                BIMLOG_ERROR("GroupService::loadGroupFromWeb code = %d, error = %s", response.getCode(),
                             response.getError().c_str());
                return false;
            }
            try {
                const Json::Value &data = response.getRoot()["data"];
                const bool completed = data["isCompleted"].asBool();
                const int64_t maxSequence = data["maxSequence"].asInt64();
                // The same rule as for remarks: an unfinished page that ends where it began would
                // be requested without end. It is checked before the entries are read, so a
                // repeated page adds nothing twice.
                if (!completed && maxSequence == start) {
                    if (!retries.retry("the page does not move on"))
                        return false;
                    continue;
                }
                JoinedGroupPage page(data["dataList"]);
                groups.splice(groups.end(), page.groups);
                items.splice(items.end(), page.items);
                left.splice(left.end(), page.left);
                fetched = true;
                // Follows the last page taken and is saved further down, after groups and
                // deletions are in the database.
                position = maxSequence;
                retries.reset();
                if (completed)
                    break;
                start = maxSequence;
            } catch (const std::exception &e) {
                BIMLOG_ERROR("GroupService::loadGroupFromWeb catch exception %s", e.what());
                return false;
            }
        }
    }

    GroupDao dao;
    if (!retries.attempt("groups not stored", [&] { return dao.saveGroupList(groups, items); })) {
        BIMLOG_ERROR("GroupService::loadGroupFromWeb data base error!");
        return false;
    }
    // Runs after the save and before the position moves. If it fails, the next call asks for the
    // same pages again and repeats the deletion.
    if (!left.empty() && !retries.attempt("left groups not stored", [&] { return dao.deleteGroupsForLogic(left); })) {
        BIMLOG_ERROR("GroupService::loadGroupFromWeb delete group ids data base error!");
        return false;
    }
    // The position moves only once the groups of its pages are stored.
    if (fetched && !retries.attempt("position not stored",
                                    [&] { return syncItems.saveLastSeqence(kJoinedGroupsItem, position); })) {
        BIMLOG_ERROR("GroupService::loadGroupFromWeb save joined group sequence error!");
        return false;
    }

    std::list<GroupRecord> remarks;
    int64_t remarkSequence = 0;
    // A negative stored position becomes 0, which asks for all remarks: -1 gives 0, 37 stays 37.
    const int64_t remarkStart = std::max<int64_t>(0, syncItems.getLastSequenceByItemName(kGroupRemarkItem));
    if (!syncGroupRemarks(*m_webapi, remarkStart, remarks, remarkSequence))
        return false;
    // Remarks go in before their position. The other way round, a failure between the two steps
    // would make the next call skip them.
    if (!retries.attempt("remarks not stored", [&] { return dao.saveGroupRemarkList(remarks); })) {
        BIMLOG_ERROR("GroupService::loadGroupFromWeb save group remark data base error!");
        return false;
    }
    if (!retries.attempt("remark position not stored",
                         [&] { return syncItems.saveLastSeqence(kGroupRemarkItem, remarkSequence); })) {
        BIMLOG_ERROR("GroupService::loadGroupFromWeb save max sequence error!");
        return false;
    }
    return true;
}

// Fetches the groups behind the conversation ids the DAO reports and stores them with their
// remarks. It is all or nothing up to the database: a refused fetch, a malformed entry or an
// unfinished remark sync returns false before any write.
bool GroupService::loadConversationGroupInfo()
{
    GroupDao dao;
    const std::list<std::string> ids = dao.getConversationItemIdExpectFromGroup();
    // Without ids there is no request, and the remark position stays untouched.
    if (ids.empty())
        return true;
    HttpResponse response;
    // The code is looked at only when the reply parsed; the order of the two tests matters.
    if (!fetchGroups(*m_webapi, ids, response) || response.getCode() != 0) {
        BIMLOG_ERROR("GroupService::loadConversationGroupInfo the groups of %zu conversations were not fetched",
                     ids.size());
        return false;
    }
    std::list<GroupRecord> groups;
    try {
        for (const Json::Value &entry : response.getRoot()["data"]) {
            groups.push_back(groupRecordOf(entry));
            // Overrides whatever delFlag the reply carried, so every group stored by this path has
            // 1.
            groups.back().delFlag = 1;
        }
    } catch (const std::exception &e) {
        BIMLOG_ERROR("GroupService::loadConversationGroupInfo catch exception %s", e.what());
        return false;
    }

    std::list<GroupRecord> remarks;
    int64_t remarkSequence = 0;
    // Starts at 0 and not at the stored position, which may already lie past the remarks of groups
    // that are only now being fetched.
    if (!syncGroupRemarks(*m_webapi, 0, remarks, remarkSequence))
        return false;
    // Done in memory before saveGroupList, so each group is written together with its remark.
    applyRemarks(remarks, groups);
    PageRetries retries("GroupService::loadConversationGroupInfo");
    FriendDao syncItems;
    if (!retries.attempt("remark position not stored",
                         [&] { return syncItems.saveLastSeqence(kGroupRemarkItem, remarkSequence); })) {
        BIMLOG_ERROR("GroupService::loadGroupFromWeb save max sequence error!");
        return false;
    }
    if (!retries.attempt("groups not stored", [&] { return dao.saveGroupList(groups); })) {
        BIMLOG_ERROR("GroupService::loadConversationGroupInfo data base error!");
        return false;
    }
    return true;
}

// An empty WebFailure means success, also for an empty id list. Trouble with the remarks or their
// position is not reported to the caller; only a failed fetch or a failed group store is.
WebFailure GroupService::loadGroupsFromWeb(const std::list<std::string> &groupIds)
{
    if (groupIds.empty())
        return {};
    HttpResponse response;
    if (!fetchGroups(*m_webapi, groupIds, response)) {
        // Without a parsed reply there is no server code to pass on, so the failure is derived
        // from the response object instead.
        const WebFailure failure = webFailureOf(response);
        BIMLOG_ERROR("GroupService::loadGroupsFromWeb the groups were not fetched (code %d, %s)", failure.code,
                     failure.error.c_str());
        return failure;
    }
    if (response.getCode() != 0) {
        BIMLOG_ERROR("GroupService::loadGroupsFromWeb the groups were not fetched (code %d, %s)", response.getCode(),
                     response.getError().c_str());
        return {response.getCode(), response.getError()};
    }
    GroupInfoPage page;
    std::list<GroupRecord> &groups = page.groups;
    try {
        // The own id lets readGroupInfos take the user's role from the member list.
        readGroupInfos(response.getRoot()["data"], SdkContext::instance().userId(), page);
    } catch (const std::exception &e) {
        // What was read so far is stored.
        BIMLOG_ERROR("GroupService::loadGroupsFromWeb catch exception %s", e.what());
    }

    std::list<GroupRecord> remarks;
    int64_t remarkSequence = 0;
    // The result is kept and not returned on: remarks read before a failure are still applied to
    // the groups, but the position is saved only after a complete read, so no unread page is
    // skipped later.
    const bool remarksRead = syncGroupRemarks(*m_webapi, 0, remarks, remarkSequence);
    applyRemarks(remarks, groups);
    GroupDao dao;
    WebFailure stored;
    if (!dao.saveGroupList(groups, page.members, page.groupItems, page.memberItems)) {
        BIMLOG_ERROR("GroupService::loadGroupFromWeb data base error!");
        // Code 1 marks a local store failure. The method still goes on to the remark position.
        stored = {1, StoreFailures::errorText(daoutil::lastStoreFailure(), "data base error!")};
    }
    if (remarksRead && !FriendDao().saveLastSeqence(kGroupRemarkItem, remarkSequence))
        BIMLOG_ERROR("GroupService::loadGroupsFromWeb save max sequence error!");
    return stored;
}

// Only describes the stream; loadOfflineMessages drives it through the two callbacks, one fetching
// a page and one confirming a range. The callbacks hold a reference to the service's web API and
// their own copy of the group id, so the stream must not outlive the service's API object.
bool GroupService::getGroupOfflineMessage(const std::string &groupId)
{
    GroupWebapi &webapi = *m_webapi;
    OfflineStream stream{"GroupService::getGroupOfflineMessage",
                         1,
                         SyncGroupOfflineMessages,
                         groupId,
                         "save group Message data base error!",
                         [&webapi, groupId](int64_t, int64_t lastSyncId, std::string &reply) {
                             // Pages by the last synchronised id alone; the first argument of the
                             // callback is unused for groups.
                             webapi.getGroupOfflineMessageBySeq(groupId, lastSyncId, reply);
                         },
                         [&webapi, groupId](int64_t start, int64_t end) {
                             // Tells the server which range of this group's messages has been
                             // taken over.
                             webapi.reportSyncGroupOfflineMsgFinished(groupId, start, end);
                         }};
    return loadOfflineMessages(stream);
}

} // namespace Brevanto::IM
