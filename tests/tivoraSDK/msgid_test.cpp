// Message ids from the id service on the loopback web API: the query of each form, the signing headers, how an
// answer becomes an id (or the empty id of a failure), the waits, and the batch form.
#include "qt_test_env.h"
#include "wire_testsupport.h"

#include "client/client.h"
#include "network/requestsigner.h"
#include "sdktimings.h"
#include "tivoraimservice.h"
#include "webapi/httpsyncrequest.h"
#include "webapipeer.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Tivora::IM::Client;
using tivora::peers::WebAnswer;
using tivora::peers::WebApiPeer;
using tivora::test::LogCapture;
using tivora::test::TempDir;

namespace {

// Fixture that points the SDK at a loopback web service and sets the waits, account token and
// connection state, so that a test needs to change just what it is about. The timings, the account
// and the connection state live in process-wide singletons that outlast a test, which is why SetUp
// writes them again each time.
class MsgIdTest : public ::testing::Test
{
protected:
    // The order matters: the peer has to be started before its baseUrl() can be handed to
    // useSdkServers. A failed ASSERT_TRUE returns from SetUp, and gtest then skips the test body.
    void SetUp() override
    {
        auto &timings = tivoraSDK::sdkTimings();
        // The two message id waits lie far apart so that a test can place an answer between them.
        // An answer 1500 ms late misses the 400 ms wait but would still meet the 3000 ms one.
        timings.msgIdWaitUnconnected = 400ms;
        timings.msgIdWaitConnected = 3000ms;
        timings.httpWait = 3000ms;
        ASSERT_TRUE(web.start());
        web.serveMessageIds("/msgid", "/msgid/multi");
        tivora::test::useSdkServers(cacheFolder(), {}, 0, QString::fromStdString(web.baseUrl()));
        Account account = TivoraInfrastructure::instance()->getCurrentAccount();
        // A recognisable value, because the tests look for it twice: it must appear in the token
        // header and must not appear in the log.
        account.token = QStringLiteral("tok-secret-123");
        TivoraInfrastructure::instance()->setCurrentAccount(account);
        // Some tests switch this singleton to Connected. Resetting it here makes each test begin
        // with the short wait, whatever ran before.
        TivoraIMService::intance()->setConnectingState(TivoraIMService::NotConnected);
    }

    QString cacheFolder() const { return QString::fromStdString(m_cache.path().string()); }

    // Gives the newest request the peer has recorded, by value. With none recorded it gives a
    // blank record, so a test whose call sent nothing fails on a comparison instead of calling
    // back() on an empty container.
    tivora::peers::HttpRequestRecord lastRequest() const
    {
        const auto all = web.requests();
        return all.empty() ? tivora::peers::HttpRequestRecord{} : all.back();
    }

    tivora::test::HomeSandbox sandbox;
    TempDir m_cache;
    // The initializer calls cacheFolder(), which reads m_cache. Members are built in declaration
    // order, so m_cache has to stay above this line.
    LogCapture log{cacheFolder()};
    WebApiPeer web;
};

// The calls share one running number in the peer, so the expected ids depend on the order of the
// calls. Inserting or removing a call shifts each later id and time.
TEST_F(MsgIdTest, EachFormSendsItsQueryAndTheSigningHeaders)
{
    QString id;
    qint64 time = 0;
    Client *client = Client::instance();

    client->getNextMsgId(id, time);
    EXPECT_EQ(lastRequest().method, "GET");
    EXPECT_EQ(lastRequest().path, "/msgid");
    EXPECT_EQ(lastRequest().query, "entrytype=3");
    EXPECT_EQ(id, "900000000001");
    EXPECT_EQ(time, 1700000000001);

    client->getNextMsgIdByFriend(id, time, 5, 7);
    EXPECT_EQ(lastRequest().query, "entrytype=1&myid=5&partnerid=7");
    EXPECT_EQ(id, "900000000002");

    client->getNextMsgIdByGroup(id, time, 42);
    EXPECT_EQ(lastRequest().query, "entrytype=2&groupid=42");

    // The three single calls above used up numbers 1 to 3, so a batch of three gets 4, 5 and 6.
    // The time belongs to the last id of the batch: 1700000000000 + 6.
    QList<QString> ids;
    client->getNextMultiMsgIdByGroup(ids, time, 42, 3);
    EXPECT_EQ(lastRequest().path, "/msgid/multi");
    EXPECT_EQ(lastRequest().query, "entrytype=2&groupid=42&num=3");
    EXPECT_EQ(ids, (QList<QString>{"900000000004", "900000000005", "900000000006"}));
    EXPECT_EQ(time, 1700000000006);

    // The expected signature is recomputed from the timeStamp header the request itself carried,
    // so the check does not depend on the clock. It is the lower-case hex MD5 of the stamp
    // followed by the secret, and the batch request is held to the same rule as the single ones.
    for (const auto &request : web.requests()) {
        const std::string stamp = request.header("timeStamp");
        const QByteArray expected =
            QCryptographicHash::hash(QByteArray::fromStdString(stamp) + "sdk-test-secret", QCryptographicHash::Md5)
                .toHex();
        EXPECT_EQ(request.header("signature"), expected.toStdString());
        EXPECT_EQ(request.header("token"), "tok-secret-123");
        EXPECT_EQ(request.header("version"), TivoraInfrastructure::instance()->getAppConfig().version.toStdString());
        // The secret goes into the hash and must not travel as a header of its own.
        EXPECT_FALSE(request.hasHeader("appSecret"));
    }
    // Neither the token nor the secret reaches the log.
    EXPECT_FALSE(log.everything().contains("tok-secret-123"));
    EXPECT_FALSE(log.everything().contains("sdk-test-secret"));
}

// One row of the table: what the service answers and what the caller must be left with.
struct Answer
{
    const char *name;
    WebAnswer answer;
    const char *id; // "" for a failure
    // Compared when id is not empty. In a failure row this value is ignored, because the test then
    // expects the caller's own time to be kept.
    qint64 time;
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// Answer. A failure then shows the row's name instead of the bytes of the struct.
void PrintTo(const Answer &c, std::ostream *os)
{
    *os << c.name;
}

class MsgIdAnswers : public MsgIdTest, public ::testing::WithParamInterface<Answer>
{};

// Only an id the service really gave counts; every other answer leaves the id empty and the time as it was.
TEST_P(MsgIdAnswers, BecomeAnIdOrTheEmptyId)
{
    web.setAnswer("/msgid", GetParam().answer);
    // Both start with values that no row gives. A failure therefore has to clear the id actively,
    // and a time that was overwritten would show up as something other than 77.
    QString id = QStringLiteral("stale");
    qint64 time = 77;
    Client::instance()->getNextMsgId(id, time);
    EXPECT_EQ(id, GetParam().id);
    // The first character of id decides: for "" it is the terminating zero, which counts as false.
    // NullId therefore expects 77 although its answer carries time 5, while IdAsText expects 99.
    EXPECT_EQ(time, *GetParam().id ? GetParam().time : 77);
}

// Id and time are judged separately: TimeBeyond64Bits keeps id 7 and gives time 0, whereas an
// unusable id discards a good time too. TooLate works because the connection is down, so 1500 ms
// is beyond the 400 ms wait. The row names become part of the test names, so they must be unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, MsgIdAnswers,
    ::testing::Values(Answer{"IdAsText", WebAnswer::raw(200, R"({"id":"123456","time":"99"})"), "123456", 99},
                      Answer{"IdAsNumber", WebAnswer::raw(200, R"({"id":123456,"time":99})"), "123456", 99},
                      Answer{"NullId", WebAnswer::raw(200, R"({"id":null,"time":5})"), "", 0},
                      Answer{"ZeroId", WebAnswer::raw(200, R"({"id":"0","time":5})"), "", 0},
                      Answer{"NoId", WebAnswer::raw(200, R"({"time":5})"), "", 0},
                      Answer{"IdBeyond64Bits", WebAnswer::raw(200, R"({"id":1e300,"time":5})"), "", 0},
                      Answer{"TimeBeyond64Bits", WebAnswer::raw(200, R"({"id":"7","time":-1e300})"), "7", 0},
                      Answer{"NotJson", WebAnswer::notJson(), "", 0},
                      Answer{"ServerError", WebAnswer::errorPage(500), "", 0},
                      Answer{"Dropped", WebAnswer::drop(), "", 0},
                      Answer{"TooLate", WebAnswer::raw(200, R"({"id":"5","time":5})").late(1500ms), "", 0}),
    [](const ::testing::TestParamInfo<Answer> &info) { return std::string(info.param.name); });

TEST_F(MsgIdTest, ANullAnswerDoesNotRepeatThePreviousId)
{
    // The same variable goes through both calls. After the first it holds a real id, so a null
    // answer that left it alone would hand the caller a duplicate.
    QString id;
    qint64 time = 0;
    Client::instance()->getNextMsgId(id, time);
    ASSERT_EQ(id, "900000000001");
    web.setAnswer("/msgid", WebAnswer::raw(200, R"({"id":null})"));
    Client::instance()->getNextMsgId(id, time);
    EXPECT_TRUE(id.isEmpty());
    EXPECT_TRUE(log.waitForRecord("RequestMsgId"));
}

// The wait is short while the IM connection is down and long while it is up; a late answer is given up without
// turning the caller's event loop.
TEST_F(MsgIdTest, WaitsShortUnconnectedAndLongConnected)
{
    // Unconnected, an answer later than the short wait is not waited for; connected, one later than the short
    // wait but well inside the long one is.
    tivoraSDK::sdkTimings().msgIdWaitConnected = 30s;
    // The delays below are multiples of this wait, so the test keeps its meaning if the fixture's
    // value changes. At 400 ms the first answer comes after 4000 ms and the second after 1200 ms.
    const auto shortWait = tivoraSDK::sdkTimings().msgIdWaitUnconnected;
    web.setAnswer("/msgid", WebAnswer::raw(200, R"({"id":"31","time":1})").late(shortWait * 10));
    bool eventRan = false;
    // A zero timer fires as soon as this thread's event loop turns. It stays pending throughout
    // the call unless the call runs a nested loop.
    QTimer::singleShot(0, [&] { eventRan = true; });

    QString id;
    qint64 time = 0;
    QElapsedTimer clock;
    clock.start();
    Client::instance()->getNextMsgId(id, time);
    EXPECT_TRUE(id.isEmpty()) << "given up before the answer came";
    // Five percent of slack for a timer that fires slightly early: 400 * 95 / 100 asks for at
    // least 380 ms.
    EXPECT_GE(clock.elapsed(), shortWait.count() * 95 / 100);
    EXPECT_FALSE(eventRan); // no nested event loop on the calling thread

    // 1200 ms is three times the short wait and far inside the 30 s one, so the id can arrive just
    // because the state below is now Connected.
    web.setAnswer("/msgid", WebAnswer::raw(200, R"({"id":"31","time":1})").late(shortWait * 3));
    TivoraIMService::intance()->setConnectingState(TivoraIMService::Connected);
    Client::instance()->getNextMsgId(id, time);
    EXPECT_EQ(id, "31");
}

TEST_F(MsgIdTest, TheBatchFillsOnCodeZeroOnly)
{
    HttpSyncRequest request;
    // The list starts filled to show that a batch replaces the caller's list and does not append
    // to it.
    QList<QString> ids{"old"};
    qint64 time = 3;
    web.setAnswer("/msgid/multi", WebAnswer::raw(200, R"({"code":0,"time":5,"data":["71","72"]})"));
    request.requestMsgIdMulti(ids, time, 2, 0, 0, 9, 2);
    EXPECT_EQ(ids, (QList<QString>{"71", "72"}));
    EXPECT_EQ(time, 5);

    // The answer is well formed and even carries an id and a time, but its code is 1. The list is
    // emptied and the time stays at the 5 of the previous call, not 8.
    web.setAnswer("/msgid/multi", WebAnswer::raw(200, R"({"code":1,"time":8,"data":["73"]})"));
    request.requestMsgIdMulti(ids, time, 2, 0, 0, 9, 1);
    EXPECT_TRUE(ids.isEmpty());
    EXPECT_EQ(time, 5);

    web.setAnswer("/msgid/multi", WebAnswer::notJson());
    request.requestMsgIdMulti(ids, time, 2, 0, 0, 9, 1);
    EXPECT_TRUE(ids.isEmpty());
    EXPECT_EQ(time, 5);
}

TEST_F(MsgIdTest, PostIsSignedAndBounded)
{
    // Shortens the fixture's 3000 ms, so that the late answer at the end costs 300 ms of waiting
    // against a delay of 3000 ms.
    tivoraSDK::sdkTimings().httpWait = 300ms;
    HttpSyncRequest request;
    web.setAnswer("/v3/x", WebAnswer::envelope(0, {}, Json::Value("ok")));
    const QByteArray body = request.post(QUrl(QString::fromStdString(web.baseUrl() + "/v3/x")), R"({"a":1})");
    EXPECT_TRUE(body.contains("\"ok\""));
    EXPECT_EQ(lastRequest().method, "POST");
    EXPECT_EQ(lastRequest().body, R"({"a":1})");
    EXPECT_EQ(lastRequest().header("token"), "tok-secret-123");

    // An answer ten waits late is not waited for.
    web.setAnswer("/v3/x", WebAnswer::envelope().late(tivoraSDK::sdkTimings().httpWait * 10));
    EXPECT_TRUE(request.post(QUrl(QString::fromStdString(web.baseUrl() + "/v3/x")), "{}").isEmpty());
}

// A CA made for this run with the openssl tool, a server certificate for 127.0.0.1 signed by it, and a second CA
// that signed nothing here.
struct TestCa
{
    // The paths are full ones, since the peer and the SDK configuration use them outside the
    // folder in which openssl runs.
    QString caFile;
    QString otherCaFile;
    QString certFile;
    QString keyFile;
};

// Runs one openssl command inside the folder, so that the commands can name their files without a
// path. It gives false if the tool can't be started, takes longer than 60 s, crashes or reports an
// error. The exit status is looked at before the exit code, which means something just for a
// normal exit.
bool openssl(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Builds the files in the order they depend on each other: both self-signed CAs, then the server's
// key and request, then the certificate signed by the first CA. The && chain stops at the first
// step that fails. The paths in ca are filled in before that, so they mean nothing unless the
// result is true.
bool makeTestCa(const QString &folder, TestCa &ca)
{
    // -nodes leaves the private keys unencrypted; otherwise openssl would ask for a passphrase
    // that nobody can type here.
    const QStringList newKey{"-newkey", "rsa:2048", "-nodes"};
    tivora::test::writeFile(folder + "/san.cnf", "subjectAltName=IP:127.0.0.1\n");
    ca = {folder + "/ca.pem", folder + "/other-ca.pem", folder + "/server.pem", folder + "/server.key"};
    return openssl(folder, QStringList{"req", "-x509"} + newKey +
                               QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                                           "/CN=Tivora Test CA"}) &&
           openssl(folder, QStringList{"req", "-x509"} + newKey +
                               QStringList{"-keyout", "other.key", "-out", "other-ca.pem", "-days", "2", "-subj",
                                           "/CN=Other CA"}) &&
           openssl(folder, QStringList{"req"} + newKey +
                               QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"}) &&
           openssl(folder, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                            "-out", "server.pem", "-days", "2", "-extfile", "san.cnf"});
}

// The id service over TLS is verified against the configured CA file: a certificate of that CA is accepted, one
// of another CA refused (no id).
TEST_F(MsgIdTest, TheIdServiceIsVerifiedAgainstTheConfiguredCa)
{
    TestCa ca;
    ASSERT_TRUE(makeTestCa(cacheFolder(), ca));
    WebApiPeer tls;
    ASSERT_TRUE(tls.startTls(ca.certFile.toStdString(), ca.keyFile.toStdString()));
    tls.serveMessageIds("/msgid", "/msgid/multi");
    // Connected selects the 3000 ms wait, which leaves room for the TLS handshake that the 400 ms
    // wait might not.
    TivoraIMService::intance()->setConnectingState(TivoraIMService::Connected);

    tivora::test::useSdkServers(cacheFolder(), {}, 0, QString::fromStdString(tls.baseUrl()),
                                "msgIdCaFile=" + ca.caFile.toUtf8() + "\n");
    QString id;
    qint64 time = 0;
    Client::instance()->getNextMsgId(id, time);
    EXPECT_EQ(id, "900000000001");

    // Server, certificate and address stay the same and just the CA file changes, so the refusal
    // comes from the verification alone. The id still holds the first answer at this point and
    // must be cleared.
    tivora::test::useSdkServers(cacheFolder(), {}, 0, QString::fromStdString(tls.baseUrl()),
                                "msgIdCaFile=" + ca.otherCaFile.toUtf8() + "\n");
    Client::instance()->getNextMsgId(id, time);
    EXPECT_TRUE(id.isEmpty());
    EXPECT_EQ(tls.lastMessageId(), 1); // the refused request never reached the service
}

} // namespace
