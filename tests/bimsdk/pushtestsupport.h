#pragma once

// Shared pieces of the push tests: every push callback recorded as "<kind>|<text>" with the thread it ran on, and
// a fixture in which the pipeline peer pushes frames to a logged-in engine with a real encrypted store, the web API
// peer answering its web calls.

#include "bimsdk/bimcallback.h"
#include "bimsdk/threadpool.h"
#include "logcapture.h"
#include "messagestore_fixture.h"
#include "pipelinetestsupport.h"
#include "servicetestsupport.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace pushtest {

using namespace std::chrono_literals;

using pipelinetest::Recorder;

// The user data every callback is registered with; a callback that gets another records "<kind>!userData".
inline const void *const kUserData = reinterpret_cast<const void *>(0x5EED);
inline const char kSentinelPrefix[] = R"({"msgId":"sentinel-)";

inline void record(const char *kind, const char *json)
{
    Recorder::instance().add(std::string(kind) + "|" + (json ? json : ""));
}

inline void recordWithData(const char *kind, const char *json, const void *userData)
{
    Recorder::instance().add(std::string(kind) + (userData == kUserData ? "" : "!userData") + "|" + (json ? json : ""));
}

// Registers a recorder for every callback a push can fire.
inline void registerPushCallbacks()
{
    using namespace Brevanto::IM;
#define TIVORA_RECORD_JSON(setter, kind)                                                                               \
    setter([](const char *json, const void *userData) { recordWithData(kind, json, userData); }, kUserData)
#define TIVORA_RECORD_JSON_ONLY(setter, kind) setter([](const char *json) { record(kind, json); })
    BIMSetConvEventCallback(
        [](BIMConvEvent event, const char *json, const void *userData) {
            recordWithData(("conv|" + std::to_string(event)).c_str(), json, userData);
        },
        kUserData);
    BIMSetGroupAddedMemberCallback([](const char *groupId, const char *json) {
        record("groupadded", (std::string(groupId) + "|" + json).c_str());
    });
    TIVORA_RECORD_JSON(BIMSetRecvNewMsgCallback, "recv");
    TIVORA_RECORD_JSON(BIMSetRecvMsgUpdateCallback, "update");
    TIVORA_RECORD_JSON(BIMSetMsgRevokeCallback, "revoke");
    TIVORA_RECORD_JSON(BIMSetSendMessageCallback, "sent");
    TIVORA_RECORD_JSON(BIMSetRecallMsgAckCallback, "recallack");
    TIVORA_RECORD_JSON(BIMSetMessageReadedReceiptAckCallback, "readack");
    TIVORA_RECORD_JSON(BIMSetTransferMessageAckCallback, "transfer");
    TIVORA_RECORD_JSON(BIMSetKickedOfflineCallback, "kicked");
    TIVORA_RECORD_JSON(BIMSetFriendAddRequestCallback, "friendapply");
    TIVORA_RECORD_JSON(BIMSetApproveFriendApplyCallback, "friendanswer");
    TIVORA_RECORD_JSON(BIMSetOnAddFriendCallback, "friendadded");
    TIVORA_RECORD_JSON(BIMSetOnDeleteFriendCallback, "frienddeleted");
    TIVORA_RECORD_JSON(BIMSetUpdateFriendProfileCallback, "friendprofile");
    TIVORA_RECORD_JSON(BIMSetFriendApplyReadedCallback, "applyreaded");
    TIVORA_RECORD_JSON(BIMSetAddUserToBlackListCallback, "blackadded");
    TIVORA_RECORD_JSON(BIMSetDelUserFromBlackListCallback, "blackremoved");
    TIVORA_RECORD_JSON(BIMSetUpdateGroupCallback, "groupupdated");
    TIVORA_RECORD_JSON(BIMSetUpdateRemarkCallback, "groupremark");
    TIVORA_RECORD_JSON(BIMSetAccountAddEmojisCallback, "emojiadded");
    TIVORA_RECORD_JSON(BIMSetAccountDelEmojisCallback, "emojideleted");
    TIVORA_RECORD_JSON(BIMSetAccountUpdEmojisCallback, "emojiupdated");
    TIVORA_RECORD_JSON_ONLY(BIMSetDeleteConversationCallback, "delconv");
    TIVORA_RECORD_JSON_ONLY(BIMSetUserSelfInfoUpdateCallback, "self");
    TIVORA_RECORD_JSON_ONLY(BIMSetInviteGroupMemberCallback, "invite");
    TIVORA_RECORD_JSON_ONLY(BIMSetAdminForceExitNotifyCallback, "adminexit");
    TIVORA_RECORD_JSON_ONLY(BIMSetAdminDelUserNotifyCallback, "admindel");
    TIVORA_RECORD_JSON_ONLY(BIMSetUserForceExitNotifyCallback, "userexit");
    TIVORA_RECORD_JSON_ONLY(BIMSetUserLogoutNotifyCallback, "userlogout");
    TIVORA_RECORD_JSON_ONLY(BIMSetUserLoginNotifyCallback, "userlogin");
    TIVORA_RECORD_JSON_ONLY(BIMSetCreatedGroupCallback, "groupcreated");
    TIVORA_RECORD_JSON_ONLY(BIMSetApplyJoinGroupCallback, "joinapply");
    TIVORA_RECORD_JSON_ONLY(BIMSetApproveJoinGroupApplyCallback, "joinanswer");
    TIVORA_RECORD_JSON_ONLY(BIMSetQuitGroupCallback, "groupquit");
    TIVORA_RECORD_JSON_ONLY(BIMSetModifyGroupMemberCallback, "membermodified");
    TIVORA_RECORD_JSON_ONLY(BIMSetDeleteGroupMemberCallback, "membersdeleted");
    TIVORA_RECORD_JSON_ONLY(BIMSetDismissGroupCallback, "groupdismissed");
#undef TIVORA_RECORD_JSON
#undef TIVORA_RECORD_JSON_ONLY
}

// One push of a table test: what it acknowledges, reports and stores, with or without a refusing store.
struct PushCase
{
    const char *name;
    std::uint16_t command;
    std::string body;                  // compact, keys in order: the text the client receives
    const char *refuse;                // "<event> on <table>" of a trigger that refuses the store; empty for none
    std::vector<std::string> acks;     // the message ids acknowledged with 1045, in order
    std::vector<std::string> reported; // kinds; each line is "<kind>|<body>"
    const char *check;                 // a query whose first value is compared with expected; empty for none
    const char *expected;
};

inline void PrintTo(const PushCase &c, std::ostream *out)
{
    *out << c.name;
}

// A frame the peer received, parsed.
struct SentFrame
{
    std::uint16_t command = 0;
    Json::Value body;
};

class PushTest : public messagestore_test::UserDatabaseTest<pipelinetest::PipelineFixture>
{
protected:
    void SetUp() override
    {
        UserDatabaseTest::SetUp();
        ASSERT_TRUE(web.start());
        servicetest::useWebPeer(web);
        Brevanto::IM::CallbackThreadPool::instance().start(1);
        registerPushCallbacks();
        connectAndLogin();
        requestWorker = servicetest::requestWorker();
        callbackWorker = servicetest::callbackWorker();
        Recorder::instance().clear();
        peer.clearFrames();
    }

    void TearDown() override
    {
        servicetest::drain(Brevanto::IM::ThreadPool::instance());
        servicetest::drain(Brevanto::IM::CallbackThreadPool::instance());
        UserDatabaseTest::TearDown();
        web.stop();
    }

    // Sends the push, then a sentinel notice: once the sentinel is acknowledged and reported, everything the push
    // does on the request worker has happened (frames and tasks are handled in arrival order); the callback worker
    // is drained after it.
    void push(std::uint16_t command, const std::string &body)
    {
        const std::string sentinel = kSentinelPrefix + std::to_string(++m_sentinels) + "\"}";
        ASSERT_TRUE(peer.sendFrame(command, body));
        ASSERT_TRUE(peer.sendFrame(1025, sentinel));
        ASSERT_TRUE(Recorder::instance().waitFor("invite|" + sentinel, 1, 15s));
        ASSERT_TRUE(servicetest::eventually([&] {
            const auto all = acknowledged(true);
            return std::find(all.begin(), all.end(), "sentinel-" + std::to_string(m_sentinels)) != all.end();
        }));
        servicetest::drain(Brevanto::IM::CallbackThreadPool::instance());
    }

    // The frames the engine wrote, without heartbeats and the sentinels' acknowledgements.
    std::vector<SentFrame> written() const
    {
        std::vector<SentFrame> out;
        for (const auto &frame : peer.frames()) {
            if (frame.command == 0xFFFF)
                continue;
            const Json::Value body = servicetest::json(frame.body);
            if (frame.command == 1045 && body["msgId"].asString().rfind("sentinel-", 0) == 0)
                continue;
            out.push_back({frame.command, body});
        }
        return out;
    }

    // The message ids of the 1045 frames the peer received, in order.
    std::vector<std::string> acknowledged(bool withSentinels = false) const
    {
        std::vector<std::string> ids;
        for (const auto &frame : peer.frames()) {
            if (frame.command != 1045)
                continue;
            const std::string id = servicetest::json(frame.body)["msgId"].asString();
            if (withSentinels || id.rfind("sentinel-", 0) != 0)
                ids.push_back(id);
        }
        return ids;
    }

    // The client callbacks that fired, without the sentinels.
    std::vector<pipelinetest::Event> events() const
    {
        std::vector<pipelinetest::Event> out;
        for (const pipelinetest::Event &event : Recorder::instance().events())
            if (event.text.find(kSentinelPrefix) == std::string::npos)
                out.push_back(event);
        return out;
    }

    // The one callback whose text begins with prefix; fails the test when there is not exactly one.
    pipelinetest::Event only(const std::string &prefix) const
    {
        std::vector<pipelinetest::Event> found;
        for (const pipelinetest::Event &event : events())
            if (event.text.rfind(prefix, 0) == 0)
                found.push_back(event);
        EXPECT_EQ(found.size(), 1u) << prefix;
        return found.empty() ? pipelinetest::Event() : found.front();
    }

    std::vector<std::string> reported() const
    {
        std::vector<std::string> out;
        for (const pipelinetest::Event &event : events())
            out.push_back(event.text);
        return out;
    }

    // Pushes the case's frame and checks what it did. Callbacks run on the request worker, the conversation
    // notices of stored messages and recall notices on the callback worker.
    void runCase(const PushCase &c)
    {
        if (*c.refuse)
            exec(std::string("create trigger refuse before ") + c.refuse +
                 " begin select raise(abort, 'refused'); end;");
        tivora::test::LogCapture log;

        push(c.command, c.body);

        EXPECT_EQ(acknowledged(), c.acks);
        std::vector<std::string> expected;
        for (const std::string &kind : c.reported)
            expected.push_back(kind + "|" + c.body);
        EXPECT_EQ(reported(), expected);
        for (const pipelinetest::Event &event : events()) {
            const bool handedOn = event.text.rfind("conv|2|{\"conversationList\"", 0) == 0 ||
                                  event.text == "conv|2|null" || event.text.rfind("revoke|", 0) == 0;
            EXPECT_EQ(event.thread, handedOn ? callbackWorker : requestWorker) << event.text;
        }
        if (*c.check) {
            EXPECT_EQ(value(c.check), c.expected);
        }
        EXPECT_FALSE(log.contains("not found!"));
        if (*c.refuse) {
            EXPECT_TRUE(log.contains("[ERROR]")) << "a refused store leaves an ERROR line";
        }
    }

    tivora::peers::WebApiPeer web;
    std::thread::id requestWorker;
    std::thread::id callbackWorker;

private:
    int m_sentinels = 0;
};

} // namespace pushtest
