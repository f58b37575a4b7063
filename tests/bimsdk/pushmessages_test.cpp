// The message pushes, sent as frames by the pipeline peer to a logged-in engine with a real encrypted store: new
// messages online and offline (stored, acknowledged with their sequence, reported once), recalls, read receipts,
// message updates and the server's acknowledgements of the user's own messages and updates.

#include "bimsdk/bimmanager.h"
#include "bimsdk/enginetimings.h"
#include "bimsdk/jsontext.h"
#include "logcapture.h"
#include "pushtestsupport.h"

#include "bimsdk/cache/dao/messagedao.h"
#include "bimsdk/cache/localdatabase.h"
#include "bimsdk/cache/sqlitepool.h"
#include "bimsdk/network/protocolmanager_p.h"
#include "bimsdk/sdkcontext.h"
#include "bimsdk/threadpool.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Brevanto::IM;
using namespace std::chrono_literals;
using pipelinetest::Event;
using pipelinetest::Recorder;
using pushtest::PushTest;
using pushtest::SentFrame;
namespace fs = std::filesystem;

namespace {

// A one-element text message from `from` to `to` (or to the group), as the server pushes it.
Json::Value pushedMessage(const std::string &msgId, const std::string &from, const std::string &to, bool group,
                          int64_t sequence)
{
    Json::Value message;
    message["msgId"] = msgId;
    message["fromId"] = from;
    // Exactly one of the two keys is set, so the shape of the body tells a group message from a
    // one-to-one message.
    message[group ? "groupId" : "toId"] = to;
    // The time grows with the sequence, so the message with the higher sequence is also the later
    // one. Sequence 42 gives 1700000000042, which the conversation row is checked against below.
    message["msgTime"] = Json::Int64(1700000000000LL + sequence);
    message["msgRandom"] = 12345678;
    message["msgSequence"] = Json::Int64(sequence);
    // Appending to a null value turns it into an array, so msgBody becomes an array of one
    // element.
    message["msgBody"].append(servicetest::json(R"({"msgContent":{"text":"hi"},"msgType":1})"));
    return message;
}

std::string text(const Json::Value &value)
{
    // The tests compare whole report lines as text, so the pushed body and the expected body must
    // both come from this one writer. Key order and spacing would otherwise decide the result.
    return writeCompactJson(value);
}

// The frames of one command the engine wrote.
std::vector<Json::Value> bodiesOf(const std::vector<SentFrame> &frames, std::uint16_t command)
{
    // The frames keep the order in which they were written. Frames from before the latest push are
    // included too, unless the peer's list was cleared, so a repeated acknowledgement shows up as
    // a second body.
    std::vector<Json::Value> bodies;
    for (const SentFrame &frame : frames)
        if (frame.command == command)
            bodies.push_back(frame.body);
    return bodies;
}

struct NewMessageCase
{
    const char *name;
    std::uint16_t command;
    bool group;
    // The command the engine's answer is expected under. It differs between a live push and an
    // offline one, for example 1046 for 1103 and 1146 for 1108.
    std::uint16_t ackCommand;
    const char *conversationId;
    const char *sequenceQuery; // where the store keeps the stream's last sequence (under the receiver's id)
};

// GoogleTest finds this overload through the namespace of the struct, so it must stay beside the
// type. Without it a failing case would be printed as raw bytes instead of by its name.
void PrintTo(const NewMessageCase &c, std::ostream *out)
{
    *out << c.name;
}

class NewMessage : public PushTest, public testing::WithParamInterface<NewMessageCase>
{};

} // namespace

// Pushes one message twice. The first delivery must leave a message row, a stream cursor, a
// conversation row, one acknowledgement and two events; the second must add an acknowledgement and
// nothing else.
TEST_P(NewMessage, IsStoredAcknowledgedWithItsSequenceAndReportedOnce)
{
    const NewMessageCase &c = GetParam();
    const Json::Value message = pushedMessage("n1", "u2", c.group ? "g1" : "u1", c.group, 42);
    tivora::test::LogCapture log;

    push(c.command, text(message));

    // The columns are joined into one text so that one comparison covers them. In SQLite a NULL in
    // one of them makes the whole text NULL, so an unset column fails the check as well.
    EXPECT_EQ(
        value("select conversation_id || '/' || msg_state || '/' || msg_sequence from im_msg where msg_id = 'n1'"),
        std::string(c.conversationId) + "/5/42");
    EXPECT_EQ(value(c.sequenceQuery), "42");
    // The conversation row the message made carries it as its last message, as any later message's row does.
    EXPECT_EQ(value("select last_msg_id || '/' || last_msg_content || '/' || last_msg_time || '/' || unread_count "
                    "from im_conversation where conversation_id = '" +
                    std::string(c.conversationId) + "'"),
              "n1/hi/1700000000042/1");
    Json::Value ack;
    ack["msgId"] = "n1";
    ack["conversationId"] = c.conversationId;
    ack["msgSequence"] = 42;
    // Comparing with a list of one element checks the number of acknowledgements together with
    // their content.
    EXPECT_EQ(bodiesOf(written(), c.ackCommand), std::vector<Json::Value>{ack});
    // The new message on the request worker; the conversation notice, in either order, on the callback worker.
    const Event received = only("recv|");
    EXPECT_EQ(received.text, "recv|" + text(message));
    EXPECT_EQ(received.thread, requestWorker);
    const Event conversation = only("conv|2|");
    // What follows the prefix "conv|2|" is the notice's JSON, so the prefix is cut off before
    // parsing.
    const Json::Value notice = servicetest::json(conversation.text.substr(std::string("conv|2|").size()));
    EXPECT_EQ(notice["conversationList"][0]["conversationId"], c.conversationId);
    EXPECT_EQ(notice["conversationList"][0]["unReadCount"], 1);
    EXPECT_EQ(conversation.thread, callbackWorker);
    // With one "recv|" and one "conv|2|" event already found, a total of two shows that no event
    // of another kind came along.
    EXPECT_EQ(events().size(), 2u) << testing::PrintToString(reported());
    EXPECT_TRUE(log.contains("n1")) << "the received message is logged";

    // Delivered again: acknowledged again, nothing else.
    Recorder::instance().clear();
    push(c.command, text(message));
    // Clearing the recorder dropped the events but not the frames the peer has collected, so the
    // first acknowledgement is still in the list and the second stands behind it.
    EXPECT_EQ(bodiesOf(written(), c.ackCommand), (std::vector<Json::Value>{ack, ack}));
    EXPECT_TRUE(reported().empty());
    EXPECT_EQ(number("select count(1) from im_msg"), 1);
}

// Live and offline pushes of one kind move the same cursor: the receiver's row in im_sync_item for
// one-to-one messages, the group's row in im_sync_multi_item for groups. The last argument names
// the cases; GoogleTest accepts only unique names made of letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(
    Commands, NewMessage,
    testing::Values(
        NewMessageCase{"Single", 1103, false, 1046, "0_u1_u2",
                       "select last_sequence from im_sync_item where item_name = 'u1'"},
        NewMessageCase{"SingleOffline", 1108, false, 1146, "0_u1_u2",
                       "select last_sequence from im_sync_item where item_name = 'u1'"},
        NewMessageCase{"Group", 1104, true, 1047, "1_u1_g1",
                       "select last_sequence from im_sync_multi_item where item_id = 'g1' and sync_type = 2"},
        NewMessageCase{"GroupOffline", 1109, true, 1147, "1_u1_g1",
                       "select last_sequence from im_sync_multi_item where item_id = 'g1' and sync_type = 2"}),
    [](const testing::TestParamInfo<NewMessageCase> &info) { return std::string(info.param.name); });

// The sender is the logged-in user, so the conversation has to be named after the receiver. The
// message pushed from u1 to u2 belongs in 0_u1_u2, the same row that messages from u2 use.
TEST_F(PushTest, TheUsersOwnMessageFromAnotherDeviceLandsInThePeersConversationAsRead)
{
    const Json::Value message = pushedMessage("n2", "u1", "u2", false, 3);
    push(1103, text(message));
    EXPECT_EQ(value("select conversation_id from im_msg where msg_id = 'n2'"), "0_u1_u2");
    // A message the user wrote must not raise the unread count, even though it arrives under the
    // same command as a message from someone else.
    EXPECT_EQ(number("select unread_count from im_conversation where conversation_id = '0_u1_u2'"), 0);
    EXPECT_EQ(bodiesOf(written(), 1046).at(0)["conversationId"], "0_u1_u2");
}

// An acknowledgement tells the server that it need not deliver the message again, so it may go out
// only for a message that is in the store. Both the one-to-one and the group path are tried.
TEST_F(PushTest, AMessageThatCannotBeStoredIsNeitherAcknowledgedNorReported)
{
    // The trigger makes SQLite abort each insert into im_msg, which gives a real storage error
    // without touching the engine's code.
    exec("create trigger refuse before insert on im_msg begin select raise(abort, 'refused'); end;");
    push(1103, text(pushedMessage("n3", "u2", "u1", false, 4)));
    push(1104, text(pushedMessage("n4", "u2", "g1", true, 5)));
    EXPECT_TRUE(written().empty());
    EXPECT_TRUE(reported().empty());
}

// Frames that arrive together (one write of the peer) are stored in one transaction; each message is still
// acknowledged and reported on its own, in arrival order, once its transaction has committed.
class BurstPush : public PushTest
{
protected:
    // Writes the messages' frames (1103 unless a command is given) at once, then pushes a last message the usual
    // way and waits for it.
    void pushBurst(const std::vector<Json::Value> &messages, const std::vector<std::uint16_t> &commands = {})
    {
        // The frames are joined into one buffer and sent by one call, which gives the engine the
        // chance to read several at once and to batch them.
        std::string bytes;
        // The command list may be shorter than the message list; a message past its end goes out
        // as 1103. With no list given, the whole burst is one-to-one.
        for (size_t i = 0; i < messages.size(); ++i)
            bytes += tivora::peers::encodePipelineFrame(i < commands.size() ? commands[i] : 1103, text(messages[i]));
        // A failed assertion returns from this helper only. The calling test runs on, so its own
        // checks fail after this one.
        ASSERT_TRUE(peer.sendRaw(bytes));
        // Sequence 999 lies above those used in the bursts, so this message ends as the newest one
        // of 0_u1_u2 and as the last sequence of u1. Tests must count it in their rows, unread
        // counts and acknowledgements.
        push(1103, text(pushedMessage("last", "u2", "u1", false, 999)));
    }

    // Looks at command 1046 alone, so acknowledgements of group messages (1047) and of offline
    // pushes (1146) are not in the list.
    std::vector<std::string> acknowledgedIds() const
    {
        std::vector<std::string> ids;
        for (const Json::Value &ack : bodiesOf(written(), 1046))
            ids.push_back(ack["msgId"].asString());
        return ids;
    }

    // Takes the ids from the "recv|" events in the order they were recorded; the conversation
    // notices recorded between them are passed over.
    std::vector<std::string> reportedIds() const
    {
        std::vector<std::string> ids;
        for (const Event &event : events())
            if (event.text.rfind("recv|", 0) == 0)
                ids.push_back(servicetest::json(event.text.substr(5))["msgId"].asString());
        return ids;
    }
};

// One failing insert must not take its neighbours down with it. The 49 other messages are still
// stored, acknowledged and reported in arrival order, although they may have shared a transaction
// with the refused one.
TEST_F(BurstPush, OneRecordTheStoreRefusesCostsOnlyItself)
{
    // The trigger's condition limits the refusal to b17, which sits in the middle of the burst, so
    // messages before and after it are put to the test.
    exec("create trigger refuse before insert on im_msg when new.msg_id = 'b17' "
         "begin select raise(abort, 'refused'); end;");
    tivora::test::LogCapture log;
    std::vector<Json::Value> burst;
    std::vector<std::string> expected;
    for (int i = 0; i < 50; ++i) {
        const std::string id = "b" + std::to_string(i);
        burst.push_back(pushedMessage(id, "u2", "u1", false, 100 + i));
        if (i != 17)
            expected.push_back(id);
    }
    expected.push_back("last");

    pushBurst(burst);

    EXPECT_EQ(acknowledgedIds(), expected);
    EXPECT_EQ(reportedIds(), expected);
    // 50 rows are the 49 accepted messages of the burst and the closing "last". The unread count
    // below is made up in the same way.
    EXPECT_EQ(number("select count(1) from im_msg"), 50);
    EXPECT_EQ(number("select count(1) from im_msg where msg_id = 'b17'"), 0);
    EXPECT_EQ(number("select unread_count from im_conversation where conversation_id = '0_u1_u2'"), 50);
    // The refused record broke a batch of several messages, whose others were then stored one by one.
    EXPECT_TRUE(log.contains("storing them one by one"));
}

// The repeated message may meet its first copy in the same transaction, before that copy is
// committed. It must be recognised all the same and must not count as a storage error or as a new
// message.
TEST_F(BurstPush, ADuplicateInsideABurstIsOnlyAcknowledgedAgain)
{
    std::vector<Json::Value> burst;
    for (int i = 0; i < 10; ++i)
        burst.push_back(pushedMessage("d" + std::to_string(i), "u2", "u1", false, 200 + i));
    // Index 7 puts the second d3 right after d6, with the sequence of the first one. Its
    // acknowledgement is therefore expected between those of d6 and d7, and no report stands
    // there.
    burst.insert(burst.begin() + 7, pushedMessage("d3", "u2", "u1", false, 203));

    pushBurst(burst);

    EXPECT_EQ(acknowledgedIds(),
              (std::vector<std::string>{"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d3", "d7", "d8", "d9", "last"}));
    EXPECT_EQ(reportedIds(),
              (std::vector<std::string>{"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9", "last"}));
    // Ten different messages and "last" make 11 rows; the repeated d3 adds none.
    EXPECT_EQ(number("select count(1) from im_msg"), 11);
    EXPECT_EQ(number("select last_sequence from im_sync_item where item_name = 'u1'"), 999);
}

// A burst over several conversations writes each conversation row and cursor once per transaction: they end as
// storing the messages one at a time leaves them (unread counts without the user's own and badge-less messages,
// the newest message, each stream's last sequence), and every stored message still gets a notice of its own.
TEST_F(BurstPush, ABurstOverSeveralConversationsEndsAsStoringOneByOneWould)
{
    // Opened first: a message that opens its conversation ends its transaction.
    push(1103, text(pushedMessage("open2", "u2", "u1", false, 10)));
    // The openers carry sequences 10 to 12, below the burst's 100 to 149, so they do not stay the
    // newest message of a conversation. Each adds one to the unread count of its own conversation.
    push(1103, text(pushedMessage("open3", "u3", "u1", false, 11)));
    push(1104, text(pushedMessage("openg", "u4", "g1", true, 12)));
    std::vector<Json::Value> burst;
    std::vector<std::uint16_t> commands;
    for (int i = 0; i < 50; ++i) {
        const std::string id = "m" + std::to_string(i);
        // The remainder spreads 50 messages over five kinds of ten each: from u2, from u3, the
        // user's own to u2, from u3 again, and the group. Neighbouring messages thus belong to
        // different conversations, or at least to different senders.
        switch (i % 5) {
        case 0:
            burst.push_back(pushedMessage(id, "u2", "u1", false, 100 + i));
            break;
        case 1:
            burst.push_back(pushedMessage(id, "u3", "u1", false, 100 + i));
            break;
        case 2:
            // These land in 0_u1_u2 without raising its unread count, and their sequence is kept
            // under u2, the receiver, rather than under u1.
            burst.push_back(pushedMessage(id, "u1", "u2", false, 100 + i));
            break; // from another device
        case 3:
            // Message 8 is one of this kind (8 % 5 is 3). Its badgeMode flag keeps it out of the
            // unread count of 0_u1_u3, while it is stored and noticed like the others.
            burst.push_back(pushedMessage(id, "u3", "u1", false, 100 + i));
            if (i == 8)
                burst.back()["badgeMode"] = true;
            break;
        default:
            burst.push_back(pushedMessage(id, "u4", "g1", true, 100 + i));
            break;
        }
        // Must choose by the same remainder as the switch above, or a group body would go out
        // under the one-to-one command.
        commands.push_back(i % 5 == 4 ? 1104 : 1103);
    }
    // The counters run on from earlier pushes, the openers included, so the test compares the
    // difference across the burst and not the plain values.
    const pushdetail::ReceiveBatchCounts before = pushdetail::receiveBatchCounts();

    pushBurst(burst, commands);

    // The 50 messages and the closing one would take 51 transactions if stored one at a time. The
    // bound leaves room for reads that split the burst.
    EXPECT_LT(pushdetail::receiveBatchCounts().transactions - before.transactions, 20u) << "the burst was batched";
    struct Row
    {
        const char *conversation;
        long long unread;
        const char *last;
    };
    // 0_u1_u2 has its opener, ten messages from u2 and "last", which makes 12; the user's own ten
    // do not count. 0_u1_u3 has its opener and 20 messages less the one with badgeMode, which
    // makes 20. The group has its opener and ten messages, 11 in all.
    for (const Row &row :
         {Row{"0_u1_u2", 1 + 10 + 1, "last"}, Row{"0_u1_u3", 1 + 20 - 1, "m48"}, Row{"1_u1_g1", 1 + 10, "m49"}}) {
        const std::string where =
            std::string(" from im_conversation where conversation_id = '") + row.conversation + "'";
        EXPECT_EQ(number("select unread_count" + where), row.unread) << row.conversation;
        EXPECT_EQ(number("select count(1)" + where + " and last_msg_id = '" + row.last + "'"), 1) << row.conversation;
    }
    EXPECT_EQ(number("select last_sequence from im_sync_item where item_name = 'u1'"), 999);
    // The last of the user's own messages is m47 (47 % 5 is 2), so u2's cursor stops at 100 + 47 =
    // 147. The group's cursor below ends with m49 at 149 in the same way.
    EXPECT_EQ(number("select last_sequence from im_sync_item where item_name = 'u2'"), 147);
    EXPECT_EQ(number("select last_sequence from im_sync_multi_item where item_id = 'g1' and sync_type = 2"), 149);

    // Collects the notices of the burst's messages alone: the ids "open2", "open3", "openg" and
    // "last" do not begin with "m".
    std::vector<std::string> noticed;
    for (const Event &event : events()) {
        if (event.text.rfind("conv|2|", 0) != 0)
            continue;
        const Json::Value list = servicetest::json(event.text.substr(7))["conversationList"];
        // Although conversation rows are written once per transaction, the notices must not be
        // merged. Each one carries a single conversation with the message that caused it.
        ASSERT_EQ(list.size(), 1u) << event.text;
        const std::string id = list[0]["lastMessage"]["msgId"].asString();
        if (id.rfind("m", 0) == 0)
            noticed.push_back(id);
    }
    std::vector<std::string> expected;
    for (int i = 0; i < 50; ++i)
        expected.push_back("m" + std::to_string(i));
    // Comparing the ordered lists checks that no notice is lost or doubled, and that the notices
    // follow the arrival order across the conversations.
    EXPECT_EQ(noticed, expected);
}

// The store already holds a large history, written in one go as a first synchronisation writes it: a burst still
// shares its transactions instead of taking one (and one sync) per message. Only the first message, which opens
// its conversation, ends its transaction early.
TEST_F(BurstPush, ABurstAfterALargeStoreSharesItsTransactions)
{
    // The history fills 0_u1_u3, while the burst goes to 0_u1_u2. The burst's conversation is
    // therefore still new, and its first message opens it.
    ASSERT_TRUE(MessageDao().saveMessage(messagestore_test::textHistory("h", "u3", "u1", "0_u1_u3", 20000, 5)));
    std::vector<Json::Value> burst;
    for (int i = 0; i < 50; ++i)
        burst.push_back(pushedMessage("s" + std::to_string(i), "u2", "u1", false, 300 + i));
    const pushdetail::ReceiveBatchCounts before = pushdetail::receiveBatchCounts();

    pushBurst(burst);

    const pushdetail::ReceiveBatchCounts after = pushdetail::receiveBatchCounts();
    // The counter must have seen the 50 messages of the burst and the closing one. Without this
    // check, a low transaction count could also mean that messages went another way.
    EXPECT_EQ(after.messages - before.messages, 51u);
    // One write of the peer: the opening message, the other 49 together, the last push on its own; a scheduler
    // that splits the reads may add a few more, never one a message.
    EXPECT_LE(after.transactions - before.transactions, 6u);
    EXPECT_EQ(acknowledgedIds().size(), 51u);
    // 20000 rows of history, 50 of the burst and "last".
    EXPECT_EQ(number("select count(1) from im_msg"), 20051);
}

// The process of an engine killed between a batch's commit and its acknowledgements: started by the test below
// with its data folder and pipeline port, it logs in as u1 and ends itself once its first batch has committed.
TEST(KilledAfterCommit, DISABLED_EngineProcess)
{
    const char *folder = std::getenv("TIVORA_KILLED_ENGINE_DIR");
    const char *port = std::getenv("TIVORA_KILLED_ENGINE_PORT");
    // Running the disabled tests by hand would start this one without its variables, so it skips
    // itself instead of logging in to a port that nobody gave it.
    if (!folder || !port)
        GTEST_SKIP() << "started only by AProcessKilledBetweenCommitAndAcknowledgementLosesAndRepeatsNothing";
    // This is a plain TEST without a fixture, so the process builds its own context, user folders,
    // database, pool and workers before it connects.
    SdkContext &context = SdkContext::instance();
    context.setFileDir(folder);
    context.setUserId("u1");
    context.makeUserFolders();
    ASSERT_TRUE(initLocalDatabase());
    SqlitePool::createUserPool();
    ThreadPool::instance().start(1);
    CallbackThreadPool::instance().start(1);
    // _Exit ends the process on the spot: no destructors, no exit handlers, no further work by
    // other threads. Status 42 lets the parent tell this end from an ordinary test result, which
    // is 0 or 1.
    pushdetail::setAfterBatchCommit([] { std::_Exit(42); });
    PipelineClient::getInstance()->addPipeHost("127.0.0.1", static_cast<uint16_t>(std::atoi(port)));
    PipelineClient::getInstance()->startConnectThread(pipelinetest::loginRequest(), "127.0.0.1", std::atoi(port),
                                                      BIMCommCallback());
    // Keeps the process alive while its other threads connect and receive. The line after it is
    // reached only when the commit hook has not fired within the minute, and it then fails the
    // run.
    std::this_thread::sleep_for(60s);
    FAIL() << "no batch was committed";
}

// Kills an engine at the one point where messages are stored but the server does not know it yet.
// Redelivery to the surviving engine must then fill the gaps without storing or reporting a
// message twice.
TEST_F(BurstPush, AProcessKilledBetweenCommitAndAcknowledgementLosesAndRepeatsNothing)
{
    // A second engine process on the same database, logged in on the peer's second connection.
    const std::string folder = "TIVORA_KILLED_ENGINE_DIR=" + SdkContext::instance().fileDir();
    const std::string port = "TIVORA_KILLED_ENGINE_PORT=" + std::to_string(peer.port());
    // The child needs the parent's whole environment and the two extra variables, closed by a null
    // pointer. The array holds pointers only, so the strings folder and port must live until the
    // spawn has been made.
    std::vector<char *> environment;
    for (char **entry = environ; *entry; ++entry)
        environment.push_back(*entry);
    environment.push_back(const_cast<char *>(folder.c_str()));
    environment.push_back(const_cast<char *>(port.c_str()));
    environment.push_back(nullptr);
    // On Linux this link leads to the running test binary, so the child is the same program with
    // another filter.
    std::string program = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=KilledAfterCommit.DISABLED_EngineProcess";
    // Needed along with the filter: a test whose name begins with DISABLED_ is not run on the
    // strength of the filter alone.
    std::string disabled = "--gtest_also_run_disabled_tests";
    char *arguments[] = {program.data(), filter.data(), disabled.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(0, posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environment.data()));
    // Nothing may be sent before the child is connected, as the burst is addressed to the peer's
    // second connection. The second wait starts only when the first one has succeeded.
    const bool loggedIn = peer.waitForFrame(1002, 30s, 0).has_value() && peer.waitForConnections(2, 30s);
    // The kill has to come before the assertion, which returns from the test at once and would
    // leave the child running.
    if (!loggedIn)
        ::kill(child, SIGKILL);
    ASSERT_TRUE(loggedIn);

    std::vector<std::string> ids;
    std::string bytes;
    for (int i = 0; i < 50; ++i) {
        ids.push_back("k" + std::to_string(i));
        bytes += tivora::peers::encodePipelineFrame(1103, text(pushedMessage(ids.back(), "u2", "u1", false, 300 + i)));
    }
    // The 2 picks the child's connection; the fixture's own engine, on connection 1, must not
    // receive this burst.
    ASSERT_TRUE(peer.sendRaw(bytes, 2));
    int status = 0;
    // WNOHANG returns 0 while the child runs, so the loop polls for at most 600 times 50 ms, about
    // 30 seconds. When the child has ended, this call collects it and fills status.
    for (int waited = 0; waited < 600 && ::waitpid(child, &status, WNOHANG) == 0; ++waited)
        std::this_thread::sleep_for(50ms);
    // If the loop has already collected the child, this call returns -1, leaves status as it was
    // and the branch is passed over. A result of 0 means the child still runs, so it is killed and
    // collected before the test fails.
    if (::waitpid(child, &status, WNOHANG) == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the engine process did not end at its first commit";
    }
    // Both parts are needed: a crash by a signal has no exit code, and another exit code would
    // mean that the process ended somewhere other than in the commit hook.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << "status " << status;

    // Nothing was acknowledged by the killed process; what it committed is stored once.
    std::set<std::string> acknowledgedByKilled;
    // The peer records the frames of both engines, so the connection number is what singles out
    // those of the killed one.
    for (const auto &frame : peer.frames())
        if (frame.connection == 2 && frame.command == 1046)
            acknowledgedByKilled.insert(servicetest::json(frame.body)["msgId"].asString());
    EXPECT_TRUE(acknowledgedByKilled.empty());
    std::set<std::string> storedBefore;
    for (const auto &row : rows("select msg_id from im_msg"))
        storedBefore.insert(row.at(0));
    // How many messages the first batch held depends on how the reads fell, so the test asks only
    // for at least one and works out its later expectations from this set.
    EXPECT_FALSE(storedBefore.empty()) << "the batch committed before the process ended";

    // The server delivers again everything it holds no acknowledgement for, to the engine that runs on: each is
    // acknowledged, and only those the killed process had not stored are reported.
    Recorder::instance().clear();
    // Drops what was collected during the first part, so that the lists below hold the redelivery
    // alone.
    peer.clearFrames();
    bytes.clear();
    // The redelivery uses the offline command 1108, which is acknowledged under 1146. The closing
    // message goes out as 1103 and is acknowledged under 1046, so it stays out of the list below.
    for (int i = 0; i < 50; ++i)
        bytes += tivora::peers::encodePipelineFrame(1108, text(pushedMessage(ids[i], "u2", "u1", false, 300 + i)));
    ASSERT_TRUE(peer.sendRaw(bytes, 1));
    push(1103, text(pushedMessage("last", "u2", "u1", false, 999)));
    std::vector<std::string> acknowledgedAgain;
    for (const Json::Value &ack : bodiesOf(written(), 1146))
        acknowledgedAgain.push_back(ack["msgId"].asString());
    // The full list is expected, including the messages already in the store. A message stored but
    // left unacknowledged would be delivered again and again.
    EXPECT_EQ(acknowledgedAgain, ids);
    std::vector<std::string> reportedNow;
    for (const std::string &id : reportedIds())
        if (id != "last")
            reportedNow.push_back(id);
    // Built by walking ids, so it keeps the sending order and can be compared directly with the
    // order of the reports.
    std::vector<std::string> notStoredBefore;
    for (const std::string &id : ids)
        if (!storedBefore.count(id))
            notStoredBefore.push_back(id);
    EXPECT_EQ(reportedNow, notStoredBefore);
    EXPECT_EQ(number("select count(1) from im_msg where msg_id like 'k%'"), 50);
    // Together with the count above, this shows that the 50 rows carry 50 different ids: nothing
    // lost and nothing doubled.
    EXPECT_EQ(number("select count(distinct msg_id) from im_msg where msg_id like 'k%'"), 50);
}

// Two messages may carry files of the same name. The second has to get a name of its own, and the
// stored row and the report must agree on it.
TEST_F(PushTest, TwoFilesOfOneNameGetClashFreeNamesInTheirRowsAndReports)
{
    // Starts from the usual text message and replaces its one body element with a file element, so
    // the two messages differ in id and sequence but share the file name.
    const auto fileMessage = [](const std::string &msgId, int64_t sequence) {
        Json::Value message = pushedMessage(msgId, "u2", "u1", false, sequence);
        message["msgBody"][0] =
            servicetest::json(R"({"msgContent":{"fileName":"report.pdf","fileSize":3,"url":"Chat/r"},"msgType":7})");
        return message;
    };
    push(1103, text(fileMessage("f1", 1)));
    push(1103, text(fileMessage("f2", 2)));

    // The row's msg_body holds the element itself, so msgContent is read directly, whereas the
    // reported message below still has it inside the msgBody array.
    const auto storedName = [&](const std::string &msgId) {
        return servicetest::json(
                   value("select msg_body from im_msg where msg_id = '" + msgId + "'"))["msgContent"]["fileName"]
            .asString();
    };
    EXPECT_EQ(storedName("f1"), "report.pdf");
    // The number goes before the extension, which leaves the file type recognisable.
    EXPECT_EQ(storedName("f2"), "report(1).pdf");
    std::vector<std::string> names;
    for (const std::string &line : reported())
        if (line.rfind("recv|", 0) == 0)
            names.push_back(servicetest::json(line.substr(5))["msgBody"][0]["msgContent"]["fileName"].asString());
    EXPECT_EQ(names, (std::vector<std::string>{"report.pdf", "report(1).pdf"}));
}

// --- recall ------------------------------------------------------------------------------------------------------

namespace {

// The keys stand in alphabetical order without spaces, as JsonCpp writes an object. The tests
// compare the reports with this text character by character, so an edit has to keep that form.
const char kRecallPush[] = R"({"fromId":"u2","itemType":0,"msgId":"r1","msgSequence":9,"originalMsg":{"msgBody":)"
                           R"([{"msgContent":{"text":"oops"},"msgType":1}],"msgTime":1700000000009},"toId":"u1"})";

class RecallPush : public PushTest
{
protected:
    // The first recall test measures this delay as the least gap between the message's report and
    // its notice; the two values must be changed together.
    void shorten(EngineTimings &timings) override { timings.recallNoticeDelay = std::chrono::milliseconds(150); }
};

} // namespace

// The recall can overtake its message. The message is then stored straight in state 4, from the
// original body inside the recall, and the user gets a message report followed by the recall
// notice.
TEST_F(RecallPush, ARecallOfAMessageNeverReceivedStoresItRecalledThenReportsItAndItsNotice)
{
    push(1052, kRecallPush);

    EXPECT_EQ(value("select msg_state || '/' || conversation_id from im_msg where msg_id = 'r1'"), "4/0_u1_u2");
    EXPECT_EQ(acknowledged(), std::vector<std::string>{"r1"});
    EXPECT_EQ(events().size(), 3u) << testing::PrintToString(reported());
    only("conv|2|");
    const Event received = only("recv|");
    // The report carries the recall's own body, not a message rebuilt from originalMsg.
    EXPECT_EQ(received.text, std::string("recv|") + kRecallPush);
    EXPECT_EQ(received.thread, requestWorker);
    const Event notice = only("revoke|");
    EXPECT_EQ(notice.text, std::string("revoke|") + kRecallPush);
    EXPECT_EQ(notice.thread, callbackWorker);
    // The two events come from different workers, so the order is ensured by the delay. Without
    // it, the notice could reach the user before the message it refers to.
    EXPECT_GE(notice.at - received.at, std::chrono::milliseconds(150));
}

TEST_F(RecallPush, ARecallOfAStoredMessageOnlyMarksItAndSendsTheNotice)
{
    // The id and the sequence are those of kRecallPush, so the recall finds this row.
    const Json::Value message = pushedMessage("r1", "u2", "u1", false, 9);
    push(1103, text(message));
    Recorder::instance().clear();
    tivora::test::LogCapture log;

    push(1052, kRecallPush);

    EXPECT_EQ(value("select msg_state from im_msg where msg_id = 'r1'"), "4");
    // The message had raised the count to 1; the recall takes it back, since there is nothing left
    // to read.
    EXPECT_EQ(number("select unread_count from im_conversation where conversation_id = '0_u1_u2'"), 0);
    EXPECT_EQ(acknowledged(), std::vector<std::string>{"r1"});
    std::vector<std::string> kinds;
    for (const std::string &line : reported())
        kinds.push_back(line.substr(0, line.find('|')));
    // No "recv" is among the kinds: the user already has the message and must not be told of it a
    // second time.
    EXPECT_EQ(kinds, (std::vector<std::string>{"conv", "revoke"}));
    // This log line belongs to the ordinary course here. Saving the message fails, yet the recall
    // goes on to mark the row and is acknowledged.
    EXPECT_TRUE(log.contains("ProtocolManager::onMessageRecallMessage save message data base error!"));
}

TEST_F(RecallPush, ARecallThatCannotBeMarkedIsNeitherAcknowledgedNorReported)
{
    // Refuses updates but lets inserts through, so it is the marking that fails and not the
    // storing of the message.
    exec("create trigger refuse before update on im_msg begin select raise(abort, 'refused'); end;");
    tivora::test::LogCapture log;
    push(1052, kRecallPush);
    EXPECT_TRUE(acknowledged().empty());
    EXPECT_TRUE(reported().empty());
    EXPECT_TRUE(log.contains("ProtocolManager::onMessageRecallMessage data base error!"));
}

// --- read receipts -----------------------------------------------------------------------------------------------

namespace {

struct ReceiptCase
{
    const char *name;
    std::uint16_t command;
    std::string body;
    const char *conversationId;
    // The event and table of a trigger that refuses the write, such as "update on
    // im_conversation". An empty text leaves the store as it is.
    const char *refuse;
};

void PrintTo(const ReceiptCase &c, std::ostream *out)
{
    *out << c.name;
}

class ReadReceiptPush : public PushTest, public testing::WithParamInterface<ReceiptCase>
{};

} // namespace

// A receipt names a conversation through its two sides but carries no sequence, so the engine must
// take the point up to which it reads from the newest stored message.
TEST_P(ReadReceiptPush, IsAcknowledgedFirstAndReadsTheConversationUpToItsNewestMessage)
{
    const ReceiptCase &c = GetParam();
    const bool group = std::string(c.conversationId).rfind("1_", 0) == 0;
    const std::string peer = group ? "g1" : "u2";
    push(group ? 1104 : 1103, text(pushedMessage("a", "u2", group ? "g1" : "u1", group, 3)));
    push(group ? 1104 : 1103, text(pushedMessage("b", "u2", group ? "g1" : "u1", group, 5)));
    // The check of readed_msg_sequence below needs a settings row for the conversation to read
    // from.
    addSettings(c.conversationId, peer, group ? 1 : 0, 0);
    // Created after the two messages are stored, because storing them also writes to the
    // conversation row that the refusing case blocks.
    if (*c.refuse)
        exec(std::string("create trigger refuse before ") + c.refuse + " begin select raise(abort, 'refused'); end;");
    Recorder::instance().clear();

    push(c.command, c.body);

    EXPECT_EQ(acknowledged(), std::vector<std::string>{"rr"});
    const std::string where = std::string(" where conversation_id = '") + c.conversationId + "'";
    // With the write refused, the two messages stay unread, while the acknowledgement and the
    // notice still go out. Receipts differ in this from new messages, recalls and updates.
    if (*c.refuse) {
        EXPECT_EQ(number("select unread_count from im_conversation" + where), 2);
    } else {
        EXPECT_EQ(number("select unread_count from im_conversation" + where), 0);
        // 5 is the sequence of message "b", the newer of the two.
        EXPECT_EQ(number("select readed_msg_sequence from im_conversation_set" + where), 5);
        // The smallest value being 1 means that no message of the conversation is left unread.
        EXPECT_EQ(number("select min(is_readed) from im_msg" + where), 1);
    }
    // The local name hides the fixture's method, hence the call through this.
    const std::vector<Event> events = this->events();
    ASSERT_EQ(events.size(), 1u);
    const Json::Value notice = servicetest::json(events[0].text.substr(std::string("conv|2|").size()));
    // The receipt's own body stands in the place of the last message, so a receiver of the notice
    // can tell who has read the conversation.
    EXPECT_EQ(notice["conversationList"][0]["lastMessage"], servicetest::json(c.body));
    EXPECT_EQ(events[0].thread, callbackWorker);
}

// Commands and directions are mixed on purpose. 1106 serves both the user's own reading on another
// device and a group, told apart by itemType, and the user's own receipt to u2 leads to the same
// 0_u1_u2 as the one from u2.
INSTANTIATE_TEST_SUITE_P(
    Commands, ReadReceiptPush,
    testing::Values(
        ReceiptCase{"PeerReadMine", 1053, R"({"fromId":"u2","itemType":0,"msgId":"rr","toId":"u1"})", "0_u1_u2", ""},
        ReceiptCase{"IReadOnAnotherDevice", 1106, R"({"fromId":"u1","itemType":0,"msgId":"rr","toId":"u2"})", "0_u1_u2",
                    ""},
        ReceiptCase{"Group", 1106, R"({"fromId":"u2","itemType":1,"msgId":"rr","toId":"g1"})", "1_u1_g1", ""},
        ReceiptCase{"RefusedIsStillAcknowledgedAndNoticed", 1053,
                    R"({"fromId":"u2","itemType":0,"msgId":"rr","toId":"u1"})", "0_u1_u2",
                    "update on im_conversation"}),
    [](const testing::TestParamInfo<ReceiptCase> &info) { return std::string(info.param.name); });

// --- message updates ---------------------------------------------------------------------------------------------

namespace {

struct UpdateCase
{
    const char *name;
    bool group;
    const char *refuse;
    // Empty in the refusing cases, which return before the cursor is read.
    const char *sequenceQuery;
};

void PrintTo(const UpdateCase &c, std::ostream *out)
{
    *out << c.name;
}

class MessageUpdate : public PushTest, public testing::WithParamInterface<UpdateCase>
{};

} // namespace

// An update counts as taken only when both the new body and the stream's cursor have been written.
// If either write is refused, the engine neither acknowledges nor reports it.
TEST_P(MessageUpdate, ReplacesTheBodyWithoutLocalPathsAndKeepsTheStreamsSequence)
{
    const UpdateCase &c = GetParam();
    const std::string conversationId = c.group ? "1_u1_g1" : "0_u1_u2";
    push(c.group ? 1104 : 1103, text(pushedMessage("m1", "u2", c.group ? "g1" : "u1", c.group, 3)));
    // The first message must be stored before the trigger exists, as it writes a cursor of its
    // own.
    if (*c.refuse)
        exec(std::string("create trigger refuse before ") + c.refuse + " begin select raise(abort, 'refused'); end;");
    Recorder::instance().clear();
    // The first message and its update share the id m1, so an acknowledgement left over from the
    // first could pass for that of the update.
    peer.clearFrames();
    Json::Value update;
    update["msgId"] = "m1";
    update["groupId"] = c.group ? "g1" : "";
    update["itemType"] = c.group ? 1 : 0;
    // This push spells the key conversionId, unlike the conversationId of the acknowledgements.
    update["conversionId"] = conversationId;
    update["msgSequence"] = 8;
    update["msgBody"].append(
        servicetest::json(R"({"msgContent":{"filePath":"/home/sender/x.txt","fileName":"x.txt"},"msgType":7})"));

    push(1060, text(update));

    const Json::Value stored = servicetest::json(value("select msg_body from im_msg where msg_id = 'm1'"));
    if (*c.refuse) {
        EXPECT_TRUE(acknowledged().empty());
        EXPECT_TRUE(reported().empty());
        return;
    }
    // filePath names a place on the sender's machine and means nothing here, so it must not reach
    // the row; fileName stays.
    EXPECT_EQ(stored, servicetest::json(R"({"msgContent":{"fileName":"x.txt"},"msgType":7})"));
    EXPECT_EQ(number("select msg_sequence from im_msg where msg_id = 'm1'"), 8);
    // One-to-one updates keep their cursor under 'syncMsgList', apart from the 'u1' row that new
    // messages move. Group updates share the cursor of the group's messages, which goes from 3 to
    // 8.
    EXPECT_EQ(value(c.sequenceQuery), "8");
    EXPECT_EQ(acknowledged(), std::vector<std::string>{"m1"});
    // The report is the pushed body unchanged, so filePath is still in it; it is removed from the
    // stored row alone.
    EXPECT_EQ(reported(), std::vector<std::string>{"update|" + text(update)});
}

// BodyRefused stops the first of the two writes. SequenceRefused lets the body through and stops
// the cursor, which must be enough to hold back the acknowledgement.
INSTANTIATE_TEST_SUITE_P(
    Streams, MessageUpdate,
    testing::Values(UpdateCase{"OneToOne", false, "",
                               "select last_sequence from im_sync_item where item_name = 'syncMsgList'"},
                    UpdateCase{"Group", true, "",
                               "select last_sequence from im_sync_multi_item where item_id = 'g1' and sync_type = 2"},
                    UpdateCase{"BodyRefused", false, "update on im_msg", ""},
                    UpdateCase{"SequenceRefused", true, "insert on im_sync_multi_item", ""}),
    [](const testing::TestParamInfo<UpdateCase> &info) { return std::string(info.param.name); });

// --- acknowledgements of the user's own messages and updates -------------------------------------------------------

TEST_F(PushTest, ASentMessageTurnsSentWithTheSequenceOfItsAcknowledgement)
{
    // Makes the peer answer each 1103 the engine sends with a 1046. This has to be in place before
    // the first message is sent.
    tivora::peers::acknowledgeMessages(peer, 1103, 1046);
    BIMManager manager;
    servicetest::Reports reports;
    std::vector<std::string> ids;
    for (const char *words : {"one", "two"}) {
        const std::string record = std::string(R"({"fromId":"u1","msgBody":[{"msgContent":{"text":")") + words +
                                   R"("},"msgType":1}],"toId":"u2"})";
        ids.push_back(manager.sendNewMsg("0_u1_u2", kBIMConvSingle, record.c_str(), reports.callback()));
        ASSERT_FALSE(ids.back().empty());
    }
    // The acknowledgements arrive on other threads after sendNewMsg has returned, so the test
    // waits for both reports before it reads the store.
    ASSERT_TRUE(servicetest::eventually([&] { return reported().size() == 2; }, 15s));

    // The inner query sorts by sequence, so the text reads as the first message with state 2 and
    // sequence 1, then the second with state 2 and sequence 2.
    EXPECT_EQ(value("select group_concat(msg_id || ':' || msg_state || ':' || msg_sequence, ',') from "
                    "(select * from im_msg order by msg_sequence)"),
              ids[0] + ":2:1," + ids[1] + ":2:2");
    std::vector<std::string> expected;
    for (size_t i = 0; i < ids.size(); ++i)
        expected.push_back(R"(sent|{"code":0,"conversationId":"0_u1_u2","msgId":")" + ids[i] + R"(","msgSequence":)" +
                           std::to_string(i + 1) + "}");
    EXPECT_EQ(reported(), expected);
    for (const Event &event : events())
        EXPECT_EQ(event.thread, requestWorker);
}

// Uses both 1146 and 1047 for the same body, as the answer to a sent message may come under more
// than one command. A state that cannot be stored is logged and not reported.
TEST_F(PushTest, AnAcknowledgementCarriesItsCodeAndFailsQuietlyWhenTheStateIsRefused)
{
    // The row is put in directly in state 1 and without a sequence, so the later 2/7 can come only
    // from the acknowledgement.
    exec("insert into im_msg (msg_id, from_id, to_id, conversation_id, item_type, msg_type, msg_state, msg_index, "
         "msg_count) values ('m1', 'a', 'b', '0_a_b', 0, 1, 1, 0, 1);");
    // The fields stand inside "data" here, while the report expected below has them on one level
    // with the code.
    const std::string ack = R"({"code":0,"data":{"conversationId":"0_a_b","msgId":"m1","msgSequence":7}})";
    push(1146, ack);
    EXPECT_EQ(value("select msg_state || '/' || msg_sequence from im_msg where msg_id = 'm1'"), "2/7");
    EXPECT_EQ(reported(),
              std::vector<std::string>{R"(sent|{"code":0,"conversationId":"0_a_b","msgId":"m1","msgSequence":7})"});
    EXPECT_TRUE(written().empty()) << "acknowledgements are not acknowledged";

    exec("create trigger refuse before update on im_msg begin select raise(abort, 'refused'); end;");
    Recorder::instance().clear();
    tivora::test::LogCapture log;
    push(1047, ack);
    EXPECT_TRUE(reported().empty());
    EXPECT_TRUE(log.contains("PipelineClient::onMessageAck"));
}

namespace {

struct UpdateAckCase
{
    const char *name;
    const char *message; // the stored row: msg_id, from_id, to_id, conversation_id, item_type
    const char *refuse;
    const char *sequenceQuery;
    // False for the cases in which the message cannot be marked. The test then expects silence, a
    // log line and no cursor.
    bool reported;
};

void PrintTo(const UpdateAckCase &c, std::ostream *out)
{
    *out << c.name;
}

class UpdateAck : public PushTest, public testing::WithParamInterface<UpdateAckCase>
{};

} // namespace

// The push names a message and a sequence but no conversation. Everything else, the choice of the
// cursor included, has to come from the stored row.
TEST_P(UpdateAck, MarksTheMessageSentAndReportsItAsStored)
{
    const UpdateAckCase &c = GetParam();
    // With no row given, the table stays empty and the acknowledgement refers to an unknown
    // message.
    if (*c.message)
        exec(std::string("insert into im_msg (msg_id, from_id, to_id, conversation_id, item_type, msg_type, msg_body, "
                         "msg_state, msg_index, msg_count) values (") +
             c.message + ", 1, '{\"msgType\":1}', 1, 0, 1);");
    if (*c.refuse)
        exec(std::string("create trigger refuse before ") + c.refuse + " begin select raise(abort, 'refused'); end;");
    tivora::test::LogCapture log;

    push(1061, R"({"data":{"msgId":"m1","msgSequence":12}})");

    EXPECT_TRUE(written().empty()) << "a 1061 is never acknowledged";
    if (!c.reported) {
        EXPECT_TRUE(reported().empty());
        // Both cursor tables are counted, so a sequence stored in the wrong one would be noticed
        // too. A cursor must not move past a message whose state was not written.
        EXPECT_EQ(number("select count(1) from im_sync_item where item_name = 'syncMsgList'") +
                      number("select count(1) from im_sync_multi_item"),
                  0)
            << "no sequence is stored";
        EXPECT_TRUE(log.contains("PipelineClient::onReceiveMessageUpdateAck"));
        return;
    }
    EXPECT_EQ(value("select msg_state || '/' || msg_sequence from im_msg where msg_id = 'm1'"), "2/12");
    EXPECT_EQ(value(c.sequenceQuery), "12");
    ASSERT_EQ(reported().size(), 1u);
    const Json::Value message = servicetest::json(reported()[0].substr(std::string("update|").size()));
    EXPECT_EQ(message["msgId"], "m1");
    // The comparison is with a string and not with an object: the element is reported as the text
    // that the row holds.
    EXPECT_EQ(message["msgBody"][0], R"({"msgType":1})");
}

// The item type and the receiver in the row decide where the 12 is kept: 'syncMsgList' for u2, the
// row of g1 for the group.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateAck,
    testing::Values(UpdateAckCase{"OneToOne", "'m1', 'u1', 'u2', '0_u1_u2', 0", "",
                                  "select last_sequence from im_sync_item where item_name = 'syncMsgList'", true},
                    UpdateAckCase{"Group", "'m1', 'u1', 'g1', '1_u1_g1', 1", "",
                                  "select last_sequence from im_sync_multi_item where item_id = 'g1' and sync_type = 2",
                                  true},
                    UpdateAckCase{"UnknownMessage", "", "", "", false},
                    UpdateAckCase{"StateRefused", "'m1', 'u1', 'u2', '0_u1_u2', 0", "update on im_msg", "", false}),
    [](const testing::TestParamInfo<UpdateAckCase> &info) { return std::string(info.param.name); });
