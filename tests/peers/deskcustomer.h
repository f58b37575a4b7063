#pragma once

// The customers of the desk's sample agent, for manual runs and the desk's walk through the real window. A
// customer-service deployment lets its customers write from a page of its own, which the desk never sees; here the
// customer-service peer stands for that page and for the service's sessions. It plays three customers at once, each
// with his own id, name, photo and conversation with the sample agent ("customer" names one by his id; without it
// the first is meant), and the sample agent's colleague 客服002:
//   POST /loopback/customer/say   {"text": "...", "customer"}  the customer writes (a 1103 push on the pipeline). A
//                                                  customer with no session open (the first time, after he left,
//                                                  after the agent ended it) starts one with the sample agent, which
//                                                  the service announces before his message (3004, below); one whose
//                                                  session is with 客服002 writes to him, and the desk sees nothing
//                                                  ("agent" in the answer names who got it); {"code":1,"msgId"}
//   POST /loopback/customer/leave {"customer"}     the service tells the agent that the customer left: a notice of
//                                                  its own (3004 {"msgId", "conversationId", "userId",
//                                                  "conversationStatus": 0}), never a text of the customer;
//                                                  {"code":1,"msgId"}
//   POST /loopback/agent/transfer {"customer", "text"}  客服002 asks the sample agent to take over the customer's
//                                                  session (3002 {"msgId", "toId", "fromId", "userName", "itemKey",
//                                                  "conversationId"}); accepted (transfer/approve, approvStatus 1) the
//                                                  session is the sample agent's: the service announces it and the
//                                                  customer's words ("text", else a question of his) reach him;
//                                                  refused, it stays with 客服002; {"code":1,"msgId"}
//   GET  /loopback/customer/status[?customer=id]   {"conversationId", "statuses": [...], "session", "agent"}: the
//                                                  session statuses the desk reported for the customer's
//                                                  conversation, in order, and his session as the service holds it
//                                                  ("open", "left", "ended" or "none"; the agent's id, "" for none)
//   Each answers {"code":0,"message"} when it cannot do what was asked: 404 for a customer the peer does not play,
//   400 for a text missing, 200 when no agent is connected, the customer already left or is the sample agent's.
//   POST csIMSession/v1/pc/transfer/apply          a transfer to another agent online is answered {"code":1}, and
//                                                  that agent's answer follows on the pipeline (3003, accepted)
//                                                  shortly after, when the session is his; one to the asking agent
//                                                  himself or to an agent not online is answered {"code":0,"message"}
//   POST csIMSession/v1/pc/imSession/stop          ends the agent's session with the customer ("userId"); one not
//                                                  open with him is answered {"code":0,"message"}
// The web API peer answers the customers' profiles among the others it knows, knows the agent's conversations with
// them (pinned, muted or deleted as he asks, each change moving the settings' sequence on that the sync check
// gives, listed at his login with the customer's last message) and gives the sample agent one contact, his
// colleague 客服002 (whose card the agent can send); the object-storage peer serves the customers' and the sample
// agents' photos.

#include "latepushes.h"
#include "objectstoragepeer.h"
#include "pipelinepeer.h"
#include "webapipeer.h"

#include <json/value.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tivora::peers {

struct DeskCustomer
{
    std::string userId;
    std::string userName;
    std::string photoKey;
};

// The customers the peer plays, the first of them 顾客小林 (whose photo is an orange disc).
const std::vector<DeskCustomer> &deskCustomers();
const DeskCustomer &deskCustomer();

// The conversation of the sample agent with the customer.
std::string deskConversationId(const DeskCustomer &customer);

class DeskCustomerSkill
{
public:
    DeskCustomerSkill();
    // After the world and scriptCustomerService(customerService, <storage>/<bucket>); the bucket is the
    // deployment's object-storage bucket.
    void apply(WebApiPeer &web, WebApiPeer &customerService, PipelinePeer &pipeline, ObjectStoragePeer &storage,
               const std::string &bucket);

private:
    // A customer's session as the service holds it.
    struct Session
    {
        enum class State
        {
            None,  // never opened in this run
            Open,  // with `agentId`
            Left,  // the customer left
            Ended, // the agent ended it
        };
        State state = State::None;
        std::string agentId;
    };

    // The message's id, empty when no agent is connected to the pipeline.
    std::string say(const DeskCustomer &customer, const std::string &text);
    // The service's notice of the customer's session status (1 in session, 0 left); its id, empty when no agent is
    // connected.
    std::string announce(const DeskCustomer &customer, int status);
    // The customer writes to the sample agent, in a session of his that the service announces first when none is
    // open; the answer to /loopback/customer/say.
    WebAnswer writeToAgent(const DeskCustomer &customer, const std::string &text);
    std::string nextId(const char *kind);
    // The agent's conversations with the customers as the web API knows them: pinning, muting and deleting, the
    // settings list and the conversation list of his login.
    void applyConversations(WebApiPeer &web);
    // The sessions: transfers both ways, the end of a session.
    void applySessions(WebApiPeer &customerService);

    PipelinePeer *m_pipeline = nullptr;
    std::mutex m_mutex;
    std::int64_t m_nextMessage = 1;
    // The messages' ids carry the peer's start time (in ms) and their sequences start from it (in seconds): a desk
    // started again on a new run of the peers keeps the messages of the earlier runs, and a server never hands out
    // an id or a sequence twice.
    const std::int64_t m_started;
    std::int64_t m_nextSequence;
    // By customer id: the session statuses the desk reported, the session, and the customer's last message to the
    // sample agent (id, time).
    std::map<std::string, std::vector<int>> m_statuses;
    std::map<std::string, Session> m_sessions;
    std::map<std::string, std::pair<std::string, std::int64_t>> m_lastMessages;
    // The transfers 客服002 offered the sample agent and that wait for his answer: conversation id -> customer id and
    // the words that reach the agent who takes the session.
    std::map<std::string, std::pair<std::string, std::string>> m_offers;
    // The agent's settings of his conversations with the customers, by conversation id, with the sequence of each
    // conversation's last change and the settings' sequence now.
    std::map<std::string, Json::Value> m_settings;
    std::map<std::string, std::int64_t> m_settingsChanged;
    std::int64_t m_settingsSequence = 0;
    // The answers of the agents asked for a transfer.
    LatePushes m_answers;
};

} // namespace tivora::peers
