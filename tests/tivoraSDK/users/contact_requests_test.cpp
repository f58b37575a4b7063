// The contact manager's requests as the loopback IM server records them: the settings and the application
// removal built here under ids of the message-id service, and the host's packets sent as they stand.
#include "users_testsupport.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using tivora::peers::WebAnswer;
using tivora::test::kOwn;
using tivora::test::settle;
using tivora::test::waitUntil;

namespace {

// Calls the contact manager's request methods and compares what arrives at the loopback servers
// with what was asked for. The builders first ask the web service for a message id and then send a
// frame whose id and time come from that answer, while the pass-through calls send the host's own
// packet without asking. SetUp connects before it clears the web log, so idRequests() sees only
// the lookups a test causes itself. Frames arrive asynchronously: a test waits for them before
// reading, and lets some time pass before it claims that none came.
class ContactRequestsTest : public tivora::test::UsersTest
{
protected:
    void SetUp() override
    {
        UsersTest::SetUp();
        connect();
        web.clearRequests();
    }

    // The id requests made since the test began, as "myid/partnerid".
    std::vector<std::string> idRequests() const
    {
        // Order and duplicates are kept, so comparing the result with an expected list also checks
        // how many lookups were made.
        std::vector<std::string> asked;
        for (const auto &request : web.requests())
            if (request.path == "/msgid")
                asked.push_back(request.param("myid") + "/" + request.param("partnerid"));
        return asked;
    }
};

TEST_F(ContactRequestsTest, SettingBuildersSendTheirTypeAndContentUnderAnIdOfTheService)
{
    struct Case
    {
        std::function<void()> call;
        int setType;
        QString content;
    };
    auto &manager = contacts();
    const std::vector<Case> cases{
        {[&] { manager.updateFriendTopRequest(42, false); }, 1, "0"},
        {[&] { manager.updateFriendTopRequest(42, true); }, 1, "1"},
        {[&] { manager.updateFriendDoNotDisturbRequest(42, true); }, 2, "1"},
        {[&] { manager.updateFriendDoNotDisturbRequest(42, false); }, 2, "0"},
        {[&] { manager.updateFriendRemarkRequest(42, QStringLiteral("好友 Pal")); }, 3, "好友 Pal"},
        {[&] { manager.updateFriendRemarkRequest(42, QString()); }, 3, ""},
    };
    // The cases run one at a time. Waiting for frame i + 1 before the next call keeps back() and
    // lastMessageId() paired with the case just sent.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        cases[i].call();
        ASSERT_TRUE(waitUntil([&] { return framesOf(1011).size() == i + 1; })) << i;
        const auto frame = framesOf(1011).back();
        const long long n = web.lastMessageId();
        // Id and time are both built from the same counter n: with n = 5 the header holds
        // 900000000005 and 1700000000005. The time is therefore the service's and not the local
        // clock's.
        EXPECT_EQ(frame.header.id, 900000000000LL + n) << i;
        EXPECT_EQ(qint64(frame.header.time), 1700000000000LL + n) << i;
        EXPECT_EQ(frame.header.from, kOwn) << i;
        EXPECT_EQ(frame.header.to, 42) << i;
        const QJsonObject body = bodyOf(frame);
        EXPECT_EQ(body.value("api").toString(), "UpdateFriendSet") << i;
        const QJsonObject data = body.value("data").toObject();
        EXPECT_EQ(data.value("userId").toInt(), kOwn) << i;
        EXPECT_EQ(data.value("friendId").toInt(), 42) << i;
        EXPECT_EQ(data.value("setType").toInt(), cases[i].setType) << i;
        // toString() also gives an empty string for a missing or null value, so without this check
        // the last case, a null QString as remark, would pass even if no content were sent.
        ASSERT_TRUE(data.value("content").isString()) << i;
        EXPECT_EQ(data.value("content").toString(), cases[i].content) << i;
    }
    // Six calls give six equal entries, so an id is neither reused between settings nor asked for
    // twice.
    EXPECT_EQ(idRequests(), std::vector<std::string>(cases.size(), "1001/42"));
}

TEST_F(ContactRequestsTest, ApplicationRemovalKeepsTheListAndAddressesItsFirstId)
{
    contacts().deleteFriendApplyRequest({});
    // A frame that must not come cannot be waited for, so 150 ms pass before the absence is
    // checked.
    settle(150);
    EXPECT_TRUE(framesOf(1048).empty());
    EXPECT_TRUE(idRequests().empty()) << "an empty list asks for no id";

    // The repeated 7 and the unsorted order show that the list goes out as given: {7, 3, 7} stays
    // three entries, and its first one, 7, becomes the receiver and the partner of the id request.
    contacts().deleteFriendApplyRequest({7, 3, 7});
    ASSERT_TRUE(waitUntil([&] { return framesOf(1048).size() == 1; }));
    const auto frame = framesOf(1048).front();
    EXPECT_EQ(frame.header.to, 7);
    EXPECT_EQ(frame.header.from, kOwn);
    EXPECT_EQ(frame.header.id, 900000000000LL + web.lastMessageId());
    const QJsonObject data = bodyOf(frame).value("data").toObject();
    EXPECT_EQ(data.value("userId").toInt(), kOwn);
    EXPECT_EQ(data.value("friendIds").toArray(), (QJsonArray{7, 3, 7}));
    // One lookup serves the whole list, not one for each id in it.
    EXPECT_EQ(idRequests(), std::vector<std::string>{"1001/7"});
}

TEST_F(ContactRequestsTest, PassThroughRequestsSendTheHostsPacketUnchanged)
{
    AddFriendRequestPacket add;
    add.setId(QStringLiteral("555"));
    add.setTime(1234);
    add.setFrom(kOwn);
    add.setTo(2002);
    AddFriendRequest request;
    request.setApplicantId(kOwn);
    request.setApproverId(2002);
    request.setApplyRemark(QStringLiteral("hi"));
    add.setData(request);
    EXPECT_TRUE(contacts().addFriendRequest(add));
    // Fields the host left unset go out unset.
    DeleteFriendPacket remove;
    EXPECT_TRUE(contacts().deleteFriendRequest(remove));
    AddFriendAcceptedRequestPacket accept;
    accept.setId(QStringLiteral("556"));
    EXPECT_TRUE(contacts().addFriendAcceptedRequest(accept));
    UpdateFriendRelationPacket relation;
    relation.setId(QStringLiteral("557"));
    EXPECT_TRUE(contacts().updateFriendRelationRequest(relation));

    // Only the frame of the last call is waited for. The front() reads below rely on the three
    // earlier frames having arrived before it, so a call added after this one has to move the wait
    // too.
    ASSERT_TRUE(waitUntil([&] { return framesOf(1020).size() == 1; }));
    const auto sent = framesOf(1015).front();
    EXPECT_EQ(sent.header.id, 555);
    EXPECT_EQ(sent.header.time, 1234);
    EXPECT_EQ(sent.header.from, kOwn);
    EXPECT_EQ(sent.header.to, 2002);
    // The bodies are compared as bytes, so formatting counts as well as content. QJsonObject keeps
    // its keys sorted, which makes the expected text stable.
    EXPECT_EQ(QByteArray::fromStdString(sent.body), QJsonDocument(add.toJson()).toJson(QJsonDocument::Compact));
    const auto unset = framesOf(1019).front();
    // An id that was never set is framed as 0, whereas the text "555" above becomes the number
    // 555.
    EXPECT_EQ(unset.header.id, 0);
    EXPECT_EQ(unset.header.time, 0);
    EXPECT_EQ(unset.header.from, 0);
    EXPECT_EQ(unset.header.to, 0);
    EXPECT_EQ(QByteArray::fromStdString(unset.body), QJsonDocument(remove.toJson()).toJson(QJsonDocument::Compact));
    EXPECT_EQ(framesOf(1016).front().header.id, 556);
    EXPECT_TRUE(idRequests().empty()) << "the host takes the ids of these";
}

TEST_F(ContactRequestsTest, BuildersSendNothingWithoutAnId)
{
    // The connection stays up and only the id lookup fails, so a missing frame can only be due to
    // the missing id.
    web.setAnswer("/msgid", WebAnswer::drop());
    contacts().updateFriendTopRequest(42, true);
    contacts().updateFriendRemarkRequest(42, QStringLiteral("x"));
    contacts().deleteFriendApplyRequest({7});
    // The log records show that the failed calls have been dealt with. Checking for frames before
    // that could pass merely because the builders were still waiting for their id.
    EXPECT_TRUE(log.waitForRecord("apid_1048"));
    EXPECT_TRUE(log.waitForRecord("apid_1011"));
    settle(150);
    EXPECT_TRUE(framesOf(1011).empty());
    EXPECT_TRUE(framesOf(1048).empty());
}

} // namespace
