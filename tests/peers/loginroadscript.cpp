/*
 * Builds fixed web API answers and registers them on a peer by path. scriptLoginRoad sets the
 * login, logout and sync check answers, then walks loginSyncPaths and gives each path
 * lastEmptyPage. syncPage fills in that same empty page, so both have the same fields.
 * serveLoopbackWorld calls scriptLoginRoad first and then sets responders on several of the same
 * paths.
 */
#include "loginroadscript.h"

namespace tivora::peers {

WebAnswer lastEmptyPage()
{
    Json::Value data(Json::objectValue);
    data["dataList"] = Json::Value(Json::arrayValue);
    data["maxSequence"] = 0;
    data["maxSyncId"] = 0;
    data["isCompleted"] = true;
    return WebAnswer::envelope(0, "", data);
}

WebAnswer syncPage(const Json::Value &entries, std::int64_t maxSequence, bool completed)
{
    WebAnswer answer = lastEmptyPage();
    answer.data["dataList"] = entries;
    answer.data["maxSequence"] = Json::Int64(maxSequence);
    // Both position fields carry one number: a first page of 1000 out of 1500 friends gives 1000
    // in each, with isCompleted false.
    answer.data["maxSyncId"] = Json::Int64(maxSequence);
    answer.data["isCompleted"] = completed;
    return answer;
}

WebAnswer loginAnswer(const std::string &pipelineHost, int pipelinePort)
{
    Json::Value data(Json::objectValue);
    data["pipelineHost"] = pipelineHost;
    data["pipelinePort"] = pipelinePort;
    return WebAnswer::envelope(0, "", data);
}

const std::vector<std::string> &loginSyncPaths()
{
    // Built once at the first call, so the returned reference stays valid afterwards.
    static const std::vector<std::string> paths = {
        "/v3/friendship/syncFriendApplyList",  "/v3/friendship/syncFriendList",
        "/v3/friendship/syncFriendInfo",       "/v3/friendship/syncBlackList",
        "/v3/group/syncJoinedGroupList",       "/v3/group/syncGroupRemark",
        "/v3/msgService/syncConversationList", "/v3/msgService/syncConversationSetList",
        "/v3/msgService/syncMsgList",          "/v3/msgService/syncGroupMsgList",
        "/v3/emojis/syncEmojisList",
    };
    return paths;
}

void scriptLoginRoad(WebApiPeer &web, const std::string &pipelineHost, int pipelinePort)
{
    web.setAnswer("/v3/user/login", loginAnswer(pipelineHost, pipelinePort));
    web.setAnswer("/v3/user/logout", WebAnswer::envelope());
    web.setAnswer("/v3/common/syncCheck", WebAnswer::envelope());
    for (const std::string &path : loginSyncPaths())
        web.setAnswer(path, lastEmptyPage());
}

} // namespace tivora::peers
