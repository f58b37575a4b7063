// The one-pass reader of the engine's stored-message answers: it gives the records that the answer parsed as a JSON
// object gives, whatever the layout, and refuses broken text with a reason instead of reading past it.

#include "conversationservice/storedanswer.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// The records of text as Qt's parsed object gives them.
StoredAnswer::Page parsedAnswer(const QByteArray &text)
{
    StoredAnswer::Page page;
    const QJsonObject object = QJsonDocument::fromJson(text).object();
    page.empty = object.isEmpty();
    page.conversationId = object.value(QStringLiteral("conversationId")).toString();
    for (const QJsonValue &record : object.value(QStringLiteral("data")).toArray())
        page.records.append(StoredAnswer::recordOf(record.toObject()));
    return page;
}

void expectSameRecord(const StoredAnswer::Record &read, const StoredAnswer::Record &parsed, int index)
{
    SCOPED_TRACE(index);
    EXPECT_EQ(read.fromId, parsed.fromId);
    EXPECT_EQ(read.toId, parsed.toId);
    EXPECT_EQ(read.msgId, parsed.msgId);
    EXPECT_EQ(read.userRemark, parsed.userRemark);
    EXPECT_EQ(read.groupMemberName, parsed.groupMemberName);
    EXPECT_EQ(read.userName, parsed.userName);
    EXPECT_EQ(read.userPhoto, parsed.userPhoto);
    EXPECT_EQ(read.msgState, parsed.msgState);
    EXPECT_EQ(read.msgTime, parsed.msgTime);
    EXPECT_EQ(read.isReaded, parsed.isReaded);
    EXPECT_EQ(read.msgBody, parsed.msgBody);
    // What the message values take of the numbers.
    EXPECT_EQ(read.msgState.toInt(), parsed.msgState.toInt());
    EXPECT_EQ(read.msgTime.toVariant().toLongLong(), parsed.msgTime.toVariant().toLongLong());
    EXPECT_EQ(read.isReaded.toVariant().toLongLong(), parsed.isReaded.toVariant().toLongLong());
}

} // namespace

TEST(StoredAnswerTest, AnAnswerReadsAsItsParsedObjectWhateverItsLayout)
{
    const QByteArray engineRecord =
        R"({"fromId":"u2","groupMemberName":"","isReaded":1,"itemType":0,"msgBody":[{"msgContent":{"text":"hi"},)"
        R"("msgType":1}],"msgId":"m1","msgState":2,"msgTime":1712345678901,"msgType":1,"toId":"u1",)"
        R"("userName":"Li","userPhoto":"http://p/1.png","userRemark":""})";
    const QList<QByteArray> answers = {
        // As the engine writes it, one record and none.
        R"({"conversationId":"0_u1_u2","data":[)" + engineRecord + "," + engineRecord +
            R"(],"totalCount":2,"unReadCount":0})",
        R"({"conversationId":"0_u1_u2","totalCount":0,"unReadCount":0})",
        "{}",
        // White space everywhere, the records before the conversation, unknown members of every kind skipped.
        " \r\n\t{ \"data\" : [ { \"msgId\" : \"m2\" , \"extra\" : { \"a\" : [ 1 , { } , [ ] , null ] } , "
        "\"msgBody\" : [ { \"msgType\" : \"4\" , \"msgContent\" : { \"key\" : \"k\" } } ] } ] , "
        "\"conversationId\" : \"1_u1_g9\" , \"more\" : [ true , false , -0.5e-3 ] } \n",
        // Escapes, surrogate pairs, a lone surrogate and raw UTF-8 in names and in the body.
        R"({"data":[{"userName":"\"q\" \\ \/ \b\f\n\r\t \u00e9 \ud83d\ude00 \ud800 中文","msgId":"\u006d3",)"
        R"("msgBody":[{"msgContent":{"text":"\u4e2d\"x\"  😀"}}],"user\u004eame":"escaped key"}]})",
        // Members of other types than expected, numbers in every form, and a record that is no object.
        R"({"conversationId":7,"data":[{"fromId":5,"toId":null,"msgId":["x"],"msgState":2.5,"msgTime":"123",)"
        R"("isReaded":true,"msgBody":{"a":1}},{"msgState":-3,"msgTime":1.7e12,"isReaded":0.0,"msgBody":"x"},)"
        R"({"msgTime":9007199254740993,"big":12345678901234567890,"isReaded":"1"},5,null,[]]})",
        // A later member of one name replaces the earlier one, bodies and whole pages of records included.
        R"({"conversationId":"a","data":[{"msgId":"first","msgId":"second"}],"conversationId":"b"})",
        R"({"data":[{"msgBody":[0]}],"data":[{"msgBody":[1],"msgBody":[2]},{"msgBody":[3],"msgBody":null},)"
        R"({"msgBody":[4]}]})",
    };
    for (const QByteArray &text : answers) {
        SCOPED_TRACE(text.toStdString());
        StoredAnswer::Page read;
        QString error;
        ASSERT_TRUE(StoredAnswer::read(text.constData(), text.size(), read, error)) << error.toStdString();
        EXPECT_TRUE(error.isEmpty());
        const StoredAnswer::Page parsed = parsedAnswer(text);
        EXPECT_EQ(read.empty, parsed.empty);
        EXPECT_EQ(read.conversationId, parsed.conversationId);
        ASSERT_EQ(read.records.size(), parsed.records.size());
        for (int i = 0; i < read.records.size(); ++i)
            expectSameRecord(read.records.at(i), parsed.records.at(i), i);
        const QJsonObject object = QJsonDocument::fromJson(text).object();
        EXPECT_EQ(read.unReadCount, object.value(QStringLiteral("unReadCount")));
        EXPECT_EQ(read.totalCount, object.value(QStringLiteral("totalCount")));
    }

    // The engine's record in detail, so that the comparison above compares something.
    const QByteArray one = R"({"conversationId":"0_u1_u2","data":[)" + engineRecord + "]}";
    StoredAnswer::Page page;
    QString error;
    ASSERT_TRUE(StoredAnswer::read(one.constData(), one.size(), page, error));
    ASSERT_EQ(page.records.size(), 1);
    const StoredAnswer::Record &record = page.records.first();
    EXPECT_EQ(record.msgId, QStringLiteral("m1"));
    EXPECT_EQ(record.userPhoto, QStringLiteral("http://p/1.png"));
    EXPECT_EQ(record.msgTime.toVariant().toLongLong(), 1712345678901LL);
    EXPECT_EQ(record.msgBody.at(0).toObject().value("msgContent").toObject().value("text").toString(),
              QStringLiteral("hi"));
}

TEST(StoredAnswerTest, BrokenTextIsRefusedWithItsReasonAndPlace)
{
    static const char withNul[] = "{\"a\":\"nul\0here\"}";
    const QByteArray deep = "{\"data\":[{\"x\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}]}";
    const struct
    {
        QByteArray text;
        const char *reason;
    } cases[] = {
        {"", "not a JSON object"},
        {"  \n", "not a JSON object"},
        {"[]", "not a JSON object"},
        {"null", "not a JSON object"},
        {"{", "expected a member name"},
        {R"({"data":[{"msgId":"a"})", "expected ',' or ']'"},
        {R"({"data":[{"msgId":"a})", "unterminated string"},
        {R"({"msgId" "a"})", "expected ':'"},
        {R"({"a":1 "b":2})", "expected ',' or '}'"},
        {R"({"a":1,})", "expected a member name"},
        {R"({"a":[1,]})", "expected a value"},
        {R"({} x)", "text after the answer"},
        {R"({"a":"\x"})", "bad escape"},
        {R"({"a":"\u12G4"})", "bad \\u escape"},
        {R"({"a":"\u12)", "bad \\u escape"},
        {QByteArray("{\"a\":\"tab\there\"}"), "control character"},
        {QByteArray(withNul, sizeof withNul - 1), "control character"},
        {R"({"a":01})", "bad number"},
        {R"({"a":-})", "bad number"},
        {R"({"a":1.})", "bad number"},
        {R"({"a":1e+})", "bad number"},
        {R"({"a":tru})", "expected a value"},
        {R"({"a":})", "expected a value"},
        {R"({"data":[{"msgBody":[{"x":1}]]})", "expected ',' or '}'"},
        {"{\"data\":[{\"msgBody\":[1]},{\"msgBody\":[{\"text\":\"\xff\"}]}]}", "unreadable message body"},
        // A body is passed over by its brackets and read by Qt's reader afterwards: what lies inside is still checked.
        {R"({"data":[{"msgBody":[1 2]}]})", "unreadable message body"},
        {R"({"data":[{"msgBody":[{"text":"a"]}}]})", "unreadable message body"},
        {deep, "nested too deeply"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.left(60).toStdString());
        StoredAnswer::Page page;
        QString error;
        EXPECT_FALSE(StoredAnswer::read(c.text.constData(), c.text.size(), page, error));
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(" at byte "))) << error.toStdString();
    }
    // No text at all.
    StoredAnswer::Page page;
    QString error;
    EXPECT_FALSE(StoredAnswer::read(nullptr, 0, page, error));
    EXPECT_FALSE(error.isEmpty());
}

// A long answer is split at its records, each part parsed apart: the ranges must hold exactly the records Qt's
// reader sees, whatever their strings hold, and text that is no list answer must not split (what lies inside a
// record is checked when its part is read).
TEST(StoredAnswerTest, DataElementsAreTheRangesOfTheParsedRecords)
{
    // Long records, whose strings hold brackets, quotes and backslashes at every place of the scan's blocks.
    QByteArray longRecords = R"({"data":[)";
    for (int length = 0; length < 160; ++length) {
        QByteArray text(length, 'a');
        for (int at = length % 7; at < length; at += 11)
            text[at] = "]}[{,:"[at % 6];
        if (length > 2)
            text.replace(length / 2, 1, length % 2 ? R"(\")" : R"(\\)");
        longRecords += (length ? "," : "") + QByteArray(R"({"msgBody":[{"text":")") + text + R"("}],"n":[)" +
                       QByteArray::number(length) + R"(,{"k":"]"}]})";
    }
    longRecords += "]}";
    const QList<QByteArray> answers = {
        longRecords,
        R"({"data":[{"conversationId":"0_u1_u2","lastMsgTime":1},{"conversationId":"0_u1_u3"}]})",
        // Brackets, braces, commas, quotes and escapes inside strings and names; nested values; white space.
        " {\r\n \"code\" : 0 , \"data\" : [ { \"lastMsgContent\" : \"],}{[,\\\"\\\\\" , \"x\\\"]\" : [ [ ] , { "
        "\"y\" : \"}\" } ] } ,\n\t5 , null , \"a,b\" , [ 1 , [ 2 ] ] , { } ] , \"after\" : { \"data\" : 1 } } ",
        R"({"data":[]})",
    };
    for (const QByteArray &text : answers) {
        SCOPED_TRACE(text.toStdString());
        QVector<QPair<qsizetype, qsizetype>> elements;
        QString error;
        ASSERT_TRUE(StoredAnswer::dataElements(text.constData(), text.size(), elements, error)) << error.toStdString();
        const QJsonArray parsed = QJsonDocument::fromJson(text).object().value(QStringLiteral("data")).toArray();
        ASSERT_EQ(elements.size(), parsed.size());
        for (int i = 0; i < elements.size(); ++i) {
            const QByteArray range = text.mid(static_cast<int>(elements.at(i).first),
                                              static_cast<int>(elements.at(i).second - elements.at(i).first));
            EXPECT_EQ(QJsonDocument::fromJson("[" + range + "]").array().at(0), parsed.at(i)) << range.toStdString();
        }
    }

    const struct
    {
        QByteArray text;
        const char *reason;
    } refused[] = {
        {"[]", "not a JSON object"},
        {R"({"conversationId":"a"})", "no data member"},
        {R"({"data":{"a":1}})", "no array"},
        {R"({"data":[1],"data":[2]})", "a second data member"},
        {R"({"data":[{"a":"]"}]} x)", "text after the answer"},
        {R"({"data":[{"a":1},tru]})", "expected a value"},
        {R"({"data":[{"a":"}]})", "unterminated"},
        {R"({"data":[{"a":")" + QByteArray(200, 'x') + R"(}]})", "unterminated"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.text.toStdString());
        QVector<QPair<qsizetype, qsizetype>> elements;
        QString error;
        EXPECT_FALSE(StoredAnswer::dataElements(c.text.constData(), c.text.size(), elements, error));
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
        EXPECT_TRUE(elements.isEmpty());
    }
}
