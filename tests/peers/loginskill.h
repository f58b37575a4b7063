#pragma once

// The web API peer's part of a client login: QR codes, the phone that scans and confirms them, the shortcut
// login that the phone confirms at once, the engine's web login of the one loopback account, its profile and the
// login report. There is no password anywhere: the account signs in with the userSig the confirmation hands out.

#include "webapipeer.h"

#include <memory>
#include <string>

namespace tivora::peers {

// The one account the loopback peers accept.
struct LoopbackAccount
{
    std::string userId = "20001";
    std::string userName = "回环用户";
    std::string userPhoto = "head/20001.png";
    std::string userSig = "loopback-usersig-7f3c9a1e";
    int userSex = 1; // in the confirmation; the profile carries it as text
    std::string selfSignature = "在回环上";
    std::string location = "本地";
    std::string mobile = "13800000001";
    std::string tvId = "tv20001";
};

struct LoginSkillState;

// A login-state answer {"status": status} with nothing else, for scripting a poll by hand.
WebAnswer qrLoginStatusAnswer(int status);

// Scripts on the web API peer:
// - "/v3/user/getLoginQrCode": a new payload "tivora://login/<identifier>" each time;
// - "/v3/user/getQrCodeLoginStatus" per "qrCodeGuid": a QR identifier answers status 0 at its first poll, is
//   scanned (status 1 with "userName" and "userPhoto") at its second and confirmed (status 2 with "userId",
//   "userName", "userPhoto", "userSig", "userSex") from its third on; an identifier handed out by
//   "/v3/user/pcLogin" is confirmed at its first poll; an unknown one gets 82209;
// - "/v3/user/pcLogin": a new identifier as "data" for the account's "userId", code 1 for another user;
// - "/v3/user/login": the pipeline server for the account's userId and userSig, and for every other user whose
//   engine login was accepted with acceptEngineLogin; code 1001 otherwise;
// - "/v3/account/getUserStandardInfo": the account's profile; "/v3/user/reportedAccountUserLogin": code 0.
// The skill's state lives as long as the peer's responders.
class LoginSkill
{
public:
    explicit LoginSkill(LoopbackAccount account = LoopbackAccount());

    void apply(WebApiPeer &web, const std::string &pipelineHost, int pipelinePort) const;
    const LoopbackAccount &account() const;
    // The engine's web login of userId with userSig is accepted as well: a user whose signature another
    // service of the deployment hands out (the desk's agents get theirs from the customer-service login).
    void acceptEngineLogin(const std::string &userId, const std::string &userSig) const;
    // The profile the skill answers, so a test can change it before the login.
    Json::Value &profile() const;

private:
    std::shared_ptr<LoginSkillState> m_state;
};

} // namespace tivora::peers
