// The web phase of the data initialisation: the request with the stored times, the five lists stored with their
// new times and their item rules, the members of each synchronised group, and lists whose save is refused.
#include "datainit_support.h"

#include "cache/dao/conversationsettingdao.h"
#include "cache/dao/frienddao.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace tivora::test {
namespace {

// Blacklist cases: the relation stored before (none: the store does not hold the user), the server's
// "linkType", and the relation stored after.
struct BlacklistCase
{
    // Ids 2101 to 2109 are saved as friends before the run. Ids 4001 to 4003 are not, so the run
    // itself has to create their rows.
    int userId;
    int storedRelation; // -1: not stored
    int linkType;
    int expected;
};
// Every expected value equals storedRelation | linkType, with -1 counted as 0: 2103 gives 2 | 1 =
// 3, 2106 gives 1 | 2 = 3 and 2109 gives 1 | 5 = 5. New rows should cover a stored and a missing
// user for the same linkType.
const std::vector<BlacklistCase> kBlacklistCases{
    {2101, 0, 1, 1}, {2102, 1, 1, 1}, {2103, 2, 1, 3}, {2104, 3, 1, 3},  {2105, 0, 2, 2},  {2106, 1, 2, 3},
    {2107, 2, 2, 2}, {2108, 3, 2, 3}, {2109, 1, 5, 5}, {4001, -1, 1, 1}, {4002, -1, 2, 2}, {4003, -1, 5, 5},
};

// Tests put the web answers in place first, then call runTask, then read back the requests and
// rows, because the requests go out during the run.
class DataInitWebPhaseTest : public DataInitTest
{
protected:
    // Answers each member request from the replies given per group; an unknown group gets code 0 and no items.
    void serveMembers(std::map<int, tivora::peers::WebAnswer> answers)
    {
        // The map is captured by copy: the responder runs later, during runTask, when the
        // parameter of serveMembers no longer exists.
        web.setResponder(kMemberPath, [answers](const tivora::peers::HttpRequestRecord &request) {
            const int groupId = dataOf(request).value(QStringLiteral("groupId")).toInt();
            const auto found = answers.find(groupId);
            return found != answers.end() ? found->second : okReply(memberData(groupId, {}));
        });
    }

    // Rows are joined with '/' and their columns with '|', so two rows read "5|group 5/6|group 6"
    // and no rows give an empty string. It reads the contact database only; conversation settings
    // need rowsOf on the message database.
    static QString storedRow(const QString &sql) { return rowsOf(TivoraContactDatabase::instance(), sql).join('/'); }
};

TEST_F(DataInitWebPhaseTest, EveryListIsStoredWithItsTimeAndItsRules)
{
    // The friends below are saved before runTask, so the databases are prepared first. Tests that
    // seed nothing do without these calls.
    ASSERT_TRUE(prepareAppDatabase());
    ASSERT_TRUE(prepareUserDatabases());
    for (const BlacklistCase &c : kBlacklistCases) {
        if (c.storedRelation < 0)
            continue;
        // The name is meant to be replaced by the server's "blocked" name, while the remark and
        // the delete mark must survive. Each is given a recognisable value so the checks at the
        // end can tell which of them changed.
        FriendEntity stored = friendOf(c.userId, QStringLiteral("friend %1").arg(c.userId));
        stored.setRelationType(c.storedRelation);
        stored.setUserRemark(QStringLiteral("remark %1").arg(c.userId));
        stored.setRelationDelType(2);
        ASSERT_TRUE(FriendDao().saveFriend(stored));
    }
    // These keys match the bare photo keys of contact 2001 and stranger 3001; without the objects
    // there would be nothing to download into the Head folder.
    storage.putObject("media", "head/2001.png", "photo 2001");
    storage.putObject("media", "head/3001.png", "photo 3001");

    // The five new times differ by suffix, such as "T1 c" for contacts and "T1 g" for groups, so a
    // time stored under the wrong list shows up.
    QJsonObject data = syncData(QStringLiteral("T1"));
    // Contact 2001 has no remark and a bare photo key; 2002 has a remark unlike its name and a web
    // address. Together they cover both sources of the pinyin and both kinds of photo.
    data[QStringLiteral("contactsItem")] = QJsonArray{
        contactItem(2001, QStringLiteral("王五"), QString(), QStringLiteral("head/2001.png")),
        contactItem(2002, QStringLiteral("Bob"), QStringLiteral("李四"), QStringLiteral("https://cdn/b.png"))};
    data[QStringLiteral("myGroupItem")] = QJsonArray{groupItem(5, QStringLiteral("file:///tmp/g5.png")),
                                                     groupItem(6, QStringLiteral("http://cdn/g6.png"))};
    data[QStringLiteral("strangersItem")] =
        QJsonArray{QJsonObject{{QStringLiteral("strangerId"), 3001},
                               {QStringLiteral("strangerName"), QStringLiteral("S")},
                               {QStringLiteral("strangerPhoto"), QStringLiteral("head/3001.png")},
                               {QStringLiteral("attentionStatus"), 1},
                               {QStringLiteral("createTime"), QJsonValue()}}};
    QJsonArray blacklist;
    for (const BlacklistCase &c : kBlacklistCases)
        blacklist.append(blackItem(c.userId, c.linkType));
    data[QStringLiteral("myBlackItem")] = blacklist;
    data[QStringLiteral("msgSetItem")] = QJsonArray{QJsonObject{{QStringLiteral("userId"), 5},
                                                                {QStringLiteral("msgItemId"), 9},
                                                                {QStringLiteral("itemType"), 2},
                                                                {QStringLiteral("doNotDisturb"), 1},
                                                                {QStringLiteral("topTime"), QJsonValue()}}};
    web.setAnswer(kSyncPath, okReply(data));
    // Group 5's members, one of them without a group id; group 6's reply names group 8 and is dropped.
    serveMembers({{5, okReply(memberData(
                          5, {memberItem(2001, 5), memberItem(2009, QJsonValue::Undefined), memberItem(2010, 8)}))},
                  {6, okReply(memberData(8, {memberItem(2011, 6)}))}});

    runTask();

    // The first request carries empty times; the lists are stored with their new ones.
    const auto syncRequests = requestsTo(kSyncPath);
    // This must stop the test on failure, because front() on an empty result is undefined.
    ASSERT_EQ(syncRequests.size(), 1u);
    // The body is compared as text. That works because QJsonObject keeps its keys sorted, so the
    // order does not depend on how the request was filled in.
    EXPECT_EQ(syncRequests.front().body,
              R"({"data":{"contactLastUpdateTime":"","myBlackLastUpdateTime":"","myGroupLastUpdateTime":"",)"
              R"("myMsgItemSetLastUpdateTime":"","strangerLastUpdateTime":"","userId":1001}})");
    EXPECT_EQ(stampedTime("contactLastUpdateTime"), "T1 c");
    EXPECT_EQ(stampedTime("myGroupLastUpdateTime"), "T1 g");
    EXPECT_EQ(stampedTime("strangerLastUpdateTime"), "T1 s");
    EXPECT_EQ(stampedTime("myBlackLastUpdateTime"), "T1 b");
    // The settings' time is read through its own DAO, not through stampedTime like the four
    // others.
    EXPECT_EQ(ConversationSettingDao().getLastTimeByItemName(QStringLiteral("myMsgItemSetLastUpdateTime")), "T1 m");

    // Contacts: pinyin of the remark, else of the name; a null creation time keeps the default.
    EXPECT_EQ(storedRow("SELECT UserId, UserPinyinCode, UserRemark FROM Friend WHERE UserId IN (2001, 2002) "
                        "ORDER BY UserId"),
              QStringLiteral("2001|WANG YU|/2002|LI|李四"));
    // Groups and settings.
    EXPECT_EQ(storedRow("SELECT GroupId, GroupName FROM GroupList ORDER BY GroupId"),
              QStringLiteral("5|group 5/6|group 6"));
    // The id is built from itemType, userId and msgItemId joined by double underscores: 2, 5 and 9
    // give 2__5__9.
    EXPECT_EQ(rowsOf(tivoraSDK::tivoraMsgDatabase::instance(),
                     QStringLiteral("SELECT Id, DoNotDisturb FROM ConversationSetting")),
              QStringList{QStringLiteral("2__5__9|1")});
    // The item carries no attention type and the row holds 0 for it; the status 1 comes from the
    // item.
    EXPECT_EQ(storedRow("SELECT UserId, AttentionType, AttentionStatus FROM FansAttention"),
              QStringLiteral("3001|0|1"));

    // Blacklist: the relation by the table; a stored friend keeps its remark and delete mark.
    for (const BlacklistCase &c : kBlacklistCases) {
        const FriendEntity f = FriendDao().getFriendEntityById(c.userId);
        EXPECT_EQ(f.relationType(), c.expected) << c.userId;
        EXPECT_EQ(f.userName(), QStringLiteral("blocked %1").arg(c.userId));
        // Users 4001 to 4003 had no row before the run, so they have no remark or delete mark to
        // keep.
        if (c.storedRelation >= 0) {
            EXPECT_EQ(f.userRemark(), QStringLiteral("remark %1").arg(c.userId));
            EXPECT_EQ(f.relationDelType(), 2);
        }
    }

    // Members: stored under the group asked for; null dates are invalid; the other group's reply stored nothing.
    const auto memberRequests = requestsTo(kMemberPath);
    ASSERT_EQ(memberRequests.size(), 2u);
    // The expected value is an empty string, not undefined, so a request that leaves the key out
    // fails as well.
    for (const auto &request : memberRequests)
        EXPECT_EQ(dataOf(request).value(QStringLiteral("lastUpdateTime")), QJsonValue(QString()));
    // IFNULL makes a NULL date visible as the text 'null', apart from an empty one. Of group 5's
    // members, 2001 names group 5 and 2009 names none, so both are stored, while 2010 names group
    // 8 and is left out. Member 2011 names group 6 but came in a reply for group 8, so it is
    // missing too.
    EXPECT_EQ(storedRow("SELECT GroupId, UserId, IFNULL(CreateTime, 'null'), IFNULL(Birthday, 'null') "
                        "FROM GroupMember ORDER BY GroupId, UserId"),
              QStringLiteral("5|2001|null|null/5|2009|null|null"));
    // Only group 5 gets a sync time; the dropped reply leaves group 6 without a record.
    EXPECT_EQ(storedRow("SELECT GroupId, SyncDateTime FROM GroupMemberSyncRecord ORDER BY GroupId"),
              QStringLiteral("5|member time 5"));

    // Head photos: bare keys are fetched into the Head folder; web and file addresses are not asked for.
    const QString headDir = TivoraInfrastructure::instance()->getCurrentAccount().headDir;
    // The photos may arrive after the run has ended, so the files are waited for. The key's folder
    // is dropped: head/2001.png becomes 2001.png in the Head folder.
    EXPECT_TRUE(waitUntil(
        [&] { return QFileInfo::exists(headDir + "/2001.png") && QFileInfo::exists(headDir + "/3001.png"); }, 5000));
    // The web addresses of contact 2002 and group 6 both contain "cdn", so either one showing up
    // as a storage key fails here.
    for (const std::string &key : fetchedKeys())
        EXPECT_EQ(key.find("cdn"), std::string::npos) << key;

    // The next run asks from the stored times.
    web.setAnswer(kSyncPath, okReply(syncData(QStringLiteral("T2"))));
    runTask();
    // Requests of both runs are kept, so the second run's request is the last of two.
    ASSERT_EQ(requestsTo(kSyncPath).size(), 2u);
    EXPECT_EQ(dataOf(requestsTo(kSyncPath).back()),
              (QJsonObject{{QStringLiteral("userId"), 1001},
                           {QStringLiteral("myGroupLastUpdateTime"), QStringLiteral("T1 g")},
                           {QStringLiteral("contactLastUpdateTime"), QStringLiteral("T1 c")},
                           {QStringLiteral("strangerLastUpdateTime"), QStringLiteral("T1 s")},
                           {QStringLiteral("myBlackLastUpdateTime"), QStringLiteral("T1 b")},
                           {QStringLiteral("myMsgItemSetLastUpdateTime"), QStringLiteral("T1 m")}}));
}

TEST_F(DataInitWebPhaseTest, EmptyListsStoreNoTimeAndStillReportEveryStep)
{
    runTask();

    // The steps rise by 5 up to 35, then by 10 up to 95, and end with 100. All fourteen are
    // reported although there is nothing to store.
    EXPECT_EQ(progressValues(), (std::vector<int>{5, 10, 15, 20, 25, 30, 35, 45, 55, 65, 75, 85, 95, 100}));
    const QString stamped = QStringLiteral("SELECT count(*) FROM ContactSyncRecord WHERE SyncDateTime LIKE '2025%'");
    EXPECT_EQ(storedRow(stamped), "0");
    // The message database has a ContactSyncRecord table of its own, so the same count is taken
    // there.
    EXPECT_EQ(rowsOf(tivoraSDK::tivoraMsgDatabase::instance(), stamped), QStringList{QStringLiteral("0")});
    EXPECT_TRUE(requestsTo(kMemberPath).empty());
    EXPECT_TRUE(log.waitForRecord("同步用户数据 100%"));
}

TEST_F(DataInitWebPhaseTest, ARefusedListKeepsItsTimeAndTheNextListGoesOn)
{
    ASSERT_TRUE(prepareAppDatabase());
    ASSERT_TRUE(prepareUserDatabases());
    ASSERT_TRUE(FriendDao().saveFriendList({friendOf(2001)}, stampOf("contactLastUpdateTime", "old contacts")));
    // The condition hits only user 2002, so the save of 2001 and the group list are unaffected.
    ASSERT_TRUE(refuse(TivoraContactDatabase::instance(), "INSERT", "Friend", "new.UserId = 2002"));
    QJsonObject data = syncData(QStringLiteral("T1"));
    data[QStringLiteral("contactsItem")] = QJsonArray{contactItem(2002, "Bob", QString(), "https://cdn/b.png")};
    data[QStringLiteral("myGroupItem")] = QJsonArray{groupItem(5, "https://cdn/g5.png")};
    web.setAnswer(kSyncPath, okReply(data));

    runTask();

    // The old time has to stay: the next request is built from the stored times, so a new one here
    // would make the server skip the contacts that were never saved.
    EXPECT_EQ(stampedTime("contactLastUpdateTime"), "old contacts");
    EXPECT_EQ(stampedTime("myGroupLastUpdateTime"), "T1 g");
    const QStringList friendLists = cacheEvents().filter(QStringLiteral("friends:"));
    EXPECT_EQ(friendLists, QStringList{QStringLiteral("friends:2001")}) << "only the stored list of the start";
    // The first "groups:" event belongs to the start, the second to the stored list. value(1)
    // gives an empty string if there is no second event, so the check fails without reading past
    // the end.
    EXPECT_EQ(cacheEvents().filter(QStringLiteral("groups:")).value(1), QStringLiteral("groups:5"));
    EXPECT_EQ(progressValues().back(), 100);
    // The refusal sits in a database reached through a singleton, so it is lifted before other
    // tests use it. The checks above are EXPECTs, which let the test get here even when one fails.
    refuseNothing(TivoraContactDatabase::instance());
}

TEST_F(DataInitWebPhaseTest, AMemberReplyWithAnErrorOrNoObjectSkipsOnlyItsGroup)
{
    QJsonObject data = syncData(QStringLiteral("T1"));
    data[QStringLiteral("myGroupItem")] =
        QJsonArray{groupItem(5, "https://a/5.png"), groupItem(6, "https://a/6.png"), groupItem(7, "https://a/7.png")};
    web.setAnswer(kSyncPath, okReply(data));
    // Group 5's reply holds a usable member next to the error 3, so only the error can keep it
    // out. Group 7 is listed after both bad replies and shows that the work goes on.
    serveMembers({{5, replyOf(memberReply(3, memberData(5, {memberItem(2001, 5)})))},
                  {6, tivora::peers::WebAnswer::notJson()},
                  {7, okReply(memberData(7, {memberItem(2003, 7)}))}});

    runTask();

    // Each of the three groups is asked exactly once; a failed reply is not asked for again.
    EXPECT_EQ(requestsTo(kMemberPath).size(), 3u);
    EXPECT_EQ(storedRow("SELECT GroupId, UserId FROM GroupMember ORDER BY GroupId"), QStringLiteral("7|2003"));
}

} // namespace
} // namespace tivora::test
