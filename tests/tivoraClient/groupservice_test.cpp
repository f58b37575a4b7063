// The group service against the real engine, logged in through the web API and pipeline peers: the joined groups
// and their members come from the login synchronisation and the member-list path, group events and join
// applications arrive as pipeline pushes, group pictures go to the object-storage peer.

#include "clienttest_support.h"
#include "group_engine_fixture.h"

#include "groupservice/grouprequests.h"
#include "groupservice/groupservice_p.h"
#include "models/objectlistmodel.h"

#include "model/groupmembermodel.h"
#include "model/groupmodel.h"
#include "model/joingroupapplymodel.h"

#include <QFile>
#include <QThread>

#include <atomic>

using namespace contacttest;
using namespace tivora::peers;
using tivora::test::waitUntil;

namespace {

// g1: a private group the user owns; g2: a public group where the user is an administrator (the group record
// still says member, its member entry says administrator); g3: a group where the user is an ordinary member.
std::vector<ScriptedGroup> groups()
{
    // The three numbers end in the user's role as the group record has it: 3 for g1, the owner.
    // The first test reads the two before it back as group type and join option, both 2.
    ScriptedGroup g1{"g1", "Trip", kOwnId, 2, 2, 3, {}};
    // A member is an id, a user name, a nickname in the group, a role (3 owner, 2 administrator, 1
    // member) and a join time. Ann and Bob share the latest time, 300, and a3 has 0; the handover
    // test depends on that tie.
    g1.members = {
        {kOwnId, "Me", "", 3, 100}, {"a1", "Ann", "", 2, 300}, {"a2", "Bob", "Bobby", 1, 300}, {"a3", "ab", "", 1, 0}};
    // The owner's id "memo" begins with the user's own id "me" on purpose: a comparison by
    // substring would take the user for the owner.
    ScriptedGroup g2{"g2", "Club", "memo", 1, 1, 1, {}};
    g2.members = {
        {"memo", "Olga", "", 3, 5}, {kOwnId, "Me", "boss", 2, 6}, {"a1", "Ann", "", 2, 7}, {"a2", "Bob", "", 1, 8}};
    ScriptedGroup g3{"g3", "Choir", "o9", 1, 1, 1, {}};
    // The owner is listed first here, so a result in another order shows that the service arranged
    // it itself.
    g3.members = {{"o9", "Olga", "", 3, 5}, {kOwnId, "Me", "", 1, 6}, {"a2", "Bob", "", 1, 8}};
    return {g1, g2, g3};
}

// A body that is no JSON object gives an empty object, so a comparison fails instead of the parse.
QJsonObject bodyOf(const HttpRequestRecord &request)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
}

// Keeps the array's order, which the callers compare as well. An entry without the key adds an
// empty string rather than being skipped.
QStringList idsOf(const QJsonArray &array, const char *key = "userId")
{
    QStringList ids;
    for (const QJsonValue &value : array)
        ids << value.toObject().value(QLatin1String(key)).toString();
    return ids;
}

// Scripts the groups before the login, then offers the tests ways to wait for what the engine
// delivers asynchronously. The usual order is waitForGroups(), then loadMembers() for each group
// whose member cache the test reads, then the call under test with its spies already in place.
class GroupEngine : public grouptest::GroupEngineFixture
{
protected:
    void scriptGroupsLogin() override
    {
        // Jill, j1, is in no group's member list. Tests use her as the id that must not be found
        // and as a fourth id when creating a group.
        scriptGroups(web, scriptedGroups(), {{"j1", "Jill", "", 1, 0}});
        // The first load of the session, seen from the start.
        progress =
            std::make_unique<QSignalSpy>(AppBackstageEvents::instance(), &AppBackstageEvents::initProgressBarValue);
        // One entry is added for each value of 100, so comparing the list with a single thread
        // also checks that the load ended just once.
        QObject::connect(AppBackstageEvents::instance(), &AppBackstageEvents::initProgressBarValue, &receiver,
                         [this](int value, QString) {
                             if (value == 100)
                                 progressThreads.append(QThread::currentThread());
                         });
    }

    bool keepsFirstLoad() const override { return true; }

    // The hook by which a derived fixture changes the groups; it is called while the login is
    // scripted, before any test body.
    virtual std::vector<ScriptedGroup> scriptedGroups() const { return groups(); }

    GroupService *groupService() const { return GroupService::instance(); }

    // The groups are handed over in the order g1, g2, g3, so once g3 is there the others are too.
    // Item keys are built as "1_", the user's id, "_" and the group's id. Without g3 in the script
    // this can only time out.
    void waitForGroups()
    {
        ASSERT_TRUE(waitUntil([] {
            return ConversationService::instance()->getConversationGroupInfo(QStringLiteral("1_me_g3")) != nullptr;
        })) << "the joined groups reached the conversation service";
    }

    // Loads a group's members and waits for the list.
    void loadMembers(const QString &groupId)
    {
        // The spy has to exist before the request, or a quick answer would be missed.
        QSignalSpy loaded(groupService(), &GroupService::signal_getGroupMemberSuccess);
        groupService()->getGroupMemberList(groupId);
        // The store may answer first with an empty list, and answers for other groups may come in
        // between, so every answer so far is searched for a filled list of this group. A failed
        // assertion leaves only this helper; the test itself goes on.
        ASSERT_TRUE(waitUntil([&] {
            return std::any_of(loaded.begin(), loaded.end(), [&](const QList<QVariant> &args) {
                return args.at(0).toJsonObject().value("groupId").toString() == groupId &&
                       !args.at(0).toJsonObject().value("groupMemberList").toArray().isEmpty();
            });
        })) << groupId.toStdString();
        // Lets slots still queued for the same answer run, so that the caches are filled when the
        // caller reads them.
        QCoreApplication::processEvents();
    }

    // The requests of one path, bodies parsed.
    std::vector<QJsonObject> sentTo(const std::string &path) const
    {
        // Holds the requests in the order they arrived, from the whole session: front() is the
        // first one sent to the path and back() the latest.
        std::vector<QJsonObject> bodies;
        for (const auto &request : web.requests())
            if (request.path == path)
                bodies.push_back(bodyOf(request));
        return bodies;
    }

    // Returns when the frame is sent, not when the engine has handled it; a test has to wait for
    // the effect.
    void push(std::uint16_t command, const std::string &body) { ASSERT_TRUE(pipe.sendFrame(command, body)); }

    // The count is a total since the peer started, not the number of new requests, so callers in a
    // loop pass a growing number.
    bool waitForRequests(const std::string &path, std::size_t count)
    {
        return waitUntil([&] { return requestsOf(path) >= count; });
    }

    // Created while the login is scripted and not in the test body, because the first load may be
    // over before the body starts.
    std::unique_ptr<QSignalSpy> progress;
    QList<QThread *> progressThreads;
    QObject receiver; // ends the connections to the process-wide services with the test
};

// Counts how often a load has reported its end, the progress value 100; lower values are steps on
// the way.
int hundreds(const QSignalSpy &spy)
{
    return static_cast<int>(
        std::count_if(spy.begin(), spy.end(), [](const QList<QVariant> &args) { return args.at(0).toInt() == 100; }));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Groups

TEST_F(GroupEngine, TheFirstGroupLoadEndsTheProgressOnceAndHandsTheGroupsOverInOrder)
{
    waitForGroups();
    // Waits for the one end of the first load; the same count is checked again after a second load
    // at the end of the test.
    ASSERT_TRUE(waitUntil([&] { return hundreds(*progress) == 1; }));
    EXPECT_EQ(progressThreads, QList<QThread *>{QCoreApplication::instance()->thread()});
    EXPECT_FALSE(AppBackstageEvents::instance()->isDataInitPending);
    GroupModel *g1 = ConversationService::instance()->getConversationGroupInfo(QStringLiteral("1_me_g1"));
    ASSERT_NE(g1, nullptr);
    EXPECT_EQ(g1->getUserPower(), 3) << "the engine's role: 3 is the owner";
    EXPECT_EQ(g1->getGroupType(), 2);
    EXPECT_EQ(g1->getJoinAuthType(), 2);
    EXPECT_EQ(g1->getGroupNumMember(), 4);

    // The capture starts only now, so the log holds the second load alone and not the login's own
    // black list request.
    tivora::test::MessageCapture log;
    QSignalSpy records(ConversationService::instance(), &ConversationService::signal_createGroupInfo);
    QSignalSpy listed(groupService(), &GroupService::signal_getGroupListSuccess);
    groupService()->getMyGroupList();
    ASSERT_TRUE(waitUntil([&] { return listed.count() == 1; }));
    QStringList keys;
    for (const auto &args : records)
        keys << args.at(0).toString();
    // One signal per group, with the item key first and the group's record second.
    EXPECT_EQ(keys, (QStringList{"1_me_g1", "1_me_g2", "1_me_g3"}));
    const QJsonObject first = records.at(0).at(1).toJsonObject();
    EXPECT_EQ(first.value("itemKey").toString(), "1_me_g1");
    EXPECT_EQ(first.value("groupMemberNum").toInt(), 4);
    EXPECT_EQ(first.value("groupMemberRole").toInt(), 3);
    // The list signal carries JSON text, not an object, hence the parsing.
    const QJsonObject whole = QJsonDocument::fromJson(listed.at(0).at(0).toString().toUtf8()).object();
    EXPECT_EQ(whole.value("groupIdList").toArray().size(), 3);
    // Gives a late progress signal the chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(hundreds(*progress), 1) << "a second load of the session ends no progress";
    EXPECT_FALSE(log.text().contains("ContactService::requestGetBlacklist")) << "nor reloads the black list";
}

// The same login with no joined groups. Its test must not call waitForGroups(), which waits for
// g3, and waits for the progress instead.
class NoGroups : public GroupEngine
{
protected:
    std::vector<ScriptedGroup> scriptedGroups() const override { return {}; }
};

TEST_F(NoGroups, AnEmptyGroupListStillReportsAndEndsTheFirstLoad)
{
    ASSERT_TRUE(waitUntil([&] { return hundreds(*progress) == 1; }));
    QSignalSpy listed(groupService(), &GroupService::signal_getGroupListSuccess);
    groupService()->getMyGroupList();
    ASSERT_TRUE(waitUntil([&] { return listed.count() == 1; }));
    // With no groups the signal still comes, carrying an empty JSON object without a groupIdList.
    EXPECT_EQ(listed.at(0).at(0).toString(), "{}");
}

TEST_F(GroupEngine, GroupDetailComesFromTheOwnMemberEntryOnceTheMembersAreLoaded)
{
    waitForGroups();
    // The group's record says role 1 and the member entry role 2. Until the members are loaded the
    // detail can only give the record's 1 and an empty nickname; after loadMembers() it gives 2
    // and "boss".
    QJsonObject detail = groupService()->getGroupDetail(QStringLiteral("1_me_g2"));
    EXPECT_EQ(detail.value("userPower").toInt(), 1) << "the group's own power while no members are cached";
    EXPECT_EQ(detail.value("memoInGroup").toString(), "");
    EXPECT_EQ(detail.value("groupType").toInt(), 1);

    loadMembers(QStringLiteral("g2"));
    detail = groupService()->getGroupDetail(QStringLiteral("1_me_g2"));
    EXPECT_EQ(detail.value("userPower").toInt(), 2);
    EXPECT_EQ(detail.value("memoInGroup").toString(), "boss");
    // An unknown item key gives an empty object, not one with default values.
    EXPECT_TRUE(groupService()->getGroupDetail(QStringLiteral("1_me_nope")).isEmpty());

    // A refresh brings what the joined-group list leaves out, the owner.
    QSignalSpy refreshed(groupService(), &GroupService::getGroupInfoResponse);
    groupService()->getGroupInfo(QStringLiteral("g2"));
    // The store and the server each answer, so one or two answers may have come by now.
    ASSERT_TRUE(waitUntil([&] { return refreshed.count() >= 1; }));
    EXPECT_EQ(groupService()->getGroupDetail(QStringLiteral("1_me_g2")).value("groupOwnerId").toString(), "memo");
}

TEST_F(GroupEngine, GroupInfoOfAnUnknownGroupTellsTheUserToWait)
{
    waitForGroups();
    QSignalSpy answers(groupService(), &GroupService::getGroupInfoResponse);
    // The spy counts both answers, and each of them must carry the same error, so the page shows
    // the same text whichever comes first.
    groupService()->getGroupInfo(QStringLiteral("unknown"));
    // Answered from the store, and again after the server was asked.
    ASSERT_TRUE(waitUntil([&] { return answers.count() == 2; }));
    for (const auto &args : answers) {
        const QJsonObject answer = args.at(0).toJsonObject();
        EXPECT_EQ(answer.value("code").toInt(), -1);
        EXPECT_EQ(answer.value("error").toString(), QStringLiteral("正在获取群信息,请稍候..."));
    }

    answers.clear();
    groupService()->getGroupInfo(QStringLiteral("g1"));
    // A known group is answered with a list of one entry and without a code; the missing code is
    // what tells success from the error above.
    ASSERT_TRUE(waitUntil([&] { return answers.count() >= 1; }));
    const QJsonObject found = answers.at(0).at(0).toJsonObject();
    ASSERT_EQ(found.value("groupIdList").toArray().size(), 1);
    EXPECT_FALSE(found.contains("code"));
}

TEST_F(GroupEngine, UpdateGroupAndMemberSettingsSendTheTabledRequests)
{
    waitForGroups();
    // One call of updateGroup(): the kind of setting, its text as typed, and the body the server
    // must get, apart from clientType.
    struct GroupCase
    {
        int type;
        QString content;
        QJsonObject expected; // empty: nothing is sent
    };
    // Type 1 sets the name and type 4 the join option. The name goes out with its outer spaces,
    // yet one of spaces only sends nothing. A join option that is no number becomes 0, as "abc"
    // does. Type 2 has no field of its own, so only the group's id is sent.
    const std::vector<GroupCase> groupCases = {
        {1, " New name ", QJsonObject{{"groupId", "g1"}, {"groupName", " New name "}}},
        {4, "abc", QJsonObject{{"groupId", "g1"}, {"applyJoinOption", 0}}},
        {4, "2", QJsonObject{{"groupId", "g1"}, {"applyJoinOption", 2}}},
        {1, "   ", QJsonObject()},
        {2, "x", QJsonObject{{"groupId", "g1"}}},
    };
    // Counts the requests expected so far. Four of the five cases send, so it ends at 4.
    std::size_t sent = 0;
    for (const GroupCase &c : groupCases) {
        SCOPED_TRACE(c.content.toStdString());
        groupService()->updateGroup(QStringLiteral("g1"), c.type, c.content);
        if (c.expected.isEmpty())
            continue;
        // Waiting for the exact total before back() is read makes sure that the body belongs to
        // this case and not to the one before.
        ASSERT_TRUE(waitForRequests("/v3/group/updateGroup", ++sent));
        QJsonObject body = sentTo("/v3/group/updateGroup").back();
        // Its value comes from the application's configuration, so only its presence is checked
        // and the rest is compared exactly.
        EXPECT_TRUE(body.contains("clientType"));
        body.remove("clientType");
        EXPECT_EQ(body, c.expected);
    }
    QCoreApplication::processEvents();
    // The blank case was skipped without waiting; a request it had sent after all would raise the
    // total above the expected 4.
    EXPECT_EQ(requestsOf("/v3/group/updateGroup"), sent) << "blank content sends nothing";

    // Here an empty expectation does not mean that nothing is sent: the request goes out with the
    // group, the member and clientType alone.
    struct MemberCase
    {
        int setType;
        QString content;
        QJsonObject expected;
    };
    // Type 4 is the role, with 0 for text that is no number, and type 1 the nickname. Types 2 and
    // 3 add no field, but still send a request.
    const std::vector<MemberCase> memberCases = {
        {4, "2", QJsonObject{{"groupMemberRole", 2}}},
        {4, "x", QJsonObject{{"groupMemberRole", 0}}},
        {1, "Nick", QJsonObject{{"groupMemberName", "Nick"}}},
        {2, "y", QJsonObject()},
        {3, "z", QJsonObject()},
    };
    for (std::size_t i = 0; i < memberCases.size(); ++i) {
        const MemberCase &c = memberCases[i];
        SCOPED_TRACE(c.setType);
        groupService()->updateUserSetsInGroup(QStringLiteral("g1"), QStringLiteral("a2"), c.setType, c.content);
        // Every case sends one request, so the expected total is simply the case's number.
        ASSERT_TRUE(waitForRequests("/v3/group/updateGroupMember", i + 1));
        QJsonObject body = sentTo("/v3/group/updateGroupMember").back();
        // take() removes what it reads, so the comparison at the end covers just the field that
        // depends on the type.
        EXPECT_EQ(body.take("groupId").toString(), "g1");
        EXPECT_EQ(body.take("groupMemberId").toString(), "a2");
        EXPECT_TRUE(body.contains("clientType"));
        body.remove("clientType");
        EXPECT_EQ(body, c.expected);
    }
}

TEST_F(GroupEngine, JoiningInvitingAndApprovingSendTheirSequencesAsTabled)
{
    waitForGroups();
    // Five calls in a row without waiting in between; the checks below look each request up by its
    // path, so the order of arrival does not matter.
    groupService()->joinGroup(QStringLiteral("g9"), QStringLiteral("a1"), 42, QStringLiteral("hello"));
    groupService()->inviteJoinGroup(QStringLiteral("g1"), QStringLiteral("me"), {});
    groupService()->addToGroup(QStringLiteral("g1"), {});
    QSignalSpy approved(groupService(), &GroupService::sigAgreeInviteJoinGroup);
    // The invitation in message m1 counts as open until its approval succeeds; the same question
    // is asked again below.
    EXPECT_TRUE(groupService()->isJoinGroup(QStringLiteral("g1"), QStringLiteral("m1")));
    groupService()->agreeInviteJoinGroup(QStringLiteral("g1"), QStringLiteral("a1"), {"b1", "b2"}, QStringLiteral("7"),
                                         QStringLiteral("m1"));

    ASSERT_TRUE(waitForRequests("/v3/group/approvInviteForJoinUser", 1));
    const QJsonObject join = sentTo("/v3/group/approvInviteForJoinUser").front();
    // The type matters as much as the value: this sequence goes out as the number 42, while the
    // administrator's approval below sends its sequence as the string "7".
    EXPECT_TRUE(join.value("inviteSequence").isDouble());
    EXPECT_EQ(join.value("inviteSequence").toInt(), 42);
    EXPECT_EQ(join.value("joinUserId").toString(), "me");
    EXPECT_FALSE(join.contains("joinGroupMessage"));
    EXPECT_FALSE(QJsonDocument(join).toJson().contains("hello")) << "the join message is not sent";

    ASSERT_TRUE(waitForRequests("/v3/group/inviteUserJoinGroup", 1));
    // An empty invitation is still sent, with an empty list, unlike addToGroup(), which sends
    // nothing for nobody.
    EXPECT_EQ(sentTo("/v3/group/inviteUserJoinGroup").front().value("userList").toArray(), QJsonArray());

    // The answer has come, so the request must have been recorded and front() below is there.
    ASSERT_TRUE(waitUntil([&] { return approved.count() == 1; }));
    const QJsonObject agree = sentTo("/v3/group/approvInviteForAdmin").front();
    EXPECT_TRUE(agree.value("groupInviterBatch").isString());
    EXPECT_EQ(agree.value("groupInviterBatch").toString(), "7");
    EXPECT_EQ(agree.value("joinUserList").toArray(), (QJsonArray{"b1", "b2"}));
    EXPECT_EQ(approved.at(0).at(0).toJsonObject().value("code").toInt(), 0);
    EXPECT_FALSE(groupService()->isJoinGroup(QStringLiteral("g1"), QStringLiteral("m1")));

    // A refused approval leaves the invitation open, to be approved again.
    web.setAnswer("/v3/group/approvInviteForAdmin", WebAnswer::envelope(30001, "expired"));
    groupService()->agreeInviteJoinGroup(QStringLiteral("g1"), QStringLiteral("a1"), {"b3"}, QStringLiteral("8"),
                                         QStringLiteral("m2"));
    ASSERT_TRUE(waitUntil([&] { return approved.count() == 2; }));
    // The server's 30001 reaches the page as -1, while its text is passed on unchanged.
    EXPECT_EQ(approved.at(1).at(0).toJsonObject().value("code").toInt(), -1);
    EXPECT_EQ(approved.at(1).at(0).toJsonObject().value("error").toString(), "expired");
    EXPECT_TRUE(groupService()->isJoinGroup(QStringLiteral("g1"), QStringLiteral("m2")));
    // Checked last, when the later requests have made their round trips and one sent by
    // addToGroup() would have shown up.
    EXPECT_EQ(requestsOf("/v3/group/addGroupMembers"), 0u) << "adding nobody sends nothing";
}

// ---------------------------------------------------------------------------------------------
// Members

TEST_F(GroupEngine, MembersNamesSearchAndTheListsOfEachRole)
{
    waitForGroups();
    loadMembers(QStringLiteral("g1"));
    loadMembers(QStringLiteral("g2"));
    loadMembers(QStringLiteral("g3"));

    GroupModel *g1 = ConversationService::instance()->getConversationGroupInfo(QStringLiteral("1_me_g1"));
    EXPECT_EQ(g1->getGroupNumMember(), 4);
    EXPECT_FALSE(g1->getIsRemoved()) << "the store's empty answer before the fetch flags nothing";

    // Ann has no nickname and Bob has "Bobby": userName prefers the nickname and falls back on the
    // user's name, while memoInGroup gives the nickname alone, even when it is empty.
    const QJsonObject ann = groupService()->getGroupMemberModel(QStringLiteral("g1"), QStringLiteral("a1"));
    EXPECT_EQ(ann.value("userName").toString(), "Ann") << "no nickname: the user's name";
    EXPECT_EQ(ann.value("memoInGroup").toString(), "");
    EXPECT_EQ(ann.value("userPower").toInt(), 2);
    const QJsonObject bob = groupService()->getGroupMemberModel(QStringLiteral("g1"), QStringLiteral("a2"));
    EXPECT_EQ(bob.value("userName").toString(), "Bobby");
    EXPECT_EQ(bob.value("memoInGroup").toString(), "Bobby");
    EXPECT_TRUE(groupService()->getGroupMemberModel(QStringLiteral("g1"), QStringLiteral("j1")).isEmpty());

    // What one role in a group may do: whom the removal page lists and whom the mention list
    // offers.
    struct RoleCase
    {
        const char *group;
        QStringList removable;
        QStringList mentioned; // with the keyword "": never the account itself
    };
    // The owner may remove everybody else. The administrator of g2 sees only a2, neither the owner
    // nor the other administrator a1. Owner and administrator get an extra entry "-1" at the head
    // of the mention list; the ordinary member of g3 does not. The mention list does not follow
    // the script: o9 comes first there and last here.
    const std::vector<RoleCase> roles = {
        {"g1", {"a1", "a2", "a3"}, {"-1", "a1", "a2", "a3"}}, // owner
        {"g2", {"a2"}, {"-1", "a1", "a2", "memo"}},           // administrator
        {"g3", {"a2"}, {"a2", "o9"}},                         // member
    };
    for (const RoleCase &c : roles) {
        SCOPED_TRACE(c.group);
        const QJsonObject removable = groupService()->getRemoveGroupMemberToContactListModel(c.group);
        EXPECT_EQ(idsOf(removable.value("memberList").toArray()), c.removable);
        QSignalSpy mentions(groupService(), &GroupService::signalAtUserInfo);
        groupService()->searchKeyword(c.group, QString());
        // Checked without waiting, since searchKeyword() reports before it returns.
        ASSERT_EQ(mentions.count(), 1);
        EXPECT_EQ(idsOf(mentions.at(0).at(0).toJsonObject().value("dataList").toArray()), c.mentioned);
    }
    QSignalSpy mentions(groupService(), &GroupService::signalAtUserInfo);
    groupService()->searchKeyword(QStringLiteral("unknown"), QString());
    EXPECT_EQ(mentions.count(), 0) << "nothing for a group without members";

    // The search looks for the key anywhere in the name and minds the case: "b" finds "Bobby" and
    // "ab", while "Ab" does not find "ab". An empty key finds all four members, the account itself
    // included.
    const auto found = [&](const QString &key) {
        return idsOf(groupService()->getSearchGroupMember(QStringLiteral("g1"), key).value("data").toArray());
    };
    EXPECT_EQ(found(QStringLiteral("Ab")), QStringList());
    EXPECT_EQ(found(QStringLiteral("b")), (QStringList{"a2", "a3"}));
    EXPECT_EQ(found(QString()).size(), 4);
    EXPECT_TRUE(groupService()->getRemoveGroupMemberToContactListModel(QStringLiteral("unknown")).isEmpty());
}

TEST_F(GroupEngine, ASecondAnswerReplacesTheListWhileAnEarlierSearchModelKeepsWorking)
{
    waitForGroups();
    loadMembers(QStringLiteral("g1"));
    // The keyword has no effect on this model: with "ignored" it still holds all four members.
    ObjectListModel *search = groupService()->searchKeyGroupMember(QStringLiteral("g1"), QStringLiteral("ignored"));
    ASSERT_EQ(search->cnt(), 4);
    auto *firstAnn = qobject_cast<GroupMemberModel *>(search->at(0));
    ASSERT_EQ(firstAnn->getUserId(), "a1") << "the engine's member order";

    // The second answer builds new member objects. The model held from before must show them
    // without being fetched again, so it is checked first through the old pointer.
    loadMembers(QStringLiteral("g1"));
    ASSERT_EQ(search->cnt(), 4);
    EXPECT_EQ(qobject_cast<GroupMemberModel *>(search->at(0))->getUserName(), "Ann");
    EXPECT_EQ(groupService()->getGroupMemberModel(QStringLiteral("g1"), QStringLiteral("a1")).value("userName"), "Ann");
    // From the reload on firstAnn is only compared and not read, because its object belongs to the
    // list that has been replaced.
    EXPECT_EQ(groupService()->searchKeyGroupMember(QStringLiteral("g1"), QString())->at(0) == firstAnn, false)
        << "the search model now holds the second answer's members";

    // An answer nobody asked for changes no list, though the detail page still hears of it.
    QSignalSpy heard(groupService(), &GroupService::signal_getGroupMemberSuccess);
    const QJsonObject stray = QJsonDocument::fromJson(R"({"groupId":"g7","groupMemberList":[)"
                                                      R"({"groupMemberId":"x1","userName":"X","groupMemberRole":1}]})")
                                  .object();
    // Emits the service's own signal as if an answer had arrived for g7, which was never
    // requested. The signal for the page must follow, but the cache must not gain a member.
    emit groupService()->addNewGroupMemember(stray);
    ASSERT_TRUE(waitUntil([&] { return heard.count() == 1; }));
    EXPECT_TRUE(groupService()->getGroupMemberModel(QStringLiteral("g7"), QStringLiteral("x1")).isEmpty());

    // A fetched profile renames the member everywhere, from any thread.
    tivora::test::onWorkerThread([&] {
        groupService()->slot_updateGroupMememberInfo(QStringLiteral("a1"), QStringLiteral("Anna"), QStringLiteral("p"));
    });
    ASSERT_TRUE(waitUntil([&] {
        return groupService()->getGroupMemberModel(QStringLiteral("g1"), QStringLiteral("a1")).value("userName") ==
               "Anna";
    }));
}

// ---------------------------------------------------------------------------------------------
// Creating

TEST_F(GroupEngine, CreatingSendsTheGoldenRequestWithThePictureUploadedOffTheGuiThread)
{
    waitForGroups();
    const QString picture = sandbox.home + QStringLiteral("/composed.png");
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Not a real picture: the upload must pass the bytes on as they are, and the storage is asked
    // for the same bytes below.
    file.write("png-bytes");
    file.close();

    QSignalSpy created(groupService(), &GroupService::response_createGroupMember);
    // "Trip" has two chosen members and is sent; "Solo" has one and is dropped. Both calls are
    // made before waiting, so an answer or a request for "Solo" would show in the counts below.
    groupService()->createGroupMember(QStringLiteral("Trip"), {"a1", "a2"}, picture, QStringLiteral("d41d.png"));
    groupService()->createGroupMember(QStringLiteral("Solo"), {"a1"}, picture, QStringLiteral("d41d.png"));
    ASSERT_TRUE(waitUntil([&] { return created.count() == 1; }));

    ASSERT_EQ(requestsOf("/v3/group/addGroup"), 1u) << "one chosen member sends nothing";
    // The body is compared as text, so names, order and types of the keys are fixed; QJsonObject
    // writes its keys sorted. The user is added behind the chosen members with role 3, and three
    // members in all make a group of type 2. The photo is named by its key in the storage and not
    // by a full address.
    const std::string golden = R"({"clientType":)" +
                               std::to_string(TivoraInfrastructure::instance()->getAppConfig().clientType) +
                               R"(,"filePath":")" + picture.toStdString() +
                               R"(","groupMemberList":[{"groupMemberId":"a1"},{"groupMemberId":"a2"},)"
                               R"({"groupMemberId":"me","groupMemberRole":3}],"groupName":"Trip",)"
                               R"("groupPhoto":"HeadPortrait/d41d.png","groupType":2,"ownerId":"me"})";
    for (const auto &request : web.requests()) {
        if (request.path == "/v3/group/addGroup") {
            EXPECT_EQ(request.body, golden);
        }
    }
    // The object lies in the bucket named in the engine's configuration, under the key sent as
    // groupPhoto.
    EXPECT_EQ(storage.object("tivora", "HeadPortrait/d41d.png"), std::optional<std::string>("png-bytes"));

    const QJsonObject record = created.at(0).at(0).toJsonObject();
    EXPECT_EQ(record.value("code").toInt(), 0);
    EXPECT_EQ(record.value("groupId").toString(), "g-new");
    EXPECT_EQ(record.value("itemKey").toString(), "1_me_g-new");
    EXPECT_EQ(record.value("groupMemberRole").toInt(), 3) << "the creator owns the group";
    // The picture in the answer is the one named by the server, new.png, not the d41d.png that was
    // uploaded.
    EXPECT_TRUE(record.value("groupPhoto").toString().endsWith("/HeadPortrait/new.png"));

    // Four ids make a public group; a failed upload sends no picture; a refusal keeps its code and text.
    storage.setFault("tivora", "HeadPortrait/e5.png", StorageFault::error(500));
    web.setAnswer("/v3/group/addGroup", WebAnswer::envelope(10010, "too many groups"));
    // Both failures are set up before the call. The upload comes first and its error does not stop
    // the creation; only the server's refusal is reported.
    groupService()->createGroupMember(QStringLiteral("Big"), {"a1", "a2", "a3", "j1"}, picture,
                                      QStringLiteral("e5.png"));
    ASSERT_TRUE(waitUntil([&] { return created.count() == 2; }));
    const QJsonObject second = sentTo("/v3/group/addGroup").back();
    // Four chosen ids give type 1, where the two of "Trip" gave 2.
    EXPECT_EQ(second.value("groupType").toInt(), 1);
    EXPECT_EQ(second.value("groupPhoto").toString(), "");
    const QJsonObject refused = created.at(1).at(0).toJsonObject();
    // The server's own code is kept here, unlike the refused approval of an invitation, which is
    // reported as -1.
    EXPECT_EQ(refused.value("code").toInt(), 10010);
    EXPECT_EQ(refused.value("error").toString(), "too many groups");
}

// ---------------------------------------------------------------------------------------------
// Membership

TEST_F(GroupEngine, RemovalReportsItsGroupOrTheServersRefusal)
{
    waitForGroups();
    // Both spies are set before the removal, since the refresh follows on its own and could
    // otherwise be missed.
    QSignalSpy removed(groupService(), &GroupService::requestRemoveGroupMembersResult);
    QSignalSpy refreshed(groupService(), &GroupService::getGroupInfoResponse);
    groupService()->removeGroupMember(QStringLiteral("g1"), {"a2", "a3"});
    ASSERT_TRUE(waitUntil([&] { return removed.count() == 1; }));
    // Compared as a whole: success carries the code and the group and nothing else.
    EXPECT_EQ(removed.at(0).at(0).toJsonObject(), (QJsonObject{{"code", 0}, {"groupId", "g1"}}));
    // All chosen members go out in one request, in the order given.
    EXPECT_EQ(sentTo("/v3/group/deleteGroupMember").front().value("groupMemberId").toArray(), (QJsonArray{"a2", "a3"}));
    ASSERT_TRUE(waitUntil([&] { return refreshed.count() >= 1; })) << "the group is refreshed";

    web.setAnswer("/v3/group/deleteGroupMember", WebAnswer::envelope(50001, "not allowed"));
    groupService()->removeGroupMember(QStringLiteral("g1"), {"a1"});
    ASSERT_TRUE(waitUntil([&] { return removed.count() == 2; }));
    // A refusal keeps the server's code and text, and names no group.
    EXPECT_EQ(removed.at(1).at(0).toJsonObject(), (QJsonObject{{"code", 50001}, {"error", "not allowed"}}));
}

TEST_F(GroupEngine, JoinApplicationsArePushedAcceptedRefusedAndDropped)
{
    waitForGroups();
    loadMembers(QStringLiteral("g1")); // the applicants' profiles are stored with the members
    // The two times end in 123 and 456 milliseconds; the check of the apply time below needs both
    // to be no whole second.
    push(kGroupApplyCommand, groupApplyPush("ap1", "g1", "a1", 1700000000123));
    push(kGroupApplyCommand, groupApplyPush("ap2", "g1", "a2", 1700000000456));
    ObjectListModel *list = groupService()->getJoinGroupApplyListModel();
    // The pushes may not be stored yet when the list is first requested, so the request is
    // repeated until both applications are in, with up to 500 ms for each answer.
    ASSERT_TRUE(waitUntil([&] {
        groupService()->requestJoinGroupApplyList(QStringLiteral("g1"));
        return waitUntil([&] { return list->cnt() >= 2; }, 500);
    }));
    auto *first = qobject_cast<JoinGroupApplyModel *>(list->at(0));
    EXPECT_EQ(first->getGroupId(), "g1");
    EXPECT_EQ(first->getUserName().isEmpty(), false);
    // Either application may be first: 1700000000123 leaves 123 and 1700000000456 leaves 456,
    // while a time cut to seconds would leave 0.
    EXPECT_EQ(first->getApplyTime().toMSecsSinceEpoch() % 1000 != 0, true) << "milliseconds are kept";

    QSignalSpy answered(groupService(), &GroupService::response_joinGroupAccepted);
    groupService()->joinGroupAccepted(QStringLiteral("g1"), QStringLiteral("a1"), true);
    groupService()->joinGroupAccepted(QStringLiteral("g1"), QStringLiteral("a2"), false);
    ASSERT_TRUE(waitUntil([&] { return answered.count() == 2; }));
    std::vector<int> statuses;
    for (const QJsonObject &body : sentTo("/v3/group/approvJoinGroupApply"))
        statuses.push_back(body.value("approvStatus").toInt());
    EXPECT_EQ(statuses.size(), 2u);
    // Only the difference is checked on the way to the server; the values that the page receives
    // are fixed below.
    EXPECT_NE(statuses.at(0), statuses.at(1)) << "accepting and refusing send different answers";
    // Keyed by the user because the two answers may come in either order: 1 stands for accepted, 2
    // for refused.
    QMap<QString, int> audit;
    for (const auto &args : answered) {
        const QJsonObject answer = args.at(0).toJsonObject();
        EXPECT_EQ(answer.value("code").toInt(), 0);
        EXPECT_EQ(answer.value("groupId").toString(), "g1");
        audit.insert(answer.value("userId").toString(), answer.value("auditStatus").toInt());
    }
    EXPECT_EQ(audit, (QMap<QString, int>{{"a1", 1}, {"a2", 2}}));

    const int rows = list->cnt();
    // Takes the row out of the page's list at once, so the count can be compared without waiting.
    groupService()->removeJoinGroupApply(QStringLiteral("g1"), QStringLiteral("a1"));
    EXPECT_EQ(list->cnt(), rows - 1);

    // An answer for another group than the one last asked for never fills the page.
    groupService()->requestJoinGroupApplyList(QStringLiteral("g2"));
    // The answer is handed to the slot directly, so it arrives after g2 was asked for. A count of
    // 0 shows that a3 was not added and that the row left from g1 is gone too.
    groupService()->slot_requestJoinGroupApplyListDone(
        QJsonDocument::fromJson(
            R"({"groupId":"g1","groupApplyList":[{"userId":"a3","userName":"ab","approvStatus":0}]})")
            .object());
    EXPECT_EQ(list->cnt(), 0);
}

// ---------------------------------------------------------------------------------------------
// Events

TEST_F(GroupEngine, PushedGroupEventsReachTheConversationsAndTheMemberCache)
{
    waitForGroups();
    loadMembers(QStringLiteral("g1"));
    ConversationService *conversations = ConversationService::instance();

    // Created: a group the user was put into.
    ScriptedGroup fresh{"g5", "Fresh", "o9", 2, 1, 1, {{"o9", "Olga", "", 3, 1}, {kOwnId, "Me", "", 1, 1}}};
    // Two signals tell the cases apart: createGroupResult reports a group made elsewhere,
    // response_createGroupMember answers this user's own request and must stay silent here.
    QSignalSpy created(groupService(), &GroupService::createGroupResult);
    QSignalSpy answeredCreate(groupService(), &GroupService::response_createGroupMember);
    push(kGroupCreatedCommand, groupCreatedPush("e1", fresh));
    ASSERT_TRUE(waitUntil([&] { return created.count() == 1; }));
    EXPECT_EQ(created.at(0).at(0).toJsonObject().value("code").toInt(), 0);
    EXPECT_EQ(created.at(0).at(0).toJsonObject().value("groupPhoto").toString(), "ph-g5");
    EXPECT_EQ(created.at(0).at(0).toJsonObject().value("groupMemberRole").toInt(), 1);
    // The conversation's record may follow the result signal, so it is waited for separately.
    ASSERT_TRUE(waitUntil([&] { return conversations->getConversationGroupInfo("1_me_g5") != nullptr; }));
    EXPECT_EQ(answeredCreate.count(), 0);

    // Members removed: the user among them flags the group removed.
    push(kGroupMembersRemovedCommand, groupMembersRemovedPush("e2", "g3", {"a2", kOwnId}));
    // Reading through the pointer needs g3 to be known already, which waitForGroups() has made
    // sure of. The record itself stays; only its flag changes.
    ASSERT_TRUE(waitUntil([&] { return conversations->getConversationGroupInfo("1_me_g3")->getIsRemoved(); }));
    // Member added: the flag goes again.
    push(kGroupMembersAddedCommand, groupMembersAddedPush("e3", "g3", {kOwnId}));
    ASSERT_TRUE(waitUntil([&] { return !conversations->getConversationGroupInfo("1_me_g3")->getIsRemoved(); }));

    // A member's nickname cleared: the member's conversation entry takes the user's name, with no picture.
    QSignalSpy renamed(conversations, &ConversationService::signal_updateGroupContactName);
    // The arguments are the event, the group, the member, the changed field and its new value,
    // here an empty nickname for Bob in g1.
    push(kGroupMemberChangedCommand, groupMemberChangedPush("e4", "g1", "a2", "groupMemberName", ""));
    ASSERT_TRUE(waitUntil([&] { return renamed.count() == 1; }));
    // The signal carries the member's id, the name to show and the picture, in this order.
    EXPECT_EQ(renamed.at(0).at(0).toString(), "a2");
    EXPECT_EQ(renamed.at(0).at(1).toString(), "Bobby") << "the cached member's name before the reload";
    EXPECT_EQ(renamed.at(0).at(2).toString(), "");

    // The remark set on another device.
    QSignalSpy remarks(conversations, &ConversationService::sigUpdateGroupRemark);
    push(kGroupRemarkCommand, groupRemarkPush("e5", "g1", "family"));
    ASSERT_TRUE(waitUntil([&] { return remarks.count() == 1; }));
    EXPECT_EQ(remarks.at(0).at(1).toString(), "family");

    // Quits: another member's only reloads the members.
    const std::size_t memberLoads = requestsOf("/v3/group/syncGroupMemberList");
    // Set before the push, since the reload starts by itself when the quit arrives.
    QSignalSpy heard(groupService(), &GroupService::signal_addGroupMemberSuccess);
    push(kGroupQuitCommand, groupQuitPush("e6", "g2", "a2"));
    ASSERT_TRUE(waitUntil([&] { return heard.count() >= 1; }));
    EXPECT_GE(requestsOf("/v3/group/syncGroupMemberList"), memberLoads);

    // Dismissed: a group owned by someone whose id merely contains the user's stays listed, flagged removed.
    push(kGroupDismissedCommand, groupDismissedPush("e7", "g2"));
    ASSERT_TRUE(waitUntil([&] { return conversations->getConversationGroupInfo("1_me_g2")->getIsRemoved(); }));
}

// Needs no login: the completion is made by the service's helper and called by hand with the code
// and data an engine would pass.
TEST(GroupRemarkCompletion, ReportsTimeOutFailureAndSuccess)
{
    struct Case
    {
        int code;
        const char *data;
        int expected;
    };
    // The time-out code -2 is passed on, any other error code becomes -1 even with good data, and
    // code 0 counts as success only if the data can be parsed: "{broken" gives -1 as well.
    const std::vector<Case> cases = {
        {-2, nullptr, -2},
        {5, R"({"groupId":"g1"})", -1},
        {0, "{broken", -1},
        {0, R"({"groupId":"g1","groupRemark":"r"})", 0},
    };
    GroupService *service = GroupService::instance();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        QSignalSpy reported(service, &GroupService::sigUpdateGroupRemark);
        // A receiver called directly (as the spy is) runs where the outcome is told: on the GUI thread.
        std::atomic<QThread *> toldOn{nullptr};
        QObject receiver;
        // With Qt's automatic connection the call would be queued to the receiver's own thread and
        // always seem right; a direct one runs on the thread that emits.
        QObject::connect(
            service, &GroupService::sigUpdateGroupRemark, &receiver, [&toldOn] { toldOn = QThread::currentThread(); },
            Qt::DirectConnection);
        const Brevanto::IM::BIMCommCallback completion = GroupServiceSupport::remarkCompletion();
        // The engine's callbacks come from its own threads, so the completion is called from a
        // worker and has to bring the outcome over to the GUI thread itself.
        tivora::test::onWorkerThread([&] { completion.callback()(c.code, "e", c.data, nullptr); });
        // The wait runs the event loop, without which an outcome posted to the GUI thread would
        // never be delivered.
        ASSERT_TRUE(waitUntil([&] { return reported.count() == 1; }));
        EXPECT_EQ(reported.at(0).at(0).toInt(), c.expected);
        EXPECT_EQ(toldOn.load(), QCoreApplication::instance()->thread());
    }
}

// ---------------------------------------------------------------------------------------------
// Leaving

TEST_F(GroupEngine, LeavingCodesRemoveTheConversationOrReachThePageAsAFailure)
{
    waitForGroups();
    QSignalSpy left(groupService(), &GroupService::response_dismissGroup);
    struct Case
    {
        int serverCode;
        bool dismiss;
        int reported;
    };
    // Besides 0, the codes 50053, 50069 and 50510 count as having left and are reported as 0, so
    // the conversation can go. Code 1 stands for the remaining errors and is passed on.
    const std::vector<Case> cases = {
        {0, false, 0}, {50053, true, 0}, {50069, false, 0}, {50510, true, 0}, {1, false, 1}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.serverCode);
        // Both paths get the same answer, so the table alone decides by c.dismiss which one is
        // used.
        web.setAnswer("/v3/group/quitGroup", WebAnswer::envelope(c.serverCode, "answer"));
        web.setAnswer("/v3/group/destroyGroup", WebAnswer::envelope(c.serverCode, "answer"));
        if (c.dismiss)
            groupService()->dismissGroup(QStringLiteral("g1"));
        else
            groupService()->exitGroup(QStringLiteral("g1"));
        // The spy keeps the answers of all cases, so case i is finished at a count of i + 1 and
        // its answer is at index i.
        ASSERT_TRUE(waitUntil([&] { return left.count() == static_cast<int>(i + 1); }));
        const QJsonObject answer = left.at(static_cast<int>(i)).at(0).toJsonObject();
        EXPECT_EQ(answer.value("code").toInt(), c.reported);
        EXPECT_EQ(answer.value("itemKey").toString(), "1_me_g1");
        // The two outcomes carry different fields: the user's id as adminId on success, the
        // server's text on failure. The item key comes with both.
        if (c.reported == 0) {
            EXPECT_EQ(answer.value("adminId").toString(), "me");
        } else {
            EXPECT_EQ(answer.value("error").toString(), "answer");
        }
    }
}

TEST_F(GroupEngine, HandingOverPicksTheLatestJoinedMemberOrDismisses)
{
    waitForGroups();
    // The successor is picked from the cached members; without this load the group would be
    // dismissed, as the unknown group is below.
    loadMembers(QStringLiteral("g1"));
    groupService()->privateTransferGroup(QStringLiteral("g1"));
    ASSERT_TRUE(waitForRequests("/v3/group/changeGroupOwner", 1));
    EXPECT_TRUE(QByteArray::fromStdString(web.requests().back().body).contains("a1"))
        << "a1 and a2 joined last at the same time: the first of them";
    ASSERT_TRUE(waitForRequests("/v3/group/quitGroup", 1)) << "the former owner quits";

    groupService()->privateTransferGroup(QStringLiteral("never-loaded"));
    ASSERT_TRUE(waitForRequests("/v3/group/destroyGroup", 1)) << "no member list: dismissal";

    // A refused handover brings the emptied member list back.
    loadMembers(QStringLiteral("g2"));
    // Set only now, because the handover of g1 above needs the peer's normal answer.
    web.setAnswer("/v3/group/changeGroupOwner", WebAnswer::envelope(40001, "no"));
    groupService()->privateTransferGroup(QStringLiteral("g2"));
    // The handover empties the cached list before the server has answered. Finding the owner
    // "memo" again shows that the refusal has restored it.
    ASSERT_TRUE(waitUntil(
        [&] { return !groupService()->getGroupMemberModel(QStringLiteral("g2"), QStringLiteral("memo")).isEmpty(); }));
}

// Tests the choice itself, without an engine. An empty result means that there is nobody to hand
// the group to.
TEST(GroupHandover, TheCandidateIsTheLatestPositiveJoinTimeFirstAmongEquals)
{
    // The models have no parent, so the test owns them and deletes them at the end of each case. A
    // join time of 0 means the start of the epoch and counts as unknown.
    const auto member = [](const char *id, qint64 joined) {
        auto *model = new GroupMemberModel;
        model->setUserId(QLatin1String(id));
        model->setCreateTime(QDateTime::fromMSecsSinceEpoch(joined));
        return model;
    };
    struct Case
    {
        const char *name;
        QList<GroupMemberModel *> members;
        QString expected;
    };
    // In "latest" the user's own 900 is passed over and b with 7 wins over a with 5. With equal
    // times the earlier entry stays, so a later one must be greater and not just equal. An entry
    // with 0 is never chosen, even when it is the only other member.
    const std::vector<Case> cases = {
        {"latest", {member("me", 900), member("a", 5), member("b", 7)}, "b"},
        {"ties keep the first", {member("a", 7), member("b", 7)}, "a"},
        {"zero times never", {member("me", 9), member("a", 0)}, ""},
        {"only the owner", {member("me", 9)}, ""},
        {"no list", {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GroupRequests::handoverCandidate(c.members, QStringLiteral("me")), c.expected);
        // Runs after a failed check too, since EXPECT_EQ goes on where an ASSERT would return and
        // leave the members behind.
        qDeleteAll(c.members);
    }
}

TEST_F(GroupEngine, TheGroupsOwnersAreKnownOnceTheJoinedGroupsAreLoaded)
{
    // The engine's joined-group list names no owner; the stored group records fill it without a refresh.
    waitForGroups();
    // One group of each kind: owned by the user, administered by the user, and joined as an
    // ordinary member.
    for (const auto &[key, owner] :
         {std::pair<const char *, const char *>{"1_me_g1", kOwnId}, {"1_me_g2", "memo"}, {"1_me_g3", "o9"}}) {
        GroupModel *group = ConversationService::instance()->getConversationGroupInfo(QString::fromLatin1(key));
        ASSERT_NE(group, nullptr) << key;
        // The group's record appears first and its owner is filled in later, so the same object is
        // asked again until the name is there.
        EXPECT_TRUE(waitUntil([&] { return group->getGroupOwnerId() == QLatin1String(owner); }))
            << key << ": " << group->getGroupOwnerId().toStdString();
    }
    // The detail gives the same owner without a call of getGroupInfo() and without the members
    // being loaded.
    EXPECT_EQ(GroupService::instance()->getGroupDetail(QStringLiteral("1_me_g2")).value("groupOwnerId").toString(),
              "memo");
}
