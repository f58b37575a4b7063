/*
 * Turns scripted groups and members into the two ways a client learns of groups: answers installed
 * on the web API peer and JSON bodies for pipeline pushes. scriptGroups takes a copy of the
 * groups, then sets fixed answers and responders that look up the ids named in each request body.
 * Nothing writes back to that copy, so an accepted operation does not change later answers. The
 * push functions only return text, which the caller sends with the matching command. Both sides
 * share joinedGroupEntry and memberEntry, so a group has the same fields in each.
 */
#include "groupscript.h"

#include "httprecord.h"

#include <json/reader.h>
#include <json/writer.h>

#include <map>
#include <memory>
#include <sstream>

namespace tivora::peers {

namespace {

std::string compactText(const Json::Value &value)
{
    Json::StreamWriterBuilder builder;
    // An empty indentation makes the writer put the whole value on one line.
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

Json::Value parsedOrNull(const std::string &text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(text);
    // The result and the error text are dropped, so a bad body raises nothing here. An empty body
    // leaves the value null, and a look-up by key on null gives null again, which the responders
    // treat as nothing asked.
    Json::parseFromStream(builder, in, &value, &errors);
    return value;
}

Json::Value profileOf(const ScriptedMember &member)
{
    Json::Value profile(Json::objectValue);
    profile["userId"] = member.userId;
    profile["userName"] = member.userName;
    // The scripted members have no photo: the file server of a suite holds none of theirs.
    profile["userPhoto"] = "";
    profile["userSex"] = "1";
    return profile;
}

Json::Value idArray(const std::vector<std::string> &ids)
{
    // Typed as an array from the start, so no ids gives [] and not null.
    Json::Value array(Json::arrayValue);
    for (const std::string &id : ids)
        array.append(id);
    return array;
}

} // namespace

Json::Value joinedGroupEntry(const ScriptedGroup &group)
{
    Json::Value entry(Json::objectValue);
    entry["groupId"] = group.groupId;
    entry["groupName"] = group.groupName;
    entry["ownerId"] = group.ownerId;
    entry["groupType"] = group.groupType;
    // Derived from the id, so groups with different ids have different photos: "g1" gets "ph-g1".
    entry["groupPhoto"] = "ph-" + group.groupId;
    // Counted from the scripted members, so the number agrees with the member list: three members
    // give 3.
    entry["memberNum"] = static_cast<int>(group.members.size());
    entry["maxMemberNum"] = 500;
    entry["groupMemberRole"] = group.ownRole;
    entry["applyJoinOption"] = group.applyJoinOption;
    entry["createTime"] = 1;
    entry["delFlag"] = 0;
    return entry;
}

Json::Value memberEntry(const ScriptedMember &member)
{
    Json::Value entry(Json::objectValue);
    entry["groupMemberId"] = member.userId;
    // Passed on as scripted, even when empty; userName is not filled in here, as it travels in the
    // profile.
    entry["groupMemberName"] = member.nickname;
    entry["groupMemberRole"] = member.role;
    entry["joinTime"] = Json::Int64(member.joinTime);
    entry["delFlag"] = 0;
    return entry;
}

void scriptGroups(WebApiPeer &web, const std::vector<ScriptedGroup> &groups,
                  const std::vector<ScriptedMember> &extraUsers)
{
    // Both group responders hold this map, which keeps it alive after the function returns. They
    // only read it, so their look-ups need no lock; a responder that changed it would need one.
    // Being a copy, it does not follow later changes to the caller's groups.
    auto byId = std::make_shared<std::map<std::string, ScriptedGroup>>();
    Json::Value joined(Json::arrayValue);
    Json::Value profiles(Json::arrayValue);
    // Of two groups with the same id the later one replaces the earlier in the map, while the
    // joined list keeps both.
    for (const ScriptedGroup &group : groups) {
        (*byId)[group.groupId] = group;
        joined.append(joinedGroupEntry(group));
        // Profiles are gathered per membership, so a user scripted in two groups is listed twice.
        for (const ScriptedMember &member : group.members)
            profiles.append(profileOf(member));
    }
    for (const ScriptedMember &user : extraUsers)
        profiles.append(profileOf(user));

    // The whole list goes out as a single page marked complete, whatever the request asks for.
    WebAnswer page = WebAnswer::envelope();
    page.data["dataList"] = joined;
    page.data["maxSequence"] = 1;
    page.data["isCompleted"] = true;
    web.setAnswer("/v3/group/syncJoinedGroupList", page);
    // The profiles the request names in "userIdList"; every profile when it names none.
    web.setResponder("/v3/account/getUserStandardInfo", [profiles](const HttpRequestRecord &request) {
        // Taken as a copy, because the parsed body is a temporary that is gone after this
        // statement.
        const Json::Value asked = parsedOrNull(request.body)["userIdList"];
        if (!asked.isArray() || asked.empty())
            return WebAnswer::envelope(0, "", profiles);
        // The outer loop runs over the profiles, so the answer keeps the scripted order and leaves
        // out unknown ids without an error: with profiles a and b, asking for b, x, a returns a,
        // b.
        Json::Value found(Json::arrayValue);
        for (const Json::Value &profile : profiles)
            for (const Json::Value &id : asked)
                if (id.asString() == profile["userId"].asString())
                    found.append(profile);
        return WebAnswer::envelope(0, "", found);
    });

    web.setResponder("/v3/group/syncGroupMemberList", [byId](const HttpRequestRecord &request) {
        WebAnswer answer = WebAnswer::envelope();
        Json::Value members(Json::arrayValue);
        // A group that was not scripted still gets a successful, completed page, with an empty
        // "dataList".
        const auto group = byId->find(parsedOrNull(request.body)["groupId"].asString());
        if (group != byId->end())
            for (const ScriptedMember &member : group->second.members)
                members.append(memberEntry(member));
        answer.data["dataList"] = members;
        answer.data["maxSequence"] = 1;
        answer.data["isCompleted"] = true;
        return answer;
    });
    web.setResponder("/v3/group/getGroup", [byId](const HttpRequestRecord &request) {
        Json::Value list(Json::arrayValue);
        // The body outlives the loop over its items.
        const Json::Value body = parsedOrNull(request.body);
        // Here the answer follows the order of the request, and unknown ids are skipped, so the
        // list can be shorter than the one asked for. A body without "groupIdList" gives an empty
        // list.
        for (const Json::Value &id : body["groupIdList"]) {
            const auto group = byId->find(id.asString());
            if (group == byId->end())
                continue;
            Json::Value entry = joinedGroupEntry(group->second);
            // The joined entry has no member list of its own; it is added as an array first, so a
            // group without members shows [].
            entry["memberList"] = Json::Value(Json::arrayValue);
            for (const ScriptedMember &member : group->second.members)
                entry["memberList"].append(memberEntry(member));
            list.append(entry);
        }
        return WebAnswer::envelope(0, "", list);
    });

    // The same new group is answered whatever the request holds. It is not entered in the map, so
    // the member list and group look-ups do not know "g-new" unless the caller scripted a group
    // with that id.
    Json::Value created(Json::objectValue);
    created["groupId"] = "g-new";
    created["groupPhoto"] = "HeadPortrait/new.png";
    created["maxMemberNum"] = 500;
    created["createTime"] = 1700000000;
    web.setAnswer("/v3/group/addGroup", WebAnswer::envelope(0, "made", created));
    // These operations are accepted without looking at the request and leave the scripted data
    // alone: after deleteGroupMember the member list still names the member. A test that wants the
    // client to hear of a change has to send the push for it.
    for (const char *path :
         {"/v3/group/updateGroup", "/v3/group/alterGroupRemark", "/v3/group/addGroupMembers",
          "/v3/group/inviteUserJoinGroup", "/v3/group/deleteGroupMember", "/v3/group/updateGroupMember",
          "/v3/group/approvInviteForAdmin", "/v3/group/approvInviteForJoinUser", "/v3/group/approvJoinGroupApply",
          "/v3/group/destroyGroup", "/v3/group/quitGroup", "/v3/group/changeGroupOwner"})
        web.setAnswer(path, WebAnswer::envelope());
}

std::string groupApplyPush(const std::string &msgId, const std::string &groupId, const std::string &userId,
                           std::int64_t applyTime)
{
    Json::Value body(Json::objectValue);
    body["msgId"] = msgId;
    body["groupId"] = groupId;
    body["groupMemberId"] = userId;
    body["applyAdditional"] = "let me in";
    body["applyTime"] = Json::Int64(applyTime);
    return compactText(body);
}

std::string groupCreatedPush(const std::string &msgId, const ScriptedGroup &group)
{
    // Starts from the synchronisation entry, so the push carries the same group fields. The
    // members go under "groupMemberList" here, not under "memberList" as in the getGroup answer.
    Json::Value body = joinedGroupEntry(group);
    body["msgId"] = msgId;
    body["groupMemberList"] = Json::Value(Json::arrayValue);
    for (const ScriptedMember &member : group.members)
        body["groupMemberList"].append(memberEntry(member));
    return compactText(body);
}

std::string groupQuitPush(const std::string &msgId, const std::string &groupId, const std::string &memberId)
{
    Json::Value body(Json::objectValue);
    body["msgId"] = msgId;
    body["groupId"] = groupId;
    body["groupMemberId"] = memberId;
    return compactText(body);
}

std::string groupMembersAddedPush(const std::string &msgId, const std::string &groupId,
                                  const std::vector<std::string> &memberIds)
{
    Json::Value body(Json::objectValue);
    body["msgId"] = msgId;
    body["groupId"] = groupId;
    body["memberList"] = Json::Value(Json::arrayValue);
    // Each added member is an object: the ids a and b become
    // [{"groupMemberId":"a"},{"groupMemberId":"b"}]. The push for removed members carries bare ids
    // instead.
    for (const std::string &id : memberIds) {
        Json::Value member(Json::objectValue);
        member["groupMemberId"] = id;
        body["memberList"].append(member);
    }
    return compactText(body);
}

std::string groupMemberChangedPush(const std::string &msgId, const std::string &groupId, const std::string &memberId,
                                   const std::string &key, const std::string &value)
{
    Json::Value body(Json::objectValue);
    body["msgId"] = msgId;
    body["groupId"] = groupId;
    body["groupMemberId"] = memberId;
    Json::Value item(Json::objectValue);
    item["key"] = key;
    item["value"] = value;
    // Appending to the missing key turns it into an array, so the push holds exactly one changed
    // field. The value is sent as a JSON string even when it is a number: a role of 2 goes out as
    // "2".
    body["standardItem"].append(item);
    return compactText(body);
}

std::string groupMembersRemovedPush(const std::string &msgId, const std::string &groupId,
                                    const std::vector<std::string> &memberIds)
{
    Json::Value body(Json::objectValue);
    body["msgId"] = msgId;
    body["groupId"] = groupId;
    // Bare strings, such as ["a","b"], unlike the objects of the push for added members.
    body["memberList"] = idArray(memberIds);
    return compactText(body);
}

std::string groupDismissedPush(const std::string &msgId, const std::string &groupId)
{
    Json::Value body(Json::objectValue);
    body["msgId"] = msgId;
    body["groupId"] = groupId;
    return compactText(body);
}

std::string groupRemarkPush(const std::string &msgId, const std::string &groupId, const std::string &remark)
{
    Json::Value body(Json::objectValue);
    body["msgId"] = msgId;
    body["groupId"] = groupId;
    // Written even when empty, so the key is present in the push for a cleared remark too.
    body["groupRemark"] = remark;
    return compactText(body);
}

} // namespace tivora::peers
