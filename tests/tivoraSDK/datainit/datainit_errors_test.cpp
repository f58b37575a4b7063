// Synchronisation replies that carry no data: the server's refusal is reported and the run completes; no usable
// reply (a dropped request, a reply after the time-out, a body that is not JSON) stops the progress at 55, yet
// the run still ends with the offline request. And what the log keeps of a run: no mobile number, security key
// or token from the account or the replies.
#include "datainit_support.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace tivora::test {
namespace {

using DataInitErrorsTest = DataInitTest;

TEST_F(DataInitErrorsTest, AReplyWithoutDataIsReportedAndTheRunCompletes)
{
    web.setAnswer(kSyncPath, replyOf({{QStringLiteral("code"), 12},
                                      {QStringLiteral("error"), QStringLiteral("x")},
                                      {QStringLiteral("data"), QJsonValue()}}));

    runTask();

    const std::vector<int> values = progressValues();
    ASSERT_GE(values.size(), 2u);
    EXPECT_EQ(std::vector<int>(values.end() - 2, values.end()), (std::vector<int>{55, 100}));
    EXPECT_EQ(overCount(), 1);
    ASSERT_TRUE(log.waitForRecord("同步用户数据错误,code:12,error:x"));
    const QList<QByteArray> records = log.recordsContaining("同步用户数据错误,code:12,error:x");
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const QByteArray &r) { return r.contains("0000"); }));
    EXPECT_TRUE(capturedQtMessages().contains(QStringLiteral("同步用户数据错误,code:12,error:x")));
    EXPECT_EQ(offlineRequests().size(), 1u);
}

TEST_F(DataInitErrorsTest, NoUsableReplyStopsTheProgressAtFiftyFiveButTheRunEnds)
{
    const std::vector<std::pair<const char *, tivora::peers::WebAnswer>> cases{
        {"dropped", tivora::peers::WebAnswer::drop()},
        {"after the time-out", okReply(syncData()).late(2500ms)},
        {"not JSON", tivora::peers::WebAnswer::notJson()},
    };
    std::size_t runs = 0;
    for (const auto &[name, answer] : cases) {
        SCOPED_TRACE(name);
        web.setAnswer(kSyncPath, answer);
        const std::size_t before = progress().size();

        runTask();
        ++runs;

        const std::vector<Progress> all = progress();
        ASSERT_GT(all.size(), before);
        EXPECT_EQ(all.back(), (Progress{55, QStringLiteral("同步用户数据")}));
        EXPECT_EQ(overCount(), int(runs));
        EXPECT_EQ(offlineRequests().size(), runs);
        EXPECT_TRUE(waitUntil([&] { return std::size_t(log.recordsContaining("拉取离线数据 ").size()) == runs; }));
    }
    EXPECT_TRUE(requestsTo(kMemberPath).empty());
}

TEST_F(DataInitErrorsTest, NoLogLineHoldsAMobileNumberASecurityKeyOrAToken)
{
    QJsonObject data = syncData(QStringLiteral("T1"));
    data[QStringLiteral("contactsItem")] =
        QJsonArray{contactItem(2001, QStringLiteral("Ann"), QString(), QStringLiteral("https://cdn/a.png"))};
    data[QStringLiteral("myGroupItem")] = QJsonArray{groupItem(5, QStringLiteral("https://cdn/g5.png"))};
    data[QStringLiteral("myBlackItem")] = QJsonArray{blackItem(2002, 1)};
    web.setAnswer(kSyncPath, okReply(data));
    web.setAnswer(kMemberPath, okReply(memberData(5, {memberItem(2001, 5)})));

    runTask();
    ASSERT_TRUE(log.waitForRecord("拉取离线数据 "));
    ASSERT_TRUE(log.waitForRecord("同步用户数据 100%"));

    const QString everything = log.everything();
    for (const char *secret : {"13711112222", "13622223333", "sk-SECRET", kToken, kOwnMobile})
        EXPECT_FALSE(everything.contains(QLatin1String(secret))) << secret;
    // The reply is traced by its sizes and times instead.
    EXPECT_TRUE(everything.contains(QStringLiteral("contactsItem:1")));
}

} // namespace
} // namespace tivora::test
