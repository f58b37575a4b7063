#pragma once

// The customers of the desk's sample agent, for manual runs and the desk's walk through the real window. A
// customer-service deployment lets its customers write from a page of its own, which the desk never sees; here the
// customer-service peer stands for that page. It plays three customers at once, each with his own id, name, photo
// and conversation with the sample agent ("customer" names one by his id; without it the first is meant):
//   POST /loopback/customer/say   {"text": "...", "customer"}  the customer writes to the agent (a 1103 push on the
//                                                  pipeline); a customer who had left is first announced in session
//                                                  again by the service (3004, below); {"code":1,"msgId"}
//   POST /loopback/customer/leave {"customer"}     the service tells the agent that the customer left: a notice of
//                                                  its own (3004 {"msgId", "conversationId", "userId",
//                                                  "conversationStatus": 0}), never a text of the customer;
//                                                  {"code":1,"msgId"}
//   GET  /loopback/customer/status[?customer=id]   {"conversationId", "statuses": [...]}: the session statuses the
//                                                  desk reported for the customer's conversation, in order
//   Each answers {"code":0,"message"} when it cannot do what was asked: 404 for a customer the peer does not play,
//   400 for a text missing, 200 when no agent is connected or the customer already left.
//   POST csIMSession/v1/pc/transfer/apply          a transfer to another agent online is answered {"code":1}, and
//                                                  that agent's answer follows on the pipeline (3003, accepted)
//                                                  shortly after; one to the asking agent himself or to an agent
//                                                  not online is answered {"code":0,"message"}
// The web API peer answers the customers' profiles among the others it knows, knows the agent's conversations with
// them (pinned, muted or deleted as he asks) and gives the sample agent one contact, his colleague 客服002 (whose
// card the agent can send); the object-storage peer serves the customers' and the sample agents' photos.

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
    // The message's id, empty when no agent is connected to the pipeline.
    std::string say(const DeskCustomer &customer, const std::string &text);
    // The service's notice of the customer's session status (1 in session, 0 left); its id, empty when no agent is
    // connected.
    std::string announce(const DeskCustomer &customer, int status);
    std::string nextId(const char *kind);
    // The agent's conversations with the customers as the web API knows them: pinning, muting and deleting.
    void applyConversations(WebApiPeer &web);

    PipelinePeer *m_pipeline = nullptr;
    std::mutex m_mutex;
    std::int64_t m_nextMessage = 1;
    // The messages' ids carry the peer's start time (in ms) and their sequences start from it (in seconds): a desk
    // started again on a new run of the peers keeps the messages of the earlier runs, and a server never hands out
    // an id or a sequence twice.
    const std::int64_t m_started;
    std::int64_t m_nextSequence;
    // By customer id: the session statuses the desk reported, and whether the customer left.
    std::map<std::string, std::vector<int>> m_statuses;
    std::map<std::string, bool> m_left;
    // The agent's settings of his conversations with the customers, by conversation id.
    std::map<std::string, Json::Value> m_settings;
    // The answers of the agents asked for a transfer.
    LatePushes m_answers;
};

} // namespace tivora::peers
