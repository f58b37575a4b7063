// The contact manager's handlers on real contact and message databases: friend applications (1015), their
// acceptance online and offline (1016), removed applications (1048), removed friends (1019), the blacklist
// (1020) and per-friend settings (1011). Receipts are read from the loopback IM server.
#include "users_testsupport.h"

#include "appstate.h"
#include "cache/conversationmodel.h"
#include "cache/dao/chatmsgdao.h"
#include "cache/dao/conversationdao.h"
#include "cache/dao/conversationsettingdao.h"
#include "dao_contact_support.h"
#include "pinyinutil.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using tivora::test::countRows;
using tivora::test::frameOf;
using tivora::test::kOwn;
using tivora::test::profileOf;
using tivora::test::refuse;
using tivora::test::refuseNothing;
using tivora::test::settle;
using tivora::test::waitUntil;

namespace {

// The conversation id starts with the chat mode 1, which seedConversation also sets, and ends with
// kFriend. The acceptance test compares the handler's event message with this string, so changing
// kFriend alone breaks both that check and the seeded conversation.
constexpr int kFriend = 2002;
const QString kConversation = QStringLiteral("1__1001__2002");

// Each test builds a packet from JSON, passes it straight to a handler of the contact manager,
// then looks at four results: the stored rows, the recorded host signals, the last received time
// and the receipts that reached the server. Signals are checked as soon as the handler returns,
// while receipts are collected over the whole test and compared once at its end. A test therefore
// gives its frames distinct ids, and a frame that must not be confirmed is checked by its id being
// absent from that final list.
class ContactHandlersTest : public tivora::test::UsersTest
{
protected:
    // The signals are hooked only after the base fixture's own steps, on the manager that
    // contacts() then returns. Signals whose arguments are not a single JSON object do not fit the
    // recorder. The tests on removed applications and on friend settings watch those with a
    // QSignalSpy, so an empty signals_ says nothing about them.
    void SetUp() override
    {
        UsersTest::SetUp();
        connect();
        auto &m = contacts();
        // Every host signal, in emission order, with its object.
        const auto record = [this](const char *name) {
            // The lambda keeps the bare pointer to the name, which is sound as long as callers
            // pass string literals, since those live for the whole run.
            return [this, name](const QJsonObject &json) { signals_.push_back({name, json}); };
        };
        QObject::connect(&m, &Tivora::IM::TivoraContactManager::requestAddFriendResult, &context,
                         record("requestAddFriendResult"));
        QObject::connect(&m, &Tivora::IM::TivoraContactManager::addNewFriendApply, &context,
                         record("addNewFriendApply"));
        QObject::connect(&m, &Tivora::IM::TivoraContactManager::addNewContact, &context, record("addNewContact"));
        QObject::connect(&m, &Tivora::IM::TivoraContactManager::friendAcceptedResponse, &context,
                         record("friendAcceptedResponse"));
        QObject::connect(&m, &Tivora::IM::TivoraContactManager::requestAddFriendAcceptedResult, &context,
                         record("requestAddFriendAcceptedResult"));
        QObject::connect(&m, &Tivora::IM::TivoraContactManager::requestDeleteFriendResult, &context,
                         record("requestDeleteFriendResult"));
        QObject::connect(&m, &Tivora::IM::TivoraContactManager::deleteFriendResponse, &context,
                         record("deleteFriendResponse"));
        QObject::connect(&m, &Tivora::IM::TivoraContactManager::blacklistToFriendResponse, &context,
                         record("blacklistToFriendResponse"));
        QObject::connect(&m, &Tivora::IM::TivoraContactManager::friendToBlacklistResponse, &context,
                         record("friendToBlacklistResponse"));
        QObject::connect(&m, &Tivora::IM::TivoraContactManager::requestBlacklistToFriendResult, &context,
                         record("requestBlacklistToFriendResult"));
        QObject::connect(&m, &Tivora::IM::TivoraContactManager::requestFriendToBlacklistResult, &context,
                         record("requestFriendToBlacklistResult"));
    }

    // One recorded emission. The name is the label given to record(), so a wrong label in SetUp
    // would make a test report the wrong signal.
    struct Emitted
    {
        std::string name;
        QJsonObject json;
    };

    // Reduces the record to names, so that one comparison checks which signals came, how many
    // times and in what order. The JSON is then compared through signals_ by index, which is why
    // tests assert the names first: a missing signal would put the index out of range.
    std::vector<std::string> signalNames() const
    {
        std::vector<std::string> names;
        for (const Emitted &e : signals_)
            names.push_back(e.name);
        return names;
    }

    // Starts a new case: no signals, no received time.
    void nextCase()
    {
        // Stored rows, refused writes and collected receipts stay as they are. A case that needs a
        // certain row has to store it again.
        signals_.clear();
        tivora::test::nextPacketTime();
    }

    // The two times are read as a pair. A handler that moves the received time leaves it equal to
    // now(); one that does not leaves the older value, which is below now() because nextCase has
    // moved the packet time on.
    static long long now() { return tivora::test::packetTimeNow(); }
    static qint64 receivedTime() { return AppState::instance()->receivedMsgLastTime(); }

    // The two relation numbers work as pairs of sides, as the tests below show. In relationDelType
    // 1 means the own user removed the friend, 2 the friend removed the own user, 3 both and 0
    // neither. In relationType 1 stands for the own user's block, 2 for the friend's and 3 for
    // both. The user name is "Ann", so a row later named "Bob" must have been filled from the
    // served profile.
    static FriendEntity friendWith(int userId, int relationType, int relationDelType, int delFlag = 0)
    {
        FriendEntity f = tivora::test::friendOf(userId, QStringLiteral("Ann"));
        f.setRelationType(relationType);
        f.setRelationDelType(relationDelType);
        f.setDelFlag(delFlag);
        return f;
    }

    // Body of a friend application (1015). Which side the own user is on depends on the argument
    // order: application(kOwn, kFriend, ...) is the own user's request, application(2003, kOwn,
    // ...) one made to them.
    static QJsonObject application(int applicant, int approver, bool accepted, const QString &memo = QString())
    {
        return {{"applicantId", applicant},  {"applicantName", QStringLiteral("Applicant %1").arg(applicant)},
                {"applicantPhoto", "a.png"}, {"applyRemark", "let me in"},
                {"applicantMemo", memo},     {"isAccepted", accepted},
                {"applicantSex", 2},         {"applyTime", "2026-12-01T10:11:12.345"},
                {"approverId", approver},    {"approverName", "Approver"},
                {"approverPhoto", "b.png"}};
    }

    // Body of the answer to an application (1016). An auditStatus of 1 means accepted. The
    // applicant comes first, so answer(kFriend, kOwn, 1) is the own user accepting the friend's
    // application.
    static QJsonObject answer(int applicant, int approver, int auditStatus)
    {
        return {{"applicantId", applicant},  {"applicantName", "Applicant"}, {"applicantPhoto", "a.png"},
                {"approverId", approver},    {"approverName", "Approver"},   {"approverPhoto", "b.png"},
                {"auditStatus", auditStatus}};
    }

    // One message from the friend in the conversation, so its removal and renaming show.
    static void seedConversation()
    {
        // The ids are fixed, so seeding again replaces the message and the row count stays 1. The
        // message is later looked up by its msgId "777", not by its id "{seed}". A fatal assertion
        // can be used here because the function returns void, but it ends this function only and
        // not the calling test.
        ConversationEntity conversation;
        conversation.setId(kConversation);
        conversation.setUserId(kFriend);
        conversation.setChatMode(1);
        ChatMsgEntity message;
        message.setId(QStringLiteral("{seed}"));
        message.setMsgId(QStringLiteral("777"));
        message.setConversationId(kConversation);
        message.setFrom(kFriend);
        message.setTo(kOwn);
        message.setMsgType(QStringLiteral("txt"));
        message.setSenderName(QStringLiteral("Ann"));
        ASSERT_TRUE(ConversationDao().saveChatMsg(conversation, message));
    }

    // Counts the messages of the conversation, not the conversation's own row, which the removal
    // test looks up separately.
    static int conversationRows()
    {
        return countRows(tivoraSDK::tivoraMsgDatabase::instance(), QStringLiteral("ChatMsg"),
                         "ConversationId = '" + kConversation + "'");
    }

    // Filled by the lambdas made in SetUp and emptied by nextCase. Without that call the signals
    // of the previous case are still counted.
    std::vector<Emitted> signals_;
};

// Here the own user is the applicant. The last two arguments of frameOf that matter are the code
// and the reply: reply 1 marks the answer to a request from this device, and reply 0, the default,
// a copy of something done elsewhere. The cases differ in these two values and in isAccepted.
TEST_F(ContactHandlersTest, AddFriendAnswersToTheOwnApplication)
{
    serveProfile(profileOf(kFriend, QStringLiteral("Bob")));
    auto &m = contacts();

    // Refused by the approver: told, nothing written, not confirmed.
    m.ReceivedAddFriendResponse(
        AddFriendResponsePacket(frameOf(1015, 11, kOwn, kFriend, application(kOwn, kFriend, false), 0, 1)));
    ASSERT_EQ(signalNames(), std::vector<std::string>{"requestAddFriendResult"});
    EXPECT_EQ(signals_[0].json, (QJsonObject{{"code", 0}, {"reply", 1}}));
    // A friend without a row reads back with user id -1, and the other tests use the same check
    // for "nothing stored".
    EXPECT_EQ(storedFriend(kFriend).userId(), -1);

    // Accepted at once, the answer on this device: the profile fills the new friend.
    nextCase();
    // The application body carries no name "Bob", so finding it in the row shows that the profile
    // was fetched from the test server and used.
    m.ReceivedAddFriendResponse(
        AddFriendResponsePacket(frameOf(1015, 12, kOwn, kFriend, application(kOwn, kFriend, true), 0, 1)));
    FriendEntity row = storedFriend(kFriend);
    EXPECT_EQ(row.userName(), "Bob");
    EXPECT_EQ(row.relationType(), 0);
    EXPECT_EQ(row.relationDelType(), 0);
    EXPECT_EQ(signalNames(), std::vector<std::string>{"requestAddFriendResult"});
    EXPECT_LT(receivedTime(), now()) << "an answer with reply 1 keeps the received time";

    // The mirror from another device moves the received time and tells nobody.
    nextCase();
    // Starting from 3, both sides removed, makes the write visible: the row has to come back as 0.
    // The case before has already left a 0 there, which would prove nothing.
    ASSERT_TRUE(storeFriend(friendWith(kFriend, 0, 3)));
    m.ReceivedAddFriendResponse(
        AddFriendResponsePacket(frameOf(1015, 13, kOwn, kFriend, application(kOwn, kFriend, true))));
    EXPECT_EQ(storedFriend(kFriend).relationDelType(), 0);
    EXPECT_TRUE(signals_.empty());
    EXPECT_EQ(receivedTime(), now());

    // 653: already friends on the server; stored and confirmed silently.
    nextCase();
    // The row begins as deleted, with delFlag 1, and isAccepted is false in the packet. It still
    // has to end as a live friend, so code 653 counts as an acceptance whatever the body says.
    ASSERT_TRUE(storeFriend(friendWith(kFriend, 0, 2, 1)));
    m.ReceivedAddFriendResponse(
        AddFriendResponsePacket(frameOf(1015, 14, kOwn, kFriend, application(kOwn, kFriend, false), 653, 1)));
    row = storedFriend(kFriend);
    EXPECT_EQ(row.relationDelType(), 0);
    EXPECT_EQ(row.delFlag(), 0);
    EXPECT_TRUE(signals_.empty());

    // Another error: reported, logged, nothing stored.
    nextCase();
    // The body says accepted, so it is the code 700 that turns this answer into a failure. The
    // server's text reaches the host behind the prefix "addFriend error:".
    m.ReceivedAddFriendResponse(AddFriendResponsePacket(
        frameOf(1015, 15, kOwn, kFriend, application(kOwn, kFriend, true), 700, 1, QStringLiteral("bad"))));
    ASSERT_EQ(signalNames(), std::vector<std::string>{"requestAddFriendResult"});
    EXPECT_EQ(signals_[0].json, (QJsonObject{{"code", 700}, {"reply", 1}, {"error", "addFriend error:bad"}}));
    EXPECT_TRUE(log.waitForRecord("apid_1015"));

    // Frame 11, the refusal, and frame 15, the error 700, are missing because they are not
    // confirmed. Frame 14 is present although its code is not 0, since 653 is handled as a
    // success.
    EXPECT_EQ(receiptsSettled(), (std::vector<long long>{12, 13, 14}));
}

// Here the own user is the approver. No profile is served in this test, so whatever is stored
// about an applicant has to come from the packet itself.
TEST_F(ContactHandlersTest, AddFriendApplicationsToTheOwnUser)
{
    auto &m = contacts();
    // Not accepted, no row: the profile fetch fails too, and the applicant is still stored under its id.
    m.ReceivedAddFriendResponse(AddFriendResponsePacket(frameOf(1015, 21, 2003, kOwn, application(2003, kOwn, false))));
    FriendEntity row = storedFriend(2003);
    EXPECT_EQ(row.userId(), 2003);
    // An applicant who is not yet accepted is stored as a friend row with 3, a friend on neither
    // side. The accepted one further down gets 0.
    EXPECT_EQ(row.relationDelType(), 3);
    NewFriendApplyEntity apply = FriendDao().getNewFriendApplyById(2003);
    EXPECT_EQ(apply.auditStatus(), 0);
    EXPECT_EQ(apply.applyRemark(), "let me in");
    EXPECT_FALSE(apply.isReaded());
    ASSERT_EQ(signalNames(), std::vector<std::string>{"addNewFriendApply"});
    // The host gets a selection of the packet's fields: the memo and the three approver fields are
    // left out.
    EXPECT_EQ(signals_[0].json, (QJsonObject{{"applicantId", 2003},
                                             {"applicantName", "Applicant 2003"},
                                             {"applicantPhoto", "a.png"},
                                             {"applyRemark", "let me in"},
                                             {"isAccepted", false},
                                             {"applyTime", "2026-12-01T10:11:12.345"},
                                             {"applicantSex", 2}}));
    EXPECT_EQ(receivedTime(), now());

    // Accepted at once: the contact comes first, under the memo.
    nextCase();
    m.ReceivedAddFriendResponse(
        AddFriendResponsePacket(frameOf(1015, 22, 2004, kOwn, application(2004, kOwn, true, QStringLiteral("Memo")))));
    // The applicantMemo "Memo" becomes the remark. The pinyin code is made from it and not from
    // "Applicant 2004", and the host sees it as userName, so the contact is listed and sorted
    // under the memo from the start.
    row = storedFriend(2004);
    EXPECT_EQ(row.relationDelType(), 0);
    EXPECT_EQ(row.userRemark(), "Memo");
    EXPECT_EQ(row.userPinyinCode(), PinyinUtil::toPinyin(QStringLiteral("Memo")));
    EXPECT_EQ(FriendDao().getNewFriendApplyById(2004).auditStatus(), 1);
    ASSERT_EQ(signalNames(), (std::vector<std::string>{"addNewContact", "addNewFriendApply"}));
    EXPECT_EQ(
        signals_[0].json,
        (QJsonObject{
            {"userId", 2004}, {"userName", "Memo"}, {"pinyinCode", row.userPinyinCode()}, {"headPhoto", "a.png"}}));
    EXPECT_TRUE(signals_[1].json.value("isAccepted").toBool());

    // Blacklisted applicants (1 or 3) are dropped silently; so is an application between two other users.
    nextCase();
    ASSERT_TRUE(storeFriend(friendWith(2005, 1, 0)));
    ASSERT_TRUE(storeFriend(friendWith(2006, 3, 0)));
    m.ReceivedAddFriendResponse(AddFriendResponsePacket(frameOf(1015, 23, 2005, kOwn, application(2005, kOwn, false))));
    m.ReceivedAddFriendResponse(AddFriendResponsePacket(frameOf(1015, 24, 2006, kOwn, application(2006, kOwn, true))));
    m.ReceivedAddFriendResponse(AddFriendResponsePacket(frameOf(1015, 25, 2007, 9999, application(2007, 9999, true))));
    EXPECT_TRUE(log.waitForRecord("is neither the applicant 2007 nor the approver 9999"));
    // An application without a row reads back with applyUserId 0, unlike a missing friend, whose
    // user id is -1.
    EXPECT_EQ(FriendDao().getNewFriendApplyById(2005).applyUserId(), 0);
    EXPECT_EQ(storedFriend(2006).relationDelType(), 0);
    EXPECT_EQ(storedFriend(2007).userId(), -1);
    EXPECT_TRUE(signals_.empty());

    // A refused write is not confirmed and tells nobody.
    ASSERT_TRUE(refuse(TivoraContactDatabase::instance(), "INSERT", "NewFriendApply", "1"));
    // Nothing lifts the refusal within this test, so any case added after this point could not
    // store a new application.
    m.ReceivedAddFriendResponse(AddFriendResponsePacket(frameOf(1015, 26, 2008, kOwn, application(2008, kOwn, false))));
    EXPECT_TRUE(signals_.empty());

    EXPECT_EQ(receiptsSettled(), (std::vector<long long>{21, 22}));
}

// Online acceptance touches two databases: the friend and the application in the contact database,
// the event message and its conversation in the message database. The receipt and the signal
// depend on both, as the last case shows.
TEST_F(ContactHandlersTest, AcceptanceOnlineWritesTheFriendTheEventMessageAndTellsTheHost)
{
    serveProfile(profileOf(kFriend, QStringLiteral("Bob")));
    // The application starts with status 0, so the 1 read after the handler shows that accepting
    // also settles the pending application.
    ASSERT_TRUE(FriendDao().saveNewFriendApply(tivora::test::applyOf(kFriend, 0)));
    auto &m = contacts();

    // The own user accepted on this device.
    m.ReceivedAddFriendAcceptedResponse(
        AddFriendAcceptedResponsePacket(frameOf(1016, 31, kOwn, kFriend, answer(kFriend, kOwn, 1), 0, 1)));
    const FriendEntity row = storedFriend(kFriend);
    EXPECT_EQ(row.relationDelType(), 0);
    EXPECT_EQ(row.userName(), "Bob");
    EXPECT_EQ(row.createTime().toMSecsSinceEpoch(), now());
    EXPECT_EQ(FriendDao().getNewFriendApplyById(kFriend).auditStatus(), 1);
    // The message is found by its msgId, which is the packet's id 31. Its own id is a separate
    // value that begins with a brace. The fixed text tells the user that the two are now friends
    // and invites them to say hello.
    const ChatMsgEntity event = ChatMsgDao().getChatMsg(QStringLiteral("31"));
    EXPECT_EQ(event.conversationId(), kConversation);
    EXPECT_EQ(event.msgType(), "cmd");
    EXPECT_EQ(event.msgContent(), QStringLiteral("你们已经成为好友，去打个招呼吧"));
    EXPECT_EQ(event.from(), kOwn);
    EXPECT_EQ(event.to(), kFriend);
    EXPECT_EQ(event.msgTime(), now());
    EXPECT_EQ(event.msgState(), 3);
    EXPECT_TRUE(event.isReaded());
    EXPECT_FALSE(event.isSyncMsg());
    EXPECT_EQ(event.senderName(), "Bob");
    EXPECT_TRUE(event.id().startsWith('{'));
    const QJsonObject body = QJsonDocument::fromJson(event.msgBody().toUtf8()).object();
    EXPECT_EQ(body.value("api").toString(), "Test");
    EXPECT_EQ(body.value("approverId").toInt(), kOwn);
    const ConversationEntity conversation = ConversationDao().getConversationEntity(kConversation);
    EXPECT_EQ(conversation.unreadCount(), 1);
    EXPECT_EQ(conversation.lastMessageTime(), now());
    ASSERT_EQ(signalNames(), std::vector<std::string>{"requestAddFriendAcceptedResult"});
    EXPECT_EQ(signals_[0].json, (QJsonObject{{"code", 0}, {"auditStatus", 1}, {"friendId", kFriend}}));
    EXPECT_LT(receivedTime(), now());
    // The cached conversation model is polled for instead of being checked once, so the test does
    // not depend on it being there when the handler returns.
    EXPECT_TRUE(waitUntil([] { return TivoraRuntimeCache::instance()->getConversationModel(kConversation); }));

    // Accepted on another device: a mirror, told as a response, its event message synchronised.
    nextCase();
    m.ReceivedAddFriendAcceptedResponse(
        AddFriendAcceptedResponsePacket(frameOf(1016, 32, kOwn, kFriend, answer(kFriend, kOwn, 1))));
    // Reply 0 changes three things against the case before: the message is marked as synchronised,
    // the signal is friendAcceptedResponse and not the request's result, and the received time
    // moves.
    EXPECT_TRUE(ChatMsgDao().getChatMsg(QStringLiteral("32")).isSyncMsg());
    EXPECT_EQ(signalNames(), std::vector<std::string>{"friendAcceptedResponse"});
    EXPECT_EQ(receivedTime(), now());

    // Not accepted, an error, or between two other users: nothing stored.
    nextCase();
    m.ReceivedAddFriendAcceptedResponse(
        AddFriendAcceptedResponsePacket(frameOf(1016, 33, 2010, kOwn, answer(kOwn, 2010, 0))));
    m.ReceivedAddFriendAcceptedResponse(AddFriendAcceptedResponsePacket(
        frameOf(1016, 34, kOwn, 2011, answer(2011, kOwn, 1), 700, 1, QStringLiteral("nope"))));
    m.ReceivedAddFriendAcceptedResponse(
        AddFriendAcceptedResponsePacket(frameOf(1016, 35, 2012, 2013, answer(2012, 2013, 1))));
    // One signal for three packets. Frame 33 (status 0) and frame 35 (the own user on neither
    // side) are silent, and only the error with reply 1 is reported. Its text "nope" is passed on
    // without a prefix, and the friendId of the successful result is absent.
    ASSERT_EQ(signalNames(), std::vector<std::string>{"requestAddFriendAcceptedResult"});
    EXPECT_EQ(signals_[0].json, (QJsonObject{{"code", 700}, {"auditStatus", 1}, {"error", "nope"}}));
    EXPECT_TRUE(log.waitForRecord("apid_1016"));
    for (int id : {2010, 2011, 2012, 2013})
        EXPECT_EQ(storedFriend(id).userId(), -1) << id;
    EXPECT_TRUE(ChatMsgDao().getChatMsg(QStringLiteral("33")).id().isEmpty());

    // The event message refused: the friend stays, nothing is confirmed or told.
    ASSERT_TRUE(refuse(tivoraSDK::tivoraMsgDatabase::instance(), "INSERT", "ChatMsg", "1"));
    ASSERT_TRUE(storeFriend(friendWith(2014, 0, 3)));
    // The friend goes from 3 to 0 although the message cannot be stored, so the friend write is
    // not undone when the later step fails.
    m.ReceivedAddFriendAcceptedResponse(
        AddFriendAcceptedResponsePacket(frameOf(1016, 36, kOwn, 2014, answer(2014, kOwn, 1))));
    EXPECT_EQ(storedFriend(2014).relationDelType(), 0);
    // The one signal is still the error 700 from the case above, since nextCase was not called in
    // between. A second one would mean that the failed acceptance had been told to the host.
    EXPECT_EQ(signalNames().size(), 1u);

    EXPECT_EQ(receiptsSettled(), (std::vector<long long>{31, 32}));
}

// The offline handler works on what is already stored: it neither creates nor repairs a friend,
// emits none of the recorded signals and sends no receipt. The stored rows cover relationDelType
// 0, 1 and 3, user 2022 has none, and only the friend with 0 gets the message.
TEST_F(ContactHandlersTest, AcceptanceOfflineOnlyAddsTheEventMessageOfAKnownFriend)
{
    auto &m = contacts();
    ASSERT_TRUE(storeFriend(friendWith(kFriend, 0, 0)));
    ASSERT_TRUE(storeFriend(friendWith(2020, 0, 1)));
    ASSERT_TRUE(storeFriend(friendWith(2021, 0, 3)));
    m.ReceivedAddFriendAcceptedOffline(
        AddFriendAcceptedResponsePacket(frameOf(1016, 41, kOwn, kFriend, answer(kFriend, kOwn, 1), 0, 1)));
    m.ReceivedAddFriendAcceptedOffline(
        AddFriendAcceptedResponsePacket(frameOf(1016, 42, kOwn, 2020, answer(2020, kOwn, 1))));
    m.ReceivedAddFriendAcceptedOffline(
        AddFriendAcceptedResponsePacket(frameOf(1016, 43, kOwn, 2021, answer(2021, kOwn, 1))));
    m.ReceivedAddFriendAcceptedOffline(
        AddFriendAcceptedResponsePacket(frameOf(1016, 44, kOwn, 2022, answer(2022, kOwn, 1))));
    // This frame names the same friend as frame 41, who did get a message, so the code 700 is what
    // stops it.
    m.ReceivedAddFriendAcceptedOffline(
        AddFriendAcceptedResponsePacket(frameOf(1016, 45, kOwn, kFriend, answer(kFriend, kOwn, 1), 700, 1)));
    EXPECT_FALSE(ChatMsgDao().getChatMsg(QStringLiteral("41")).id().isEmpty());
    for (const char *id : {"42", "43", "44", "45"})
        EXPECT_TRUE(ChatMsgDao().getChatMsg(QString::fromLatin1(id)).id().isEmpty()) << id;
    EXPECT_EQ(storedFriend(2022).userId(), -1);
    EXPECT_EQ(receivedTime(), now()) << "moved whatever the reply";
    EXPECT_TRUE(signals_.empty());
    EXPECT_TRUE(log.waitForRecord("apid_1016"));
    EXPECT_TRUE(waitUntil([] { return TivoraRuntimeCache::instance()->getConversationModel(kConversation); }));
    EXPECT_TRUE(receiptsSettled().empty());
}

// The handler's second argument decides about the receipt: frame 52 is handled with true and
// confirmed, frame 53 with false and not, though both delete, move the received time and emit the
// signal.
TEST_F(ContactHandlersTest, RemovedApplicationsOnlineAndOffline)
{
    auto &m = contacts();
    QSignalSpy removed(&m, &Tivora::IM::TivoraContactManager::deleteFriendApplyResponse);
    for (int id : {7, 3, 8})
        ASSERT_TRUE(FriendDao().saveNewFriendApply(tivora::test::applyOf(id)));
    const auto packet = [](long long id, int userId, const QJsonArray &ids) {
        // The sender is the own user in all three packets, so frame 51 is turned down because of
        // the userId in its body.
        return DeleteFriendApplyPacket(frameOf(1048, id, kOwn, 7, {{"userId", userId}, {"friendIds", ids}}));
    };
    m.ReceivedDeleteFriendApplyResponse(packet(51, 9999, {7}), true);
    EXPECT_EQ(FriendDao().getNewFriendApplyById(7).applyUserId(), 7) << "another user's removal is ignored";
    // Id 7 is listed twice. Its second removal finds no row and does no harm, and the signal
    // passes the list on as received, with the duplicate.
    m.ReceivedDeleteFriendApplyResponse(packet(52, kOwn, {7, 3, 7}), true);
    EXPECT_EQ(FriendDao().getNewFriendApplyById(7).applyUserId(), 0);
    EXPECT_EQ(FriendDao().getNewFriendApplyById(3).applyUserId(), 0);
    EXPECT_EQ(receivedTime(), now());
    // Only the time is moved on, which is enough to see frame 53 move the received time again. The
    // spy keeps counting over both packets, so the two lists are compared by position afterwards.
    tivora::test::nextPacketTime();
    m.ReceivedDeleteFriendApplyResponse(packet(53, kOwn, {8}), false);
    EXPECT_EQ(FriendDao().getNewFriendApplyById(8).applyUserId(), 0);
    EXPECT_EQ(receivedTime(), now());
    ASSERT_EQ(removed.count(), 2);
    EXPECT_EQ(removed.at(0).at(0).value<QList<int>>(), (QList<int>{7, 3, 7}));
    EXPECT_EQ(removed.at(1).at(0).value<QList<int>>(), (QList<int>{8}));
    EXPECT_EQ(receiptsSettled(), (std::vector<long long>{52}));
}

// In a removal packet userId is the one who removes and friendId the one removed. The handler adds
// the remover's side to relationDelType: 1 for the own user, 2 for the other. When the sum reaches
// 3, delFlag becomes 1.
TEST_F(ContactHandlersTest, FriendRemovalByTheOwnUserAndByTheOther)
{
    auto &m = contacts();
    const auto removal = [](long long id, int from, int userId, int friendId, int reply = 0, int code = 0) {
        return DeleteFriendPacket(frameOf(1019, id, from, 0, {{"userId", userId}, {"friendId", friendId}, {"type", 1}},
                                          code, reply, code ? QStringLiteral("gone") : QString()));
    };

    // The own user removes a friend who had already removed them: both sides gone, conversation deleted.
    ASSERT_TRUE(storeFriend(friendWith(kFriend, 0, 2)));
    // Seeding first gives the later count of 0 a meaning: there was a message, and the own user's
    // removal deleted it together with the conversation row.
    seedConversation();
    m.ReceivedDeleteFriendResponse(removal(61, kOwn, kOwn, kFriend, 1));
    FriendEntity row = storedFriend(kFriend);
    EXPECT_EQ(row.relationDelType(), 3);
    EXPECT_EQ(row.delFlag(), 1);
    EXPECT_EQ(conversationRows(), 0);
    EXPECT_TRUE(ConversationDao().getConversationEntity(kConversation).id().isEmpty());
    ASSERT_EQ(signalNames(), std::vector<std::string>{"requestDeleteFriendResult"});
    EXPECT_EQ(signals_[0].json, (QJsonObject{{"code", 0}, {"friendId", kFriend}}));
    EXPECT_LT(receivedTime(), now());

    // The mirror from another device: 0 becomes 1, told as a response.
    nextCase();
    ASSERT_TRUE(storeFriend(friendWith(kFriend, 0, 0)));
    m.ReceivedDeleteFriendResponse(removal(62, kOwn, kOwn, kFriend));
    EXPECT_EQ(storedFriend(kFriend).relationDelType(), 1);
    EXPECT_EQ(signalNames(), std::vector<std::string>{"deleteFriendResponse"});
    EXPECT_EQ(receivedTime(), now());

    // The other user removes the own user: the conversation stays, nobody is told.
    struct Case
    {
        int before, delFlag, after, delFlagAfter;
        bool confirmed;
    };
    long long id = 70;
    std::vector<long long> expectedReceipts{61, 62};
    // The other's side is 2, so 0 becomes 2 and 1 becomes 3. Rows already at 2 or 3 have that side
    // set: nothing changes, the received time stays and no receipt is sent. The ids run from 71 to
    // 74, and 71 and 72 are the ones confirmed.
    for (const Case &c :
         std::vector<Case>{{0, 0, 2, 0, true}, {1, 0, 3, 1, true}, {2, 0, 2, 0, false}, {3, 1, 3, 1, false}}) {
        nextCase();
        ASSERT_TRUE(storeFriend(friendWith(kFriend, 0, c.before, c.delFlag)));
        seedConversation();
        m.ReceivedDeleteFriendResponse(removal(++id, kFriend, kFriend, kOwn));
        row = storedFriend(kFriend);
        EXPECT_EQ(row.relationDelType(), c.after) << c.before;
        EXPECT_EQ(row.delFlag(), c.delFlagAfter) << c.before;
        EXPECT_EQ(conversationRows(), 1) << c.before;
        EXPECT_TRUE(signals_.empty()) << c.before;
        if (c.confirmed)
            EXPECT_EQ(receivedTime(), now()) << c.before;
        else
            EXPECT_LT(receivedTime(), now()) << c.before;
        if (c.confirmed)
            expectedReceipts.push_back(id);
    }

    // Without a stored row nothing is written, and the removal goes on.
    nextCase();
    // A missing row is treated unlike a side that is already set: both packets are confirmed, and
    // the own user's request still gets its result. The single signal belongs to frame 81.
    m.ReceivedDeleteFriendResponse(removal(81, kOwn, kOwn, 2030, 1));
    m.ReceivedDeleteFriendResponse(removal(82, 2031, 2031, kOwn));
    EXPECT_EQ(signalNames(), std::vector<std::string>{"requestDeleteFriendResult"});
    expectedReceipts.insert(expectedReceipts.end(), {81, 82});

    // Errors reach the host only as answers to the own request.
    nextCase();
    // The two packets differ only in the reply. Frame 91 with reply 0 is dropped without a signal,
    // frame 92 with reply 1 is reported, and neither is confirmed.
    m.ReceivedDeleteFriendResponse(removal(91, kOwn, kOwn, kFriend, 0, 700));
    m.ReceivedDeleteFriendResponse(removal(92, kOwn, kOwn, kFriend, 1, 700));
    ASSERT_EQ(signalNames(), std::vector<std::string>{"requestDeleteFriendResult"});
    EXPECT_EQ(signals_[0].json,
              (QJsonObject{{"code", 700}, {"error", "deleteFriend error:gone"}, {"friendId", kFriend}}));
    EXPECT_TRUE(log.waitForRecord("apid_1019"));

    // A refused write is not confirmed.
    ASSERT_TRUE(storeFriend(friendWith(kFriend, 0, 0)));
    // The row has to be stored before the refusal is set up. Refusing INSERT is enough to hold
    // back a change to an existing row, so relationDelType stays 0 where the removal would have
    // made it 2.
    ASSERT_TRUE(refuse(TivoraContactDatabase::instance(), "INSERT", "Friend", "1"));
    m.ReceivedDeleteFriendResponse(removal(93, kFriend, kFriend, kOwn));
    EXPECT_EQ(storedFriend(kFriend).relationDelType(), 0);

    EXPECT_EQ(receiptsSettled(), expectedReceipts);
}

// In the packet relationType is the wish, 1 to block and 0 to unblock, while in the stored row it
// is the state of both sides. The table gives the state before and after for each wish.
TEST_F(ContactHandlersTest, BlacklistTransitionsAndTheirSignals)
{
    auto &m = contacts();
    const auto change = [](long long id, int from, int userId, int friendId, int relationType, int reply = 0,
                           int code = 0) {
        return UpdateFriendRelationPacket(
            frameOf(1020, id, from, 0, {{"relationType", relationType}, {"userId", userId}, {"friendId", friendId}},
                    code, reply, code ? QStringLiteral("blocked") : QString()));
    };
    struct Case
    {
        bool own;
        int relationType, before, after;
    };
    // The own user's change touches the 1 and leaves the friend's 2 alone: blocking turns 2 into 3
    // and 0 into 1, unblocking turns 3 into 2 and leaves 2 as it is. A block by the friend adds
    // the 2, so 1 becomes 3 and 0 becomes 2.
    const std::vector<Case> cases{
        {true, 0, 1, 0}, {true, 0, 2, 2},  {true, 0, 3, 2},  {true, 0, 0, 0},  {true, 1, 2, 3},
        {true, 1, 0, 1}, {false, 0, 3, 0}, {false, 0, 1, 0}, {false, 1, 1, 3}, {false, 1, 0, 2},
    };
    long long id = 100;
    std::vector<long long> receipts;
    for (const Case &c : cases) {
        nextCase();
        ASSERT_TRUE(storeFriend(friendWith(kFriend, c.before, 0)));
        ++id;
        if (c.own)
            m.ReceivedUpdateFriendRelationResponse(change(id, kOwn, kOwn, kFriend, c.relationType));
        else
            m.ReceivedUpdateFriendRelationResponse(change(id, kFriend, kFriend, kOwn, c.relationType));
        // Each case is confirmed, also those that leave the state as it was, such as 2 to 2. This
        // differs from friend removals, where a change without effect gets no receipt.
        receipts.push_back(id);
        EXPECT_EQ(storedFriend(kFriend).relationType(), c.after) << c.own << c.relationType << c.before;
        EXPECT_EQ(receivedTime(), now());
        if (c.own) {
            ASSERT_EQ(signals_.size(), 1u);
            // Both signals carry the same JSON, so the name is the only thing that tells the host
            // whether the friend was blocked or released.
            EXPECT_EQ(signals_[0].name, c.relationType ? "friendToBlacklistResponse" : "blacklistToFriendResponse");
            EXPECT_EQ(signals_[0].json, (QJsonObject{{"code", 0}, {"friendId", kFriend}}));
        } else {
            EXPECT_TRUE(signals_.empty());
        }
    }

    // The answer to the own request.
    nextCase();
    ASSERT_TRUE(storeFriend(friendWith(kFriend, 0, 0)));
    m.ReceivedUpdateFriendRelationResponse(change(201, kOwn, kOwn, kFriend, 1, 1));
    receipts.push_back(201);
    EXPECT_EQ(signalNames(), std::vector<std::string>{"requestFriendToBlacklistResult"});

    // 608 from the own user: already off the blacklist; told twice.
    nextCase();
    ASSERT_TRUE(storeFriend(friendWith(kFriend, 1, 0)));
    // Code 608 is turned into a success: the stored 1 becomes 0 and the host reads code 0, with no
    // friendId in either signal.
    m.ReceivedUpdateFriendRelationResponse(change(202, kOwn, kOwn, kFriend, 0, 1, 608));
    receipts.push_back(202);
    EXPECT_EQ(storedFriend(kFriend).relationType(), 0);
    ASSERT_EQ(signalNames(),
              (std::vector<std::string>{"requestBlacklistToFriendResult", "requestBlacklistToFriendResult"}));
    EXPECT_EQ(signals_[0].json, (QJsonObject{{"code", 0}}));
    EXPECT_EQ(signals_[1].json, (QJsonObject{{"code", 0}}));
    // The same for a user without a row writes none.
    m.ReceivedUpdateFriendRelationResponse(change(203, kOwn, kOwn, 2040, 0, 0, 608));
    receipts.push_back(203);
    EXPECT_EQ(storedFriend(2040).userId(), -1);

    // Another error is reported in the signal, nothing stored.
    nextCase();
    // The row is at 0 from the 608 case. This error is not confirmed, and its text is put behind
    // the name of the handler.
    m.ReceivedUpdateFriendRelationResponse(change(204, kOwn, kOwn, kFriend, 1, 1, 700));
    ASSERT_EQ(signalNames(), std::vector<std::string>{"requestFriendToBlacklistResult"});
    EXPECT_EQ(signals_[0].json.value("code").toInt(), 700);
    EXPECT_EQ(signals_[0].json.value("error").toString(),
              "TivoraContactManager::ReceivedUpdateFriendRelationResponse error:blocked");
    EXPECT_TRUE(log.waitForRecord("apid_1020"));

    // No row and no profile: "friend is null", nothing told.
    nextCase();
    m.ReceivedUpdateFriendRelationResponse(change(205, 2041, 2041, kOwn, 1));
    // The -1 in the record is the id of the empty friend that was looked up, not the sender 2041.
    // The message id is the way to find the packet.
    EXPECT_TRUE(log.waitForRecord("friend is null userId:-1, msgId:205"));
    EXPECT_TRUE(signals_.empty());

    // The list holds 101 to 110 from the table, then 201, 202 and 203. Frames 204 (error 700) and
    // 205 (no friend found) must be absent.
    EXPECT_EQ(receiptsSettled(), receipts);
}

// One packet type carries three settings, told apart by setType: 1 pins the conversation to the
// top, 2 is do-not-disturb and 3 the remark. The value is a string in all three.
TEST_F(ContactHandlersTest, FriendSettingsRemarkTopAndDoNotDisturb)
{
    auto &m = contacts();
    const auto setting = [](long long id, int userId, int setType, const QString &content) {
        return UpdateFriendSetPacket(
            frameOf(1011, id, kOwn, kFriend,
                    {{"userId", userId}, {"friendId", kFriend}, {"setType", setType}, {"content", content}}));
    };
    QSignalSpy renamed(&m, &Tivora::IM::TivoraContactManager::contactNameChanged);
    ASSERT_TRUE(storeFriend(friendWith(kFriend, 0, 0)));
    // The seeded message carries the sender name "Ann", so the test can see that a new remark also
    // rewrites the names in messages already stored.
    seedConversation();

    m.ReceivedUpdateFriendSetPacketResponse(setting(301, kOwn, 3, QStringLiteral("Pal")));
    EXPECT_EQ(storedFriend(kFriend).userRemark(), "Pal");
    EXPECT_EQ(storedFriend(kFriend).userPinyinCode(), PinyinUtil::toPinyin("Pal"));
    EXPECT_EQ(ChatMsgDao().getChatMsg(QStringLiteral("777")).senderName(), "Pal");
    // An empty remark shows the name again.
    m.ReceivedUpdateFriendSetPacketResponse(setting(302, kOwn, 3, QString()));
    EXPECT_TRUE(storedFriend(kFriend).userRemark().isEmpty());
    EXPECT_EQ(ChatMsgDao().getChatMsg(QStringLiteral("777")).senderName(), "Ann");
    ASSERT_EQ(renamed.count(), 2);
    EXPECT_EQ(renamed.at(0), (QList<QVariant>{kFriend, "Pal", PinyinUtil::toPinyin("Pal"), true}));
    EXPECT_EQ(renamed.at(1), (QList<QVariant>{kFriend, "Ann", PinyinUtil::toPinyin("Ann"), true}));

    // Do-not-disturb without a setting row makes one; the cached conversation follows.
    tivoraSDK::ConversationModel *model = TivoraRuntimeCache::instance()->createConversationModel(
        ChatModeClass::ChatMode(1), ChatTypeClass::ChatType(0), kFriend, kConversation);
    // The model has to exist before the setting arrives. The later checks then show the handler
    // updating a cached conversation, not a model that read the new value when it was created.
    ASSERT_NE(model, nullptr);
    m.ReceivedUpdateFriendSetPacketResponse(setting(303, kOwn, 2, QStringLiteral("1")));
    ConversationSettingEntity row = ConversationSettingDao().getConversationSettingEntity(kConversation);
    EXPECT_EQ(row.msgItemId(), kFriend);
    EXPECT_EQ(row.userId(), kOwn);
    EXPECT_EQ(row.itemType(), 1);
    EXPECT_EQ(row.doNotDisturb(), 1);
    // The new row starts unpinned: its top time is the epoch, the same value that an unpin writes
    // further down.
    EXPECT_EQ(row.topTime().toMSecsSinceEpoch(), 0);
    EXPECT_EQ(model->getDoNotDisturb(), 1);
    // Top "1" is the packet time, anything else the epoch; the existing row keeps its do-not-disturb.
    m.ReceivedUpdateFriendSetPacketResponse(setting(304, kOwn, 1, QStringLiteral("1")));
    row = ConversationSettingDao().getConversationSettingEntity(kConversation);
    EXPECT_EQ(row.topTime().toMSecsSinceEpoch(), now());
    EXPECT_EQ(row.doNotDisturb(), 1);
    EXPECT_EQ(model->getTopTime().toMSecsSinceEpoch(), now());
    m.ReceivedUpdateFriendSetPacketResponse(setting(305, kOwn, 1, QStringLiteral("yes")));
    EXPECT_EQ(ConversationSettingDao().getConversationSettingEntity(kConversation).topTime().toMSecsSinceEpoch(), 0);

    // An existing row keeps its other values.
    m.ReceivedUpdateFriendSetPacketResponse(setting(306, kOwn, 2, QStringLiteral("0")));
    row = ConversationSettingDao().getConversationSettingEntity(kConversation);
    EXPECT_EQ(row.doNotDisturb(), 0);
    EXPECT_EQ(row.itemType(), 1);
    EXPECT_EQ(model->getDoNotDisturb(), 0);
    // Do-not-disturb goes back to 1 because the three packets that follow all ask for 0. If one of
    // them were stored, the final check for 1 would fail.
    m.ReceivedUpdateFriendSetPacketResponse(setting(309, kOwn, 2, QStringLiteral("1")));

    // Another user's setting, an unknown kind and a refused write are not confirmed.
    m.ReceivedUpdateFriendSetPacketResponse(setting(310, 9999, 2, QStringLiteral("0")));
    m.ReceivedUpdateFriendSetPacketResponse(setting(307, kOwn, 9, QStringLiteral("0")));
    ASSERT_TRUE(refuse(tivoraSDK::tivoraMsgDatabase::instance(), "INSERT", "ConversationSetting", "1"));
    m.ReceivedUpdateFriendSetPacketResponse(setting(308, kOwn, 2, QStringLiteral("0")));
    // The row already exists, yet refusing INSERT keeps it from changing, so the setting is saved
    // through an INSERT as well.
    EXPECT_EQ(ConversationSettingDao().getConversationSettingEntity(kConversation).doNotDisturb(), 1);
    // Frame 309 is sent before 310, 307 and 308, which is why the list ends with it. Those three
    // are the foreign user, the unknown setType 9 and the refused write.
    EXPECT_EQ(receiptsSettled(), (std::vector<long long>{301, 302, 303, 304, 305, 306, 309}));
}

} // namespace
