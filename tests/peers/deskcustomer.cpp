/*
 * Plays customers and a colleague who deal with the sample agent through four peers. apply()
 * stores photos, wraps web API responders so that other users' requests still reach the earlier
 * ones, and sets the session, transfer and /loopback calls of the customer service; notices and
 * messages go out through the pipeline. The responders share the tables of sessions, offers,
 * settings and last messages under m_mutex. They release it before calling nextId, say, announce
 * or writeToAgent, which lock it themselves. They also capture this, so the skill has to outlive
 * their use.
 */
#include "deskcustomer.h"

#include "customerservicepushes.h"
#include "customerservicescript.h"
#include "drawnpictures.h"
#include "loginroadscript.h"
#include "pipelineanswers.h"
#include "pushbodies.h"

#include <chrono>

namespace tivora::peers {

namespace {

// The customer's photo: an orange disc, 48 x 48.
const char kPhoto[] = "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x30\x00\x00\x00\x30"
                      "\x08\x02\x00\x00\x00\xd8\x60\x6e\xd0\x00\x00\x00\x89\x49\x44\x41\x54\x78\xda\xed\xd8\xc1\x0d\xc0"
                      "\x20\x0c\x43\x51\xef\xd4\x79\x3b\x6b\x39\x57\x25\xa5\x54\x60\x1c\xe1\x88\x01\xde\x09\x25\x1f\x97"
                      "\xd8\xc0\xa0\xbd\x40\xe7\x51\x7f\x54\x50\x84\x18\x84\xc3\x44\xca\x2f\x16\x18\x9a\x1e\x13\x18\x94"
                      "\x1e\x16\xa8\x9a\x0f\x26\xb0\x35\x2d\x13\x16\x68\x5e\x4d\x59\x40\xb3\x35\xb1\x09\xcb\x34\x81\x49"
                      "\x1f\xc4\xd4\xd4\x4c\x06\x25\x07\xf1\x35\x0f\x93\x41\x06\x19\xb4\x39\xc8\x3f\xb5\x41\x03\x40\xde"
                      "\x18\x33\x2e\xf9\xbe\xcb\x92\x9e\xd2\x8a\xb1\x41\x31\xc7\x28\x06\x2b\xd1\xa4\xa7\x18\x3d\x45\xb3"
                      "\xb0\x4b\xbe\x41\xf7\x29\xd0\xe1\x13\x1c\x80\x04\x7f\x36\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42"
                      "\x60\x82";

// Wall-clock time, used for message times and to tell the ids of one run from those of another.
std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// {"code":0,"message"} with the status.
WebAnswer refusal(int status, const std::string &message)
{
    // The status is the HTTP one: 404 and 400 for a request that names or lacks the wrong thing,
    // 200 where the request is sound but the customer's situation forbids it.
    Json::Value reply(Json::objectValue);
    reply["code"] = 0;
    reply["message"] = message;
    return WebAnswer::raw(status, compactUtf8Json(reply));
}

// {"code":1,"msgId"} for a push sent, {"code":0,"message"} when no agent is connected.
WebAnswer sentAnswer(const std::string &msgId)
{
    // say() and announce() return an empty id when the frame could not be sent, and that is what
    // becomes the refusal here.
    if (msgId.empty())
        return refusal(200, "no agent is connected");
    Json::Value reply(Json::objectValue);
    reply["code"] = 1;
    reply["msgId"] = msgId;
    return WebAnswer::raw(200, compactUtf8Json(reply));
}

// The customer a request names ("customer" in its body or query), the first one when it names none; null for an id
// the peer does not play.
const DeskCustomer *customerOf(const HttpRequestRecord &request)
{
    // The query goes before the body, which is read only when the query names nobody.
    std::string id = request.param("customer");
    if (id.empty()) {
        const Json::Value body = jsonObjectOf(request.body);
        // The body may name the customer as the number 9002 or as the text "9002"; both end as the
        // same string.
        id = body["customer"].isIntegral() ? std::to_string(body["customer"].asInt64()) : textOf(body, "customer");
    }
    if (id.empty())
        return &deskCustomers().front();
    // The pointer leads into the static list, so it stays valid after the request. An unknown id
    // falls through to null, which callers answer with 404.
    for (const DeskCustomer &customer : deskCustomers())
        if (customer.userId == id)
            return &customer;
    return nullptr;
}

// The user a web API request is made for (its "identifier"), as the world reads it.
std::string requesterOf(const HttpRequestRecord &request)
{
    return request.param("identifier");
}

// The agents' photos are drawn large enough for the desk's largest place for them, the remembered agent's login
// (100 px, twice that on a display of double density).
constexpr int kAgentPhotoSize = 200;

// How long the agent asked for a transfer takes to answer.
constexpr std::chrono::milliseconds kTransferAnswerDelay{800};

// The sample agent's colleague, among the agents online (customerservicescript.h).
struct Colleague
{
    // Has to equal the number 1235 that onlineAgents() gives for 客服002; here it is text, as ids
    // are in the pushes and profiles.
    std::string userId = "1235";
    std::string userName = "客服002";
};

// A user's profile as the web API peer gives it.
Json::Value deskProfileOf(const std::string &userId, const std::string &userName, const std::string &photo,
                          const char *sex)
{
    // Only the id, name, photo and sex differ between the people played; the rest is the same for
    // all of them.
    Json::Value profile(Json::objectValue);
    profile["userId"] = userId;
    profile["userName"] = userName;
    profile["userPhoto"] = photo;
    profile["userType"] = 1;
    profile["userSex"] = sex;
    profile["selfSignature"] = "";
    profile["location"] = "";
    return profile;
}

} // namespace

const std::vector<DeskCustomer> &deskCustomers()
{
    // Static, because customerOf() returns pointers into it and apply() compares addresses with
    // its front. The first entry is the one used when a request names no customer.
    static const std::vector<DeskCustomer> customers = {
        {"9001", "顾客小林", "head/9001.png"},
        {"9002", "顾客小王", "head/9002.png"},
        {"9003", "顾客小陈", "head/9003.png"},
    };
    return customers;
}

const DeskCustomer &deskCustomer()
{
    return deskCustomers().front();
}

std::string deskConversationId(const DeskCustomer &customer)
{
    // For the first customer this is "0_1234_9001": the agent's number, then the customer's.
    // Settings, statuses and sessions are found by comparing with this text.
    return "0_" + std::to_string(sampleAgent().serviceId) + "_" + customer.userId;
}

// Message sequences start from the run's start in seconds, so a later run normally continues above
// an earlier one: a start at 1700000000000 ms gives 1700000000, and the first message carries
// 1700000001. m_nextSequence is computed from m_started, which therefore has to be initialised
// before it.
DeskCustomerSkill::DeskCustomerSkill()
    : m_started(nowMs())
    , m_nextSequence(m_started / 1000)
{}

void DeskCustomerSkill::apply(WebApiPeer &web, WebApiPeer &customerService, PipelinePeer &pipeline,
                              ObjectStoragePeer &storage, const std::string &bucket)
{
    // Only the address is kept, so the pipeline peer has to live as long as the responders that
    // send through it. m_answers gets the same one for its delayed pushes.
    m_pipeline = &pipeline;
    m_answers.setPipeline(&pipeline);
    // 顾客小林's photo is an orange disc; the others are drawn, each on a ground of his own.
    std::vector<Json::Value> customerProfiles;
    for (const DeskCustomer &customer : deskCustomers()) {
        // Compares addresses, so the loop has to go by reference; a copy would never be the first.
        const bool first = &customer == &deskCustomers().front();
        // The picture contains zero bytes, so its length is given explicitly; the 1 taken off is
        // the zero that ends the string literal.
        storage.putObject(bucket, customer.photoKey,
                          first ? std::string(kPhoto, sizeof kPhoto - 1)
                                : drawnPicture(customer.userId, PictureKind::Person, 48),
                          "image/png");
        // The address is put together from the same bucket and key as the object stored above, so
        // the two must stay in step.
        customerProfiles.push_back(deskProfileOf(customer.userId, customer.userName,
                                                 storage.baseUrl() + "/" + bucket + "/" + customer.photoKey, "2"));
    }
    const Colleague colleague;
    // Index 1 is the second photo key, 客服002's; index 0 is the sample agent's.
    const std::string colleaguePhoto = storage.baseUrl() + "/" + bucket + "/" + agentPhotoKeys().at(1);
    const std::string agentId = std::to_string(sampleAgent().serviceId);
    const Json::Value colleagueProfile = deskProfileOf(colleague.userId, colleague.userName, colleaguePhoto, "1");
    // The agents' photos are drawn like the world's, each on a ground of its own: a desk shows its agent's photo
    // on its blue navigation bar, where a photo of that blue would look empty.
    for (const std::string &key : agentPhotoKeys())
        storage.putObject(bucket, key, drawnPicture(agentPhotoSeed(key), PictureKind::Person, kAgentPhotoSize),
                          "image/png");

    // The customers' profiles beside the profiles the web API peer knows already.
    std::vector<Json::Value> profiles = customerProfiles;
    profiles.push_back(colleagueProfile);
    const std::string profilePath = "/v3/account/getUserStandardInfo";
    // Read before the new responder is set: afterwards the path would hand back the wrapper
    // itself, which would then call itself without end. It may be empty, and the wrapper then
    // starts from an empty list.
    const WebApiPeer::Responder others = web.responder(profilePath);
    web.setResponder(profilePath, [others, profiles](const HttpRequestRecord &request) {
        WebAnswer answer = others ? others(request) : WebAnswer::envelope(0, "", Json::Value(Json::arrayValue));
        const Json::Value ids = jsonObjectOf(request.body)["userIdList"];
        // An answer that is no envelope has no data to extend, so it goes out as it is, and so
        // does a request without a list of ids.
        if (answer.mode != WebAnswer::Mode::Envelope || !ids.isArray())
            return answer;
        for (const Json::Value &id : ids) {
            // The profiles follow the earlier responder's in the order the ids were asked for. An
            // id that is no text is passed over, and one asked for twice is answered twice.
            for (const Json::Value &profile : profiles) {
                if (!id.isString() || id.asString() != profile["userId"].asString())
                    continue;
                // append() needs an array, so data of another kind is replaced before the first
                // profile goes in.
                if (!answer.data.isArray())
                    answer.data = Json::Value(Json::arrayValue);
                answer.data.append(profile);
            }
        }
        return answer;
    });

    // The sample agent's one contact: his colleague, in the friend list the engine synchronises at the login.
    const std::string friendsPath = "/v3/friendship/syncFriendList";
    const WebApiPeer::Responder friendsOfOthers = web.responder(friendsPath);
    web.setResponder(friendsPath,
                     [friendsOfOthers, agentId, colleague, colleagueProfile](const HttpRequestRecord &request) {
                         WebAnswer answer = friendsOfOthers ? friendsOfOthers(request) : WebAnswer::envelope();
                         // Other users keep the list they had; only a request made for agent 1234
                         // goes on.
                         if (request.param("identifier") != agentId || answer.mode != WebAnswer::Mode::Envelope)
                             return answer;
                         Json::Value entry(Json::objectValue);
                         entry["userId"] = colleague.userId;
                         entry["friendType"] = 1;
                         entry["remark"] = "";
                         entry["userProfile"] = colleagueProfile;
                         // Replaces whatever list the earlier responder gave, so the colleague is
                         // the agent's only contact.
                         answer.data["dataList"] = Json::Value(Json::arrayValue);
                         answer.data["dataList"].append(entry);
                         answer.data["isCompleted"] = true;
                         return answer;
                     });
    applyConversations(web);

    // A transfer asked for: the other agent accepts a moment later.
    customerService.setResponder("/csIMSession/v1/pc/transfer/apply", [this](const HttpRequestRecord &request) {
        const Json::Value body = jsonObjectOf(request.body);
        const std::string toId = textOf(body, "toId");
        const std::string fromId = body["userId"].isIntegral() ? std::to_string(body["userId"].asInt64()) : "";
        // Without the first test, a request lacking both ids would compare two empty texts and be
        // refused as a transfer to oneself; it is refused below as an agent not online.
        if (!toId.empty() && toId == fromId)
            return WebAnswer::raw(200, R"({"code":0,"message":"不能转移给自己"})");
        std::string toName;
        // The target has to be in the fixed online list: "1236" finds Night Desk, and an id not in
        // it leaves the name empty and is refused.
        for (const Json::Value &agent : onlineAgents())
            if (std::to_string(agent["serviceId"].asInt64()) == toId)
                toName = agent["accountName"].asString();
        if (toName.empty())
            return WebAnswer::raw(200, R"({"code":0,"message":"该客服不在线"})");
        Json::Value answer(Json::objectValue);
        answer["msgId"] = nextId("transfer");
        // The push travels back to the asker, so the ids change places: when 1234 asks 1235, it
        // carries toId 1234 and fromId 1235.
        answer["toId"] = fromId;
        answer["fromId"] = toId;
        answer["userName"] = toName;
        answer["conversationId"] = textOf(body, "conversationId");
        answer["approvStatus"] = 1;
        // The other agent takes a moment to answer; the session is his from then on.
        {
            // The session moves now, while the push leaves 800 ms later, so a customer who writes
            // in between already reaches the other agent. A conversation that is not one of the
            // sample agent's moves nothing, though the push is still sent.
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const DeskCustomer &customer : deskCustomers())
                if (deskConversationId(customer) == textOf(body, "conversationId"))
                    m_sessions[customer.userId] = {Session::State::Open, toId};
        }
        // Queued, not sent here: the request gets its {"code":1} at once, as accepted for asking,
        // and the other agent's answer comes separately.
        m_answers.push(kTransferAnswerDelay, 3003, compactUtf8Json(answer));
        return WebAnswer::raw(200, R"({"code":1})");
    });

    customerService.setResponder("/loopback/customer/say", [this](const HttpRequestRecord &request) {
        const DeskCustomer *customer = customerOf(request);
        if (!customer)
            return refusal(404, "no such customer");
        const std::string text = textOf(jsonObjectOf(request.body), "text");
        if (text.empty())
            return refusal(400, "no text");
        {
            // A customer whose session is with another agent writes to that agent.
            std::lock_guard<std::mutex> lock(m_mutex);
            // operator[] makes an entry for a customer not seen before, which is one more reason
            // to hold the lock here.
            const Session &session = m_sessions[customer->userId];
            if (session.state == Session::State::Open && session.agentId != std::to_string(sampleAgent().serviceId)) {
                Json::Value reply(Json::objectValue);
                reply["code"] = 1;
                // The id is put together by hand because nextId() would lock m_mutex again, and a
                // std::mutex must not be locked twice by one thread. The form and the counter are
                // the same as there.
                reply["msgId"] =
                    std::string("customer-") + std::to_string(m_started) + "-" + std::to_string(m_nextMessage++);
                // Names the agent who holds the session. The message counts as written, but
                // nothing is pushed and the sample agent's last message does not change.
                reply["agent"] = session.agentId;
                return WebAnswer::raw(200, compactUtf8Json(reply));
            }
        }
        // Outside the block above, since writeToAgent() takes the lock itself.
        return writeToAgent(*customer, text);
    });
    customerService.setResponder("/loopback/customer/leave", [this](const HttpRequestRecord &request) {
        const DeskCustomer *customer = customerOf(request);
        if (!customer)
            return refusal(404, "no such customer");
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const Session &session = m_sessions[customer->userId];
            // Only a second leave or a session with another agent is refused. A customer without
            // an open session may leave too, and the notice is sent all the same.
            if (session.state == Session::State::Left)
                return refusal(200, "the customer has left already");
            if (session.state == Session::State::Open && session.agentId != std::to_string(sampleAgent().serviceId))
                return refusal(200, "the customer is with another agent");
        }
        // Status 0 tells the desk that the customer has gone. The session becomes Left only after
        // the notice went out, so that a leave with no agent connected can be tried again.
        const std::string msgId = announce(*customer, 0);
        if (!msgId.empty()) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sessions[customer->userId] = {Session::State::Left, {}};
        }
        return sentAnswer(msgId);
    });
    // The session statuses the desk reports, remembered for each customer's conversation.
    customerService.setResponder("/csIMSession/v1/pc/imSession/setStatus", [this](const HttpRequestRecord &request) {
        const Json::Value body = jsonObjectOf(request.body);
        for (const DeskCustomer &customer : deskCustomers()) {
            // The statuses are kept in the order they come, repeats included. A report on another
            // conversation, or without a whole number, is answered {"code":1} as well but not
            // remembered.
            if (textOf(body, "conversationId") == deskConversationId(customer) &&
                body["conversationStatus"].isIntegral()) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_statuses[customer.userId].push_back(body["conversationStatus"].asInt());
            }
        }
        return WebAnswer::raw(200, R"({"code":1})");
    });
    customerService.setResponder("/loopback/customer/status", [this](const HttpRequestRecord &request) {
        const DeskCustomer *customer = customerOf(request);
        if (!customer)
            return refusal(404, "no such customer");
        Json::Value reply(Json::objectValue);
        reply["conversationId"] = deskConversationId(*customer);
        reply["statuses"] = Json::Value(Json::arrayValue);
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int status : m_statuses[customer->userId])
            reply["statuses"].append(status);
        const Session &session = m_sessions[customer->userId];
        // Indexed by the enumerator's value, so the names must stay in the order of
        // Session::State.
        static const char *const states[] = {"none", "open", "left", "ended"};
        reply["session"] = states[static_cast<int>(session.state)];
        reply["agent"] = session.agentId;
        return WebAnswer::raw(200, compactUtf8Json(reply));
    });
    applySessions(customerService);
}

void DeskCustomerSkill::applySessions(WebApiPeer &customerService)
{
    const std::string agentId = std::to_string(sampleAgent().serviceId);
    const Colleague colleague;
    // The agent ends his session with the customer; a session that is not his, or not open, has nothing to end.
    customerService.setResponder(
        "/csIMSession/v1/pc/imSession/stop", [this, agentId](const HttpRequestRecord &request) {
            const Json::Value body = jsonObjectOf(request.body);
            // The id is read only as a number; one sent as text becomes empty, matches no customer
            // and gets the last answer below.
            const std::string userId = body["userId"].isIntegral() ? std::to_string(body["userId"].asInt64()) : "";
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const DeskCustomer &customer : deskCustomers()) {
                if (customer.userId != userId)
                    continue;
                Session &session = m_sessions[customer.userId];
                if (session.state != Session::State::Open || session.agentId != agentId)
                    return WebAnswer::raw(200, R"({"code":0,"message":"该顾客没有进行中的会话"})");
                // Clears the agent too. Ended is not Open, so the customer's next message
                // announces a new session.
                session = {Session::State::Ended, {}};
                return WebAnswer::raw(200, R"({"code":1})");
            }
            return WebAnswer::raw(200, R"({"code":0,"message":"没有这位顾客"})");
        });

    // 客服002 asks the sample agent to take over a customer's session.
    customerService.setResponder(
        "/loopback/agent/transfer", [this, agentId, colleague](const HttpRequestRecord &request) {
            const DeskCustomer *customer = customerOf(request);
            if (!customer)
                return refusal(404, "no such customer");
            std::string text = textOf(jsonObjectOf(request.body), "text");
            if (text.empty())
                text = "你好，我的问题还没有解决";
            // The number in it is the colleague's, not the sample agent's: "0_1235_9001" for the
            // first customer. The approve call finds the offer again under this text.
            const std::string conversationId = "0_" + colleague.userId + "_" + customer->userId;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                Session &session = m_sessions[customer->userId];
                if (session.state == Session::State::Open && session.agentId == agentId)
                    return refusal(200, "the customer is the sample agent's already");
                // Until the offer is accepted the session belongs to the colleague, so a customer
                // who writes meanwhile reaches 客服002 and not the desk.
                session = {Session::State::Open, colleague.userId};
                // Recorded before the offer is pushed, so that even an immediate answer finds it.
                // A second offer of the same conversation replaces the first one's text.
                m_offers[conversationId] = {customer->userId, text};
            }
            Json::Value offer(Json::objectValue);
            offer["msgId"] = nextId("transfer");
            offer["toId"] = agentId;
            offer["fromId"] = colleague.userId;
            offer["userName"] = colleague.userName;
            offer["itemKey"] = conversationId;
            offer["conversationId"] = conversationId;
            // Sent after the block, so the lock is not held while the frame goes out.
            if (!m_pipeline->sendFrame(3002, compactUtf8Json(offer)))
                return sentAnswer({});
            return sentAnswer(offer["msgId"].asString());
        });
    // The sample agent's answer to an offer: accepted, the session is his and the customer's words reach him.
    customerService.setResponder(
        "/csIMSession/v1/pc/transfer/approve", [this, agentId](const HttpRequestRecord &request) {
            const Json::Value body = jsonObjectOf(request.body);
            std::pair<std::string, std::string> offer;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // The first answer uses the offer up, whether it accepts or declines; a second one
                // is told that there is no such request.
                const auto found = m_offers.find(textOf(body, "conversationId"));
                if (found == m_offers.end())
                    return WebAnswer::raw(200, R"({"code":0,"message":"没有这个会话转移申请"})");
                // Copied before the erase, which ends the life of the entry that found points to.
                offer = found->second;
                m_offers.erase(found);
            }
            // Anything but 1 declines: the call succeeds, nothing is pushed, and the session stays
            // with the colleague.
            if (!body["approvStatus"].isIntegral() || body["approvStatus"].asInt() != 1)
                return WebAnswer::raw(200, R"({"code":1})");
            for (const DeskCustomer &customer : deskCustomers()) {
                if (customer.userId != offer.first)
                    continue;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    // The session is still Open with 1235 at this point. Put back to None, it
                    // makes writeToAgent() announce it to the sample agent before the words; left
                    // Open, the message would arrive without its session.
                    m_sessions[customer.userId] = {Session::State::None, {}};
                }
                // The words are those given with the offer, kept in its second half. The lock is
                // released by now, as writeToAgent() needs it.
                writeToAgent(customer, offer.second);
            }
            return WebAnswer::raw(200, R"({"code":1})");
        });
}

// Whoever calls this has already made sure that the customer is not with another agent: an Open
// session is taken here as the sample agent's, whatever agent it names.
WebAnswer DeskCustomerSkill::writeToAgent(const DeskCustomer &customer, const std::string &text)
{
    bool opening = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Everything but Open counts as a beginning, so a customer who left, or whose session was
        // ended, is announced anew. The lock ends with the block because announce() takes it
        // again.
        opening = m_sessions[customer.userId].state != Session::State::Open;
    }
    // A session that begins is announced before the customer's message.
    if (opening) {
        // When the notice cannot be sent the message is not tried and the session stays closed, so
        // the next attempt announces it again.
        if (announce(customer, 1).empty())
            return sentAnswer({});
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set before the message is sent. If only the message fails, the session counts as open,
        // and the next one goes without a second announcement.
        m_sessions[customer.userId] = {Session::State::Open, std::to_string(sampleAgent().serviceId)};
    }
    return sentAnswer(say(customer, text));
}

void DeskCustomerSkill::applyConversations(WebApiPeer &web)
{
    const std::string agentId = std::to_string(sampleAgent().serviceId);
    // A conversation of the agent with one of the customers; any other request goes on to the world.
    const auto customersConversation = [agentId](const HttpRequestRecord &request, std::string &conversationId) {
        // Filled in even when the answer is false, but the callers use it only after true.
        conversationId = textOf(jsonObjectOf(request.body), "conversationId");
        if (requesterOf(request) != agentId)
            return false;
        for (const DeskCustomer &customer : deskCustomers())
            if (conversationId == deskConversationId(customer))
                return true;
        return false;
    };

    const std::string setPath = "/v3/msgService/setConversationList";
    // The earlier responder serves all other conversations; where the path had none, those
    // requests get a 404.
    const WebApiPeer::Responder setElsewhere = web.responder(setPath);
    web.setResponder(setPath, [this, setElsewhere, customersConversation](const HttpRequestRecord &request) {
        std::string conversationId;
        if (!customersConversation(request, conversationId))
            return setElsewhere ? setElsewhere(request) : WebAnswer::raw(404, "");
        std::lock_guard<std::mutex> lock(m_mutex);
        // The body outlives the loop over its items.
        const Json::Value body = jsonObjectOf(request.body);
        // Only the two settings named below are kept, with the value as it came; other keys in the
        // request are passed over without an error.
        for (const Json::Value &item : body["standardItem"]) {
            const std::string key = textOf(item, "key");
            if (key == "doNotDisturb" || key == "conversationTop")
                m_settings[conversationId][key] = item["value"];
        }
        // One counter runs over all conversations, and the changed one is stamped with its newest
        // value. A client that knows the last number it saw can thus ask for what changed since.
        m_settingsChanged[conversationId] = ++m_settingsSequence;
        return WebAnswer::envelope();
    });
    const std::string deletePath = "/v3/msgService/deleteConversation";
    const WebApiPeer::Responder deleteElsewhere = web.responder(deletePath);
    web.setResponder(deletePath, [this, deleteElsewhere, customersConversation](const HttpRequestRecord &request) {
        std::string conversationId;
        if (!customersConversation(request, conversationId))
            return deleteElsewhere ? deleteElsewhere(request) : WebAnswer::raw(404, "");
        std::lock_guard<std::mutex> lock(m_mutex);
        // Kept beside the other settings and stamped like them, so that the next settings list
        // reports the deletion to a client that missed it.
        m_settings[conversationId]["conversationDelFlag"] = true;
        m_settingsChanged[conversationId] = ++m_settingsSequence;
        return WebAnswer::envelope();
    });

    // The agent's login: the sync check names the settings' sequence, the settings list serves his customers'
    // conversations changed after the sequence asked from, and the conversation list every customer who wrote to
    // him, with his last message.
    const std::string checkPath = "/v3/common/syncCheck";
    const WebApiPeer::Responder checkElsewhere = web.responder(checkPath);
    web.setResponder(checkPath, [this, checkElsewhere, agentId](const HttpRequestRecord &request) {
        // For the agent the earlier responder is not asked: his reply carries the settings'
        // sequence alone.
        if (requesterOf(request) != agentId)
            return checkElsewhere ? checkElsewhere(request) : WebAnswer::envelope();
        Json::Value data(Json::objectValue);
        std::lock_guard<std::mutex> lock(m_mutex);
        // The cast picks JsonCpp's 64-bit integer, whichever built-in type std::int64_t is on the
        // platform.
        data["syncConversationSetSequence"] = Json::Int64(m_settingsSequence);
        return WebAnswer::envelope(0, "", data);
    });
    const std::string settingsPath = "/v3/msgService/syncConversationSetList";
    const WebApiPeer::Responder settingsElsewhere = web.responder(settingsPath);
    web.setResponder(settingsPath, [this, settingsElsewhere, agentId](const HttpRequestRecord &request) {
        if (requesterOf(request) != agentId)
            return settingsElsewhere ? settingsElsewhere(request) : WebAnswer::raw(404, "");
        const Json::Value asked = jsonObjectOf(request.body)["lastSequence"];
        // A client that names no sequence asks from 0 and gets every conversation with a stamp
        // above that.
        const std::int64_t after = asked.isIntegral() ? asked.asInt64() : 0;
        Json::Value entries(Json::arrayValue);
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const DeskCustomer &customer : deskCustomers()) {
            const std::string conversationId = deskConversationId(customer);
            const auto changed = m_settingsChanged.find(conversationId);
            // With stamps 3 and 5 and a request from 3, only the conversation stamped 5 is served.
            // One whose settings were never changed has no stamp and is left out.
            if (changed == m_settingsChanged.end() || changed->second <= after)
                continue;
            Json::Value entry(Json::objectValue);
            entry["conversationId"] = conversationId;
            entry["toId"] = customer.userId;
            entry["itemType"] = 0;
            // The defaults go in first and the stored settings overwrite them below; in the other
            // order a stored value would be lost.
            entry["conversationDelFlag"] = false;
            entry["doNotDisturb"] = false;
            entry["conversationTop"] = 0;
            entry["readedMsgSequence"] = 0;
            for (const std::string &key : m_settings[conversationId].getMemberNames())
                entry[key] = m_settings[conversationId][key];
            entries.append(entry);
        }
        // Read under the same lock as the entries, so no change can fall between the list and the
        // sequence given with it.
        return syncPage(entries, m_settingsSequence);
    });
    const std::string listPath = "/v3/msgService/syncConversationList";
    const WebApiPeer::Responder listElsewhere = web.responder(listPath);
    web.setResponder(listPath, [this, listElsewhere, agentId](const HttpRequestRecord &request) {
        if (requesterOf(request) != agentId)
            return listElsewhere ? listElsewhere(request) : WebAnswer::raw(404, "");
        const Json::Value itemType = jsonObjectOf(request.body)["itemType"];
        Json::Value entries(Json::arrayValue);
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const DeskCustomer &customer : deskCustomers()) {
            const auto last = m_lastMessages.find(customer.userId);
            // Customers are listed only for item type 0, and only once a message of theirs has
            // gone out; a request for another type gets an empty list.
            if (!itemType.isIntegral() || itemType.asInt() != 0 || last == m_lastMessages.end())
                continue;
            Json::Value entry(Json::objectValue);
            entry["conversationId"] = deskConversationId(customer);
            entry["toId"] = customer.userId;
            entry["itemType"] = 0;
            // The pair that say() stored: the message id first, its time in milliseconds second.
            entry["lastMsgId"] = last->second.first;
            entry["lastMsgTime"] = Json::Int64(last->second.second);
            entry["unreadCount"] = 0;
            entry["lastMsgSequence"] = 0;
            entries.append(entry);
        }
        return syncPage(entries, 1);
    });
}

std::string DeskCustomerSkill::nextId(const char *kind)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Gives, for example, "transfer-1700000000000-4". All kinds share one counter, and the run's
    // start keeps ids apart from those of another run. Call it without holding m_mutex.
    return std::string(kind) + "-" + std::to_string(m_started) + "-" + std::to_string(m_nextMessage++);
}

std::string DeskCustomerSkill::say(const DeskCustomer &customer, const std::string &text)
{
    PushedMessage message;
    message.fromId = customer.userId;
    message.toId = std::to_string(sampleAgent().serviceId);
    // Taken once and used for both the push and the conversation list, so the two show the same
    // time.
    message.msgTime = nowMs();
    message.text = text;
    // Has to stay outside the block below, because nextId() locks the same mutex.
    message.msgId = nextId("customer");
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        message.sequence = ++m_nextSequence;
    }
    // Sent without the lock. A failure returns an empty id and leaves the last message as it was,
    // but the sequence number is spent, so sequences may have gaps.
    if (!m_pipeline->sendFrame(1103, newMessagePush(message)))
        return {};
    std::lock_guard<std::mutex> lock(m_mutex);
    // Recorded only after the frame was sent, so that the conversation list does not name a
    // message that was never pushed.
    m_lastMessages[customer.userId] = {message.msgId, message.msgTime};
    return message.msgId;
}

// Status 1 opens a session and 0 ends it from the customer's side. It only sends the notice;
// changing the session is left to the caller, who does so once a non-empty id comes back.
std::string DeskCustomerSkill::announce(const DeskCustomer &customer, int status)
{
    Json::Value notice(Json::objectValue);
    notice["msgId"] = nextId("session");
    notice["conversationId"] = deskConversationId(customer);
    notice["userId"] = customer.userId;
    notice["conversationStatus"] = status;
    if (!m_pipeline->sendFrame(3004, compactUtf8Json(notice)))
        return {};
    return notice["msgId"].asString();
}

} // namespace tivora::peers
