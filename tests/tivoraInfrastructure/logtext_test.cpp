// What the suite's log records and debug lines say of a message, a push or an answer: ids, types, codes and
// lengths, never a text, a file name, a path or a secret.
#include "log/logtext.h"
#include "logtext_cases.h"
#include "tivorajson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

namespace {

// The two entry points must agree: ofJson on the raw bytes gives the byte count followed by what
// ofValue gives for the parsed document.
TEST(LogTextTest, JsonIsDescribedByWhatIdentifiesIt)
{
    for (const tivora::test::LogTextCase &c : tivora::test::logTextCases()) {
        const QJsonDocument document = QJsonDocument::fromJson(c.json);
        // Checked first because a document that failed to parse is neither object nor array and
        // would be described as an empty array.
        ASSERT_FALSE(document.isNull()) << c.name;
        const QString described =
            document.isObject() ? LogText::ofValue(document.object()) : LogText::ofValue(document.array());
        EXPECT_EQ(described.toStdString(), c.described) << c.name;
        EXPECT_EQ(LogText::ofJson(QByteArray(c.json)).toStdString(),
                  std::to_string(QByteArray(c.json).size()) + " bytes " + c.described)
            << c.name;
    }
    // Even a key that is normally shown has its value measured when that value does not look like
    // an id. The length is in characters: these three take nine bytes in UTF-8.
    const QJsonDocument measured = QJsonDocument::fromJson(R"({"msgId":"两个字","seq":-4})");
    EXPECT_EQ(LogText::ofValue(measured.object()), QStringLiteral("{msgId=<text of 3 chars>, seq=-4}"))
        << "an id that is no id is measured";
}

TEST(LogTextTest, NumbersAreShownWithinTheirRange)
{
    for (const tivora::test::LogNumberCase &c : tivora::test::logNumberCases()) {
        // The number is spliced in as JSON text, so it passes through the parser in the same
        // notation a received document would have.
        const QByteArray json = QByteArray(R"({"msgTime":)") + c.json + "}";
        const QJsonDocument document = QJsonDocument::fromJson(json);
        ASSERT_TRUE(document.isObject()) << c.json;
        EXPECT_EQ(LogText::ofValue(document.object()).toStdString(), std::string("{msgTime=") + c.infrastructure + "}")
            << c.json;
    }
}

// The whole numbers the programs read from an answer or a store: the range is checked before the conversion.
TEST(TivoraJsonTest, WholeNumbersBeyondSixtyFourBitsReadAsZero)
{
    // Both ends of the range are covered: -2^63 fits and is read as it is, while 2^63 is one past
    // the largest value and gives 0. Fractions are cut towards zero, so -1.9 reads as -1. A string
    // of digits is read like a number, but "1e30" as a string, a bool and a null give 0.
    const struct
    {
        QJsonValue value;
        qint64 read;
    } cases[] = {
        {QJsonValue(1700000000000.0), 1700000000000LL},
        {QJsonValue(-1.9), -1},
        {QJsonValue(QStringLiteral("1700000000001")), 1700000000001LL},
        {QJsonValue(-9223372036854775808.0), std::numeric_limits<qint64>::min()},
        {QJsonValue(9223372036854775808.0), 0},
        {QJsonValue(1e30), 0},
        {QJsonValue(-1e300), 0},
        {QJsonValue(std::numeric_limits<double>::infinity()), 0},
        {QJsonValue(QStringLiteral("1e30")), 0},
        {QJsonValue(true), 0},
        {QJsonValue(), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TivoraJson::int64Of(c.value), c.read) << c.value.toVariant().toString().toStdString();
}

TEST(LogTextTest, TextsPathsAndWhatIsNoJsonAreMeasured)
{
    EXPECT_EQ(LogText::ofJson(QByteArray("MARKER is no JSON")), QStringLiteral("17 bytes, not JSON"));
    // Starts with a valid number, but the whole is no JSON and must not be shown in part.
    EXPECT_EQ(LogText::ofJson(QByteArray("2024 MARKER")), QStringLiteral("11 bytes, not JSON"));
    EXPECT_EQ(LogText::ofJson(static_cast<const char *>(nullptr)), QStringLiteral("0 bytes"));
    // Texts are counted in characters, not bytes: 2 + 1 + 6 = 9.
    EXPECT_EQ(LogText::ofText(QStringLiteral("你好 MARKER")), QStringLiteral("<text of 9 chars>"));
    EXPECT_EQ(LogText::ofPath(QStringLiteral("/home/a/MARKER.txt")), QStringLiteral("<path of 18 chars>"));
}

} // namespace
