// The QR-code login service and the shortcut login request against the web API peer and its login skill: what
// goes over the wire, how each answer is read, and what the log never shows.

#include "client_login_fixture.h"

#include "network/requestsigner.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>

using namespace std::chrono_literals;
using tivora::peers::HttpRequestRecord;
using tivora::peers::WebAnswer;
using tivora::test::ClientLoginFixture;
using tivora::test::MessageCapture;
using tivora::test::waitUntil;

namespace {

// An answer this late is never waited for: a wait bounded by its time-out ends long before it.
constexpr auto kLateAnswer = 20s;

// A body that does not parse as a JSON object gives an empty object. Reading a key from it then
// yields an undefined value, so a comparison with a non-empty text fails as an ordinary
// expectation and nothing crashes.
QJsonObject bodyOf(const HttpRequestRecord &request)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
}

// The service is one instance for the whole process and keeps its identifier from one poll to the
// next. A test therefore has to set an identifier, or request a code, before it polls, or it would
// send whatever an earlier test left behind.
class QRCodeLoginTest : public ClientLoginFixture
{
protected:
    // Returns copies in the order the peer lists its requests, so a result stays usable after
    // web.clearRequests() and back() is the latest request for that path.
    std::vector<HttpRequestRecord> requestsOf(const std::string &path) const
    {
        std::vector<HttpRequestRecord> found;
        for (const auto &request : web.requests())
            if (request.path == path)
                found.push_back(request);
        return found;
    }

    QRCodeLoginService *service = QRCodeLoginService::instance();
};

TEST_F(QRCodeLoginTest, NewCodeRequestIsSignedAndItsIdentifierPolledUntilConfirmed)
{
    // Installed before the first request, so the secrecy checks at the end cover the code requests
    // as well as the polls.
    MessageCapture capture;
    QSignalSpy codes(service, &QRCodeLoginService::responseQRCode);
    QSignalSpy scans(service, &QRCodeLoginService::responseQRScan);
    QSignalSpy confirms(service, &QRCodeLoginService::response_QRConfirm);
    // The two clock readings bracket both requests, so each timeStamp must lie between them. A
    // value in milliseconds would be about a thousand times larger and exceed the upper bound.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    // Two codes are requested so that their imei values can be compared, and so that the polls
    // below show which of the two identifiers the service keeps.
    ASSERT_TRUE(service->requestNewQRCode());
    ASSERT_TRUE(service->requestNewQRCode());
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    ASSERT_EQ(codes.count(), 2);

    const auto requests = requestsOf("/v3/user/getLoginQrCode");
    ASSERT_EQ(requests.size(), 2u);
    const QRegularExpression hex32(QStringLiteral("^[0-9a-f]{32}$"));
    for (const auto &request : requests) {
        const QByteArray timeStamp = QByteArray::fromStdString(request.header("timeStamp"));
        EXPECT_GE(timeStamp.toLongLong(), before);
        EXPECT_LE(timeStamp.toLongLong(), after); // seconds, not milliseconds
        // The signature is the lowercase hex MD5 of the timeStamp text directly followed by the
        // secret. It is computed from the header's own timeStamp, so the check does not depend on
        // the moment of sending.
        const QByteArray expected =
            QCryptographicHash::hash(timeStamp + QByteArray(kAppSecret), QCryptographicHash::Md5).toHex();
        EXPECT_EQ(QByteArray::fromStdString(request.header("signature")), expected);
        const QString imei = QString::fromStdString(request.header("imei"));
        EXPECT_TRUE(hex32.match(imei).hasMatch()) << imei.toStdString();
        EXPECT_EQ(bodyOf(request).value("imei").toString(), imei);
        EXPECT_EQ(QString::fromStdString(request.header("version")),
                  TivoraInfrastructure::instance()->getAppConfig().version);
    }
    // A fresh imei goes out with every code request; a value cached in the service would pass the
    // format checks above but fail here.
    EXPECT_NE(requests[0].header("imei"), requests[1].header("imei"));

    // The last code's identifier is polled: nothing, scanned, confirmed.
    const QString payload = codes.at(1).at(0).toString();
    const QString identifier = payload.mid(payload.lastIndexOf('/') + 1);
    // The login skill moves on one state per poll, so the order of these calls is part of the
    // test: the first poll succeeds without a signal, the second reports the scan, the third the
    // confirmation.
    EXPECT_TRUE(service->loginQRCode());
    EXPECT_EQ(scans.count() + confirms.count(), 0);
    EXPECT_TRUE(service->loginQRCode());
    ASSERT_EQ(scans.count(), 1);
    EXPECT_EQ(scans.at(0).at(0).toJsonObject().value("userName").toString(),
              QString::fromStdString(skill.account().userName));
    EXPECT_TRUE(service->loginQRCode());
    ASSERT_EQ(confirms.count(), 1);
    EXPECT_EQ(bodyOf(requestsOf("/v3/user/getQrCodeLoginStatus").back()).value("qrCodeGuid").toString(), identifier);
    // The third poll has also stored the account: by the time loginQRCode() returns, the current
    // account holds the user's id, token, sex and the MD5 of the id.
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    EXPECT_EQ(account.userId, QString::fromStdString(skill.account().userId));
    EXPECT_EQ(account.token, QString::fromStdString(skill.account().userSig));
    EXPECT_EQ(account.userSex, 1);
    EXPECT_EQ(account.userIdMd5, LoginWeb::userIdMd5(account.userId));
    // The same confirmation read again is not announced twice.
    EXPECT_TRUE(service->loginQRCode());
    EXPECT_EQ(confirms.count(), 1);

    const QString log = capture.text();
    EXPECT_FALSE(log.contains(QString::fromLatin1(kAppSecret)));
    EXPECT_FALSE(log.contains(QString::fromStdString(skill.account().userSig)));
    // An empty identifier could not slip through here, since every string contains the empty one
    // and the expectation would fail.
    EXPECT_FALSE(log.contains(identifier));
    EXPECT_FALSE(log.contains(payload));
}

// One scripted status answer and what a single poll must make of it: the return value of
// loginQRCode(), then how often each of the four signals is emitted. Expired, for example, reads
// as true with 1 code, 0 scans, 0 confirms and 1 cancel.
struct StatusCase
{
    // Also becomes the last part of the test's name, so it must be unique within the suite and
    // consist of letters and digits.
    const char *name;
    WebAnswer answer;
    bool result;
    int codes, scans, confirms, cancels;
};

// GoogleTest finds this overload by argument lookup and prints the case's name in its messages;
// without it the raw bytes of the struct would be shown.
void PrintTo(const StatusCase &value, std::ostream *os)
{
    *os << value.name;
}

// The fixture already brings the GoogleTest base class, so only the parameter interface is added;
// TestWithParam would bring in a second copy of that base.
class QRStatusTest : public QRCodeLoginTest, public ::testing::WithParamInterface<StatusCase>
{};

TEST_P(QRStatusTest, StateAnswerIsReadAsScripted)
{
    // Setting the identifier directly avoids a code request, so any code counted below was asked
    // for by the poll itself.
    service->setQRCode(QStringLiteral("scripted"));
    web.setAnswer("/v3/user/getQrCodeLoginStatus", GetParam().answer);
    QSignalSpy codes(service, &QRCodeLoginService::responseQRCode);
    QSignalSpy scans(service, &QRCodeLoginService::responseQRScan);
    QSignalSpy confirms(service, &QRCodeLoginService::response_QRConfirm);
    QSignalSpy cancels(service, &QRCodeLoginService::responseQRCancel);
    QStringList order;
    // The service outlives this test while the lambdas refer to the local list. Using receiver as
    // context ends both connections when it is destroyed, and since it is declared after order, it
    // goes first.
    QObject receiver;
    QObject::connect(service, &QRCodeLoginService::responseQRCode, &receiver, [&] { order << "code"; });
    QObject::connect(service, &QRCodeLoginService::responseQRCancel, &receiver, [&] { order << "cancel"; });
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(service->loginQRCode(), GetParam().result);
    // For the Late case this shows that the poll gave up on its own time-out and did not sit out
    // the 20 seconds.
    EXPECT_LT(std::chrono::milliseconds(timer.elapsed()), kLateAnswer);
    EXPECT_EQ(codes.count(), GetParam().codes);
    EXPECT_EQ(scans.count(), GetParam().scans);
    EXPECT_EQ(confirms.count(), GetParam().confirms);
    EXPECT_EQ(cancels.count(), GetParam().cancels);
    // Separate spies count signals but cannot tell which came first. Where a poll emits both, the
    // new code must be announced before the cancellation.
    if (GetParam().codes == 1 && GetParam().cancels == 1) {
        EXPECT_EQ(order, (QStringList{"code", "cancel"}));
    }
}

// A well-formed answer makes the poll return true, even a refusal or a status that emits nothing.
// An empty body, a dropped connection or a late answer returns false and emits no signal. Code
// 82209 brings a new code along with the cancellation, while code 5 only cancels.
INSTANTIATE_TEST_SUITE_P(
    Answers, QRStatusTest,
    ::testing::Values(StatusCase{"Scanned", tivora::peers::qrLoginStatusAnswer(1), true, 0, 1, 0, 0},
                      StatusCase{"OtherStatus", tivora::peers::qrLoginStatusAnswer(3), true, 0, 0, 0, 0},
                      StatusCase{"Expired", WebAnswer::envelope(82209, "expired"), true, 1, 0, 0, 1},
                      StatusCase{"Refused", WebAnswer::envelope(5, "no"), true, 0, 0, 0, 1},
                      StatusCase{"EmptyBody", WebAnswer::raw(200, ""), false, 0, 0, 0, 0},
                      StatusCase{"Dropped", WebAnswer::drop(), false, 0, 0, 0, 0},
                      StatusCase{"Late", tivora::peers::qrLoginStatusAnswer(1).late(kLateAnswer), false, 0, 0, 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// Every field set on the previous account is either replaced by the answer or must come out empty.
// userSex starts as 1 and the answer leaves it out, so a leftover would show as 1 where 0 is
// expected.
TEST_F(QRCodeLoginTest, ConfirmationOfAnotherUserStartsFromAnEmptyAccount)
{
    Account previous;
    previous.userId = QStringLiteral("previous");
    previous.mobile = QStringLiteral("13900000000");
    previous.tvId = QStringLiteral("tv-previous");
    previous.selfSignature = QStringLiteral("old");
    previous.location = QStringLiteral("elsewhere");
    previous.userSex = 1;
    TivoraInfrastructure::instance()->setCurrentAccount(previous);

    Json::Value data(Json::objectValue);
    data["status"] = 2;
    data["userId"] = "u-new";
    data["userName"] = "new";
    data["userPhoto"] = "p.png";
    data["userSig"] = "sig";
    web.setAnswer("/v3/user/getQrCodeLoginStatus", WebAnswer::envelope(0, "", data)); // no "userSex"
    service->setQRCode(QStringLiteral("x"));
    ASSERT_TRUE(service->loginQRCode());
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    EXPECT_EQ(account.userId, QStringLiteral("u-new"));
    EXPECT_EQ(account.userSex, 0);
    EXPECT_EQ(account.userIdMd5,
              QString::fromLatin1(QCryptographicHash::hash("u-new", QCryptographicHash::Md5).toHex()));
    EXPECT_TRUE(account.mobile.isEmpty());
    EXPECT_TRUE(account.tvId.isEmpty());
    EXPECT_TRUE(account.selfSignature.isEmpty());
    EXPECT_TRUE(account.location.isEmpty());
}

TEST_F(QRCodeLoginTest, IdentifierIsThePayloadAfterItsLastSlash)
{
    const std::vector<std::pair<std::string, QString>> cases = {
        {"no-slash-at-all", "no-slash-at-all"}, {"tivora://login/", ""}, {"a/b/c", "c"}};
    for (const auto &[payload, identifier] : cases) {
        Json::Value data(Json::objectValue);
        data["qrcode"] = payload;
        web.setAnswer("/v3/user/getLoginQrCode", WebAnswer::envelope(0, "", data));
        ASSERT_TRUE(service->requestNewQRCode());
        // Drops the requests of earlier rounds, so exactly one poll is counted for each payload.
        web.clearRequests();
        service->loginQRCode();
        const auto polls = requestsOf("/v3/user/getQrCodeLoginStatus");
        ASSERT_EQ(polls.size(), 1u);
        EXPECT_EQ(bodyOf(polls[0]).value("qrCodeGuid").toString(), identifier) << payload;
    }
    // An answer without a code keeps the identifier, and the failure is told as a signal: the panel that asked may
    // have been replaced while the request waited.
    web.setAnswer("/v3/user/getLoginQrCode", WebAnswer::envelope());
    // Created after the loop, so it counts only the two failures below. Its argument tells them
    // apart: false when an answer arrived without a code, true when none arrived.
    QSignalSpy failed(service, &QRCodeLoginService::qrCodeRequestFailed);
    EXPECT_FALSE(service->requestNewQRCode());
    ASSERT_EQ(failed.count(), 1);
    EXPECT_FALSE(failed.at(0).at(0).toBool()) << "an answer came";
    web.setAnswer("/v3/user/getLoginQrCode", WebAnswer::drop());
    EXPECT_FALSE(service->requestNewQRCode());
    ASSERT_EQ(failed.count(), 2);
    EXPECT_TRUE(failed.at(1).at(0).toBool()) << "no answer came: the server is unreachable";
    web.clearRequests();
    service->loginQRCode();
    ASSERT_FALSE(requestsOf("/v3/user/getQrCodeLoginStatus").empty());
    EXPECT_EQ(bodyOf(requestsOf("/v3/user/getQrCodeLoginStatus")[0]).value("qrCodeGuid").toString(),
              QStringLiteral("c"));
}

TEST_F(QRCodeLoginTest, APollAskedForInsideAnotherPollsWaitIsNotSent)
{
    // The first poll's answer is late; the poll timer fires inside its wait. Sending again there let polls (and
    // the new codes a refusal asks for) pile up, and let a refusal replace the polling panel under its handler.
    web.queueAnswer("/v3/user/getQrCodeLoginStatus", tivora::peers::qrLoginStatusAnswer(1).late(400ms));
    // Queued for the second poll that is really sent. If the inner poll went out, it would take
    // this refusal, giving two requests and a cancellation before the outer poll returns.
    web.queueAnswer("/v3/user/getQrCodeLoginStatus", WebAnswer::envelope(7, "refused"));
    service->setQRCode(QStringLiteral("nested"));
    QSignalSpy scans(service, &QRCodeLoginService::responseQRScan);
    QSignalSpy cancels(service, &QRCodeLoginService::responseQRCancel);
    bool innerResult = false;
    // The timer can fire only because loginQRCode() runs an event loop while it waits. 100 ms
    // falls well inside the 400 ms delay, so the inner call meets a poll in progress and has set
    // innerResult before the outer one returns.
    QTimer::singleShot(100, service, [&] { innerResult = service->loginQRCode(); });
    EXPECT_TRUE(service->loginQRCode());
    EXPECT_TRUE(innerResult) << "a skipped poll is no failure";
    EXPECT_EQ(requestsOf("/v3/user/getQrCodeLoginStatus").size(), 1u);
    EXPECT_EQ(scans.count(), 1);
    EXPECT_EQ(cancels.count(), 0);

    // The next poll, after the first one's answer, is sent as usual.
    EXPECT_TRUE(service->loginQRCode());
    // The cancellation proves two things: the refusal was still in the queue, so the inner poll
    // had not used it, and the guard is released once a poll has ended.
    EXPECT_EQ(cancels.count(), 1);
}

// ---- the shortcut login request ----

struct PcLoginCase
{
    const char *name;
    WebAnswer answer;
    const char *confirmed; // the identifier announced, or null
    const char *failure;   // the failure text, or null
};

void PrintTo(const PcLoginCase &value, std::ostream *os)
{
    *os << value.name;
}

class PcLoginTest : public ClientLoginFixture, public ::testing::WithParamInterface<PcLoginCase>
{};

TEST_P(PcLoginTest, AnswerIsReported)
{
    // Comes before pcLogin(), whose request body is expected to carry this account's userId.
    confirmAccount("");
    web.setAnswer("/v3/user/pcLogin", GetParam().answer);
    QSignalSpy confirmed(AccountSerivce::instance(), &AccountSerivce::signalConfirmLogin);
    QSignalSpy failed(AccountSerivce::instance(), &AccountSerivce::loginImServerFailed);
    QElapsedTimer timer;
    timer.start();
    AccountSerivce::instance()->pcLogin();
    EXPECT_LT(std::chrono::milliseconds(timer.elapsed()), kLateAnswer);
    // The signals are counted as soon as pcLogin() returns, so it must have finished its wait by
    // then. ASSERT stops the test before at(0) could read from an empty spy.
    ASSERT_EQ(confirmed.count(), GetParam().confirmed ? 1 : 0);
    if (GetParam().confirmed) {
        EXPECT_EQ(confirmed.at(0).at(0).toString(), QString::fromUtf8(GetParam().confirmed));
    }
    ASSERT_EQ(failed.count(), GetParam().failure ? 1 : 0);
    if (GetParam().failure) {
        EXPECT_EQ(failed.at(0).at(0).toString(), QString::fromUtf8(GetParam().failure));
    }
    // Qt may send a POST whose connection was dropped once more.
    std::vector<HttpRequestRecord> requests;
    for (const auto &request : web.requests())
        if (request.path == "/v3/user/pcLogin")
            requests.push_back(request);
    ASSERT_GE(requests.size(), 1u);
    const QJsonObject body = bodyOf(requests[0]);
    EXPECT_EQ(body.value("userId").toString(), QString::fromStdString(skill.account().userId));
    EXPECT_TRUE(body.contains("imei"));
    EXPECT_EQ(body.value("clientType").toInt(), TivoraInfrastructure::instance()->getAppConfig().clientType);
}

// Code 0 announces the data text as the identifier; another code reports the answer's text, or
// "登录失败" when that text is empty. Without a usable answer neither signal is emitted, which is why
// both pointers are null in the last three cases.
INSTANTIATE_TEST_SUITE_P(
    Answers, PcLoginTest,
    ::testing::Values(PcLoginCase{"Confirmed", WebAnswer::envelope(0, "", Json::Value("pc-id")), "pc-id", nullptr},
                      PcLoginCase{"RefusedWithText", WebAnswer::envelope(3, "手机未登录"), nullptr, "手机未登录"},
                      PcLoginCase{"RefusedWithoutText", WebAnswer::envelope(3, ""), nullptr, "登录失败"},
                      PcLoginCase{"EmptyBody", WebAnswer::raw(200, ""), nullptr, nullptr},
                      PcLoginCase{"Dropped", WebAnswer::drop(), nullptr, nullptr},
                      PcLoginCase{"Late", WebAnswer::envelope(0, "", Json::Value("late")).late(kLateAnswer), nullptr,
                                  nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
