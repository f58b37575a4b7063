// The contact service against the real engine, logged in through the web API and pipeline peers: friends, robots,
// applications and the black list come from the login synchronisation and from pushes, completions from the
// engine's own requests.

#include "contact_engine_fixture.h"

#include "conversationservice/conversationservice.h"
#include "models/contactlistmodel.h"
#include "models/newfrienditemmodel.h"
#include "models/objectlistmodel.h"
#include "widgets/findnewfrienddlg.h"

#include "model/contactmodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QTimer>

using namespace contacttest;
using tivora::test::waitUntil;

namespace {

// Takes the general model type so that the same helper reads the source list, the sorting and
// filtering proxies and the applications. Rows come in the order of the model passed in: a proxy
// gives its sorted order, its source the stored one.
std::vector<QString> column(const QAbstractItemModel *model, int role)
{
    std::vector<QString> values;
    for (int row = 0; row < model->rowCount(); ++row)
        values.push_back(model->data(model->index(row, 0), role).toString());
    return values;
}

// Friends: Zhang with a Chinese remark over a Latin name, a digit name, Alice, Bob with a remark, and the user
// itself, which gets no row.
Json::Value friendEntries()
{
    // The sort keys the tests expect from these entries: u1 gives ZHANG from its remark rather
    // than a key from "bob", u2 gives # because its name starts with a digit, u3 gives A, and u4
    // gives D from "Dora" rather than C from "Carl".
    Json::Value entries(Json::arrayValue);
    entries.append(syncEntry("u1", "bob", "张三"));
    entries.append(syncEntry("u2", "9lives", ""));
    entries.append(syncEntry("u3", "Alice", ""));
    entries.append(syncEntry("u4", "Carl", "Dora"));
    entries.append(syncEntry(kOwnId, "Me", ""));
    return entries;
}

// Two robots, the second one forbidden (a non-zero user state).
WebAnswer robotPage()
{
    return WebAnswer::envelope(0, "",
                               jsonOf(R"({"completed":true,"maxSequence":1,"dataList":[)"
                                      R"({"userId":"r1","userType":3,"userName":"Robo","userPhoto":"rp"},)"
                                      R"({"userId":"r2","userType":3,"userName":"Aide","forbiddenFlag":1}]})"));
}

// Logs in with five synchronised entries, of which four become rows; the tests wait for that count
// before they act, as the list fills asynchronously. Robots join when a test calls loadRobots(),
// which makes five rows.
class ContactFriends : public ContactEngineFixture
{
protected:
    void scriptLogin() override
    {
        web.setAnswer("/v3/friendship/syncFriendList", syncPage(friendEntries()));
        web.setAnswer("/v3/account/getUserInfoList", robotPage());
    }

    // Stores the robots through the engine's own web fetch, then reloads the contact list.
    void loadRobots()
    {
        // Atomic because the engine may run the callback on a thread of its own while this thread
        // polls the counter.
        std::atomic<int> done{0};
        manager.getRobotFromWeb(
            true, "",
            Brevanto::IM::BIMCommCallback([&done](int, const char *, const char *, const void *) { ++done; }, nullptr));
        ASSERT_TRUE(waitUntil([&] { return done.load() > 0; }));
        // The web fetch only stores the robots in the engine; the list takes them up on this
        // reload. Four friends and r1 make the five rows waited for, and r2 gets none.
        service->getContactList();
        ASSERT_TRUE(waitUntil([&] { return service->getContactModel()->rowCount() == 5; }));
    }
};

// Logs in with three undecided applications, a1 to a3, and no friends, so a contact that appears
// later in these tests comes from an acceptance or a push.
class ContactApplications : public ContactEngineFixture
{
protected:
    void scriptLogin() override
    {
        Json::Value entries(Json::arrayValue);
        for (const char *id : {"a1", "a2", "a3"}) {
            Json::Value entry(Json::objectValue);
            entry["fromId"] = id;
            entry["fromUserName"] = std::string("Name-") + id;
            entry["fromUserPhoto"] = std::string("p-") + id;
            entry["applyToRemark"] = "hello";
            // The three share one time, so the order the tests expect, a3, a2, a1, cannot come
            // from comparing times.
            entry["applyTime"] = 100;
            entry["approvStatus"] = 0;
            entries.append(entry);
        }
        web.setAnswer("/v3/friendship/syncFriendApplyList", syncPage(entries));
    }

    // The service emits its update signal once per application, hence the wait for three. The spy
    // has to exist before the request, or early signals would be missed.
    void loadApplications()
    {
        QSignalSpy rows(service, &ContactService::signalUpdateFriendApply);
        service->requestNewFriendList();
        ASSERT_TRUE(waitUntil([&] { return rows.count() == 3; }));
    }
};

// Logs in with two friends, u1 and u2, and two blacklisted users, b1 and b2. Tests move users
// between the two lists and follow the counts: a friend who is blacklisted takes the friends from
// 2 to 1 and the black list from 2 to 3.
class ContactBlacklist : public ContactEngineFixture
{
protected:
    void scriptLogin() override
    {
        Json::Value friends(Json::arrayValue);
        friends.append(syncEntry("u1", "Ann", "Annie"));
        friends.append(syncEntry("u2", "Ben", ""));
        web.setAnswer("/v3/friendship/syncFriendList", syncPage(friends));
        Json::Value black(Json::arrayValue);
        black.append(syncEntry("b1", "Bad", "", "blackType"));
        black.append(syncEntry("b2", "Worse", "", "blackType"));
        // A sex that is not a number, to check the conversion: b2 must end up with 0 while b1
        // keeps the 1 it was sent.
        black[1]["userProfile"]["userSex"] = "x";
        web.setAnswer("/v3/friendship/syncBlackList", syncPage(black));
    }

    void loadBlacklist()
    {
        // The spy is set up before the request, since wait() sees just the signals that arrive
        // after the spy was connected.
        QSignalSpy loaded(service, &ContactService::loadingBlackListSuccess);
        service->requestGetBlacklist();
        ASSERT_TRUE(loaded.wait(10000));
    }

    // Waits for an exact count in the sorted model, so it serves for rows that go as well as for
    // rows that come. A test has to know the count before its action, or the wait may be met by
    // the old state.
    void waitForFriends(int count)
    {
        ASSERT_TRUE(waitUntil([&] { return service->getContactModel()->rowCount() == count; }));
    }

    // Hands out the object held by the list itself, not a copy; the rebuild test compares this
    // pointer with the one from getContactDetail().
    ContactModel *blacklisted(int row)
    {
        return qobject_cast<ContactModel *>(service->getBlacklistListModel()->at(row));
    }
};

// Waits until the pipe login was accepted, so that pushes reach the engine.
void waitForPipe(tivora::peers::PipelinePeer &pipe)
{
    ASSERT_TRUE(pipe.waitForFrame(1002, std::chrono::seconds(20)).has_value());
}

} // namespace

// --- the load status ---------------------------------------------------------------------------------------------

TEST_F(ContactFriends, LoadStatusesReportTheirProgressAndStatusFiveStartsTheLoads)
{
    // Two stages are watched: the first signal carries what the service asks the progress bar to
    // show, the second what the bar passes on after that.
    QSignalSpy progress(AppBackstageEvents::instance(), &AppBackstageEvents::initProgressBarValue);
    QSignalSpy done(AppBackstageEvents::instance(), &AppBackstageEvents::dataInitProgressBarValue);
    QSignalSpy friendsLoaded(service->getContactModel(), &QAbstractItemModel::rowsInserted);
    // The statuses the peers cannot make the engine fire come from a worker thread, as the engine's do.
    tivora::test::onWorkerThread([this] {
        // Of these seven, 0, 2, 3 and 4 report 10, 20, 60 and 80 in that order, and 1, 6 and -1
        // report nothing, which is why four signals are awaited. Status 5 is left out because it
        // also starts the loads.
        for (int status : {0, 1, 2, 3, 4, 6, -1})
            service->handleLoadStatus(status, 0, QStringLiteral("loading"));
    });
    ASSERT_TRUE(waitUntil([&] { return progress.count() == 4; }));
    const std::vector<std::pair<int, QString>> expected = {
        {10, "正在数据迁移,请稍后"}, {20, "获取用户信息"}, {60, "获取群组信息"}, {80, "获取离线信息"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(progress.at(int(i)).at(0).toInt(), expected[i].first);
        EXPECT_EQ(progress.at(int(i)).at(1).toString(), expected[i].second);
    }
    // The progress bar passes each value on; only status 5 reports 90.
    auto finished = [&] {
        // Counts the reports of exactly 90 instead of all the bar's signals, so the other values
        // the bar passes on do not matter.
        return std::count_if(done.begin(), done.end(), [](const QList<QVariant> &args) { return args.at(0) == 90; });
    };
    ASSERT_TRUE(waitUntil([&] { return done.count() >= 4; }));
    EXPECT_EQ(finished(), 0) << "statuses 1, 6 and -1 change nothing";

    ASSERT_TRUE(waitUntil([&] { return service->getContactModel()->rowCount() == 4; }));
    // The login's own load has to be complete before the spy is cleared; otherwise its insertions
    // could be taken for the reload that status 5 starts.
    friendsLoaded.clear();
    tivora::test::onWorkerThread([this] { service->handleLoadStatus(5, 0, QStringLiteral("loading success")); });
    ASSERT_TRUE(waitUntil([&] { return finished() == 1; }));
    EXPECT_EQ(done.last().at(1).toString(), "获取会话信息");
    ASSERT_TRUE(waitUntil([&] { return friendsLoaded.count() > 0; })) << "status 5 reloads the friends";
}

// --- the friend list ---------------------------------------------------------------------------------------------

TEST_F(ContactFriends, TheFriendListIsSortedWithHashKeysLastAndSectionsByTheRemark)
{
    QSortFilterProxyModel *sorted = service->getContactModel();
    ASSERT_TRUE(waitUntil([&] { return sorted->rowCount() == 4; })) << "the own id gets no row";
    // By key the order is A, D, ZHANG, #. The character # comes before the letters in plain text
    // order, so the sort has to treat it specially to put u2 last.
    EXPECT_EQ(column(sorted, ContactListModel::UserIdRole), (std::vector<QString>{"u3", "u4", "u1", "u2"}))
        << "the loaded list is sorted without robots to sort it";
    // Sorting a list that is already in order must leave it as it is; the same ids are expected
    // again.
    service->sortContactModelList();
    EXPECT_EQ(column(sorted, ContactListModel::UserIdRole), (std::vector<QString>{"u3", "u4", "u1", "u2"}));
    EXPECT_EQ(column(sorted, ContactListModel::PinyinCodeRole), (std::vector<QString>{"A", "D", "ZHANG", "#"}));
    // The remark role gives the stored remark, empty for u3 and u2, and does not fill in the name.
    // Views that show a name have to choose between the two themselves.
    EXPECT_EQ(column(sorted, ContactListModel::UserRemarkRole), (std::vector<QString>{"", "Dora", "张三", ""}));
}

TEST_F(ContactFriends, TheListIsClearedBeforeEachLoadAndRobotsFollowTheFriends)
{
    // Works on the source model behind the sorting proxy, because the place of the robots is a
    // matter of stored order, which the proxy hides.
    ContactListModel *list = qobject_cast<ContactListModel *>(service->getContactModel()->sourceModel());
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([&] { return list->rowCount() == 4; }));
    QSignalSpy inserted(list, &QAbstractItemModel::rowsInserted);
    QSignalSpy cleared(list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(list, &QAbstractItemModel::modelReset);
    loadRobots();
    // The old rows may leave through a removal or through a model reset, so the two counts are
    // added and either way is accepted.
    ASSERT_GE(cleared.count() + reset.count(), 1) << "the old rows went before the new ones came";

    // r2 is forbidden: no row. The robot comes after the friends, and the robot-free view keeps list order.
    const std::vector<QString> ids = column(list, ContactListModel::UserIdRole);
    ASSERT_EQ(ids.size(), 5u);
    EXPECT_EQ(ids.back(), "r1");
    EXPECT_EQ(list->data(list->index(4), ContactListModel::UserTypeRole).toInt(), 3);
    // Drops the last id, the robot's, which leaves the friends in stored order. The robot-free
    // model must match that order exactly and not the sorted one.
    std::vector<QString> friendsOnly(ids.begin(), ids.end() - 1);
    EXPECT_EQ(column(service->getContactFilterRobotModel(), ContactListModel::UserIdRole), friendsOnly);

    // A robot announced again (a load overlapping the list's replacement) updates its row, never lists it twice.
    QJsonObject again;
    again.insert(QStringLiteral("userId"), QStringLiteral("r1"));
    again.insert(QStringLiteral("userName"), QStringLiteral("Robot again"));
    again.insert(QStringLiteral("userType"), 3);
    service->slot_addNewContact(again);
    EXPECT_EQ(column(list, ContactListModel::UserIdRole).size(), 5u);
}

TEST_F(ContactFriends, GroupSearchFindsPinyinKeysAndAnEmptyKeyKeepsEveryone)
{
    ASSERT_TRUE(waitUntil([&] { return service->getContactModel()->rowCount() == 4; }));
    struct Case
    {
        const char *key;
        std::vector<QString> ids;
    };
    // "zh" finds the key ZHANG whatever the case. "DOR" and "ali" are longer than the keys D and A
    // that the pinyin role shows for u4 and u3, so the role's value alone cannot be what is
    // searched.
    const std::vector<Case> cases = {{"zh", {"u1"}}, {"DOR", {"u4"}}, {"ali", {"u3"}}, {"nobody", {}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(column(service->seachGroupList(c.key), ContactListModel::UserIdRole), c.ids);
    }
    // An empty key must lift the filter left by the last case, "nobody", which hid every row.
    EXPECT_EQ(service->seachGroupList("")->rowCount(), 4);
    EXPECT_EQ(service->getNewCreateGroupContactListModel()->rowCount(), 4);
}

TEST_F(ContactFriends, ContactDetailLooksInContactsSearchAndApplicationsAndElseGivesNull)
{
    ASSERT_TRUE(waitUntil([&] { return service->getContactModel()->rowCount() == 4; }));
    // The result has to be cast because the detail comes as a general object pointer. For a friend
    // it carries the remark, the pinyin key made from it, and 0 as relationDelType.
    auto *friendDetail = qobject_cast<ContactModel *>(service->getContactDetail("u1"));
    ASSERT_NE(friendDetail, nullptr);
    EXPECT_EQ(friendDetail->getUserRemark(), "张三");
    EXPECT_EQ(friendDetail->getUserPinyinCode(), "ZHANG");
    EXPECT_EQ(friendDetail->getRelationDelType(), 0);

    Contact found;
    found.userId = "s1";
    found.userName = "Searched";
    found.relationDelType = -1;
    // Puts the user among the search results, not the contacts, so the detail has to be found in
    // the second place. Search results carry no pinyin key, and the detail leaves it empty.
    service->slot_addSeachFriend(found);
    auto *searched = qobject_cast<ContactModel *>(service->getContactDetail("s1"));
    ASSERT_NE(searched, nullptr);
    EXPECT_EQ(searched->getUserName(), "Searched");
    EXPECT_EQ(searched->getUserPinyinCode(), "") << "no pinyin from the search";

    // The applicant is neither a contact nor a search result. Its detail is put together from the
    // application: the area becomes the province, the user type is 1, and relationType is -1.
    service->getNewFriendItemModel()->append("ap", "Applicant", "", "", "", 0, QDateTime(), "", 2, "", "Area");
    auto *applicant = qobject_cast<ContactModel *>(service->getContactDetail("ap"));
    ASSERT_NE(applicant, nullptr);
    EXPECT_EQ(applicant->getUserType(), 1);
    EXPECT_EQ(applicant->getProvince(), "Area");
    EXPECT_EQ(applicant->getRelationType(), -1);

    // Callers must test the result for null, since an id found in none of the lists gives no
    // object.
    EXPECT_EQ(service->getContactDetail("unknown"), nullptr);
}

TEST_F(ContactFriends, LogoutEmptiesEveryListWithoutNotifyingTheMark)
{
    ASSERT_TRUE(waitUntil([&] { return service->getContactModel()->rowCount() == 4; }));
    // The mark is set before the spy exists, so that the notice from setting it is not counted.
    // Logout then resets the mark directly, and code bound to the property is not told.
    service->setIsHasNewFriends(true);
    QSignalSpy mark(service, &ContactService::isHasNewFriendsChanged);
    service->slot_logout();
    // Lets changes that logout queued for the GUI thread run before the lists are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(service->getContactModel()->rowCount(), 0);
    EXPECT_FALSE(service->getIsHasNewFriends());
    EXPECT_EQ(mark.count(), 0);
}

// --- the search by mobile number ---------------------------------------------------------------------------------

TEST_F(ContactFriends, SearchByMobileShowsTheUserAndItsRelation)
{
    ASSERT_TRUE(waitUntil([&] { return service->getContactModel()->rowCount() == 4; }));
    QSignalSpy results(service, &ContactService::response_searchFriend);
    struct Case
    {
        const char *userId;
        int relationDelType;
    };
    // u3 is in the friend list and must get relationDelType 0; s9 is not and gets -1. The web
    // answers have the same form for both, so the difference comes from the service's own list.
    for (const Case &c : {Case{"u3", 0}, Case{"s9", -1}}) {
        SCOPED_TRACE(c.userId);
        results.clear();
        // A search takes two requests: the first turns the number into a user id, the second
        // fetches that user's profile. Both answers have to be scripted before the search starts.
        web.setAnswer("/v3/user/userByMobile",
                      WebAnswer::raw(200, std::string(R"({"code":0,"data":")") + c.userId + R"("})"));
        web.setAnswer("/v3/account/getUserStandardInfo",
                      WebAnswer::envelope(0, "",
                                          jsonOf(std::string(R"([{"userId":")") + c.userId +
                                                 R"(","userName":"Found","userPhoto":"fp","userSex":"2",)"
                                                 R"("customItem":[{"key":"userMobile","value":"13800"}]}])")));
        service->slot_requestSearchNewContactList("13800");
        ASSERT_TRUE(waitUntil([&] { return results.count() == 1; }));
        const QJsonObject user = results.first().first().toJsonObject();
        EXPECT_EQ(user.value("userId").toString(), c.userId);
        // The sex arrives as the text "2" and leaves as a number. The mobile number below is taken
        // out of the customItem list and becomes a plain field of the result.
        EXPECT_EQ(user.value("userSex").toInt(), 2);
        EXPECT_EQ(user.value("userMobile").toString(), "13800");
        EXPECT_EQ(user.value("relationDelType").toInt(), c.relationDelType);
        // Still one row in the second round: a new result replaces the earlier one instead of
        // joining it.
        EXPECT_EQ(service->getSearchNewContactModel()->rowCount(), 1);
    }
    // Kept in a local variable so that begin() and end() belong to the same container.
    const auto request = web.requests();
    auto search =
        std::find_if(request.begin(), request.end(), [](const auto &r) { return r.path == "/v3/user/userByMobile"; });
    ASSERT_NE(search, request.end());
    EXPECT_EQ(jsonOf(search->body)["mobile"], "13800");
}

TEST_F(ContactFriends, SearchAnswersWithoutAUserOrWithAnErrorOrNoneAtAll)
{
    ASSERT_TRUE(waitUntil([&] { return service->getContactModel()->rowCount() == 4; }));
    findNewFriendDlg *dialog = nullptr;
    // The dialog is looked up among the application's top-level windows, as the test has no
    // pointer to it. Its pages are found by object name, so renaming resultStackedWidget or noPage
    // breaks this test.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<findNewFriendDlg *>(widget))
            dialog = found;
    ASSERT_NE(dialog, nullptr);
    auto *pages = dialog->findChild<QStackedWidget *>("resultStackedWidget");
    ASSERT_NE(pages, nullptr);
    // One earlier result is put in place so that the cases can be told apart: an answer without a
    // user leaves it, an error removes it.
    Contact earlier;
    earlier.userId = "s1";
    earlier.userName = "Earlier";
    service->slot_addSeachFriend(earlier);
    QSignalSpy results(service, &ContactService::response_searchFriend);

    // No user: nothing changes.
    web.setAnswer("/v3/user/userByMobile", WebAnswer::raw(200, R"({"code":0,"data":""})"));
    service->slot_requestSearchNewContactList("1");
    // Gives queued signals a chance to arrive before the test claims that there were none.
    QCoreApplication::processEvents();
    EXPECT_EQ(results.count(), 0);
    EXPECT_EQ(service->getSearchNewContactModel()->rowCount(), 1);

    // An error: the results go and the dialog shows its no-result page.
    web.setAnswer("/v3/user/userByMobile", WebAnswer::raw(200, R"({"code":5,"msg":"no such user"})"));
    service->slot_requestSearchNewContactList("2");
    // Checked without a wait: the search slot returns after it has dealt with the answer.
    ASSERT_EQ(results.count(), 1);
    EXPECT_EQ(results.first().first().toJsonObject().value("code").toInt(), 5);
    EXPECT_EQ(service->getSearchNewContactModel()->rowCount(), 0);
    EXPECT_EQ(pages->currentWidget()->objectName(), "noPage");

    // No answer: the search ends after its time-out.
    ContactTimings::instance().searchTimeoutMs = 300;
    // The answer is held back for five seconds against a time-out of 300 ms. The result count
    // stays at 1, the one from the error case, so a time-out reports no result of its own.
    web.setAnswer("/v3/user/userByMobile",
                  WebAnswer::raw(200, R"({"code":0,"data":"u1"})").late(std::chrono::seconds(5)));
    QElapsedTimer timer;
    timer.start();
    service->slot_requestSearchNewContactList("3");
    EXPECT_LT(timer.elapsed(), 5000) << "the late answer was not waited for";
    EXPECT_EQ(results.count(), 1);
}

TEST_F(ContactFriends, AnAnswerThatArrivesAfterANewerSearchStartedIsDropped)
{
    ASSERT_TRUE(waitUntil([&] { return service->getContactModel()->rowCount() == 4; }));
    QSignalSpy results(service, &ContactService::response_searchFriend);
    // Answers are handed out in the order they were queued: the first search gets u3 after 800 ms,
    // the second gets s9 at once.
    web.queueAnswer("/v3/user/userByMobile",
                    WebAnswer::raw(200, R"({"code":0,"data":"u3"})").late(std::chrono::milliseconds(800)));
    web.queueAnswer("/v3/user/userByMobile", WebAnswer::raw(200, R"({"code":0,"data":"s9"})"));
    web.setAnswer("/v3/account/getUserStandardInfo",
                  WebAnswer::envelope(0, "", jsonOf(R"([{"userId":"s9","userName":"Newer","userSex":"1"}])")));
    // The second search starts while the first one waits for its answer.
    QTimer::singleShot(100, service, [this] { service->slot_requestSearchNewContactList("2"); });
    // This call waits for its answer while still handling events, which lets the timer start the
    // second search at about 100 ms. That one is answered first; the answer with u3 comes at about
    // 800 ms, belongs to an outdated search and must not lead to a profile request.
    service->slot_requestSearchNewContactList("1");
    ASSERT_TRUE(waitUntil([&] { return results.count() >= 1; }));
    EXPECT_EQ(requestsOf("/v3/user/userByMobile"), 2u);
    EXPECT_EQ(requestsOf("/v3/account/getUserStandardInfo"), 1u) << "only the newer search asks for its user";
    EXPECT_EQ(results.count(), 1);
    EXPECT_EQ(results.first().first().toJsonObject().value("userId").toString(), "s9");
}

// --- applications ------------------------------------------------------------------------------------------------

TEST_F(ContactApplications, ApplicationsListInReverseAndAnAcceptanceMarksReloadsAndReads)
{
    loadApplications();
    NewFriendItemModel *model = service->getNewFriendItemModel();
    // Each application goes in at the front, so a1, a2, a3 end up reversed. The row numbers used
    // in these tests follow from that: row 0 is a3, row 1 is a2 and row 2 is a1.
    EXPECT_EQ(column(model, NewFriendItemModel::UserIdRole), (std::vector<QString>{"a3", "a2", "a1"}));
    EXPECT_TRUE(waitUntil([&] { return service->getIsHasNewFriends(); })) << "the synchronised applications are unread";

    // Status 2 and 5 are no decision: nothing is sent.
    const std::size_t before = web.requestCount();
    service->addFriendAccepted("a1", "", "", 2);
    service->addFriendAccepted("a1", "", "", 5);
    EXPECT_EQ(web.requestCount(), before);

    // Accepting sets off several requests in turn, and each needs its answer ready: the approval,
    // the friend list that is then fetched again, and the read mark.
    web.setAnswer("/v3/friendship/approvFriendApply", WebAnswer::envelope(0));
    web.setAnswer("/v3/friendship/getFriendList",
                  WebAnswer::envelope(0, "",
                                      jsonOf(R"({"resultItems":[{"code":0,"friendInfo":{"userId":"a1","remark":""},)"
                                             R"("userProfile":{"userId":"a1","userName":"Name-a1"}}]})")));
    web.setAnswer("/v3/friendship/setFriendApplyReaded", WebAnswer::envelope(0));
    service->addFriendAccepted("a1", "Name-a1", "p-a1", 1);
    // The decision is sent as 1 but the row shows 2, so the argument of addFriendAccepted() and
    // the audit status of a row are two different numberings. Row 2 is a1.
    ASSERT_TRUE(waitUntil([&] { return model->data(model->index(2), NewFriendItemModel::AuditStatusRole) == 2; }));
    // The login brought no friends, so one row means that the accepted applicant came with the
    // reload.
    ASSERT_TRUE(waitUntil([&] { return service->getContactModel()->rowCount() == 1; })) << "the list reloads";
    EXPECT_FALSE(service->getIsHasNewFriends());
    ASSERT_TRUE(waitUntil([&] { return requestsOf("/v3/friendship/setFriendApplyReaded") == 1; }));
    // The read mark goes out under the user's own id, not the applicant's, and it is the last
    // request of the sequence.
    EXPECT_EQ(jsonOf(web.requests().back().body)["fromId"], kOwnId);
}

TEST_F(ContactApplications, AFailedAcceptanceTellsThePageWithTheDefaultText)
{
    loadApplications();
    // An error code with an empty message: the service has to fill in its default text, as the
    // page would otherwise have nothing to show.
    web.setAnswer("/v3/friendship/approvFriendApply", WebAnswer::envelope(8, ""));
    QSignalSpy accepted(service, &ContactService::signalAccepted);
    service->addFriendAccepted("a2", "", "", 1);
    ASSERT_TRUE(accepted.wait(10000));
    const QJsonObject result = accepted.first().first().toJsonObject();
    EXPECT_EQ(result.value("code").toInt(), 8);
    EXPECT_EQ(result.value("error").toString(), "添加好友失败!");
    // The page gets the code and the text, with no further fields.
    EXPECT_EQ(result.size(), 2);
}

TEST_F(ContactApplications, PushedApplicationsReadMarksAndNewFriends)
{
    loadApplications();
    waitForPipe(pipe);
    NewFriendItemModel *model = service->getNewFriendItemModel();

    // The read mark of another user whose id contains the own id leaves the mark; the own one clears it, whether
    // it names the reader "fromId" or, as the server's read mark does, "userId".
    ASSERT_TRUE(waitUntil([&] { return service->getIsHasNewFriends(); }));
    // "me2" contains the own id "me", so the reader's id has to be compared as a whole; a search
    // for a part of it would clear the mark here and on the next frame.
    pipe.sendFrame(4000, R"({"msgId":"r1","sequence":3,"userId":"a1","fromId":"me2"})");
    pipe.sendFrame(4000, R"({"msgId":"r1b","sequence":3,"userId":"me2"})");
    pipe.sendFrame(1015, R"({"msgId":"x0","applyTime":1,"userName":"nobody key"})");
    // The spy starts after the frames that must change nothing, so that the notice awaited is that
    // of r2. The row count checked afterwards relies on the frames being handled in the order they
    // were sent.
    QSignalSpy mark(service, &ContactService::isHasNewFriendsChanged);
    pipe.sendFrame(4000, R"({"msgId":"r2","sequence":4,"userId":"a1","fromId":"me"})");
    ASSERT_TRUE(mark.wait(10000));
    EXPECT_FALSE(service->getIsHasNewFriends());
    EXPECT_EQ(model->rowCount(), 3) << "an application push without a user changes nothing";

    // An application of a listed applicant, with the keys the server pushes, updates its row in place and sets the
    // mark.
    pipe.sendFrame(1015, R"({"msgId":"x1","fromId":"a2","fromUserName":"Renamed","fromUserPhoto":"p2",)"
                         R"("applyToRemark":"hello again","applyTime":1700000000123,"approvStatus":1})");
    ASSERT_TRUE(mark.wait(10000));
    EXPECT_TRUE(service->getIsHasNewFriends());
    EXPECT_EQ(model->rowCount(), 3);
    // Row 1 is still a2, so the update did not move it to the front as a new application would be.
    const QVariantMap updated = model->get(1);
    EXPECT_EQ(updated.value("userId").toString(), "a2");
    EXPECT_EQ(updated.value("userName").toString(), "Renamed");
    EXPECT_EQ(updated.value("userPhoto").toString(), "p2");
    EXPECT_EQ(updated.value("applyRemark").toString(), "hello again");
    EXPECT_EQ(updated.value("auditStatus").toInt(), 1);
    // The time is taken as milliseconds since the epoch and keeps its last three digits, 123;
    // converting through whole seconds would lose them.
    EXPECT_EQ(updated.value("applyTime").toDateTime().toMSecsSinceEpoch(), 1700000000123);
    pipe.sendFrame(4000, R"({"msgId":"r3","sequence":5,"userId":"me"})");
    ASSERT_TRUE(mark.wait(10000));
    EXPECT_FALSE(service->getIsHasNewFriends()) << "the server's read mark of the own user";

    // A friend added on the other side: accepted in the list, a contact, its profile fetched.
    web.setAnswer("/v3/friendship/getFriendList", WebAnswer::envelope(0, "", jsonOf(R"({"resultItems":[]})")));
    // Both answers are empty on purpose: the contact row that appears next has to be made from the
    // pushed user entry, not from what the engine fetches afterwards.
    web.setAnswer("/v3/account/getUserStandardInfo", WebAnswer::envelope(0, "", jsonOf("[]")));
    pipe.sendFrame(1016, R"({"msgId":"b1","userList":[{"userId":"a3","userName":"Name-a3","userPhoto":"p"}]})");
    ASSERT_TRUE(waitUntil([&] { return service->getContactModel()->rowCount() == 1; }));
    // Row 0 is a3. It gets the same status 2 as an application accepted on this side.
    EXPECT_EQ(model->data(model->index(0), NewFriendItemModel::AuditStatusRole).toInt(), 2);
    ASSERT_TRUE(waitUntil([&] { return requestsOf("/v3/account/getUserStandardInfo") == 1; }));

    // Deleted on the other side: the row goes.
    pipe.sendFrame(1019, R"({"msgId":"b2","sequence":5,"userList":["a3"]})");
    ASSERT_TRUE(waitUntil([&] { return service->getContactModel()->rowCount() == 0; }));
}

// --- the black list, deletions and remarks -----------------------------------------------------------------------

TEST_F(ContactBlacklist, TheBlackListIsRebuiltOnceWithOneResultPerUser)
{
    QSignalSpy each(service, &ContactService::blacklistItemResult);
    loadBlacklist();
    // One result per blacklisted user, counted once the load has reported success.
    EXPECT_EQ(each.count(), 2);
    ASSERT_EQ(service->getBlacklistListModel()->cnt(), 2);
    // Collected in a map by id, so the check does not depend on the order in which the black list
    // holds its users.
    std::map<QString, int> sexes;
    for (int row = 0; row < 2; ++row)
        sexes[blacklisted(row)->getUserId()] = blacklisted(row)->getSex();
    EXPECT_EQ(sexes, (std::map<QString, int>{{"b1", 1}, {"b2", 0}}));
    EXPECT_EQ(blacklisted(0)->getRelationType(), 1);
    // Compares pointers, not contents: for a blacklisted user getContactDetail() returns the
    // object held by the list instead of building a new one.
    EXPECT_EQ(service->getContactDetail(blacklisted(0)->getUserId()), blacklisted(0)) << "the list's own object";

    // Loading again rebuilds it rather than adding to it.
    loadBlacklist();
    EXPECT_EQ(service->getBlacklistListModel()->cnt(), 2);
}

TEST_F(ContactBlacklist, ABlacklistedFriendLeavesTheListWithItsNamesAndComesBackWhenRemoved)
{
    waitForFriends(2);
    web.setAnswer("/v3/friendship/addBlackList", WebAnswer::envelope(0, "", jsonOf(R"([{"code":0,"toId":"u1"}])")));
    QSignalSpy loaded(service, &ContactService::loadingBlackListSuccess);
    // Two calls for the same user, and just the one with relation type 1 may reach the server; the
    // request count below confirms it.
    service->blacklistToFriend("u1", 2);
    service->blacklistToFriend("u1", 1);
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_EQ(requestsOf("/v3/friendship/addBlackList"), 1u) << "relation type 2 sends nothing";
    waitForFriends(1);
    // The moved user is searched for by id, as its position among b1 and b2 is not fixed here.
    ContactModel *moved = nullptr;
    for (int row = 0; row < service->getBlacklistListModel()->cnt(); ++row)
        if (blacklisted(row)->getUserId() == "u1")
            moved = blacklisted(row);
    ASSERT_NE(moved, nullptr);
    // The server's answer names the id alone, so the remark has to be carried over from the friend
    // row before that row goes.
    EXPECT_EQ(moved->getUserRemark(), "Annie");

    web.setAnswer("/v3/friendship/deleteBlackList",
                  WebAnswer::envelope(0, "", jsonOf(R"([{"code":0,"toId":"u1"},{"code":3,"toId":"b1"}])")));
    QSignalSpy removed(service, &ContactService::removeBlacklistItemResult);
    // The returned false is not the outcome: the request is under way and succeeds here. Callers
    // learn the result from removeBlacklistItemResult.
    EXPECT_FALSE(service->removeBlacklistItem("u1"));
    ASSERT_TRUE(removed.wait(10000));
    EXPECT_EQ(removed.first().first().toJsonObject().value("code").toInt(), 0);
    // Three users were listed: b1, b2 and u1. The answer gives u1 code 0 and b1 code 3, so u1
    // goes, b1 stays, and two remain.
    EXPECT_EQ(service->getBlacklistListModel()->cnt(), 2) << "only the item with code 0 leaves";
    waitForFriends(2);
}

TEST_F(ContactBlacklist, PushedBlackListChangesFollowTheLists)
{
    loadBlacklist();
    waitForFriends(2);
    waitForPipe(pipe);
    // Set up after loadBlacklist(), whose results per user would otherwise come first in this spy.
    QSignalSpy results(service, &ContactService::blacklistItemResult);
    pipe.sendFrame(4005, R"({"blackTime":99,"msgId":"k1","userList":["u2"]})");
    waitForFriends(1);
    ASSERT_TRUE(waitUntil([&] { return service->getBlacklistListModel()->cnt() == 3; }));
    EXPECT_EQ(results.first().first().toJsonObject(), (QJsonObject{{"code", 0}}));

    // The unknown id beside u2 must neither stop the change nor add a friend: the black list goes
    // from 3 back to 2 and the friends from 1 back to 2.
    pipe.sendFrame(4006, R"({"blackTime":0,"msgId":"k2","userList":["u2","nobody"]})");
    ASSERT_TRUE(waitUntil([&] { return service->getBlacklistListModel()->cnt() == 2; }));
    waitForFriends(2);
}

TEST_F(ContactBlacklist, DeletionAnswersRemoveOnlyTheItemsWithCodeZero)
{
    waitForFriends(2);
    // The answer reports on two users although one deletion is asked for, which shows that each
    // item is judged by its own code: u1 goes with 0, u2 stays with 1.
    web.setAnswer(
        "/v3/friendship/deleteFriend",
        WebAnswer::envelope(0, "", jsonOf(R"({"resultItems":[{"code":0,"toId":"u1"},{"code":1,"toId":"u2"}]})")));
    QSignalSpy cleared(ConversationService::instance(), &ConversationService::clearConversationMsg);
    service->deleteFriend("u1");
    ASSERT_TRUE(cleared.wait(10000));
    // One conversation is cleared, that of u1. Its key is made of a leading number, the own id and
    // the friend's id, and u2's messages stay because its item failed.
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(cleared.first().first().toString(), "0_me_u1");
    waitForFriends(1);
    EXPECT_EQ(column(service->getContactModel(), ContactListModel::UserIdRole), std::vector<QString>{"u2"});

    // An id given as a long number is kept whole.
    Contact big;
    // This is 2^53 + 1, the first whole number a double cannot hold. Read as a double it would
    // become 9007199254740992, match no row, and leave the contact in the list.
    big.userId = "9007199254740993";
    big.userName = "Big";
    // The append signal is queued even on this thread, so the row has to be waited for before the
    // deletion is tried.
    emit qobject_cast<ContactListModel *>(service->getContactModel()->sourceModel())->signal_append(big);
    waitForFriends(2);
    // The id comes as a JSON number here, not as text, so the slot has to accept that form and
    // turn it into the digits the row holds.
    service->slot_deleteFriendResponse(QJsonDocument::fromJson(R"({"code":0,"friendId":9007199254740993})").object());
    waitForFriends(1);
}

TEST_F(ContactBlacklist, RemarksAreRePinyinedAndAnEmptyRemarkShowsTheName)
{
    waitForFriends(2);
    QSortFilterProxyModel *sorted = service->getContactModel();
    service->sortContactModelList();
    // Each case gives the remark sent, the pinyin key expected and the name a view should show. An
    // empty remark falls back to the user name: "Ann" with the key A.
    struct Case
    {
        const char *remark;
        const char *pinyinCode;
        const char *shown;
    };
    // The chat's title is renewed when the conversation service says the name changed: the contact reads the
    // new name by then.
    QString titleRenewedAs;
    QObject::connect(ConversationService::instance(), &ConversationService::sigUIUpdatedGroupName, service,
                     [&](const QString &key, const QString &) {
                         auto *detail = qobject_cast<ContactModel *>(service->getContactDetail("u1"));
                         // The signal carries the key of a conversation, such as "0_me_u1"; the
                         // ending picks out this friend's chat. Reading the contact inside the
                         // handler proves that its row was renewed before the signal went out.
                         if (key.endsWith(QLatin1String("_u1")) && detail)
                             titleRenewedAs =
                                 detail->getUserRemark().isEmpty() ? detail->getUserName() : detail->getUserRemark();
                     });
    // The order of the cases matters. The key goes from A for "Annie" to ZHANG and back to A, so
    // each round waits for a real change; starting with the empty remark, the wait could be met
    // before anything had happened.
    for (const Case &c : {Case{"张", "ZHANG", "张"}, Case{"", "A", "Ann"}}) {
        SCOPED_TRACE(c.remark);
        // Emptied in each round, so that a title left from the round before cannot pass for a new
        // one.
        titleRenewedAs.clear();
        web.setAnswer("/v3/friendship/updateFriend",
                      WebAnswer::envelope(0, "",
                                          jsonOf(std::string(R"([{"toId":"u1","standardItem":[{"key":"remark",)"
                                                             R"("value":")") +
                                                 c.remark + R"("}]}])")));
        service->updateFriendRemark("u1", c.remark);
        // The detail is fetched anew on each try and tested for null, since the row may be
        // changing while the test waits.
        ASSERT_TRUE(waitUntil([&] {
            auto *detail = qobject_cast<ContactModel *>(service->getContactDetail("u1"));
            return detail && detail->getUserPinyinCode() == c.pinyinCode;
        }));
        auto *detail = qobject_cast<ContactModel *>(service->getContactDetail("u1"));
        // Applies the display rule, the remark if there is one and otherwise the name, so the
        // check holds whether an empty remark is stored as empty or as the name.
        const QString shown = detail->getUserRemark().isEmpty() ? detail->getUserName() : detail->getUserRemark();
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(titleRenewedAs, c.shown);
    }
    // The last request of the loop is the remark update; its body has to name the field "remark"
    // in the nested form the server expects.
    const auto body = jsonOf(web.requests().back().body);
    EXPECT_EQ(body["data"][0]["standardItem"][0]["key"], "remark");

    // A pushed remark change with an empty value shows the name again; a "nickname" key changes nothing.
    waitForPipe(pipe);
    pipe.sendFrame(1011, R"({"msgId":"f1","msgSequence":2,"userList":[{"userId":"u2","standardItem":[)"
                         R"({"key":"nickname","value":"Zed"},{"key":"remark","value":"Benny"}]}]})");
    ASSERT_TRUE(waitUntil([&] {
        auto *detail = qobject_cast<ContactModel *>(service->getContactDetail("u2"));
        return detail && detail->getUserRemark() == "Benny";
    }));
    // Both keys came in the same push, so once the remark has arrived the nickname has had its
    // chance too; the name is still "Ben" and not "Zed".
    EXPECT_EQ(qobject_cast<ContactModel *>(service->getContactDetail("u2"))->getUserName(), "Ben");
    pipe.sendFrame(1011, R"({"msgId":"f2","msgSequence":3,"userList":[{"userId":"u2","standardItem":[)"
                         R"({"key":"remark","value":""}]}]})");
    // After a pushed empty remark, getUserRemark() itself returns "Ben": on this path the name is
    // written into the remark.
    ASSERT_TRUE(waitUntil([&] {
        auto *detail = qobject_cast<ContactModel *>(service->getContactDetail("u2"));
        return detail && detail->getUserRemark() == "Ben";
    }));
    EXPECT_EQ(sorted->rowCount(), 2);
}

// --- the frame -----------------------------------------------------------------------------------------------------

TEST(ContactServiceFrame, MetaMethodsComeInTheirPublishedOrder)
{
    // Read from the meta-object, so the test needs no login and no peers.
    const QMetaObject *meta = ContactService::instance()->metaObject();
    // Moc lists signals first, then slots, then invokable methods, each group in the order of
    // declaration. A new method must be entered here at the matching place, and moving a
    // declaration in the header breaks the test. Signatures are in Qt's normalised form, without
    // const references or parameter names.
    const std::vector<std::string> expected = {"isHasNewFriendsChanged()",
                                               "response_deleteFriend(QJsonObject)",
                                               "blacklistItemResult(QJsonObject)",
                                               "removeBlacklistItemResult(QJsonObject)",
                                               "response_searchFriend(QJsonObject)",
                                               "selectedFriendIdChanged(QString)",
                                               "addNewFriendApply(QJsonObject)",
                                               "signalUpdateFriendApply()",
                                               "loadingBlackListSuccess()",
                                               "signal_getBlacklistInfo(QJsonObject)",
                                               "sigInviteJoinGroupInfo(QJsonArray)",
                                               "signalGetUserInfo(QJsonObject)",
                                               "signalAccepted(QJsonObject)",
                                               "addNewContact(QJsonObject)",
                                               "signalStartChatSession(QJsonObject)",
                                               "signalAddFriendRequest(QJsonObject)",
                                               "loadingBlackListFailed(int,QString)",
                                               "response_addFriend(QJsonObject)",
                                               "blacklistResult(QString,bool,int,QString)",
                                               "addFriendAbandoned(QString)",
                                               "slot_requestSearchNewContactList(QString)",
                                               "setSelectedFriendId(QString)",
                                               "slot_addSeachFriend(Contact)",
                                               "slot_logout()",
                                               "slot_getUserInfo(QJsonObject)",
                                               "slot_contactNameChanged(QString,QString,QString,bool)",
                                               "slot_updateFriendInfo(QString,QString,QString)",
                                               "slot_requestSearchNewContactListDone(QByteArray)",
                                               "slot_requestSearchNewContactListError(QString)",
                                               "slot_requestAddFriendResult(QJsonObject)",
                                               "slot_addNewFriendApply(QJsonObject)",
                                               "slot_addNewContact(QJsonObject)",
                                               "slot_friendAcceptedResponse(QJsonObject)",
                                               "slot_requestAddFriendAcceptedResult(QJsonObject)",
                                               "slot_requestNewFriendListDone(QByteArray)",
                                               "slot_requestNewFriendListError(QString)",
                                               "slot_requestDeleteFriendResult(QJsonObject)",
                                               "slot_deleteFriendResponse(QJsonObject)",
                                               "slot_blacklistToFriendResponse(QJsonObject)",
                                               "slot_friendToBlacklistResponse(QJsonObject)",
                                               "slot_requestBlacklistToFriendResult(QJsonObject)",
                                               "slot_requestFriendToBlacklistResult(QJsonObject)",
                                               "slot_deleteFriendApplyResponse(QList<QString>)",
                                               "getContactList()",
                                               "getContactModel()",
                                               "getContactFilterRobotModel()",
                                               "sortContactModelList()",
                                               "getNewCreateGroupContactListModel()",
                                               "seachGroupList(QString)",
                                               "getContactModelList()",
                                               "getSearchNewContactModel()",
                                               "startFindFriendGui()",
                                               "startFindFriendTxtGui(QString)",
                                               "getBlacklistListModel()",
                                               "getContactDetail(QString)",
                                               "getFriendDetail(QVector<QString>)",
                                               "requestGetBlacklist()",
                                               "requestApply()",
                                               "addFriend(QString,QString,QString,QString,QString,int,QString,QString)",
                                               "requestNewFriendList()",
                                               "setFriendApplyAllReade()",
                                               "getNewFriendItemModel()",
                                               "addFriendAccepted(QString,QString,QString,int)",
                                               "deleteFriendApply(QString)",
                                               "deleteFriend(QString)",
                                               "blacklistToFriend(QString,int)",
                                               "removeBlacklistItem(QString)",
                                               "updateFriendRemark(QString,QString)",
                                               "createFriendGroup(QList<QString>,QList<QString>)",
                                               "getFriendGroups(QList<QString>)",
                                               "addFriendsToFriendGroup(QString,QList<QString>)",
                                               "renameFriendGroup(QString,QString)",
                                               "deleteFriendsFromFriendGroup(QString,QList<QString>)",
                                               "deleteFriendGroup(QList<QString>)",
                                               "getInviteUserInfo(QList<QString>)",
                                               "getRobotInfo()"};
    std::vector<std::string> actual;
    // Starts at methodOffset() so that the methods inherited from QObject are left out.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        actual.push_back(meta->method(i).methodSignature().toStdString());
    EXPECT_EQ(actual, expected);
    // The property has to name its notify signal, or bindings to isHasNewFriends would not be
    // renewed when it changes.
    EXPECT_STREQ(meta->property(meta->indexOfProperty("isHasNewFriends")).notifySignal().name().constData(),
                 "isHasNewFriendsChanged");
}

TEST_F(ContactFriends, InviteUserInfoAsksForTheGivenIdsOnlyAndRenamesTheContact)
{
    ASSERT_TRUE(waitUntil([&] { return service->getContactModel()->rowCount() == 4; }));
    web.setAnswer("/v3/account/getUserStandardInfo",
                  WebAnswer::envelope(0, "", jsonOf(R"([{"userId":"u3","userName":"Alicia","userPhoto":"np"}])")));
    QSignalSpy invited(service, &ContactService::sigInviteJoinGroupInfo);
    QSignalSpy renamed(ConversationService::instance(), &ConversationService::sigUpdateFriendName);
    // The empty id stands beside a valid one, so the call still has something to ask for; just u3
    // may go into the request.
    service->getInviteUserInfo({"", "u3"});
    ASSERT_TRUE(invited.wait(10000));
    EXPECT_EQ(invited.first().first().toJsonArray().size(), 1);
    const auto requests = web.requests();
    auto asked = std::find_if(requests.begin(), requests.end(),
                              [](const auto &r) { return r.path == "/v3/account/getUserStandardInfo"; });
    ASSERT_NE(asked, requests.end());
    // An empty id would show up in the JSON body as two quotes side by side. The body is printed
    // when the check fails.
    EXPECT_EQ(asked->body.find("\"\""), std::string::npos) << asked->body;
    // The friend was listed as "Alice", and the fetched profile says "Alicia", so one rename is
    // announced, with the new name as its second argument. It is checked without a wait, so it has
    // to be out by the time the invitation signal arrives.
    ASSERT_EQ(renamed.count(), 1);
    EXPECT_EQ(renamed.first().at(1).toString(), "Alicia");
    auto *detail = qobject_cast<ContactModel *>(service->getContactDetail("u3"));
    ASSERT_NE(detail, nullptr);
    // The fetched photo also reaches the stored contact, not just the data passed on with the
    // signal.
    EXPECT_EQ(detail->getUserPhoto(), "np");
}
