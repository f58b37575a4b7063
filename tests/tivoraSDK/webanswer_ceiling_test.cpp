// The library's web calls read an answer up to the deployment's ceiling (webAnswerMaxBytes): an endless answer from
// the loopback web API ends at once in a logged error, as no answer, with a flat memory figure; so does one that
// announces more than the ceiling, while one at the ceiling is read.
#include "qt_test_env.h"
#include "residentpeak.h"
#include "wire_testsupport.h"

#include "sdktimings.h"
#include "webapi/httpsyncrequest.h"
#include "webapipeer.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdio>

using namespace std::chrono_literals;
using tivora::peers::WebAnswer;
using tivora::peers::WebApiPeer;
using tivora::test::LogCapture;
using tivora::test::TempDir;

namespace {

class SdkAnswerCeilingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tivoraSDK::sdkTimings().httpWait = 5000ms;
        ASSERT_TRUE(web.start());
        tivora::test::useSdkServers(cacheFolder(), {}, 0, QString::fromStdString(web.baseUrl()),
                                    "webAnswerMaxBytes=65536\n");
    }

    QString cacheFolder() const { return QString::fromStdString(m_cache.path().string()); }
    QUrl url(const char *path) const { return QUrl(QString::fromStdString(web.baseUrl() + path)); }

    tivora::test::HomeSandbox sandbox;
    TempDir m_cache;
    LogCapture log{cacheFolder()};
    WebApiPeer web;
};

TEST_F(SdkAnswerCeilingTest, AnEndlessAnswerEndsAtTheCeiling)
{
    web.setAnswer("/v3/endless", WebAnswer::endless(R"({"code":0,"data":[)", R"({"userId":"u-1"},)"));
    HttpSyncRequest request;
    const tivora::test::ResidentPeak peak;
    QElapsedTimer clock;
    clock.start();
    const QByteArray body = request.post(url("/v3/endless"), "{}");
    std::printf("endless answer, ceiling 64 KiB: cut after %lld ms, peak memory growth %lld KiB\n",
                static_cast<long long>(clock.elapsed()), peak.growthBytes() / 1024);
    EXPECT_TRUE(body.isEmpty());
    EXPECT_LT(clock.elapsed(), 4000) << "refused when it passed the ceiling, not at the end of the wait";
    EXPECT_LT(peak.growthBytes(), 32LL << 20) << "the first use of the network stack included";
    EXPECT_TRUE(log.waitForRecord("the answer is longer than the ceiling of 65536 bytes"))
        << log.everything().toStdString();

    // The message-id service is held to it as well.
    web.setAnswer("/msgid", WebAnswer::endless(R"({"id":)", "1"));
    EXPECT_TRUE(request.requestMsgId(3, 0, 0, 0, 0).getId().isEmpty());
}

TEST_F(SdkAnswerCeilingTest, AnAnnouncedLengthAboveTheCeilingIsRefusedAndTheCeilingItselfPasses)
{
    HttpSyncRequest request;
    web.setAnswer("/v3/at", WebAnswer::raw(200, std::string(65536, 'a')));
    EXPECT_EQ(request.post(url("/v3/at"), "{}").size(), 65536);
    web.setAnswer("/v3/announced", WebAnswer::held("{", 1 << 30));
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(request.post(url("/v3/announced"), "{}").isEmpty());
    EXPECT_LT(clock.elapsed(), 4000);
}

} // namespace
