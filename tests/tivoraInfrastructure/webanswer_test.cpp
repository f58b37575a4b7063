// The one way the programs read a web answer they wait for: each outcome against the loopback web peer, an answer
// at the ceiling read whole, one past it (endless, or announced longer) cut at once with a flat memory figure.
#include "network/webanswer.h"

#include "residentpeak.h"
#include "webapipeer.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace std::chrono_literals;
using tivora::peers::WebAnswer;
using tivora::peers::WebApiPeer;

namespace {

// The descriptions expected below spell this number out, so a new ceiling has to be changed there
// too.
constexpr qint64 kCeiling = 65536;
// Longer than any case takes on a loaded machine: only the silent peer waits for it.
constexpr int kWaitMs = 20000;

struct AnswerCase
{
    const char *name;
    WebAnswer answer;
    // Also a switch: cases with kWaitMs get the time and memory checks, the one with its own wait
    // does not.
    int waitMs;
    TivoraWebAnswer::Outcome outcome;
    // 0 where no status arrived, as for Dropped and Silent.
    int status;
    qint64 bodyBytes; // -1: some
    bool ok;
    // The rest may vary, such as the network's own words after "failed: ".
    const char *described; // the start of the description
};

void PrintTo(const AnswerCase &value, std::ostream *os)
{
    *os << value.name;
}

class WebAnswerTest : public ::testing::TestWithParam<AnswerCase>
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, while TearDown still runs.
    void SetUp() override { ASSERT_TRUE(peer.start()); }
    void TearDown() override { peer.stop(); }

    WebApiPeer peer;
};

TEST_P(WebAnswerTest, EachOutcomeIsToldWithItsCause)
{
    const AnswerCase &c = GetParam();
    peer.setAnswer("/answer", c.answer);
    QNetworkAccessManager manager;
    // Declared after the manager, so the reply is deleted first. It stays owned here and is looked
    // at again after await() has returned.
    const std::unique_ptr<QNetworkReply> reply(
        manager.post(QNetworkRequest(QUrl(QString::fromStdString(peer.baseUrl() + "/answer"))), "{}"));
    // Taken before the wait, so that the growth measured at the end covers the reading of the
    // body.
    const tivora::test::ResidentPeak peak;
    QElapsedTimer clock;
    clock.start();
    const TivoraWebAnswer answer = TivoraWebAnswer::await(reply.get(), c.waitMs, kCeiling);

    EXPECT_EQ(answer.outcome, c.outcome);
    EXPECT_EQ(answer.status, c.status);
    if (c.bodyBytes >= 0)
        EXPECT_EQ(answer.body.size(), c.bodyBytes);
    else
        EXPECT_FALSE(answer.body.isEmpty());
    // Answered is not enough for ok: ErrorPage is Answered with status 500 and Dropped with status
    // 0, and both are expected to be not ok.
    EXPECT_EQ(answer.ok(), c.ok);
    EXPECT_TRUE(answer.description().startsWith(QLatin1String(c.described))) << answer.description().toStdString();
    EXPECT_EQ(answer.errorText.isEmpty(), c.ok) << answer.errorText.toStdString();
    EXPECT_TRUE(reply->isFinished()) << "a reply that is not read any further is ended";
    if (c.waitMs == kWaitMs) {
        EXPECT_LT(clock.elapsed(), kWaitMs / 2) << "ended by the answer, not by the wait";
        // The limit is 32 MiB, far below the 1 << 30 bytes (1 GiB) given to AnnouncedLonger, so
        // buffering such a body would show.
        EXPECT_LT(peak.growthBytes(), 32LL << 20);
    }
}

// AtTheCeiling has exactly 65536 bytes and passes, so the limit itself is still allowed. The
// TooLong cases keep status 200 but expect an empty body, not the part already read. Silent
// answers after 30 s against a wait of 300 ms, so the timeout comes first by a wide margin.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, WebAnswerTest,
    ::testing::Values(AnswerCase{"AtTheCeiling", WebAnswer::raw(200, std::string(kCeiling, 'a')), kWaitMs,
                                 TivoraWebAnswer::Outcome::Answered, 200, kCeiling, true,
                                 "status 200, 65536 bytes, not JSON"},
                      AnswerCase{"Json", WebAnswer::envelope(3, "busy"), kWaitMs, TivoraWebAnswer::Outcome::Answered,
                                 200, -1, true, "status 200, "},
                      AnswerCase{"Endless", WebAnswer::endless(R"({"code":0,"data":[)", R"({"userId":"u-1"},)"),
                                 kWaitMs, TivoraWebAnswer::Outcome::TooLong, 200, 0, false,
                                 "the answer is longer than the ceiling of 65536 bytes"},
                      AnswerCase{"AnnouncedLonger", WebAnswer::held("{", 1 << 30), kWaitMs,
                                 TivoraWebAnswer::Outcome::TooLong, 200, 0, false,
                                 "the answer is longer than the ceiling of 65536 bytes"},
                      AnswerCase{"ErrorPage", WebAnswer::errorPage(500), kWaitMs, TivoraWebAnswer::Outcome::Answered,
                                 500, -1, false, "status 500, "},
                      AnswerCase{"Dropped", WebAnswer::drop(), kWaitMs, TivoraWebAnswer::Outcome::Answered, 0, 0, false,
                                 "status 0, 0 bytes, failed: "},
                      AnswerCase{"Silent", WebAnswer::envelope().late(30s), 300, TivoraWebAnswer::Outcome::TimedOut, 0,
                                 0, false, "no answer within 300 ms"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
