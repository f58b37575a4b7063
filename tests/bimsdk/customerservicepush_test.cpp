// The customer-service notices, pushed by the pipeline peer to a logged-in engine: each is acknowledged and reaches
// its own callback once, with its user data, on the request worker; the two that share a command with an older
// notice fire beside it.

#include "bimsdk/bimcallback.h"
#include "customerservicepushes.h"
#include "pushtestsupport.h"

#include <gtest/gtest.h>

using namespace Brevanto::IM;
using namespace pipelinetest;
using tivora::peers::CustomerServiceNotice;

namespace {

// Registers a recording callback for five customer-service notices, pushes each notice to the
// engine and checks what was recorded. The fixture sets the callbacks before the base fixture
// starts and clears them after it has ended, so they stay in place for its whole life. The
// parameterized test covers four notices, comparing the acknowledgements and the full list of
// recorded events with the expected ones. Repeat login has a test of its own, which sends through
// the peer and waits for the results.
void registerCustomerServiceCallbacks()
{
// The lambda captures nothing, so it converts to a plain function pointer. That is why this is a
// macro: the kind has to be pasted into the lambda's body as a literal, where a function's
// parameter would need a capture.
#define TIVORA_RECORD_NOTICE(setter, kind)                                                                             \
    setter([](const char *json, const void *userData) { pushtest::recordWithData(kind, json, userData); },             \
           pushtest::kUserData)
    TIVORA_RECORD_NOTICE(BIMSetApplyTransferConversationNotifyCallback, "cs-apply");
    TIVORA_RECORD_NOTICE(BIMSetApprovTransferConversationApplyNotifyCallback, "cs-approve");
    TIVORA_RECORD_NOTICE(BIMSetRepeatLoginNotifyCallback, "cs-repeat");
    TIVORA_RECORD_NOTICE(BIMSetAdminDeletedUserNotifyCallback, "cs-admindel");
    TIVORA_RECORD_NOTICE(BIMSetCreateConversationNotifyCallback, "cs-create");
#undef TIVORA_RECORD_NOTICE
}

void clearCustomerServiceCallbacks()
{
    BIMSetApplyTransferConversationNotifyCallback(nullptr, nullptr);
    BIMSetApprovTransferConversationApplyNotifyCallback(nullptr, nullptr);
    BIMSetRepeatLoginNotifyCallback(nullptr, nullptr);
    BIMSetAdminDeletedUserNotifyCallback(nullptr, nullptr);
    BIMSetCreateConversationNotifyCallback(nullptr, nullptr);
}

class CustomerServicePush : public pushtest::PushTest
{
protected:
    void SetUp() override
    {
        registerCustomerServiceCallbacks();
        pushtest::PushTest::SetUp();
    }
    void TearDown() override
    {
        pushtest::PushTest::TearDown();
        clearCustomerServiceCallbacks();
    }
};

struct NoticeCase
{
    const char *name;
    CustomerServiceNotice notice;
    std::vector<std::string> kinds; // every callback the push fires, in order
};

// The case's name, so the test's name is the same in every build (not the bytes of its pointers).
void PrintTo(const NoticeCase &c, std::ostream *os)
{
    *os << c.name;
}

class CustomerServiceNoticeTest : public CustomerServicePush, public testing::WithParamInterface<NoticeCase>
{};

} // namespace

TEST_P(CustomerServiceNoticeTest, IsAcknowledgedAndReachesItsCallbackOnce)
{
    const NoticeCase &c = GetParam();
    // The id passed here is the one expected back in the acknowledgement.
    const tivora::peers::CustomerServicePush pushed = tivora::peers::customerServicePush(c.notice, "cs1");
    // Declared before the push, so that lines logged while the notice is handled are captured.
    tivora::test::LogCapture log;

    push(pushed.command, pushed.body);

    EXPECT_EQ(acknowledged(), std::vector<std::string>{"cs1"});
    // Each expected entry is the kind, a bar and the pushed body. AdminDeletedUser therefore
    // expects two entries with the same body, "admindel|..." and then "cs-admindel|...". Comparing
    // whole vectors also catches an extra, repeated or reordered callback.
    std::vector<std::string> expected;
    for (const std::string &kind : c.kinds)
        expected.push_back(kind + "|" + pushed.body);
    EXPECT_EQ(reported(), expected) << "each once, with the registered user data";
    for (const pipelinetest::Event &event : events())
        EXPECT_EQ(event.thread, requestWorker) << event.text;
    EXPECT_FALSE(log.contains("not found!"));
}

INSTANTIATE_TEST_SUITE_P(
    Notices, CustomerServiceNoticeTest,
    testing::Values(NoticeCase{"ApplyTransfer", CustomerServiceNotice::ApplyTransfer, {"cs-apply"}},
                    NoticeCase{"ApproveTransfer", CustomerServiceNotice::ApproveTransfer, {"cs-approve"}},
                    NoticeCase{"CreateConversation", CustomerServiceNotice::CreateConversation, {"cs-create"}},
                    NoticeCase{
                        "AdminDeletedUser", CustomerServiceNotice::AdminDeletedUser, {"admindel", "cs-admindel"}}),
    [](const testing::TestParamInfo<NoticeCase> &info) { return std::string(info.param.name); });

TEST_F(CustomerServicePush, RepeatLoginFiresBesideKickedOffline)
{
    ASSERT_TRUE(tivora::peers::pushCustomerServiceNotice(peer, CustomerServiceNotice::RepeatLogin, "r1"));
    // Built again from the same notice and id, so it must come out equal to the body the peer
    // sent.
    const std::string body = tivora::peers::customerServicePush(CustomerServiceNotice::RepeatLogin, "r1").body;
    // This is the later of the two expected callbacks, so once it has been recorded the list can
    // be compared as a whole.
    ASSERT_TRUE(Recorder::instance().waitFor("cs-repeat|" + body, 1, 15s));
    // Polled separately, because seeing the callback does not show that the peer has the
    // acknowledgement yet.
    ASSERT_TRUE(servicetest::eventually([&] { return acknowledged() == std::vector<std::string>{"r1"}; }));
    EXPECT_EQ(reported(), (std::vector<std::string>{"kicked|" + body, "cs-repeat|" + body}));
    EXPECT_EQ(only("cs-repeat|").thread, requestWorker);
}
