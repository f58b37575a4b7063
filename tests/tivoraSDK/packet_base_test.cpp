/*
 * Checks how packets move between JSON, C++ objects, encrypted frames and log text. The reading
 * rules come first, since they decide what a wrong or missing JSON value turns into. The packet
 * tests then follow the data: a default constructor sets the kind, a decoded object fills header,
 * body and payload, toJson writes the body back, and one message makes the full trip through the
 * codec. The packet fixture configures a protocol version before a packet is built, because the
 * constructors pick it up. The last test covers the log text, which must leave out message texts
 * and tokens.
 */
#include "packet_testsupport.h"
#include "qt_test_env.h"
#include "wire_testsupport.h"

#include "client/packetlog.h"
#include "client/tivoraencryprotocol.h"
#include "packet/contactpackets.h"
#include "packet/grouppackets.h"
#include "packet/jsonrules.h"
#include "packet/messagepackets.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using tivora::test::object;
using tivora::test::TempDir;
using tivora::test::text;
using namespace tivoraSDK::json;

namespace {

// The reading rules over every kind of JSON value.
struct RuleCase
{
    // The value is spelled as JSON source, so a text carries its own quotes: "\"42\"" is a text
    // and "42" a number.
    const char *value; // one JSON value, inside [ ]
    // The next four columns are int results and differ in which JSON types they accept. For the
    // number 42 they are 42, 42, 42, 0; for the text "42" they are 0, 42, 42, 42. Zero also stands
    // for a refused value, so a caller can't tell it from a real 0.
    int number;
    int numberOrText;
    int numberThenText;
    int textOnly;
    // The 64-bit rule takes numbers and numeric texts, and rounds a fraction where the int rules
    // refuse it: 1234.6 gives 1235 here and 0 there.
    qint64 int64;
    const char *text;
    bool flag;
};

void PrintTo(const RuleCase &c, std::ostream *os)
{
    *os << c.value;
}

class ReadingRules : public ::testing::TestWithParam<RuleCase>
{};

TEST_P(ReadingRules, GiveTheValueOrTheEmptyOne)
{
    const RuleCase &c = GetParam();
    // The value is wrapped in an array because a QJsonDocument has an array or an object at its
    // root; a bare 42 might not parse.
    const QJsonValue value = QJsonDocument::fromJson(QByteArray("[") + c.value + "]").array().at(0);
    EXPECT_EQ(readNumber(value), c.number);
    EXPECT_EQ(readNumberOrText(value), c.numberOrText);
    EXPECT_EQ(readNumberThenText(value), c.numberThenText);
    EXPECT_EQ(readTextOnly(value), c.textOnly);
    EXPECT_EQ(readInt64(value), c.int64);
    EXPECT_EQ(readText(value), QString(c.text));
    EXPECT_EQ(readFlag(value), c.flag);
}

// The large rows mark the range limits. 3000000000 is above the int maximum of 2147483647, so the
// int rules give 0 instead of a wrapped number, while the 64-bit rule keeps it. 1e300 fits neither
// and gives 0 throughout. The flag is true for the JSON value true alone; the number 42 and the
// text "42" don't count.
INSTANTIATE_TEST_SUITE_P(
    Values, ReadingRules,
    ::testing::Values(RuleCase{"42", 42, 42, 42, 0, 42, "", false}, RuleCase{"-7", -7, -7, -7, 0, -7, "", false},
                      RuleCase{"\"42\"", 0, 42, 42, 42, 42, "42", false},
                      RuleCase{"\"abc\"", 0, 0, 0, 0, 0, "abc", false}, RuleCase{"1234.6", 0, 0, 0, 0, 1235, "", false},
                      RuleCase{"0", 0, 0, 0, 0, 0, "", false}, RuleCase{"\"0\"", 0, 0, 0, 0, 0, "0", false},
                      RuleCase{"true", 0, 0, 0, 0, 0, "", true}, RuleCase{"null", 0, 0, 0, 0, 0, "", false},
                      RuleCase{"{}", 0, 0, 0, 0, 0, "", false}, RuleCase{"[1]", 0, 0, 0, 0, 0, "", false},
                      RuleCase{"3000000000", 0, 0, 0, 0, 3000000000, "", false},
                      RuleCase{"1e300", 0, 0, 0, 0, 0, "", false},
                      RuleCase{"1712345678901", 0, 0, 0, 0, 1712345678901, "", false},
                      RuleCase{"\"1712345678901\"", 0, 0, 0, 0, 1712345678901, "1712345678901", false}));

TEST(ReadingRules, TimeTextWithMilliseconds)
{
    // The text names no zone, so it is compared with a QDateTime in local time. A text that is no
    // date and a value that is no text both give an invalid time, and an invalid time is written
    // as an empty text.
    EXPECT_EQ(readTime(QJsonValue("2024-03-05T10:20:30.123")), QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30, 123)));
    EXPECT_FALSE(readTime(QJsonValue("yesterday")).isValid());
    EXPECT_FALSE(readTime(QJsonValue(5)).isValid());
    EXPECT_EQ(writeTime(QDateTime()), "");
}

// Fixture for tests that build packets: a sandboxed home and a server configuration of its own
// with version 1.0.2.
class PacketTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to run before the first packet is constructed. A packet made without a version in
        // its JSON body reports the one set here.
        tivora::test::useImServer(QString::fromStdString(m_dir.str()), "127.0.0.1", 9000, "1.0.2");
    }

    tivora::test::HomeSandbox sandbox;

private:
    TempDir m_dir;
};

// Every kind as its default constructor makes it: api, apiId, appId, the version of the configuration, and a
// meta-object that names the base.
struct KindCase
{
    const char *name;
    // A factory and not a finished packet: the table is built outside the test body, before SetUp
    // has configured the version that the constructor takes.
    std::function<std::unique_ptr<BasePacket>()> make;
    // Empty, with apiId 0, for a kind whose default constructor sets none, such as
    // GetMessageResponse.
    const char *api;
    int apiId;
};

void PrintTo(const KindCase &c, std::ostream *os)
{
    *os << c.name;
}

class PacketKinds : public PacketTest, public ::testing::WithParamInterface<KindCase>
{};

// Checks a freshly built packet of each kind: the kind's own values are set and the rest of the
// header is zero or empty.
TEST_P(PacketKinds, DefaultConstructorSetsTheKind)
{
    const KindCase &c = GetParam();
    const std::unique_ptr<BasePacket> packet = c.make();
    EXPECT_EQ(packet->api(), QString(c.api));
    EXPECT_EQ(packet->apiId(), c.apiId);
    EXPECT_EQ(packet->appId(), 0);
    EXPECT_EQ(packet->version(), "1.0.2");
    EXPECT_EQ(packet->parent(), nullptr);
    // The derived kinds report the base's name because they have no meta-object of their own.
    // className() and qobject_cast therefore can't tell one kind from another; the api or the
    // apiId has to.
    EXPECT_STREQ(packet->metaObject()->className(), "BasePacket");
    for (int header :
         {packet->from(), packet->to(), packet->reply(), packet->chatMode(), packet->chatType(), packet->code()})
        EXPECT_EQ(header, 0);
    EXPECT_EQ(packet->time(), 0);
    EXPECT_TRUE(packet->id().isEmpty());
    EXPECT_TRUE(packet->error().isEmpty());
}

// Makes the factory for one packet type. The packet is later deleted through a BasePacket pointer,
// which relies on the virtual destructor of QObject.
template<typename Packet> std::function<std::unique_ptr<BasePacket>()> make()
{
    return [] { return std::unique_ptr<BasePacket>(new Packet); };
}

// The first text is just the test's name and may differ from the api: GetMessageRequest has the
// api "GetMessage". An apiId does not identify a C++ class either, since CreateGroupRequest and
// CreateGroupResponse share 1012, as JoinGroup and JoinGroupResponse share 1023.
INSTANTIATE_TEST_SUITE_P(
    Family, PacketKinds,
    ::testing::Values(
        KindCase{"Base", make<BasePacket>(), "", 0}, KindCase{"Auth", make<AuthPacket>(), "Auth", 1002},
        KindCase{"Message", make<MessagePacket>(), "Message", 1003},
        KindCase{"Logout", make<LogoutPacket>(), "Logout", 1074},
        KindCase{"MessageConfirm", make<MessageConfirmPacket>(), "MessageConfirm", 1045},
        KindCase{"SyncMsgStatus", make<SyncMsgStatusPackage>(), "SyncMsgStatus", 1031},
        KindCase{"GetMessageRequest", make<GetMessageRequestPacket>(), "GetMessage", 1101},
        KindCase{"GetMessageResponse", make<GetMessageResponsePacket>(), "", 0},
        KindCase{"UpdateUser", make<UpdateUserPacket>(), "UpdateUser", 1010},
        KindCase{"UpdateFriendSet", make<UpdateFriendSetPacket>(), "UpdateFriendSet", 1011},
        KindCase{"AddFriendRequest", make<AddFriendRequestPacket>(), "AddFriend", 1015},
        KindCase{"AddFriendAcceptedRequest", make<AddFriendAcceptedRequestPacket>(), "AddFriendAccepted", 1016},
        KindCase{"AddFriendAcceptedResponse", make<AddFriendAcceptedResponsePacket>(), "", 0},
        KindCase{"DeleteFriend", make<DeleteFriendPacket>(), "DeleteFriend", 1019},
        KindCase{"UpdateFriendRelation", make<UpdateFriendRelationPacket>(), "UpdateFriendRelation", 1020},
        KindCase{"DeleteFriendApply", make<DeleteFriendApplyPacket>(), "DeleteFriendApply", 1048},
        KindCase{"CreateGroupRequest", make<CreateGroupRequestPacket>(), "CreateGroup", 1012},
        KindCase{"CreateGroupResponse", make<CreateGroupResponsePacket>(), "CreateGroup", 1012},
        KindCase{"UpdateGroup", make<UpdateGroupPacket>(), "UpdateGroup", 1013},
        KindCase{"JoinGroup", make<JoinGroupPacket>(), "JoinGroup", 1023},
        KindCase{"JoinGroupResponse", make<JoinGroupResponsePacket>(), "JoinGroup", 1023},
        KindCase{"JoinGroupAccepted", make<JoinGroupAcceptedPacket>(), "JoinGroupAccepted", 1024},
        KindCase{"InviteJoinGroup", make<InviteJoinGroupPacket>(), "InviteJoinGroup", 1025},
        KindCase{"ExitGroup", make<ExitGroupPacket>(), "ExitGroup", 1026},
        KindCase{"UpdateUserSetsInGroup", make<UpdateUserSetsInGroupPacket>(), "UpdateUserSetsInGroup", 1029},
        KindCase{"DismissGroup", make<DismissGroupPacket>(), "DismissGroup", 1040}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PacketTest, HeaderComesFromTheDecodedObjectAndTheBodyFromData)
{
    // Three levels are read. The outer object gives the ids, the addresses and the time; its
    // "data" gives api, version, code and error; the "data" inside that gives the payload. The
    // fractional time is rounded, 1234.6 to 1235.
    const QJsonObject decoded = object(R"({"apiId":1003,"id":"987654321012345","appId":3,"from":7,"to":8,
        "time":1234.6,"reply":1,"chatMode":2,"chatType":3,
        "data":{"api":"Message","version":"2.0","code":17,"error":"refused","data":{"subType":"txt"}}})");
    const MessagePacket packet(decoded);
    EXPECT_EQ(packet.id(), "987654321012345");
    EXPECT_EQ(packet.apiId(), 1003);
    EXPECT_EQ(packet.appId(), 3);
    EXPECT_EQ(packet.from(), 7);
    EXPECT_EQ(packet.to(), 8);
    EXPECT_EQ(packet.time(), 1235);
    EXPECT_EQ(packet.reply(), 1);
    EXPECT_EQ(packet.chatMode(), 2);
    EXPECT_EQ(packet.chatType(), 3);
    EXPECT_EQ(packet.api(), "Message");
    EXPECT_EQ(packet.version(), "2.0");
    EXPECT_EQ(packet.code(), 17);
    EXPECT_EQ(packet.error(), "refused");
    EXPECT_EQ(packet.data().subType(), "txt");

    // A string apiId is no number; a string time is.
    const MessagePacket strings(object(R"({"apiId":"1003","time":"1234"})"));
    EXPECT_EQ(strings.apiId(), 0);
    EXPECT_EQ(strings.time(), 1234);
}

TEST_F(PacketTest, MissingBodyKeepsTheInitialValues)
{
    // No body at all: api, version, code, error and the payload keep the constructor's values.
    const JoinGroupResponsePacket bare(object(R"({"apiId":1023,"from":4})"));
    EXPECT_EQ(bare.apiId(), 1023);
    EXPECT_EQ(bare.from(), 4);
    EXPECT_TRUE(bare.api().isEmpty());
    EXPECT_EQ(bare.version(), "1.0.2");
    EXPECT_EQ(bare.code(), 0);
    EXPECT_EQ(bare.data().joinAuthType(), 2);

    // A body without "data": the payload reader still runs, on an empty object.
    const JoinGroupResponsePacket noPayload(object(R"({"apiId":1023,"data":{"api":"JoinGroup","code":5}})"));
    EXPECT_EQ(noPayload.api(), "JoinGroup");
    EXPECT_EQ(noPayload.code(), 5);
    EXPECT_TRUE(noPayload.version().isEmpty());
    EXPECT_EQ(noPayload.data().joinAuthType(), 0);
}

TEST_F(PacketTest, BodiesCarryNoHeaderKeys)
{
    // A kind without a payload writes no "data" key at all. The texts can be compared literally
    // because QJsonObject keeps its keys sorted.
    EXPECT_EQ(text(LogoutPacket().toJson()), R"({"api":"Logout","version":"1.0.2"})");

    DismissGroupPacket dismiss;
    // The sender and the id are set just to show that they stay out of the body. They belong to
    // the header, which the codec takes from the packet itself.
    dismiss.setFrom(3);
    dismiss.setId("77");
    DismissGroup payload;
    payload.setGroupId(30);
    payload.setOwnerId(3);
    dismiss.setData(payload);
    EXPECT_EQ(text(dismiss.toJson()), R"({"api":"DismissGroup","data":{"groupId":30,"ownerId":3},"version":"1.0.2"})");
}

TEST_F(PacketTest, WriteOnlyKindsIgnoreWhatTheyAreGiven)
{
    // Each value differs from the default, so a field that was read after all would show: apiId 9
    // is none of the three kinds', and pageSize 5 stands against the default of 100.
    const QJsonObject decoded =
        object(R"({"apiId":9,"id":"5","from":6,"data":{"api":"X","version":"9","data":{"pageSize":5,"token":"t"}}})");
    AuthPacket auth;
    auth.fromJson(decoded);
    GetMessageRequestPacket request;
    request.fromJson(decoded);
    MessageConfirmPacket confirm;
    confirm.fromJson(decoded);
    // The list type is spelled out because the three addresses have different pointer types, from
    // which no common element type is deduced.
    for (const BasePacket *packet : std::initializer_list<const BasePacket *>{&auth, &request, &confirm}) {
        EXPECT_TRUE(packet->id().isEmpty());
        EXPECT_EQ(packet->from(), 0);
        EXPECT_EQ(packet->version(), "1.0.2");
        EXPECT_NE(packet->apiId(), 9);
    }
    EXPECT_TRUE(auth.data().token().isEmpty());
    EXPECT_EQ(request.data().pageSize(), 100);
}

TEST_F(PacketTest, CopiesCarryEveryHeaderValueAndThePayload)
{
    // Each header field gets a value other than its default, so one forgotten in copying shows up.
    // QObject can't be copied, so the base has to carry its fields over by its own code, and a new
    // header field needs to be added there and here.
    MessagePacket original(object(R"({"apiId":1003,"id":"11","appId":3,"from":7,"to":8,"time":99,"reply":1,
        "chatMode":2,"chatType":3,"data":{"api":"Message","version":"2.0","code":4,"error":"e",
        "data":{"subType":"img","tokenIds":["5"],"body":{"id":"k"}}}})"));
    const MessagePacket copy(original);
    MessagePacket assigned;
    assigned = original;
    for (const MessagePacket *packet : std::initializer_list<const MessagePacket *>{&copy, &assigned}) {
        EXPECT_EQ(packet->id(), "11");
        EXPECT_EQ(packet->apiId(), 1003);
        EXPECT_EQ(packet->appId(), 3);
        EXPECT_EQ(packet->from(), 7);
        EXPECT_EQ(packet->to(), 8);
        EXPECT_EQ(packet->time(), 99);
        EXPECT_EQ(packet->reply(), 1);
        EXPECT_EQ(packet->chatMode(), 2);
        EXPECT_EQ(packet->chatType(), 3);
        EXPECT_EQ(packet->api(), "Message");
        EXPECT_EQ(packet->version(), "2.0");
        EXPECT_EQ(packet->code(), 4);
        EXPECT_EQ(packet->error(), "e");
        EXPECT_EQ(packet->data().subType(), "img");
        EXPECT_EQ(packet->data().tokenIds(), QList<int>{5});
        EXPECT_EQ(packet->data().bodyJsonObject().value("id").toString(), "k");
        // A copy belongs to nobody: it does not join the original's QObject parent, so its
        // lifetime is up to whoever made it.
        EXPECT_EQ(packet->parent(), nullptr);
    }
    // Self-assignment must leave the packet unchanged. The reference hides it from compilers that
    // warn about a plain original = original.
    MessagePacket &self = original;
    original = self;
    EXPECT_EQ(original.id(), "11");
    EXPECT_EQ(original.data().subType(), "img");

    // A second kind whose payload is a list of messages, to show that the copy brings the list
    // along. The content stays the text it was and is not decoded here.
    GetMessageResponsePacket page(object(R"({"apiId":1101,"data":{"api":"GetMessage","code":0,
        "data":{"userId":7,"pageSize":1200,"msgList":[{"apiId":1003,"content":"AAE="}]}}})"));
    GetMessageResponsePacket pageCopy(page);
    EXPECT_EQ(pageCopy.apiId(), 1101);
    EXPECT_EQ(pageCopy.api(), "GetMessage");
    ASSERT_EQ(pageCopy.data().msgList().size(), 1);
    EXPECT_EQ(pageCopy.data().msgList().first().content(), "AAE=");
}

TEST_F(PacketTest, AMessageSurvivesTheWire)
{
    MessagePacket sent;
    sent.setId("1712345678901234");
    sent.setFrom(7);
    sent.setTo(30);
    // Beyond 32 bits on purpose: a header field narrowed to an int would not bring this time back.
    sent.setTime(1712345678901);
    sent.setChatMode(2);
    Message message;
    message.setSubType("txt");
    message.setTokenIds({8, 9});
    message.setBodyJsonObject(QJsonObject{{"text", "hello"}});
    sent.setData(message);

    TivoraEncryProtocol codec;
    // The two halves take different ways. The body is serialised and encrypted, while
    // generateDataPacket is given the packet itself for the header. decrypt joins them into one
    // object again, with the body under "data", which is the shape the packet's constructor reads.
    const QByteArray frame =
        codec.generateDataPacket(sent, codec.encryptData(QJsonDocument(sent.toJson()).toJson(QJsonDocument::Compact)));
    const MessagePacket received(codec.decrypt(frame));
    EXPECT_EQ(received.id(), sent.id());
    EXPECT_EQ(received.apiId(), 1003);
    EXPECT_EQ(received.from(), 7);
    EXPECT_EQ(received.to(), 30);
    EXPECT_EQ(received.time(), 1712345678901);
    EXPECT_EQ(received.chatMode(), 2);
    EXPECT_EQ(received.api(), "Message");
    EXPECT_EQ(received.version(), "1.0.2");
    EXPECT_EQ(received.data().subType(), "txt");
    EXPECT_EQ(received.data().tokenIds(), (QList<int>{8, 9}));
    EXPECT_EQ(received.data().bodyJsonObject().value("text").toString(), "hello");
}

// A packet's log text: what identifies it, never a text, a name or the login's token, wherever they stand.
TEST(PacketLogText, ShowsIdsAndCodesAndNeverTextsOrTokens)
{
    // A packet as JSON source and the exact log text expected for it.
    struct Case
    {
        const char *packet;
        const char *text;
    };
    // Keys come out sorted. Content fields such as body, tokenIds, msgData and fileName are
    // dropped, and so is an object with nothing left to show, which is why the nested login packet
    // gives {}. A list is reduced to its length, [3]. An id field is printed just when it looks
    // like an id: the msgId with blanks is replaced by its length, 24 characters.
    const Case cases[] = {
        {R"({})", R"({})"},
        {R"({"apiId":1003,"from":7,"to":30,"data":{"body":{"text":"token"},"subType":"txt","tokenIds":[8,9]}})",
         R"({apiId=1003, data={subType=txt}, from=7, to=30})"},
        {R"({"token":"t1","id":"5"})", R"({id=5})"},
        {R"({"data":{"data":{"token":"t2","login":1}}})", R"({})"},
        {R"({"list":[1,{"token":7},[{"token":null}]],"code":0,"error":"refused"})",
         R"({code=0, error="refused", list=[3]})"},
        {R"({"id":"m1","msgData":"{\"text\":\"hello there\"}","fileName":"plan.doc","fileSize":12})",
         R"({fileSize=12, id=m1})"},
        {R"({"msgId":"not an id: it has blanks","chatMode":2})", R"({chatMode=2, msgId=<text of 24 chars>})"},
    };
    // The packet's source is streamed into the message because the rows share one test and would
    // otherwise not be told apart when one fails.
    for (const Case &c : cases)
        EXPECT_EQ(tivoraSDK::packetLogText(object(c.packet)), QString::fromUtf8(c.text)) << c.packet;
}

} // namespace
