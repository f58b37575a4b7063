// What the suite's log records and debug lines say of a message, a push or an answer: ids, types, codes and
// lengths, never a text, a file name, a path or a secret.
#include "log/logtext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

TEST(LogTextTest, JsonIsDescribedByWhatIdentifiesIt)
{
    struct Case
    {
        const char *name;
        const char *json;
        const char *described;
    };
    const Case cases[] = {
        {"a text message",
         R"({"msgId":"m1","fromId":"u1","toId":"u2","msgTime":1700000000000,"msgBody":[)"
         R"({"msgType":1,"msgContent":{"text":"MARKER hello"}}]})",
         "{fromId=u1, msgBody=[1 {msgType=1}], msgId=m1, msgTime=1700000000000, toId=u2}"},
        {"a file message keeps its size, not its name, path or address",
         R"({"msgBody":[{"msgType":7,"msgContent":{"fileName":"plan.doc","filePath":"/home/a/plan.doc",)"
         R"("url":"chat/plan.doc","fileSize":46}}]})",
         "{msgBody=[1 {msgContent={fileSize=46}, msgType=7}]}"},
        {"an answer keeps its code, its error and the size of its list",
         R"({"code":3,"error":"not a friend","data":[{"conversationId":"0_u1_u2","lastMsgContent":"hi"},{}]})",
         R"({code=3, data=[2 {conversationId=0_u1_u2}], error="not a friend"})"},
        {"an id that is no id is measured", R"({"msgId":"两个字","seq":-4,"isTop":true})",
         "{msgId=<text of 3 chars>, seq=-4}"},
        {"secrets are left out whatever their names end in",
         R"({"userSig":"abc","tokenIds":[1],"accessKeySecret":"s","keyId":"k","userId":"u9"})", "{userId=u9}"},
        {"a packet of the second SDK",
         R"({"id":"4242","apiId":1003,"from":7,"to":30,"chatMode":2,)"
         R"("data":{"subType":"txt","body":{"text":"MARKER"}}})",
         "{apiId=1003, chatMode=2, data={subType=txt}, from=7, id=4242, to=30}"},
        {"a list at the top", R"([{"msgId":"m1"},{"msgId":"m2"}])", "[2 {msgId=m1}]"},
        {"an error text cannot break the line", R"({"error":"line\nbreak \"quoted\""})",
         R"({error="line?break ?quoted?"})"},
    };
    for (const Case &c : cases) {
        const QJsonDocument document = QJsonDocument::fromJson(c.json);
        ASSERT_FALSE(document.isNull()) << c.name;
        const QString described =
            document.isObject() ? LogText::ofValue(document.object()) : LogText::ofValue(document.array());
        EXPECT_EQ(described.toStdString(), c.described) << c.name;
        EXPECT_EQ(LogText::ofJson(QByteArray(c.json)).toStdString(),
                  std::to_string(QByteArray(c.json).size()) + " bytes " + c.described)
            << c.name;
    }
}

TEST(LogTextTest, TextsPathsAndWhatIsNoJsonAreMeasured)
{
    EXPECT_EQ(LogText::ofJson(QByteArray("MARKER is no JSON")), QStringLiteral("17 bytes, not JSON"));
    EXPECT_EQ(LogText::ofJson(QByteArray("2024 MARKER")), QStringLiteral("11 bytes, not JSON"));
    EXPECT_EQ(LogText::ofJson(static_cast<const char *>(nullptr)), QStringLiteral("0 bytes"));
    EXPECT_EQ(LogText::ofText(QStringLiteral("你好 MARKER")), QStringLiteral("<text of 9 chars>"));
    EXPECT_EQ(LogText::ofPath(QStringLiteral("/home/a/MARKER.txt")), QStringLiteral("<path of 18 chars>"));
}

} // namespace
