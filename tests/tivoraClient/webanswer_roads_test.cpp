// Every web answer the client waits for is read up to the deployment's ceiling (webAnswerMaxBytes, 64 KiB here):
// a server that answers without end is cut off at once on each road, long before the road's time-out, with a flat
// memory figure and the ceiling named in the log, and the road ends as a failure.
#include "client_login_fixture.h"

#include "residentpeak.h"
#include "widgets/systemsetdlg.h"
#include "widgets/webwait.h"
#include "widgets/widgettimings.h"
#include "widgettest_support.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <functional>

using tivora::peers::WebAnswer;
using tivora::test::ClientLoginFixture;
using tivora::test::MessageCapture;

namespace {

// Each road's time-out: an answer cut by the ceiling ends the road in a small part of it.
constexpr int kWaitMs = 20000;
const char kCeilingText[] = "the answer is longer than the ceiling of 65536 bytes";

WebAnswer endlessAnswer()
{
    return WebAnswer::endless(R"({"code":0,"data":{"qrcode":")", "tivora://login/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
}

class WebAnswerRoadsTest : public ClientLoginFixture
{
protected:
    // The longer waits are this test's alone: the tests after it in the same process keep theirs.
    void TearDown() override
    {
        LoginTimings::instance()->webRequestTimeoutMs = m_webRequestTimeoutMs;
        LoginTimings::instance()->qrStatusTimeoutMs = m_qrStatusTimeoutMs;
        ContactTimings::instance() = m_contactTimings;
        WidgetTimings::instance() = m_widgetTimings;
        ClientLoginFixture::TearDown();
    }

    QString deploymentExtras() const override
    {
        return QStringLiteral("webAnswerMaxBytes=65536\npublicIpUrl=http://127.0.0.1:%1/ip\n").arg(web.port());
    }

    // The log lines of the road's URL that name the ceiling.
    static bool ceilingNamed(const MessageCapture &capture, const char *path)
    {
        for (const QString &line : capture.lines())
            if (line.contains(QLatin1String(path)) && line.contains(QLatin1String(kCeilingText)))
                return true;
        return false;
    }

private:
    const int m_webRequestTimeoutMs = LoginTimings::instance()->webRequestTimeoutMs;
    const int m_qrStatusTimeoutMs = LoginTimings::instance()->qrStatusTimeoutMs;
    const ContactTimings m_contactTimings = ContactTimings::instance();
    const WidgetTimings m_widgetTimings = WidgetTimings::instance();
};

TEST_F(WebAnswerRoadsTest, EachRoadStopsAtTheCeiling)
{
    LoginTimings::instance()->webRequestTimeoutMs = kWaitMs;
    LoginTimings::instance()->qrStatusTimeoutMs = kWaitMs;
    ContactTimings::instance().searchTimeoutMs = kWaitMs;
    WidgetTimings::instance().feedbackTimeoutMs = kWaitMs;
    WidgetTimings::instance().pictureFetchTimeoutMs = kWaitMs;
    QRCodeLoginService *qr = QRCodeLoginService::instance();
    AccountSerivce *account = AccountSerivce::instance();

    const struct Road
    {
        const char *name;
        const char *path;
        bool logsTheCeiling;       // on the debug stream; the others write it to the log file
        std::function<bool()> run; // false when the road took the answer as one
    } roads[] = {
        {"the QR code", "/v3/user/getLoginQrCode", true, [&] { return !qr->requestNewQRCode(); }},
        {"its status poll", "/v3/user/getQrCodeLoginStatus", true,
         [&] {
             qr->setQRCode(QStringLiteral("x"));
             return !qr->loginQRCode();
         }},
        {"pcLogin", "/v3/user/pcLogin", true,
         [&] {
             confirmAccount("");
             QSignalSpy confirmed(account, &AccountSerivce::signalConfirmLogin);
             account->pcLogin();
             return confirmed.isEmpty();
         }},
        {"the search by mobile number", "/v3/user/userByMobile", false,
         [&] {
             QSignalSpy found(ContactService::instance(), &ContactService::response_searchFriend);
             ContactService::instance()->slot_requestSearchNewContactList(QStringLiteral("13800020001"));
             return found.isEmpty();
         }},
        {"the feedback", "/v3/user/insertUserFeedback", false,
         [&] {
             tivora::test::ToastRecorder toasts;
             SystemSetDlg dialog(nullptr, new tivora::test::FakeHotkey);
             dialog.findChild<QTextEdit *>(QStringLiteral("feedbackContentEdit"))->setPlainText(QString(7, 'f'));
             QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("submitFCButton")), Qt::LeftButton);
             return toasts.waitFor(1) && toasts.toasts().front().text == QStringLiteral("请求超时，请稍后重试");
         }},
        {"a picture of a dialog", "/picture", false,
         [&] {
             const QPixmap picture = fetchScaledPicture(QString::fromStdString(web.baseUrl() + "/picture"), {40, 40});
             return !picture.isNull(); // the picture shown for a failed fetch
         }},
    };
    for (const Road &road : roads) {
        SCOPED_TRACE(road.name);
        web.setAnswer(road.path, endlessAnswer());
        MessageCapture capture;
        const tivora::test::ResidentPeak peak;
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(road.run());
        EXPECT_LT(clock.elapsed(), kWaitMs / 2) << "the road waited for its time-out";
        EXPECT_LT(peak.growthBytes(), 48LL << 20);
        EXPECT_GE(requestsTo(road.path), 1u);
        if (road.logsTheCeiling) {
            EXPECT_TRUE(ceilingNamed(capture, road.path)) << capture.text().toStdString();
        }
    }

    // The login report and the public-IP lookup it carries run after the login.
    web.setAnswer("/ip", endlessAnswer());
    web.setAnswer("/v3/user/reportedAccountUserLogin", endlessAnswer());
    MessageCapture capture;
    ASSERT_TRUE(logIn());
    EXPECT_TRUE(tivora::test::waitUntil([&] { return ceilingNamed(capture, "/v3/user/reportedAccountUserLogin"); }))
        << capture.text().toStdString();
    EXPECT_TRUE(ceilingNamed(capture, "/ip"));
    for (const auto &request : web.requests()) {
        if (request.path == "/v3/user/reportedAccountUserLogin") {
            EXPECT_EQ(tivora::peers::jsonObjectOf(request.body)["ip"].asString(), "")
                << "a public address past the ceiling is none";
        }
    }
}

} // namespace
