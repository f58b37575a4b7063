/*
 * Checks how login, message and notification payloads turn JSON into fields and fields back into
 * JSON. Table cases send an input through object(), a reader chosen by the case and text(), then
 * compare the compact result; two instantiations, one for payloads and one for message bodies,
 * feed the same test. QJsonObject keeps its keys sorted, so expected texts list them in that
 * order, whatever order the input or the setters used. Plain tests cover null keys, starting
 * values and enum names, and a fixture covers whole packets, written and read.
 */
#include "packet_testsupport.h"
#include "qt_test_env.h"

#include "packet/messagebodies.h"
#include "packet/messagepackets.h"

#include <QJsonArray>
#include <QMetaEnum>

#include <gtest/gtest.h>

using tivora::test::object;
using tivora::test::ReadCase;
using tivora::test::text;
using tivoraSDK::AudioBody;
using tivoraSDK::FileBody;
using tivoraSDK::ImgBody;
using tivoraSDK::VideoBody;

namespace {

// Readers of the login, message and notification payloads.
class MessageReaders : public ::testing::TestWithParam<ReadCase>
{};

// The match is on exact text, so an extra key, a missing key or a number written as a text fails
// the case. object() gives an empty object for input it cannot parse, so a slip in a case's input
// shows up as default values and not as a parse error.
TEST_P(MessageReaders, ReadByTheirRules)
{
    const ReadCase &c = GetParam();
    EXPECT_EQ(text(c.read(object(c.input))), std::string(c.expected));
}

// Goes through the getters and not toJson(), because the writer turns token ids into texts: ids 12
// and 13 show here as [12,13], while WriteTheirBodies expects ["12","13"].
QJsonObject describe(const Message &message)
{
    QJsonArray ids;
    for (int id : message.tokenIds())
        ids.append(id);
    return {{"subType", message.subType()}, {"tokenIds", ids}, {"body", message.bodyJsonObject()}};
}

// Shows the kept body next to the fields read out of it, so one case can prove both that a field
// was filled and that the body stayed whole, including keys such as "extra" that have no field.
QJsonObject describe(const SysNotifyData &data)
{
    return {{"userId", data.userId()},
            {"groupId", data.groupId()},
            {"disableTime", data.disableTime()},
            {"imSysNotifyType", data.imSysNotifyType()},
            {"sysTimeTimestamp", data.sysTimeTimestamp()},
            {"parentType", data.parentType()},
            {"parentTypeName", data.parentTypeName()},
            {"reportType", data.reportType()},
            {"reportTypeName", data.reportTypeName()},
            {"body", data.body()}};
}

// One entry of an offline page as "apiId/time/content/readStatus/entryType/entryId/messageId".
QString describe(const MessageInfo &info)
{
    // The entry {"apiId":1019,"time":"5"} gives "1019/5//0/0//": missing texts leave nothing
    // between the slashes and missing numbers leave 0. The last two texts go in with one arg()
    // call, which fills %6 and %7 in a single pass, so a place marker inside entryId would not be
    // replaced by messageId.
    return QStringLiteral("%1/%2/%3/%4/%5/%6/%7")
        .arg(info.apiId())
        .arg(info.time())
        .arg(info.content())
        .arg(info.readStatus() ? 1 : 0)
        .arg(info.entryType())
        .arg(info.entryId(), info.messageId());
}

// Wrong types never fail a read here, they give defaults. In a token list "12" becomes 12 and "x"
// becomes 0, so the list keeps its length, while a text in place of the whole list gives an empty
// one.
INSTANTIATE_TEST_SUITE_P(
    Payloads, MessageReaders,
    ::testing::Values(
        ReadCase{"MessageTokenIdsNumbersOrTexts", R"({"subType":"txt","tokenIds":["12",13,"x"],"body":{"text":"a"}})",
                 [](const QJsonObject &in) { return describe(Message(in)); },
                 R"({"body":{"text":"a"},"subType":"txt","tokenIds":[12,13,0]})"},
        ReadCase{"MessageMistyped", R"({"subType":5,"tokenIds":"12","body":[1]})",
                 [](const QJsonObject &in) { return describe(Message(in)); },
                 R"({"body":{},"subType":"","tokenIds":[]})"},
        ReadCase{"SysNotifyWithoutBody", R"({"userId":5})",
                 [](const QJsonObject &in) {
                     SysNotifyData data;
                     // The userId of 5 stands beside the missing body and not in it, so it is not
                     // picked up and the field stays 0.
                     data.fromJson(in);
                     return describe(data);
                 },
                 R"({"body":{},"disableTime":0,"groupId":0,"imSysNotifyType":0,"parentType":0,"parentTypeName":"",)"
                 R"("reportType":0,"reportTypeName":"","sysTimeTimestamp":0,"userId":0})"},
        ReadCase{"SysNotifyBody",
                 R"({"body":{"userId":5,"groupId":6,"disableTime":60,"imSysNotifyType":3,
                     "sysTimeTimestamp":1712345678901,"parentType":1,"parentTypeName":"p","reportType":2,
                     "reportTypeName":"r","extra":true}})",
                 [](const QJsonObject &in) {
                     SysNotifyData data;
                     data.fromJson(in);
                     return describe(data);
                 },
                 R"({"body":{"disableTime":60,"extra":true,"groupId":6,"imSysNotifyType":3,"parentType":1,)"
                 R"("parentTypeName":"p","reportType":2,"reportTypeName":"r","sysTimeTimestamp":1712345678901,)"
                 R"("userId":5},"disableTime":60,"groupId":6,"imSysNotifyType":3,"parentType":1,)"
                 R"("parentTypeName":"p","reportType":2,"reportTypeName":"r","sysTimeTimestamp":1712345678901,)"
                 R"("userId":5})"},
        ReadCase{"SyncMsgStatusNumbersOrTexts",
                 R"({"deviceType":"1","groupId":30,"partnerId":"x","readNum":2.5,"lastMsgID":"m9"})",
                 [](const QJsonObject &in) {
                     SyncMsgStatus status;
                     // Numbers may come as texts, so "1" gives 1; "x" is no number and 2.5 is no
                     // whole number, and both give 0.
                     status.fromJson(in);
                     return status.toJson();
                 },
                 R"({"deviceType":1,"groupId":30,"lastMsgID":"m9","partnerId":0,"readNum":0})"},
        ReadCase{"OfflinePageOfThreeObjectsAndANumber",
                 R"({"userId":7,"pageSize":1200,"msgList":[
                     {"apiId":1003,"time":1712345678901,"content":"AAE=","readStatus":true,"entryType":1,
                      "entryId":"e1","messageId":"m1"},
                     {"apiId":1019,"time":"5"},{},5]})",
                 [](const QJsonObject &in) {
                     // The four list elements give four entries in the same order: the empty
                     // object and the bare 5 are not skipped but become blank entries,
                     // "0/0//0/0//".
                     const GetMessageResponse page(in);
                     QJsonArray entries;
                     for (const MessageInfo &info : page.msgList())
                         entries.append(describe(info));
                     // The type is spelled out because a lambda without a declared return type
                     // cannot deduce one from a bare braced list.
                     return QJsonObject{{"userId", page.userId()}, {"pageSize", page.pageSize()}, {"msgList", entries}};
                 },
                 R"({"msgList":["1003/1712345678901/AAE=/1/1/e1/m1","1019/5//0/0//","0/0//0/0//","0/0//0/0//"],)"
                 R"("pageSize":1200,"userId":7})"}),
    [](const auto &info) { return std::string(info.param.name); });

// The message bodies write exactly the keys they read: a full body goes through unchanged.
template<typename Body> QJsonObject throughBody(const QJsonObject &in)
{
    // A new body for each run, so a key missing from the input shows the default and not a value
    // left by an earlier read.
    Body body;
    body.fromJson(in);
    return body.toJson();
}

// Two cases do change their input: Audio reads recordTime "15" and writes the number 15, while
// ImgMistyped shows that a width of "4" is not converted and gives 0. The fileSize of 5000000000
// does not fit in 32 bits, so it fails if the field is narrowed. AddGroupNotice keeps its ids as
// texts, unlike UserCard, whose userId is a number.
INSTANTIATE_TEST_SUITE_P(
    Bodies, MessageReaders,
    ::testing::Values(
        ReadCase{"Txt", R"({"text":"hi"})", throughBody<TxtBody>, R"({"text":"hi"})"},
        ReadCase{"Img", R"({"id":"a","sourceImageCode":"b","smallId":"c","fileSize":5000000000,"width":4,"height":3})",
                 throughBody<ImgBody>,
                 R"({"fileSize":5000000000,"height":3,"id":"a","smallId":"c","sourceImageCode":"b","width":4})"},
        ReadCase{"File", R"({"id":"a","fileName":"f.pdf","img":"t","fileSize":12,"width":0,"height":0})",
                 throughBody<FileBody>,
                 R"({"fileName":"f.pdf","fileSize":12,"height":0,"id":"a","img":"t","width":0})"},
        ReadCase{"Audio", R"({"id":"a","recordTime":"15"})", throughBody<AudioBody>, R"({"id":"a","recordTime":15})"},
        ReadCase{"Video", R"({"id":"a","fileSize":9,"previewId":"p","recordTime":30,"width":640,"height":480})",
                 throughBody<VideoBody>,
                 R"({"fileSize":9,"height":480,"id":"a","previewId":"p","recordTime":30,"width":640})"},
        ReadCase{"Retract", R"({"retractId":"171234"})", throughBody<RetractBody>, R"({"retractId":"171234"})"},
        ReadCase{"UserCard", R"({"userId":5,"name":"n","photo":"p","phone":"1"})", throughBody<UserCardBody>,
                 R"({"name":"n","phone":"1","photo":"p","userId":5})"},
        ReadCase{
            "AddGroupNotice",
            R"({"content":"c","groupId":"30","noticeId":"9","publishTime":"2024-01-01","title":"t","userId":"5"})",
            throughBody<AddGroupNoticeBody>,
            R"({"content":"c","groupId":"30","noticeId":"9","publishTime":"2024-01-01","title":"t","userId":"5"})"},
        ReadCase{"ForeignDyn",
                 R"({"addrType":1,"goodCount":2,"id":"i","img":"g","linkId":"l","mediaType":3,"text":"x","title":"y",
                     "url":"https://example.test/p"})",
                 throughBody<ForeignDynBody>,
                 R"({"addrType":1,"goodCount":2,"id":"i","img":"g","linkId":"l","mediaType":3,"text":"x","title":"y",)"
                 R"("url":"https://example.test/p"})"},
        ReadCase{"ImgMistyped", R"({"id":5,"fileSize":"x","width":"4"})", throughBody<ImgBody>,
                 R"({"fileSize":0,"height":0,"id":"","smallId":"","sourceImageCode":"","width":0})"}),
    [](const auto &info) { return std::string(info.param.name); });

// Null and absent are different inputs: a null key leaves the field alone, an absent key resets it
// to the empty text. The order matters, since the second read must find "kept" still there to show
// that it clears it.
TEST(MessageBodies, TxtKeepsItsTextForNull)
{
    TxtBody body;
    body.setText("kept");
    body.fromJson(object(R"({"text":null})"));
    EXPECT_EQ(body.text(), "kept");
    body.fromJson(QJsonObject());
    EXPECT_EQ(body.text(), "");
}

// The JSON key and the accessor are spelled differently, so the key cannot be derived from the
// method name. The second check fails if the accessor's spelling is ever written as well.
TEST(MessageBodies, ImgWritesTheSourceKeyNotTheAccessorName)
{
    ImgBody body;
    body.setSoureImageCode("abc");
    const QJsonObject json = body.toJson();
    EXPECT_EQ(json.value("sourceImageCode").toString(), "abc");
    EXPECT_FALSE(json.contains("soureImageCode"));
}

TEST(MessageBodies, JoinGroupCardStartsEmpty)
{
    JoinGroupCardBody card;
    // No setter has run yet, so these zeros and empty texts must come from the class itself; an
    // uninitialised number would show up here.
    EXPECT_EQ(text(card.toJson()), R"({"groupId":0,"inviteUserId":0,"name":"","photo":"","userId":0})");
    card.setGroupId(30);
    card.setName("team");
    card.setUserId(5);
    card.setInviteUserId(7);
    EXPECT_EQ(text(card.toJson()), R"({"groupId":30,"inviteUserId":7,"name":"team","photo":"","userId":5})");
}

// The lookup goes by name, so renaming or renumbering one of these entries fails the test;
// keyToValue() gives -1 for a name it does not know. A new entry also needs the count of 19
// raised.
TEST(MessageBodies, KindsAreRegisteredByName)
{
    const QMetaEnum kinds = QMetaEnum::fromType<MessageEnum::MessageType>();
    EXPECT_EQ(kinds.keyCount(), 19);
    EXPECT_EQ(kinds.keyToValue("txt"), 1);
    EXPECT_EQ(kinds.keyToValue("smallVideo"), 6);
    EXPECT_EQ(kinds.keyToValue("fileassistant"), 18);
    EXPECT_STREQ(kinds.valueToKey(19), "userCard");
}

class MessageWriters : public ::testing::Test
{
protected:
    tivora::test::HomeSandbox sandbox;
};

// Two shapes are expected: the confirm packet is flat, with its fields next to api and apiId,
// while the GetMessage and Auth packets hold theirs under data, with an empty version beside it.
TEST_F(MessageWriters, WriteTheirBodies)
{
    Message message;
    message.setSubType("txt");
    message.setTokenIds({12, 13});
    message.setBodyJsonObject(QJsonObject{{"text", "hi"}});
    EXPECT_EQ(text(message.toJson()), R"({"body":{"text":"hi"},"subType":"txt","tokenIds":["12","13"]})");

    MessageConfirmPacket confirm;
    confirm.setId("1712345678901234");
    confirm.setFrom(7);
    // This value does not reach the written text: appId is expected as 0, while from keeps its 7.
    confirm.setAppId(7);
    EXPECT_EQ(text(confirm.toJson()),
              R"({"api":"MessageConfirm","apiId":1045,"appId":0,"from":7,"id":"1712345678901234"})");

    GetMessageRequestPacket request;
    GetMessageRequest page;
    page.setUserId(7);
    // A value this large needs a 64-bit field and must come out digit for digit, without an
    // exponent.
    page.setLastTime(1712345678901);
    page.setPageSize(1200);
    page.setClientState(1);
    request.setData(page);
    EXPECT_EQ(request.appId(), 0);
    EXPECT_EQ(text(request.toJson()),
              R"({"api":"GetMessage","data":{"appId":0,"clientState":1,"lastTime":1712345678901,)"
              R"("pageSize":1200,"resourceType":1,"userId":7},"version":""})");
    // An untouched request is not all zeros: pageSize starts at 100 and resourceType at 1, which
    // is why the packet above carries a resourceType that nobody set.
    EXPECT_EQ(text(GetMessageRequest().toJson()),
              R"({"appId":0,"clientState":0,"lastTime":0,"pageSize":100,"resourceType":1,"userId":0})");

    AuthPacket login;
    Auth auth;
    auth.setImei("00:11");
    auth.setImVersion("3.0");
    auth.setDeviceModel("pc");
    auth.setDeviceOs("linux");
    auth.setResourceType(1);
    auth.setUserType(2);
    auth.setToken("t");
    auth.setLogin(1);
    auth.setPcStatus(1);
    login.setData(auth);
    // Sorting goes by character code, with capitals before small letters, so imVersion stands
    // before imei.
    EXPECT_EQ(text(login.toJson()),
              R"({"api":"Auth","data":{"deviceModel":"pc","deviceOs":"linux","imVersion":"3.0","imei":"00:11",)"
              R"("login":1,"pcStatus":1,"resourceType":1,"token":"t","userType":2},"version":""})");
}

TEST_F(MessageWriters, ReceivedPacketsReadTheirPayloadFromTheBody)
{
    // The payload lies two levels down, data within data, and this kind adds a third, body. The
    // outer object supplies apiId and the first data supplies api.
    const SysNotifyPacket notice(object(
        R"({"apiId":1100,"id":"3","data":{"api":"SysNotify","data":{"body":{"userId":5,"reportTypeName":"spam"}}}})"));
    EXPECT_EQ(notice.apiId(), 1100);
    EXPECT_EQ(notice.api(), "SysNotify");
    EXPECT_EQ(notice.data().userId(), 5);
    EXPECT_EQ(notice.data().reportTypeName(), "spam");

    // The inner api is left out here and the payload is still read; groupId "30" comes back as the
    // number 30.
    const SyncMsgStatusPackage status(object(R"({"apiId":1031,"data":{"data":{"groupId":"30"}}})"));
    EXPECT_EQ(status.data().groupId(), 30);
}

} // namespace
