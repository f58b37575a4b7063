// The web lookups of groups and members, the display name of a member, and the requests as the IM server
// receives them.
#include "group_support.h"

#include "client/tivorafilemanager.h"
#include "objectstoragepeer.h"
#include "sdktimings.h"
#include "task/filedownloadqueue.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tivora::test;
using namespace std::chrono_literals;
using tivora::peers::WebAnswer;

namespace {

// The loopback id service hands out this plus its counter.
constexpr long long kIdBase = 900000000000LL;

// Runs the lookups against the scripted web answers and collects the frames that reach the IM
// server, so each test can compare what was asked, what was stored and what was sent.
class GroupLookupTest : public GroupTest
{
protected:
    // The wait is shared by all tests in the process, and one of them lowers it to 300 ms.
    // Restoring it here rather than at the end of that test also covers an ASSERT that leaves the
    // test early.
    void TearDown() override
    {
        tivoraSDK::sdkTimings().httpWait = 30000ms;
        GroupTest::TearDown();
    }

    // Fills the entity with marker values before the lookup: a name and two times, 5000 and 6000
    // ms. A marker that is still there afterwards shows that the lookup did not touch the field,
    // and since no group id is set, an id of 0 means that none was taken over.
    GroupEntity lookUp(const std::string &data, int code = 0)
    {
        web.setAnswer("/v3/v1.2/Group/GetGroup", WebAnswer::envelope(code, {}, jsonOf(data)));
        GroupEntity group;
        group.setGroupName("as built");
        group.setGroupCreateTime(QDateTime::fromMSecsSinceEpoch(5000));
        group.setGroupGroupUnfrozenTime(QDateTime::fromMSecsSinceEpoch(6000));
        groups().getJoinGroupInfoSync(55, group);
        return group;
    }

    // Waits until enough frames of this api have arrived, but returns whatever is there when the
    // time runs out. The list can therefore be shorter than count, and it also holds the frames of
    // earlier requests.
    std::vector<tivora::peers::ImFrame> sentOf(int apiId, std::size_t count)
    {
        waitUntil([&] { return framesOf(apiId).size() >= count; }, 3000);
        return framesOf(apiId);
    }
};

} // namespace

TEST_F(GroupLookupTest, GroupLookupFillsTheEntityOnlyOnSuccess)
{
    GroupEntity left = lookUp(R"({"userIsInGroup":false,"item":{"groupId":55,"groupName":"Left","delFlag":0,)"
                              R"("groupCreateTime":"2024-03-05T10:00:01.250","groupUnfrozenTime":null,)"
                              R"("groupSecurityKey":"k","userPower":1,"isDismiss":true}})");
    EXPECT_EQ(left.groupId(), 55);
    EXPECT_EQ(left.groupName(), "Left");
    EXPECT_TRUE(left.delFlag()) << "not in the group: deleted whatever delFlag says";
    // The fraction .250 of the answer must survive as 250 ms.
    EXPECT_EQ(left.groupCreateTime(), QDateTime(QDate(2024, 3, 5), QTime(10, 0, 1, 250)));
    EXPECT_EQ(left.groupUnfrozenTime().toMSecsSinceEpoch(), 6000) << "null leaves the time";
    EXPECT_EQ(left.userPower(), 1);
    EXPECT_TRUE(left.isDismiss());

    // For a user who is in the group, delFlag decides; together with the first answer this makes a
    // group deleted if the user is not in it or delFlag is 1.
    EXPECT_FALSE(lookUp(R"({"userIsInGroup":true,"item":{"groupId":55,"delFlag":0}})").delFlag());
    EXPECT_TRUE(lookUp(R"({"userIsInGroup":true,"item":{"groupId":55,"delFlag":1}})").delFlag());

    // The item itself is complete, so only the code 404 can be the reason that nothing is copied.
    const GroupEntity refused = lookUp(R"({"userIsInGroup":true,"item":{"groupId":55}})", 404);
    EXPECT_EQ(refused.groupId(), 0);
    EXPECT_EQ(refused.groupName(), "as built");

    // A successful but empty answer is still applied: the marker name and the creation time are
    // lost, and the missing userIsInGroup counts as not being in the group.
    const GroupEntity empty = lookUp(R"({})");
    EXPECT_EQ(empty.groupId(), 0);
    EXPECT_TRUE(empty.groupName().isEmpty());
    EXPECT_FALSE(empty.groupCreateTime().isValid());
    EXPECT_TRUE(empty.delFlag());

    const auto requests = web.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().path, "/v3/v1.2/Group/GetGroup");
    EXPECT_EQ(qjson(requests.back().body.c_str()), qjson(R"({"data":{"groupId":55},"from":1001})"));
    // The key "k" was part of the first answer, so it would have been captured if the answer had
    // been logged in full.
    EXPECT_FALSE(logged("\"k\"")) << "the security key is not traced";

    // An answer after the time-out leaves the entity as it was.
    tivoraSDK::sdkTimings().httpWait = 300ms;
    // The answer would be a success but comes after 1500 ms, while the lookup gives up after 300
    // ms, so an unchanged entity can only be due to the time-out.
    web.setAnswer("/v3/v1.2/Group/GetGroup",
                  WebAnswer::envelope(0, {}, jsonOf(R"({"userIsInGroup":true,"item":{"groupId":55}})")).late(1500ms));
    GroupEntity late;
    late.setGroupName("as built");
    groups().getJoinGroupInfoSync(55, late);
    EXPECT_EQ(late.groupId(), 0);
    EXPECT_EQ(late.groupName(), "as built");
}

TEST_F(GroupLookupTest, MemberLookupQueuesOnlyObjectKeysAsHeadPhotos)
{
    seedGroup(90, "Club", false);
    // The flag tells whether a head photo download is expected. Photos with an http, https or file
    // scheme are stored as they are and not queued, while a key such as HeadPortrait/a.png is.
    const QList<QPair<QString, bool>> photos{{"https://h/a.png", false},
                                             {"http://h/a.png", false},
                                             {"file:///tmp/a.png", false},
                                             {"HeadPortrait/a.png", true},
                                             {"", true}};
    int memberId = 3000;
    for (const auto &photo : photos) {
        SCOPED_TRACE(photo.first.toStdString());
        // Each case needs a new id, 3001 to 3005, because the lookup is made only for a member
        // that is not stored yet.
        ++memberId;
        web.setAnswer("/v3/v1.4/Group/GetMember",
                      WebAnswer::envelope(0, {},
                                          jsonOf(QStringLiteral(R"({"user":{"userId":%1,"userName":"U","photo":"%2",)"
                                                                R"("groupId":90,"memoInGroup":"m","userPower":1,)"
                                                                R"("createTime":"not a time","sex":2}})")
                                                     .arg(memberId)
                                                     .arg(photo.first)
                                                     .toStdString())));
        // Drops the log of the previous case, whose download trace would otherwise satisfy the
        // check below.
        clearCapturedQtMessages();
        // The replayed approval fetches a member that is not stored.
        groups().ReceivedjoinGroupAccepted_Offline(JoinGroupAcceptedPacket(frame(
            1024, QString::number(memberId), 2005,
            {{"adminId", 2005}, {"memberId", memberId}, {"groupId", 90}, {"auditStatus", 1}}, "JoinGroupAccepted")));
        // The queue is observed through its trace line, so changing that text breaks this check.
        EXPECT_EQ(logged("pushHeadPhotoDownload:"), photo.second);
        const GroupMemberEntity row = memberRow(90, memberId);
        EXPECT_EQ(row.userPhoto(), photo.first);
        EXPECT_EQ(row.memoInGroup(), "m");
        EXPECT_EQ(row.sex(), 2);
        // The answer's createTime, "not a time", cannot be parsed; the member is stored all the
        // same, with an invalid time.
        EXPECT_FALSE(row.createTime().isValid());
        // The member looked up travels as partnerId, while userId is the current user who asks.
        EXPECT_EQ(qjson(web.requests().back().body.c_str()),
                  qjson(QStringLiteral(R"({"data":{"groupId":90,"partnerId":%1,"userId":1001},"from":1001})")
                            .arg(memberId)
                            .toUtf8()));
    }
}

// Follows a photo key all the way: the member lookup returns it, the download queue fetches the
// object from the storage peer, and the file ends up in the account's head folder.
TEST_F(GroupLookupTest, AMembersPhotoKeyEndsFetchedIntoTheHeadFolder)
{
    tivora::peers::ObjectStoragePeer storage;
    ASSERT_TRUE(storage.start());
    storage.setCredentials("group-key", "group-storage-secret");
    storage.putObject("media", "HeadPortrait/m3101.png", "member face");
    // The bucket and the credentials must match those given to the storage peer above, and they
    // have to be in the configuration before the file manager is initialized.
    tivora::test::editServerConfig([&](QByteArray &ini) {
        ini += "ossEndpoint=" + QByteArray::fromStdString(storage.baseUrl()) +
               "\nossKeyId=group-key\nossKeySecret=group-storage-secret\nossBucket=media\n";
    });
    Tivora::IM::Client::instance()->fileManager().initialize();
    FileDownloadQueue::intance()->startDownload();

    seedGroup(90, "Club", false);
    web.setAnswer(
        "/v3/v1.4/Group/GetMember",
        WebAnswer::envelope(0, {},
                            jsonOf(R"({"user":{"userId":3101,"userName":"U","photo":"HeadPortrait/m3101.png",)"
                                   R"("groupId":90,"memoInGroup":"m","userPower":1}})")));
    groups().ReceivedjoinGroupAccepted_Offline(JoinGroupAcceptedPacket(
        frame(1024, QStringLiteral("3101"), 2005,
              {{"adminId", 2005}, {"memberId", 3101}, {"groupId", 90}, {"auditStatus", 1}}, "JoinGroupAccepted")));

    // Only the last part of the key is kept as the file name: HeadPortrait/m3101.png becomes
    // m3101.png in the head folder.
    const QString local = TivoraInfrastructure::instance()->getCurrentAccount().headDir + "/m3101.png";
    // The download runs in the background, so the file is polled. Comparing the content rather
    // than the existence keeps a file that is not completely written from passing.
    EXPECT_TRUE(waitUntil([&] { return readAll(local) == "member face"; })) << qPrintable(local);
    // Comes before the storage peer goes out of scope, so the file manager does not outlive the
    // server it was set up for.
    Tivora::IM::Client::instance()->fileManager().release();
}

// Uses the event text of a member leaving as a probe for the display name, since that name is
// placed between its brackets.
TEST_F(GroupLookupTest, AMemberIsNamedByRemarkMemoNameThenTheStoredRow)
{
    // The group needs its cached model here, because the event of another member leaving is not
    // written without one.
    seedGroup(80, "G");
    struct Case
    {
        int userId;
        bool memberModel;
        QString memo;
        QString memberName;
        bool contact;
        QString remark;
        bool storedOnly;
        QString expected;
    };
    // Each case takes away the source that won before: 2101 shows the contact's remark, 2102 the
    // memo, 2103 the member's name. Without a member model, 2104 and 2105 use the contact's remark
    // and then the contact's name, and 2106 and 2107 fall back to the stored row. Nothing is known
    // of 2108, so its brackets stay empty.
    const QList<Case> cases{
        {2101, true, "Memo", "Name", true, "Remark", false, "Remark"},
        {2102, true, "Memo", "Name", true, "", false, "Memo"},
        {2103, true, "", "Name", true, "", false, "Name"},
        {2104, false, "", "", true, "Remark", false, "Remark"},
        {2105, false, "", "", true, "", false, "Contact"},
        {2106, false, "Memo", "Name", false, "", true, "Memo"},
        {2107, false, "", "Name", false, "", true, "Name"},
        {2108, false, "", "", false, "", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.userId);
        // Both flags write the row, but the model is added only for memberModel, so storedOnly
        // leaves a member that can be found in the database alone.
        if (c.memberModel || c.storedOnly)
            seedMember(80, c.userId, c.memberName, c.memo, c.memberModel);
        if (c.contact)
            seedContact(c.userId, "Contact", c.remark);
        const QString id = QString::number(c.userId);
        // The user id doubles as the packet id, which gives each case an event of its own. The
        // payload name "x" is in none of the expected texts, so it would reveal a name taken from
        // the packet.
        groups().ReceivedExitGroupMemberResponse(ExitGroupPacket(
            frame(1026, id, c.userId,
                  {{"userIds", QJsonArray{c.userId}}, {"userNames", QJsonArray{"x"}}, {"adminId", 0}, {"groupId", 80}},
                  "ExitGroup")));
        EXPECT_EQ(event(id).msgContent(), QStringLiteral("[%1]退出本群").arg(c.expected));
    }
}

TEST_F(GroupLookupTest, PassThroughRequestsAreSentAsTheyStand)
{
    CreateGroupRequestPacket create;
    tivoraSDK::CreateGroupRequest request;
    request.setItems({2002, 2003});
    request.setGroupPhoto("g.png");
    create.setData(request);
    DismissGroupPacket dismiss;
    DismissGroup dismissal;
    dismissal.setGroupId(80);
    dismiss.setData(dismissal);
    ExitGroupPacket exit;
    JoinGroupPacket join;
    JoinGroupAcceptedPacket accept;
    UpdateGroupPacket update;
    // Pairs each packet with the call that sends it. The pointers refer to the locals above, which
    // live longer than this list. Four of the packets are left as constructed, since only the
    // unchanged passage matters.
    const QList<QPair<const BasePacket *, std::function<bool()>>> requests{
        {&create, [&] { return groups().createGroupRequest(create); }},
        {&dismiss, [&] { return groups().dismissGroupRequest(dismiss); }},
        {&exit, [&] { return groups().exitGroupMemberRequest(exit); }},
        {&join, [&] { return groups().joinGroupRequest(join); }},
        {&accept, [&] { return groups().joinGroupAcceptedRequest(accept); }},
        {&update, [&] { return groups().updateGroupRequest(update); }},
    };
    for (const auto &r : requests) {
        SCOPED_TRACE(r.first->apiId());
        ASSERT_TRUE(r.second());
        // One frame is enough to wait for, because every entry has a different api id.
        const auto sent = sentOf(r.first->apiId(), 1);
        ASSERT_EQ(sent.size(), 1u);
        // The expected body is the packet's own JSON, so any field added or changed on the way
        // would show.
        EXPECT_EQ(bodyOf(sent.front()), r.first->toJson());
    }
}

TEST_F(GroupLookupTest, InvitationRequests)
{
    // No cached group: nothing asked, nothing sent.
    EXPECT_FALSE(groups().inviteJoinGroupRequest(90, {2002}));
    seedGroup(90, "Club");

    // Forgets the earlier requests, so that the last one is the id request of this invitation.
    web.clearRequests();
    ASSERT_TRUE(groups().inviteJoinGroupRequest(90, {2002, 2003}));
    const auto sent = sentOf(1025, 1);
    ASSERT_EQ(sent.size(), 1u);
    const auto idRequest = web.requests().back();
    // One id for the frame itself plus one for each of the two invited users.
    EXPECT_EQ(idRequest.param("num"), "3");
    const QJsonObject payload = bodyOf(sent.front()).value("data").toObject();
    // The counter stands at the last of the three ids, so the first lies two below it: with a
    // counter of 3 the ids end in 1, 2 and 3. The frame takes the first, and the other two go into
    // msgIds as strings, in the order of the users.
    const long long first = kIdBase + web.lastMessageId() - 2;
    EXPECT_EQ(sent.front().header.id, first);
    EXPECT_EQ(sent.front().header.to, 90);
    EXPECT_EQ(sent.front().header.from, kSelf);
    EXPECT_EQ(payload.value("msgIds").toArray(), (QJsonArray{QString::number(first + 1), QString::number(first + 2)}));
    EXPECT_EQ(payload.value("userIds").toArray(), (QJsonArray{2002, 2003}));
    EXPECT_EQ(payload.value("groupName").toString(), "Club");
    EXPECT_EQ(payload.value("groupPhoto").toString(), "Club.png");
    EXPECT_EQ(payload.value("inviteUserName").toString(), "Me");

    // An empty list asks for one id.
    ASSERT_TRUE(groups().inviteJoinGroupRequest(90, {}));
    // No invited users, so only the frame's own id is needed, and the frame is still sent.
    EXPECT_EQ(web.requests().back().param("num"), "1");
    EXPECT_EQ(bodyOf(sentOf(1025, 2).back()).value("data").toObject().value("msgIds").toArray(), QJsonArray{});

    // Too few ids: false, nothing sent.
    web.setAnswer("/msgid/multi", WebAnswer::raw(200, R"({"code":0,"time":5,"data":["7","8"]})"));
    // Two users need three ids and the answer holds two, so the request is given up as a whole.
    EXPECT_FALSE(groups().inviteJoinGroupRequest(90, {2002, 2003}));
    // Leaves time for a frame sent by mistake to arrive; counting at once could miss it.
    settle(150);
    EXPECT_EQ(framesOf(1025).size(), 2u);
}

TEST_F(GroupLookupTest, OwnSettingRequests)
{
    struct Case
    {
        std::function<bool()> send;
        int setType;
        QString content;
    };
    // Both switches turn their flag into the text "1" or "0", with set type 2 for the top setting
    // and 3 for do not disturb. The general request passes its type and content through unchanged.
    const QList<Case> cases{
        {[] { return groups().updateUserSetsInGroupTopRequest(80, true); }, 2, "1"},
        {[] { return groups().updateUserSetsInGroupTopRequest(80, false); }, 2, "0"},
        {[] { return groups().updateUserSetsInGroupDoNotDisturbRequest(80, true); }, 3, "1"},
        {[] { return groups().updateUserSetsInGroupRequest(80, 1, "memo"); }, 1, "memo"},
    };
    std::size_t count = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setType);
        ASSERT_TRUE(c.send());
        // Frames of all cases collect under the same api id, so the expected number grows by one
        // each time and the newest frame is the last.
        const auto sent = sentOf(1029, ++count);
        ASSERT_EQ(sent.size(), count);
        // A setting needs a single id, so the frame carries exactly the one the counter handed out
        // last.
        EXPECT_EQ(sent.back().header.id, kIdBase + web.lastMessageId());
        EXPECT_EQ(sent.back().header.to, 80);
        EXPECT_EQ(bodyOf(sent.back()).value("data").toObject(),
                  (QJsonObject{{"userId", kSelf}, {"groupId", 80}, {"setType", c.setType}, {"content", c.content}}));
    }
    // Without a message id nothing is sent.
    web.setAnswer("/msgid", WebAnswer::notJson());
    EXPECT_FALSE(groups().updateUserSetsInGroupTopRequest(80, true));
    settle(150);
    // The count is still that of the successful cases, so the refused request added no frame.
    EXPECT_EQ(framesOf(1029).size(), count);
}
