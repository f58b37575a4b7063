#pragma once

// The customer-service web API on a WebApiPeer of its own, for a sample agent: the agent login (answered with
// the agent only for the sample's login name and password), the online agents, the web logout and every call of
// the desk's customer-service manager ({"code":1}). The peer records each request as it comes.
//
// What a run changes is kept while the peer runs, as a deployment keeps it: the agent's online status (which the
// next login reply carries), the service hours (getServiceTime answers what addServiceTime set, at first 08:00 to
// 18:00), the agents added (listed by customers after the sample agent, 客服002 and Night Desk), and the agent's
// own quick replies (getCustomQuickReplys: at first the first text of each of the standard library's five
// categories; addNormQuickReplyToCustom and addCustomQuickReply add to them, updateCustomQuickReply changes one or,
// with the status 0, deletes it). The agent's own record (customer, asked with his token) carries the status the
// service holds. A change that lacks what it needs is answered {"code":0,"message"} and keeps nothing.

#include "webapipeer.h"

#include <string>
#include <vector>

namespace tivora::peers {

struct SampleAgent
{
    std::string loginName = "agent01";
    std::string password = "agent-pass-01";
    int serviceId = 1234;
    std::string accountName = "客服001";
    std::string realName = "张三";
    std::string token = "cs-token-1234";
    std::string userSig = "cs-sig-1234";
    std::string photo = "http://127.0.0.1/agent01.png";
    int roleId = 2;
    int status = 1;
};

const SampleAgent &sampleAgent();

// The online agents the peer lists: the sample agent and two others. With a photo base the agents' photos are
// "<photoBase>/<key>" for the keys of agentPhotoKeys(), else the sample's own addresses.
Json::Value onlineAgents(const std::string &photoBase = {});
// The object keys of the sample agent's and 客服002's photos under a photo base.
std::vector<std::string> agentPhotoKeys();
// The seed the peers draw an agent's photo from (drawnpictures.h): its key's file name without the extension
// ("agent01" for "head/agent01.png").
std::string agentPhotoSeed(const std::string &key);

// The paths of the manager's calls (each answered {"code":1} for a complete request), without the login, the
// online list and the logout.
const std::vector<std::string> &customerServiceCallPaths();

// Scripts every path above on web; photoBase as for onlineAgents().
void scriptCustomerService(WebApiPeer &web, const std::string &photoBase = {});

} // namespace tivora::peers
