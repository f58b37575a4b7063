/*
 * Runs an HTTP client class against peers living in the test process. The fixture sets up a
 * signing account, a peer that knows the same secret and token, and the client. A test chooses the
 * peer's answer, makes blocking GET or POST calls, then compares the return code, the response
 * buffer, the emitted signals and the requests the peer recorded. In these tests 0 means a body
 * was handed over and 1 that none was; POST returns 2 when the answer was refused for its length,
 * where GET returns 1.
 */
#pragma once

// Cases shared by every copy of the signed HTTP class. The including test defines
// `using SignedHttpTypes = ::testing::Types<...>;` before including this file.

#include "network/requestsigner.h"
#include "residentpeak.h"
#include "signedhttppeer.h"
#include "tempdir.h"
#include "webapipeer.h"

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>

#include <cstdio>
#include <memory>

#include <gtest/gtest.h>

namespace tivora::test {

template<class Network> class SignedHttpTest : public ::testing::Test
{
protected:
    // GoogleTest calls this after the members are built, so the account must still reach a client
    // that already exists. One that read its account only in its constructor would miss it.
    void SetUp() override { useSigningAccount(m_dir.str(), kSecret, kToken); }

    // Members are destroyed in reverse order: the client goes before the peer it talks to, and the
    // directory given to the account goes last.
    TempDir m_dir;
    SignedHttpPeer m_peer{kSecret, kToken};
    Network m_network;
};

TYPED_TEST_SUITE_P(SignedHttpTest);

TYPED_TEST_P(SignedHttpTest, SignatureHeadersAreAcceptedByThePeer)
{
    QByteArray out;
    // Both this and the header count whole seconds, so the bounds below include equality: a
    // request sent within the same second has a stamp equal to this value.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    EXPECT_EQ(this->m_network.httpGetMethod(this->m_peer.url("/v3/get"), out, 5000), 0);
    EXPECT_EQ(out, QByteArray("{\"code\":0,\"error\":\"\",\"data\":{}}"));
    EXPECT_EQ(this->m_network.httpPostMethod(this->m_peer.url("/v3/post"), "{\"a\":1}", out), 0);
    EXPECT_EQ(this->m_network.httpsPostMethod("ignored", this->m_peer.url("/v3/posts"), "{\"b\":2}", out), 0);

    const auto &requests = this->m_peer.requests();
    // Must stop the test on a mismatch, because the loop uses the request index for two lists of
    // exactly three entries.
    ASSERT_EQ(requests.size(), 3);
    const QList<QByteArray> methods{"GET", "POST", "POST"};
    const QList<QByteArray> bodies{"", "{\"a\":1}", "{\"b\":2}"};
    for (int i = 0; i < requests.size(); ++i) {
        const ReceivedRequest &r = requests[i];
        EXPECT_TRUE(r.signatureValid) << i;
        EXPECT_EQ(r.method, methods[i]);
        EXPECT_EQ(r.body, bodies[i]);
        EXPECT_EQ(r.headers.value("token"), kToken.toUtf8());
        EXPECT_EQ(r.headers.value("version"), QByteArray("3.0"));
        const qint64 stamp = r.headers.value("timestamp").toLongLong();
        EXPECT_GE(stamp, before);
        EXPECT_LE(stamp, QDateTime::currentSecsSinceEpoch());
        // Recomputed from the timestamp the peer received, not from a new one, since the signature
        // depends on that exact text.
        EXPECT_EQ(r.headers.value("signature"),
                  SignedHttpPeer::expectedSignature(r.headers.value("timestamp"), kSecret));
    }
}

TYPED_TEST_P(SignedHttpTest, TokenAndSignatureNeverReachTheLog)
{
    capturedMessages().clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    QByteArray out;
    this->m_network.httpGetMethod(this->m_peer.url("/v3/get"), out, 5000);
    this->m_network.httpPostMethod(this->m_peer.url("/v3/post"), "{}", out);
    // Put back before the first ASSERT: a failing ASSERT leaves the function at once, and the
    // capturing handler would stay installed for later tests.
    qInstallMessageHandler(previous);

    ASSERT_EQ(this->m_peer.requests().size(), 2);
    // Without any captured message the checks below would pass without having looked at anything.
    ASSERT_FALSE(capturedMessages().isEmpty());
    const QString all = capturedMessages().join('\n');
    EXPECT_FALSE(all.contains(kToken));
    EXPECT_FALSE(all.contains(kSecret));
    for (const ReceivedRequest &r : this->m_peer.requests())
        EXPECT_FALSE(all.contains(QString::fromUtf8(r.headers.value("signature"))));
}

TYPED_TEST_P(SignedHttpTest, GetTimeOutReturnsOneWithAnEmptyResponse)
{
    // The last value, true, makes the peer take the request and stay silent, so only the client's
    // own time-out can end the call.
    this->m_peer.setDefaultAnswer(PeerAnswer{200, {}, true});
    QByteArray out = "stale";
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(this->m_network.httpGetMethod(this->m_peer.url("/v3/silent"), out, 300), 1);
    EXPECT_TRUE(out.isEmpty());
    // Shows that the call really waited instead of failing at once. The 50 ms below the limit of
    // 300 allow for a timer that fires a little early; the upper bound is wide for busy machines.
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_LT(clock.elapsed(), 3000);
}

// The POST retry rule: up to four attempts, the first non-empty body wins.
struct RetryCase
{
    const char *name;
    int emptyAnswersFirst; // answers with an empty body before a real one
    int expectedResult;
    // The empty answers plus the real one, capped at four: 0 gives 1 and 3 gives 4, while 4 also
    // gives 4 because a fifth request is not sent.
    int expectedAttempts;
    int expectedSuccessSignals;
};

TYPED_TEST_P(SignedHttpTest, PostRetriesUntilABodyArrivesAtMostFourTimes)
{
    const RetryCase cases[] = {
        {"first attempt answers", 0, 0, 1, 1},
        {"fourth attempt answers", 3, 0, 4, 1},
        {"no attempt answers", 4, 1, 4, 0},
    };
    for (const RetryCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new peer for each case lets its request count start at zero. The queued empty answers
        // are served first, then its default answer with a body.
        SignedHttpPeer peer{kSecret, kToken};
        for (int i = 0; i < c.emptyAnswersFirst; ++i)
            peer.enqueue(PeerAnswer{200, {}, false});
        // The client is shared by the three cases, but a spy counts only from its construction, so
        // the signals of earlier cases stay out.
        QSignalSpy success(&this->m_network, SIGNAL(http_request_success()));
        QByteArray out;
        EXPECT_EQ(this->m_network.httpsPostMethod(QString(), peer.url("/v3/retry"), "{\"x\":1}", out),
                  c.expectedResult);
        EXPECT_EQ(peer.requests().size(), c.expectedAttempts);
        EXPECT_EQ(success.count(), c.expectedSuccessSignals);
        EXPECT_EQ(out.isEmpty(), c.expectedResult == 1);
        for (const ReceivedRequest &r : peer.requests())
            EXPECT_EQ(r.body, QByteArray("{\"x\":1}"));
    }
}

TYPED_TEST_P(SignedHttpTest, PostToAClosedPortReportsEachFailedAttempt)
{
    // SIGNAL() looks the signal up by its text at run time. After a rename this still compiles,
    // but the spy becomes invalid and its count stays 0.
    QSignalSpy errors(&this->m_network, SIGNAL(http_request_error(QString)));
    QSignalSpy finished(&this->m_network, SIGNAL(http_request_finished()));
    QSignalSpy success(&this->m_network, SIGNAL(http_request_success()));
    QByteArray out = "stale";
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(this->m_network.httpPostMethod(QStringLiteral("http://127.0.0.1:%1/v3/x").arg(closedPort()), "{}", out),
              1);
    EXPECT_GE(clock.elapsed(), 200); // two pauses of 100 ms between the attempts
    EXPECT_TRUE(out.isEmpty());
    // Nothing arrives on a refused connection, so each of the four attempts counts as unanswered
    // and reports both an error and an end.
    ASSERT_EQ(errors.count(), 4);
    // The signal carries the name of the QNetworkReply::NetworkError value, not the translated
    // error text.
    for (const auto &args : errors)
        EXPECT_EQ(args.at(0).toString(), QStringLiteral("ConnectionRefusedError"));
    EXPECT_EQ(finished.count(), 4);
    EXPECT_EQ(success.count(), 0);
}

TYPED_TEST_P(SignedHttpTest, EachPostAttemptTimesOutInsteadOfHanging)
{
    this->m_peer.setDefaultAnswer(PeerAnswer{200, {}, true});
    capturedMessages().clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    // The last argument limits one attempt, not the whole call: four times 200 ms is 800 ms plus
    // the pauses, well below the 4000 checked here. With the default of 5000 ms the call would
    // take about 20 seconds.
    const int result = this->m_network.httpPostMethod(this->m_peer.url("/v3/silent"), "{}", out, 200);
    const qint64 elapsed = clock.elapsed();
    qInstallMessageHandler(previous);
    EXPECT_EQ(result, 1);
    EXPECT_LT(elapsed, 4000);
    EXPECT_TRUE(out.isEmpty());
    // Four attempts, each cut off by its time-out. They are counted on the client's side: on a busy
    // machine an attempt may be cut off before its request has reached the peer.
    EXPECT_EQ(capturedMessages().filter(QStringLiteral("no answer within 200 ms")).size(), 4);
    EXPECT_LE(this->m_peer.requests().size(), 4);
    // TypeParam is the client class under test, so each class in the type list has to expose this
    // constant with this value.
    EXPECT_EQ(TypeParam::DefaultPostTimeoutMs, 5000);
}

TYPED_TEST_P(SignedHttpTest, ServerErrorWithABodyCountsAsAnswered)
{
    this->m_peer.setDefaultAnswer(PeerAnswer{500, "{\"code\":500,\"error\":\"boom\"}", false});
    QSignalSpy errors(&this->m_network, SIGNAL(http_request_error(QString)));
    QByteArray out;
    // A non-empty body ends the retries whatever the HTTP status, so 0 does not mean that the
    // server succeeded. The status shows only in the one error signal.
    EXPECT_EQ(this->m_network.httpPostMethod(this->m_peer.url("/v3/fail"), "{}", out), 0);
    EXPECT_EQ(out, QByteArray("{\"code\":500,\"error\":\"boom\"}"));
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(0).toString(), QStringLiteral("InternalServerError"));
    EXPECT_EQ(this->m_peer.requests().size(), 1);
}

TYPED_TEST_P(SignedHttpTest, WrongSecretIsRefusedByThePeer)
{
    // Shares the token but not the secret with the account from SetUp, so the signature is the
    // only thing that can fail.
    SignedHttpPeer strictPeer{QStringLiteral("another-secret-0"), kToken};
    QByteArray out;
    EXPECT_EQ(this->m_network.httpGetMethod(strictPeer.url("/v3/get"), out, 5000), 1);
    // The request did arrive, which tells a refusal by the peer from a failed connection.
    ASSERT_EQ(strictPeer.requests().size(), 1);
    EXPECT_FALSE(strictPeer.requests().at(0).signatureValid);
}

// Every call lets go of its reply. One still running after its time-out goes once it ends, and
// reports nothing then: its call has long returned.
TYPED_TEST_P(SignedHttpTest, RepliesAreReleasedAndALateEndReportsNothing)
{
    QByteArray out;
    EXPECT_EQ(this->m_network.httpGetMethod(this->m_peer.url("/v3/get"), out, 5000), 0);
    EXPECT_EQ(this->m_network.httpPostMethod(this->m_peer.url("/v3/post"), "{}", out), 0);
    // Held by pointer so that the test can destroy the peer halfway through, while the client's
    // reply is still open.
    auto silent = std::make_unique<SignedHttpPeer>(kSecret, kToken);
    silent->setDefaultAnswer(PeerAnswer{200, {}, true});
    EXPECT_EQ(this->m_network.httpGetMethod(silent->url("/v3/silent"), out, 200), 1);
    ASSERT_EQ(silent->requests().size(), 1);

    // Created after the timed-out call has returned, so that these count only what the late end of
    // its reply would report.
    QSignalSpy errors(&this->m_network, SIGNAL(http_request_error(QString)));
    QSignalSpy finished(&this->m_network, SIGNAL(http_request_finished()));
    silent.reset(); // closes the connection the late reply waits on
    // The template keyword is required because the type of m_network depends on the template
    // parameter. findChildren searches recursively, so replies held by a child object of the
    // client are counted as well.
    const auto replies = [this] { return this->m_network.template findChildren<QNetworkReply *>().size(); };
    // qWaitFor processes events while it waits; a plain sleep would let neither the closed
    // connection nor a deferred deletion be handled.
    EXPECT_TRUE(QTest::qWaitFor([&replies] { return replies() == 0; }, 10000)) << replies();
    EXPECT_EQ(errors.count(), 0);
    EXPECT_EQ(finished.count(), 0);
}

// Answers are read up to the deployment's ceiling: an endless one (from the web API peer, on a thread of its own)
// ends in a clear error within moments, with a flat memory figure and without a second attempt; one that announces
// more is refused too, one at the ceiling is read.
TYPED_TEST_P(SignedHttpTest, AnswersPastTheCeilingAreRefused)
{
    // Written again for the same directory, secret and token, now with a ceiling. The existing
    // client has to pick it up for its next calls.
    useSigningAccount(this->m_dir.str(), kSecret, kToken, "webAnswerMaxBytes=65536\n");
    tivora::peers::WebApiPeer web;
    ASSERT_TRUE(web.start());
    web.setAnswer("/v3/endless", tivora::peers::WebAnswer::endless(R"({"code":0,"data":[)", R"({"userId":"u-1"},)"));
    // One byte over the ceiling, and the next answer exactly at it: 65537 is refused and 65536 is
    // read, so the limit itself is allowed.
    web.setAnswer("/v3/long", tivora::peers::WebAnswer::raw(200, std::string(65537, 'a')));
    web.setAnswer("/v3/at", tivora::peers::WebAnswer::raw(200, std::string(65536, 'a')));
    const auto url = [&web](const char *path) { return QString::fromStdString(web.baseUrl() + path); };
    const QString refusal = QStringLiteral("the answer is longer than the ceiling of 65536 bytes");

    QSignalSpy errors(&this->m_network, SIGNAL(http_request_error(QString)));
    QByteArray out = "stale";
    // Has to exist before the first call, as the growth printed and checked below is meant to
    // cover both downloads.
    const ResidentPeak peak;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(this->m_network.httpGetMethod(url("/v3/endless"), out, 5000), 1);
    // The code 2 separates a refused answer from 1, where no attempt brought a body. A refusal
    // also ends the retries, so the GET and this POST make two requests together.
    EXPECT_EQ(this->m_network.httpPostMethod(url("/v3/endless"), "{}", out, 5000), 2);
    std::printf("two endless answers, ceiling 64 KiB: cut after %lld ms, peak memory growth %lld KiB\n",
                static_cast<long long>(clock.elapsed()), peak.growthBytes() / 1024);
    // Each call may take 5000 ms, so a single one running to its time-out would already break this
    // bound.
    EXPECT_LT(clock.elapsed(), 4000) << "refused when they passed the ceiling, not at the time-outs";
    // 32LL << 20 is 32 MiB, far above the 64 KiB ceiling but still small enough to catch a client
    // that keeps storing an endless answer.
    EXPECT_LT(peak.growthBytes(), 32LL << 20) << "the first use of the network stack included";
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(web.requestCount(), 2u) << "an answer past the ceiling is not asked for again";
    ASSERT_EQ(errors.count(), 2);
    EXPECT_EQ(errors.at(0).at(0).toString(), refusal);
    EXPECT_EQ(errors.at(1).at(0).toString(), refusal);

    // Comes after the error count was checked, since this refusal may add to it. The calls also
    // show that the same client still works after refusals.
    EXPECT_EQ(this->m_network.httpGetMethod(url("/v3/long"), out, 5000), 1);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(this->m_network.httpGetMethod(url("/v3/at"), out, 5000), 0);
    EXPECT_EQ(out.size(), 65536);
}

// A test written with TYPED_TEST_P must also be named here, otherwise GoogleTest reports an error.
// Registering runs nothing by itself: the tests run once the suite is instantiated with a type
// list.
REGISTER_TYPED_TEST_SUITE_P(SignedHttpTest, SignatureHeadersAreAcceptedByThePeer, TokenAndSignatureNeverReachTheLog,
                            GetTimeOutReturnsOneWithAnEmptyResponse, PostRetriesUntilABodyArrivesAtMostFourTimes,
                            PostToAClosedPortReportsEachFailedAttempt, EachPostAttemptTimesOutInsteadOfHanging,
                            ServerErrorWithABodyCountsAsAnswered, WrongSecretIsRefusedByThePeer,
                            RepliesAreReleasedAndALateEndReportsNothing, AnswersPastTheCeilingAreRefused);

} // namespace tivora::test
