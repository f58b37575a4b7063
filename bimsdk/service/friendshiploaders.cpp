// FriendshipService: the loaders that bring friend applications, friends, friend profiles and the black
// list from the web API into the user's database at login, page by page from the stored position.

#include "bimsdk/cache/dao/daoutil.h"
#include "bimsdk/cache/dao/frienddao.h"
#include "bimsdk/cache/dao/userdao.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/jsontext.h"
#include "bimsdk/logtext.h"
#include "bimsdk/network/webapi/friendshipwebapi.h"
#include "bimsdk/network/webapi/response/httpresponse.h"
#include "bimsdk/network/webapi/userwebapi.h"
#include "bimsdk/service/friendshipservice.h"
#include "bimsdk/service/friendshipservice_p.h"
#include "bimsdk/service/pageretries.h"
#include "bimsdk/service/servicesupport.h"
#include "bimsdk/service/storefailures.h"
#include "bimsdk/service/webanswers.h"

#include <exception>
#include <functional>
#include <iostream>
#include <set>
#include <vector>

namespace Brevanto::IM {

namespace webanswers {

namespace {

// Turns the server's pages of friends, applications and black-list entries into database rows and
// keeps the position reached in each list. The page classes and applicationOf only parse; a
// LoaderPlan names the request, the store function and the reaction to a refusal, and runLoader or
// reloadList does the paging with it. A position moves forward only after the rows it covers are
// stored, so an interrupted load asks for them again. The login loaders start from the stored
// position, while reloadFriends starts from the beginning and then deletes the stored ids that the
// server did not list.
bool isOnList(int type)
{
    return type == 1 || type == 3;
}

// The user row of a friend or black-list entry.
ProfileRecord userOf(const Json::Value &entry)
{
    // The remark belongs to the entry and not to the profile inside it, so it is passed
    // separately.
    return friendUserOf(entry["userProfile"], entry["remark"].asString());
}

} // namespace

// Splits one page into the eight lists that saveFriendList takes. An entry with friendType 3 and
// two groups gives one row in added, one user, two groups and two relationsAdded. With friendType
// 0 the same entry gives one row in removed, one user, two groups, one itemsRemoved and a single
// relationsRemoved.
FriendPage::FriendPage(const Json::Value &dataList)
{
    for (const Json::Value &entry : dataList) {
        const std::string userId = entry["userId"].asString();
        // Types 1 and 3 count as listed. A missing friendType reads as 0 in jsoncpp, so such an
        // entry lands in removed.
        const bool friendNow = isOnList(entry["friendType"].asInt());
        users.push_back(userOf(entry));
        FriendRecord row{userId, entry["addSource"].asString(), entry["joinFriendTime"].asInt64()};
        (friendNow ? added : removed).push_back(row);
        // The group rows are recorded whether or not the entry is still a friend; only the
        // memberships below depend on it.
        for (const Json::Value &group : entry["groups"])
            groups.push_back(friendGroupOf(group));
        if (friendNow) {
            appendCustomItems(userId, std::string(), entry["customItem"], itemsAdded);
            for (const Json::Value &group : entry["groups"])
                relationsAdded.push_back(FriendGroupRelation{group["friendGroupId"].asString(), userId});
        } else {
            // The store drops every custom item and every friend-group membership of a listed id.
            itemsRemoved.push_back(ExtendItemRecord{userId, std::string(), std::string(), std::string()});
            relationsRemoved.push_back(FriendGroupRelation{std::string(), userId});
        }
    }
}

// Unlike FriendPage, an entry that has left the list removes just the memberships it names, one
// relation for each group, and custom items are not touched.
BlackListPage::BlackListPage(const Json::Value &dataList)
{
    for (const Json::Value &entry : dataList) {
        const std::string userId = entry["userId"].asString();
        const bool onList = isOnList(entry["blackType"].asInt());
        (onList ? added : removed).push_back(BlackListEntry{userId, entry["blackTime"].asInt64()});
        users.push_back(userOf(entry));
        for (const Json::Value &group : entry["groups"]) {
            // The relation on the next line takes its id from groups.back(), so this push has to
            // come first.
            groups.push_back(friendGroupOf(group));
            (onList ? relationsAdded : relationsRemoved).push_back(FriendGroupRelation{groups.back().groupId, userId});
        }
    }
}

// Appends without clearing items, which lets fetchCustomItems gather several batches in one list.
void appendCustomItemsOf(const Json::Value &data, std::list<ExtendItemRecord> &items)
{
    for (const Json::Value &user : data)
        appendCustomItems(user["userId"].asString(), std::string(), user["customItem"], items);
}

// Missing fields become empty strings or 0, because jsoncpp converts null that way. The keys
// approvStatus and approvTime are spelled as the reply spells them and must stay so.
FriendApplyRecord applicationOf(const Json::Value &entry)
{
    FriendApplyRecord apply;
    apply.userId = entry["fromId"].asString();
    apply.userName = entry["fromUserName"].asString();
    apply.userPhoto = entry["fromUserPhoto"].asString();
    apply.addSource = entry["addSource"].asString();
    apply.applyType = entry["applyType"].asInt();
    apply.applyRemark = entry["applyToRemark"].asString();
    apply.applyAdditional = entry["applyAdditional"].asString();
    apply.applyTime = entry["applyTime"].asInt64();
    apply.approveStatus = entry["approvStatus"].asInt();
    apply.approveTime = entry["approvTime"].asInt64();
    apply.expireTime = entry["expireTime"].asInt64();
    apply.isRead = entry["unreadStatus"].asInt();
    return apply;
}

} // namespace webanswers

namespace {

using namespace webanswers;

// Shared by the friend list and the friend profile loaders, so both apply a page in the same way.
// The lists go by position and several have the same type, so a swapped pair of added and removed
// would still compile.
bool saveFriendPage(const FriendPage &page)
{
    return FriendDao().saveFriendList(page.added, page.removed, page.users, page.itemsAdded, page.itemsRemoved,
                                      page.groups, page.relationsAdded, page.relationsRemoved);
}

// What SQLite said when the store of this thread last refused a page.
std::string storeCause()
{
    return StoreFailures::errorText(daoutil::lastStoreFailure(), "");
}

// Custom information is asked for at most this many users at a time.
constexpr size_t kCustomInfoBatch = 100;

// Tells runLoader whether to move on, ask again or give up; reloadList turns the last two values
// into a WebFailure.
enum class PageOutcome
{
    Stored,    // the page's rows are in the database
    NotStored, // the database refused the page: it is asked for again, within the retry budget
    Abandoned, // the page's other data could not be fetched: the loader ends (true), the next login asks again
};

// The reaction of runLoader to a reply that parsed but carries a non-zero code. reloadList does
// not consult it.
enum class Refused
{
    EndTrue,  // the synchronisation goes on
    EndFalse, // the synchronisation stops
    Retry,    // asked again, within the retry budget
};

using PageRequest = int (FriendshipWebapi::*)(int64_t, std::string &);

// The plans are filled by position in four places, so a field added or moved here must be matched
// in friendListPlan, blackListPlan, loadFriendApplicationList and loadFriendProfileFromWeb.
struct LoaderPlan
{
    const char *name;        // the loader's qualified name, for its log lines
    const char *syncItem;    // its position in im_sync_item
    PageRequest request;     // its sync call
    Refused refused;         // what a page with a non-zero code does
    bool (*deleteAll)();     // the local rows a full reload drops first; null for none
    const char *readFailure; // log text of a page whose JSON has the wrong shape, followed by the reason
    std::function<PageOutcome(const Json::Value &dataList)> storePage;
    std::function<void(const std::string &reply)> afterRequest; // optional trace of every reply
    std::function<void()> onUnreadable;                         // optional trace of an unreadable reply
};

// The custom items of the page's users, fetched in batches; false (with its log lines) when a batch fails.
bool fetchCustomItems(const Json::Value &dataList, std::list<ExtendItemRecord> &items)
{
    std::vector<std::string> ids;
    for (const Json::Value &entry : dataList) {
        const std::string id = entry["userProfile"]["userId"].asString();
        if (!id.empty())
            ids.push_back(id);
    }
    // With 250 ids the batches cover indexes 0 to 99, 100 to 199 and 200 to 249. With no ids the
    // loop does not run and the result is true without a request.
    for (size_t first = 0; first < ids.size(); first += kCustomInfoBatch) {
        const size_t last = std::min(ids.size(), first + kCustomInfoBatch);
        const std::vector<std::string> batch(ids.begin() + static_cast<std::ptrdiff_t>(first),
                                             ids.begin() + static_cast<std::ptrdiff_t>(last));
        UserWebapi webapi;
        // The caller's dataList points into the response that runLoader is still reading, so this
        // nested request needs a response of its own; reusing the other one would change the page
        // under the caller.
        HttpResponse response;
        if (!askServer(webapi, &UserWebapi::getUserCustomInfo, response, batch, std::vector<std::string>(),
                       std::vector<std::string>()) ||
            response.getCode() != 0) {
            BIMLOG_ERROR("FriendshipService::loadFrindListFromWeb get user extend data  error!");
            BIMLOG_ERROR("FriendshipService::loadFrindListFromWeb Get friend List data  error!");
            // Items of earlier batches stay in the list; storeFriends discards them together with
            // its local list.
            return false;
        }
        appendCustomItemsOf(response.getRoot()["data"], items);
    }
    return true;
}

PageOutcome storeApplications(const Json::Value &dataList)
{
    std::list<FriendApplyRecord> applies;
    // The whole page is converted before anything is stored, so an entry that makes jsoncpp throw
    // leaves the database as it was.
    for (const Json::Value &entry : dataList)
        applies.push_back(applicationOf(entry));
    if (FriendDao().saveNewFriendApplyList(applies))
        return PageOutcome::Stored;
    BIMLOG_WARN("FriendshipService::loadFriendApplicationList save data base error! %s", storeCause().c_str());
    return PageOutcome::NotStored;
}

// The page is parsed and the custom information fetched before the first write, so a failure of
// either leaves the database untouched and the position unmoved.
PageOutcome storeFriends(const Json::Value &dataList)
{
    const FriendPage page(dataList);
    std::list<ExtendItemRecord> userItems;
    if (!fetchCustomItems(dataList, userItems))
        return PageOutcome::Abandoned;
    if (!saveFriendPage(page)) {
        BIMLOG_ERROR("FriendshipService::loadFrindListFromWeb save friend List data  error! %s", storeCause().c_str());
        return PageOutcome::NotStored;
    }
    // The friend rows are already written here. If this second store fails, NotStored brings the
    // whole page again and those rows are saved once more.
    if (!UserDao().saveUserExtendList(userItems)) {
        BIMLOG_ERROR("FriendshipService::loadFrindListFromWeb save user list extend data error! %s",
                     storeCause().c_str());
        return PageOutcome::NotStored;
    }
    return PageOutcome::Stored;
}

// Stores the same kind of page as storeFriends but without the extra request for custom
// information, so the outcome is never Abandoned.
PageOutcome storeFriendProfiles(const Json::Value &dataList)
{
    if (saveFriendPage(FriendPage(dataList)))
        return PageOutcome::Stored;
    BIMLOG_ERROR("FriendshipService::loadFriendProfileFromWeb save friend profile data base error! %s",
                 storeCause().c_str());
    return PageOutcome::NotStored;
}

PageOutcome storeBlackList(const Json::Value &dataList)
{
    const BlackListPage page(dataList);
    // The order differs from saveFriendPage: here the groups and relations come before the users.
    if (FriendDao().saveBlackList(page.added, page.removed, page.groups, page.relationsAdded, page.relationsRemoved,
                                  page.users))
        return PageOutcome::Stored;
    BIMLOG_ERROR("FriendshipService::loadBlackListFromWeb data base error! %s", storeCause().c_str());
    return PageOutcome::NotStored;
}

// This and the next two wrappers exist as plain functions because LoaderPlan::deleteAll is a
// function pointer, which cannot hold a call on a FriendDao object.
bool deleteAllApplications()
{
    return FriendDao().deleteAllFriendApply();
}

bool deleteAllFriends()
{
    return FriendDao().deleteAllFriend();
}

bool deleteAllBlackList()
{
    return FriendDao().deleteAllBlackList();
}

// The common paging loop of the four loaders.
bool runLoader(FriendshipWebapi &webapi, HttpResponse &response, const LoaderPlan &plan, int64_t serverSequence)
{
    FriendDao dao;
    // With a stored position of 120, a serverSequence of 100 or 120 returns true without a
    // request, 150 asks from 120, 0 also asks from 120, and a negative value asks from 0.
    const long long stored = dao.getLastSequenceByItemName(plan.syncItem);
    long long start = stored;
    if (serverSequence < 0) {
        start = 0;
        // The position is reset only after the delete has succeeded. A failure of either is logged
        // and paging still starts at 0. A plan without deleteAll keeps its rows and simply reads
        // the list again from the beginning.
        if (plan.deleteAll) {
            // The stored position describes the rows that are dropped now: it goes back to the start with them.
            if (!plan.deleteAll() || !dao.saveLastSeqence(plan.syncItem, 0))
                BIMLOG_ERROR("%s data base error! (full reload)", plan.name);
        }
    } else if (serverSequence > 0 && stored >= serverSequence) {
        return true;
    }

    // The budget covers failures in a row, since each stored page resets it.
    PageRetries retries(plan.name);
    for (;;) {
        const bool parsed = askServer(webapi, plan.request, response, start);
        if (plan.afterRequest)
            plan.afterRequest(response.body());

        // Each branch below that neither returns nor continues sets this text, so the retry at the
        // bottom of the loop has a reason to log.
        std::string askAgain;
        if (!parsed) {
            if (plan.onUnreadable)
                plan.onUnreadable();
            askAgain = "the reply at sequence " + std::to_string(start) + " cannot be read";
        } else if (response.getCode() != 0) {
            BIMLOG_WARN("%s: the server refused the page at sequence %lld (code %d, %s)", plan.name, start,
                        response.getCode(), response.getError().c_str());
            if (plan.refused == Refused::EndTrue)
                return true;
            if (plan.refused == Refused::EndFalse)
                return false;
            askAgain = "the page at sequence " + std::to_string(start) + " was refused";
        } else {
            try {
                // This reference points into response and holds only until the next askServer call
                // fills that response again.
                const Json::Value &data = response.getRoot()["data"];
                const long long maxSequence = data["maxSequence"].asInt64();
                const bool completed = data["isCompleted"].asBool();
                // Tested before storing: from start 120, an unfinished page with maxSequence 120
                // is asked for again and its rows are not written. A completed page may repeat the
                // sequence, because it ends the loop.
                if (!completed && maxSequence == start) {
                    // A page that neither ends the list nor moves on would be asked for forever.
                    askAgain = "the page at sequence " + std::to_string(start) + " does not move on";
                } else if (const PageOutcome outcome = plan.storePage(data["dataList"]);
                           outcome == PageOutcome::Abandoned) {
                    return true;
                } else if (outcome == PageOutcome::NotStored) {
                    // Typically the user's one connection is busy with a request: the page comes again.
                    askAgain = "the page at sequence " + std::to_string(start) + " was not stored";
                } else {
                    // The rows come first and the position second, so a stop between the two
                    // repeats the page and does not skip it. If the position cannot be saved,
                    // paging still goes on from maxSequence in memory.
                    if (!dao.saveLastSeqence(plan.syncItem, maxSequence))
                        BIMLOG_ERROR("%s: sequence %lld was not stored", plan.name, maxSequence);
                    if (completed)
                        return true;
                    start = maxSequence;
                    retries.reset();
                    continue;
                }
            } catch (const std::exception &e) {
                BIMLOG_ERROR("%s %s", plan.readFailure, e.what());
                askAgain = "the page at sequence " + std::to_string(start) + " has the wrong shape";
            }
        }
        // start has not changed on this path, so another attempt asks for the same page. A spent
        // budget ends the loader with false.
        if (!retries.retry(askAgain.c_str()))
            return false;
    }
}

// One list paged from the start for a reload: each page stored as the login stores it, and collect handed its
// entries. What went wrong (code 0 when the whole list is stored).
WebFailure reloadList(FriendshipWebapi &webapi, const LoaderPlan &plan,
                      const std::function<void(const Json::Value &dataList)> &collect)
{
    // reloadPages runs the loop, and the two lambdas supply the request and the storing of one
    // page. The position is saved once, after the whole list, so a reload that breaks off leaves
    // the earlier position in place.
    FriendDao dao;
    int64_t last = 0;
    const WebFailure failure = reloadPages(
        plan.name,
        [&](int64_t from, HttpResponse &response) { return askServer(webapi, plan.request, response, from); },
        [&](const Json::Value &data) -> WebFailure {
            const PageOutcome outcome = plan.storePage(data["dataList"]);
            if (outcome == PageOutcome::Abandoned)
                return {kBIMWebUnreadable, "the users' custom information could not be fetched"};
            if (outcome == PageOutcome::NotStored)
                return {1, StoreFailures::errorText(daoutil::lastStoreFailure(), "data base error!")};
            // Runs only for a page whose rows are stored, so the caller collects no ids from a
            // refused page.
            collect(data["dataList"]);
            return {};
        },
        last);
    // A position that cannot be saved is only logged: the rows are in the database, so the reload
    // still counts as done.
    if (failure.code == 0 && !dao.saveLastSeqence(plan.syncItem, last))
        BIMLOG_ERROR("%s: sequence %lld was not stored", plan.name, static_cast<long long>(last));
    return failure;
}

// Used by the login loader and by reloadFriends, so both store friends alike. reloadList ignores
// deleteAll, so a reload keeps the existing rows while it pages.
LoaderPlan friendListPlan()
{
    return LoaderPlan{"FriendshipService::loadFrindListFromWeb",
                      "syncFriendList",
                      &FriendshipWebapi::getFriendListBySeq,
                      Refused::EndTrue,
                      &deleteAllFriends,
                      "FriendshipService::loadFrindListFromWeb json catch exception",
                      &storeFriends,
                      nullptr,
                      nullptr};
}

LoaderPlan blackListPlan()
{
    return LoaderPlan{"FriendshipService::loadBlackListFromWeb",
                      "syncBlackList",
                      &FriendshipWebapi::getBlackListBySeq,
                      Refused::EndTrue,
                      &deleteAllBlackList,
                      "FriendshipService::loadBlackListFromWeb json catch exception",
                      &storeBlackList,
                      nullptr,
                      [] { std::cout << "FriendshipService::loadBlackListFromWeb -3" << std::endl; }};
}

// The stored ids that are not listed.
std::list<std::string> notListed(const std::list<std::string> &stored, const std::set<std::string> &listed)
{
    // Keeps the order of stored: with stored u1, u2, u3 and listed u2 the result is u1, u3. An
    // empty listed set returns all of stored.
    std::list<std::string> gone;
    for (const std::string &id : stored)
        if (listed.count(id) == 0)
            gone.push_back(id);
    return gone;
}

} // namespace

// Collects the ids that the server lists while the pages are stored, then deletes the local rows
// outside those sets. This way the local lists are not emptied while the reload runs.
void FriendshipService::reloadFriends(const BIMCommCallback &callback)
{
    std::set<std::string> friends;
    std::set<std::string> blackList;
    WebFailure failure = reloadList(*m_webapi, friendListPlan(), [&friends](const Json::Value &dataList) {
        // The loop binds to a member of the temporary page, which keeps the whole page alive until
        // the loop ends.
        for (const FriendRecord &added : FriendPage(dataList).added)
            friends.insert(added.userId);
    });
    if (failure.code == 0)
        failure = reloadList(*m_webapi, blackListPlan(), [&blackList](const Json::Value &dataList) {
            for (const BlackListEntry &added : BlackListPage(dataList).added)
                blackList.insert(added.userId);
        });
    FriendDao dao;
    // Deletion needs both lists in full. After a partial read, the ids on the pages not seen would
    // count as gone and be deleted.
    if (failure.code == 0) {
        std::list<std::string> storedFriends;
        for (const BIMFriendInfo &stored : dao.getFriendList())
            storedFriends.push_back(stored.friendId());
        std::list<std::string> storedBlackList;
        std::string text;
        Json::Value stored;
        // If the black list cannot be read or parsed, storedBlackList stays empty and nothing is
        // deleted from it.
        if (dao.getBlackList(text) && readJson(text, stored)) {
            // The const reference selects the operator[] that yields null for a missing key, where
            // the non-const one would insert the key.
            const Json::Value &read = stored;
            for (const Json::Value &entry : read["blackList"])
                storedBlackList.push_back(entry["userId"].asString());
        }
        const std::list<std::string> goneFriends = notListed(storedFriends, friends);
        const std::list<std::string> goneBlackList = notListed(storedBlackList, blackList);
        // An empty list skips its delete call. Friends go first, and if that delete fails the
        // black list is left alone.
        if ((!goneFriends.empty() && !dao.deleteFriend(goneFriends)) ||
            (!goneBlackList.empty() && !dao.deleteFromBlackList(goneBlackList)))
            failure = {1, StoreFailures::errorText(daoutil::lastStoreFailure(), "data base error!")};
        BIMLOG_INFO("FriendshipService::reloadFriends %zu friends and %zu on the black list listed; %zu and %zu gone",
                    friends.size(), blackList.size(), goneFriends.size(), goneBlackList.size());
    }
    std::string list;
    // The stored friends are handed back even after a failed reload, and a read error here does
    // not replace an earlier failure.
    if (!dao.getFriendList(list) && failure.code == 0)
        failure = {1, "data base error!"};
    complete(callback, failure.code, failure.error, list);
}

// The one loader that asks again for a refused page, so it returns false once the retry budget is
// spent. It also traces each reply, readable or not.
bool FriendshipService::loadFriendApplicationList(int64_t serverSequence)
{
    LoaderPlan plan{"FriendshipService::loadFriendApplicationList",
                    "syncFriendApplyList",
                    &FriendshipWebapi::getFriendApplyListBySeq,
                    Refused::Retry,
                    &deleteAllApplications,
                    "FriendshipService::loadFriendApplicationList json catch exception",
                    &storeApplications,
                    [](const std::string &reply) {
                        std::cout << "FriendshipService::getFriendApplicationList:" << describeJsonText(reply)
                                  << std::endl;
                    },
                    nullptr};
    return runLoader(*m_webapi, *m_response, plan, serverSequence);
}

bool FriendshipService::loadFrindListFromWeb(int64_t serverSequence)
{
    return runLoader(*m_webapi, *m_response, friendListPlan(), serverSequence);
}

// These pages go through the same store call as the friend list. With no deleteAll, a full reload
// reads from 0 again and drops none of those rows. A refused page returns false, where the friend
// and black-list loaders return true.
bool FriendshipService::loadFriendProfileFromWeb(int64_t serverSequence)
{
    LoaderPlan plan{"FriendshipService::loadFriendProfileFromWeb",
                    "syncFriendInfo",
                    &FriendshipWebapi::getFriendProfileBySeq,
                    Refused::EndFalse,
                    nullptr,
                    "FriendshipService::loadFriendProfileFromWeb catch exception",
                    &storeFriendProfiles,
                    nullptr,
                    nullptr};
    return runLoader(*m_webapi, *m_response, plan, serverSequence);
}

bool FriendshipService::loadBlackListFromWeb(int64_t serverSequence)
{
    return runLoader(*m_webapi, *m_response, blackListPlan(), serverSequence);
}

} // namespace Brevanto::IM
