/*
 * Plays the server side of signing in: it hands out login identifiers, moves each one from waiting
 * to confirmed as it is polled, and checks the userSig at the engine login. The constructor fills
 * a shared LoginSkillState, and apply registers responders that work on it. A confirmed poll
 * returns the userSig that "/v3/user/login" then expects. Requests change the state, so the
 * counter, the identifiers and the additional logins are used under its mutex.
 */
#include "loginskill.h"

#include "loginroadscript.h"
#include "pipelineanswers.h"

#include <json/reader.h>

#include <map>
#include <mutex>

namespace tivora::peers {

struct LoginSkillState
{
    LoopbackAccount account;
    Json::Value profile;
    std::mutex mutex;
    int nextId = 1;
    struct Identifier
    {
        bool fromPcLogin = false;
        // Counts status requests for this identifier alone, so several QR codes advance
        // independently.
        int polls = 0;
    };
    std::map<std::string, Identifier> identifiers;
    std::map<std::string, std::string> otherEngineLogins; // user id -> userSig

    // The account's own id is decided by its own userSig alone, so an entry in otherEngineLogins
    // under that id has no effect. For other users an empty userSig is refused, even if an empty
    // one was registered.
    bool acceptsEngineLogin(const std::string &userId, const std::string &userSig)
    {
        if (userId == account.userId)
            return userSig == account.userSig;
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = otherEngineLogins.find(userId);
        return found != otherEngineLogins.end() && !userSig.empty() && found->second == userSig;
    }

    std::string newIdentifier(bool fromPcLogin)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // One counter serves both kinds, so numbers never repeat: a QR code followed by a shortcut
        // login gives "qr1a7e3" and "pc2a7e3".
        const std::string id = (fromPcLogin ? "pc" : "qr") + std::to_string(nextId++) + "a7e3";
        identifiers[id].fromPcLogin = fromPcLogin;
        return id;
    }
};

namespace {

Json::Value bodyOf(const HttpRequestRecord &request)
{
    return jsonObjectOf(request.body);
}

} // namespace

WebAnswer qrLoginStatusAnswer(int status)
{
    Json::Value data(Json::objectValue);
    data["status"] = status;
    return WebAnswer::envelope(0, "", data);
}

LoginSkill::LoginSkill(LoopbackAccount account)
    : m_state(std::make_shared<LoginSkillState>())
{
    m_state->account = std::move(account);
    // The parameter has been moved from, so the profile is built from the stored account.
    const LoopbackAccount &a = m_state->account;
    Json::Value profile(Json::objectValue);
    profile["userId"] = a.userId;
    profile["userName"] = a.userName;
    profile["userPhoto"] = a.userPhoto;
    profile["userSex"] = std::to_string(a.userSex);
    profile["selfSignature"] = a.selfSignature;
    profile["location"] = a.location;
    Json::Value items(Json::arrayValue);
    Json::Value mobile(Json::objectValue);
    mobile["key"] = "custom_field_mobile";
    mobile["value"] = a.mobile;
    items.append(mobile);
    Json::Value tvId(Json::objectValue);
    tvId["key"] = "custom_field_tv_id";
    tvId["value"] = a.tvId;
    items.append(tvId);
    profile["customItem"] = items;
    m_state->profile = profile;
}

const LoopbackAccount &LoginSkill::account() const
{
    return m_state->account;
}

// A second call for the same user replaces the earlier signature. It also works after apply,
// because the responders look in the same state.
void LoginSkill::acceptEngineLogin(const std::string &userId, const std::string &userSig) const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->otherEngineLogins[userId] = userSig;
}

// Gives the stored profile itself, so this skill's later profile answers show a change. WorldSkill
// copies it in its constructor and does not see changes made after that.
Json::Value &LoginSkill::profile() const
{
    return m_state->profile;
}

void LoginSkill::apply(WebApiPeer &web, const std::string &pipelineHost, int pipelinePort) const
{
    // The responders capture this pointer and not the skill object, so they can still answer after
    // the LoginSkill is gone.
    std::shared_ptr<LoginSkillState> state = m_state;

    web.setResponder("/v3/user/getLoginQrCode", [state](const HttpRequestRecord &) {
        Json::Value data(Json::objectValue);
        data["qrcode"] = "tivora://login/" + state->newIdentifier(false);
        return WebAnswer::envelope(0, "", data);
    });

    web.setResponder("/v3/user/pcLogin", [state](const HttpRequestRecord &request) {
        if (textOf(bodyOf(request), "userId") != state->account.userId)
            return WebAnswer::envelope(1, "账户不存在", Json::Value(""));
        return WebAnswer::envelope(0, "", Json::Value(state->newIdentifier(true)));
    });

    web.setResponder("/v3/user/getQrCodeLoginStatus", [state](const HttpRequestRecord &request) {
        const std::string guid = textOf(bodyOf(request), "qrCodeGuid");
        int status = 0;
        {
            // Lookup and count happen under one lock, so two polls at the same time get different
            // numbers. The answer below needs only the account and the local status.
            std::lock_guard<std::mutex> lock(state->mutex);
            auto it = state->identifiers.find(guid);
            if (it == state->identifiers.end())
                return WebAnswer::envelope(82209, "二维码已失效", Json::Value(Json::objectValue));
            // Counted before use: polls 1, 2 and 3 of a QR identifier give status 0, 1 and 2, and
            // later polls stay at 2.
            const int poll = ++it->second.polls;
            status = it->second.fromPcLogin ? 2 : (poll >= 3 ? 2 : poll == 2 ? 1 : 0);
        }
        const LoopbackAccount &a = state->account;
        Json::Value data(Json::objectValue);
        data["status"] = status;
        if (status >= 1) {
            data["userName"] = a.userName;
            data["userPhoto"] = a.userPhoto;
        }
        if (status == 2) {
            data["userId"] = a.userId;
            data["userSig"] = a.userSig;
            data["userSex"] = a.userSex;
        }
        return WebAnswer::envelope(0, "", data);
    });

    // Built once here, so the pipeline's port must be known before apply is called.
    const WebAnswer pipeline = loginAnswer(pipelineHost, pipelinePort);
    web.setResponder("/v3/user/login", [state, pipeline](const HttpRequestRecord &request) {
        const Json::Value body = bodyOf(request);
        // acceptsEngineLogin may lock the mutex itself, and std::mutex is not recursive, so this
        // responder must not hold it here.
        if (!state->acceptsEngineLogin(textOf(body, "userId"), textOf(body, "userSig")))
            return WebAnswer::envelope(1001, "userSig invalid", Json::Value(Json::objectValue));
        return pipeline;
    });

    web.setResponder("/v3/account/getUserStandardInfo", [state](const HttpRequestRecord &) {
        Json::Value data(Json::arrayValue);
        std::lock_guard<std::mutex> lock(state->mutex);
        data.append(state->profile);
        return WebAnswer::envelope(0, "", data);
    });

    web.setAnswer("/v3/user/reportedAccountUserLogin", WebAnswer::envelope());
}

} // namespace tivora::peers
