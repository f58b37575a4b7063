#pragma once

// A customer of the desk's sample agent, for manual runs and the desk's walk through the real window. A
// customer-service deployment lets its customers write from a page of its own, which the desk never sees; here the
// customer-service peer stands for that page:
//   POST /loopback/customer/say   {"text": "..."}  the customer writes to the agent (a 1103 push on the pipeline);
//                                                  {"code":1,"msgId"}, or {"code":0,...} with no agent connected
//   POST /loopback/customer/leave                  the service tells the agent the customer left ("客户已离线")
//   GET  /loopback/customer/status                 {"conversationId", "statuses": [...]}: the session statuses the
//                                                  desk reported for the customer's conversation, in order
//   POST csIMSession/v1/pc/transfer/apply          a transfer to another agent online is answered {"code":1}, and
//                                                  that agent's answer follows on the pipeline (3003, accepted)
//                                                  shortly after; one to the asking agent himself or to an agent
//                                                  not online is answered {"code":0,"message"}
// The web API peer answers the customer's profile among the others it knows, and gives the sample agent one
// contact, his colleague 客服002 (whose card the agent can send); the object-storage peer serves the customer's
// and the sample agents' photos.

#include "latepushes.h"
#include "objectstoragepeer.h"
#include "pipelinepeer.h"
#include "webapipeer.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tivora::peers {

struct DeskCustomer
{
    std::string userId = "9001";
    std::string userName = "顾客小林";
    std::string photoKey = "head/9001.png";
};

const DeskCustomer &deskCustomer();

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
    std::string say(const std::string &text);

    PipelinePeer *m_pipeline = nullptr;
    std::mutex m_mutex;
    std::int64_t m_nextMessage = 1;
    // The messages' ids carry the peer's start time (in ms) and their sequences start from it (in seconds): a desk
    // started again on a new run of the peers keeps the messages of the earlier runs, and a server never hands out
    // an id or a sequence twice.
    const std::int64_t m_started;
    std::int64_t m_nextSequence;
    std::vector<int> m_statuses;
    // The answers of the agents asked for a transfer.
    LatePushes m_answers;
};

} // namespace tivora::peers
