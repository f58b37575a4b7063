// The desk's agent login form in the real window on the real engine: an engine login the web API refuses ends the
// form's wait with "登录失败" and its cause long before the login's time-out, and the next try logs in.

#include "../core/desk_fixture.h"
#include "quickitems.h"

#include "app/clientstartup.h"
#include "app/qmlregistration.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <iostream>

#include <memory>

using tivora::peers::WebAnswer;
using tivora::test::waitUntil;

namespace {

class DeskLoginFormTest : public desktest::DeskLoginFixture
{
protected:
    void SetUp() override
    {
        DeskLoginFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The production wait: a refusal that waited for it would take a minute.
        LoginTimings::instance()->loginTimeoutMs = 60000;
        web.setAnswer("/v3/version/GetPcVersion", WebAnswer::raw(200, "[]"));
        ClientQml::initQmlResources();
        ClientQml::registerTypes();
        engineQml = std::make_unique<QQmlEngine>();
        ClientQml::addImageProviders(engineQml.get());
        ClientQml::setNetworkAccess(engineQml.get());
    }

    void TearDown() override
    {
        window.reset();
        engineQml.reset();
        DeskLoginFixture::TearDown();
    }

    QQuickItem *item(const char *name) const
    {
        return tivora::test::findItem(window->contentItem(), QString::fromLatin1(name));
    }

    // The program's window, on the screen with its login form.
    void openLoginForm()
    {
        QQmlComponent component(engineQml.get(), QUrl(QStringLiteral("qrc:/WinWindow.qml")));
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(waitUntil([&] { return item("txtPassword") && item("txtPassword")->isVisible(); }));
    }

    // Types (ASCII) into a field of the form after a real click on it.
    void typeInto(const char *field, const QString &text)
    {
        QQuickItem *input = item(field);
        ASSERT_TRUE(input) << field;
        tivora::test::clickItem(window.get(), input);
        for (const QChar c : text)
            QTest::keyClick(window.get(), c.toLatin1());
    }

    std::unique_ptr<QQmlEngine> engineQml;
    std::unique_ptr<QQuickWindow> window;
};

} // namespace

TEST_F(DeskLoginFormTest, ARefusedEngineLoginShowsItsCauseAtOnceAndTheNextTryLogsIn)
{
    ASSERT_NO_FATAL_FAILURE(openLoginForm());
    typeInto("txtAccount", sampleName());
    typeInto("txtPassword", samplePassword());

    const int pipelinePort = pipe.port();
    for (int code : {1001, 1003}) {
        web.setAnswer("/v3/user/login", WebAnswer::envelope(code, "refused by the loopback web API"));
        QSignalSpy failed(AccountSerivce::instance(), &AccountSerivce::loginImServerFailed);
        QElapsedTimer elapsed;
        elapsed.start();
        QTest::keyClick(window.get(), Qt::Key_Return);
        QQuickItem *error = item("lblError");
        ASSERT_TRUE(waitUntil([&] { return error->isVisible() && failed.count() > 0; }, 30000))
            << code << "\n"
            << desktest::capturedText().toStdString();
        const QString shown = error->property("text").toString();
        std::cout << "refusal " << code << " shown after " << elapsed.elapsed() << " ms: " << shown.toStdString()
                  << std::endl;
        EXPECT_TRUE(shown.contains(QStringLiteral("登录失败"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("refused by the loopback web API")) &&
                    shown.contains(QString::number(code)))
            << "the cause and its code are shown: " << shown.toStdString();
        EXPECT_FALSE(error->property("truncated").toBool()) << shown.toStdString();
        EXPECT_FALSE(desktest::capturedText().contains(QStringLiteral("did not complete the login within")))
            << "the form waited for the login's time-out";
        EXPECT_FALSE(item("userLoginPanel")->property("busy").toBool());
        tivora::test::saveScreenshot(window.get(), QStringLiteral("patrondesk-login-refused-%1.png").arg(code), 300);
    }

    web.setResponder("/v3/user/login", [pipelinePort](const tivora::peers::HttpRequestRecord &) {
        return tivora::peers::loginAnswer("127.0.0.1", pipelinePort);
    });
    QSignalSpy succeeded(AccountSerivce::instance(), &AccountSerivce::loginImServerSuccessed);
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return succeeded.count() > 0; }, 30000)) << desktest::capturedText().toStdString();
    EXPECT_TRUE(waitUntil([&] { return item("mainPage") != nullptr; }));
}

// The password goes as typed, spaces included (the service refuses this one, which has a space before it); the
// login with "记住账号" unticked then logs in, and after the logout the form offers the agent's name with the box
// still unticked: nothing of him was kept.
TEST_F(DeskLoginFormTest, ThePasswordGoesAsTypedAndAfterAnUntickedLoginTheFormShowsTheBoxUnticked)
{
    ASSERT_NO_FATAL_FAILURE(openLoginForm());
    typeInto("txtAccount", sampleName());
    typeInto("txtPassword", QStringLiteral(" ") + samplePassword());
    QTest::keyClick(window.get(), Qt::Key_Return);
    QQuickItem *error = item("lblError");
    ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }, 20000));
    ASSERT_FALSE(customerService.requests().empty());
    EXPECT_EQ(tivora::peers::jsonObjectOf(customerService.requests().back().body)["pwd"].asString(),
              " " + tivora::peers::sampleAgent().password);

    tivora::test::clickItem(window.get(), item("txtPassword"));
    QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : samplePassword())
        QTest::keyClick(window.get(), c.toLatin1());
    QSignalSpy succeeded(AccountSerivce::instance(), &AccountSerivce::loginImServerSuccessed);
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return succeeded.count() > 0; }, 30000)) << desktest::capturedText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return item("mainPage") != nullptr; }));
    // The loading mask goes once the data are in.
    ASSERT_TRUE(waitUntil([&] { return item("mainMask") && !item("mainMask")->isVisible(); }, 30000));

    ASSERT_TRUE(tivora::test::clickWhenShown(window.get(), QStringLiteral("navSetting")));
    ASSERT_TRUE(tivora::test::clickWhenShown(window.get(), QStringLiteral("generalItem")));
    ASSERT_TRUE(tivora::test::clickWhenShown(window.get(), QStringLiteral("btnLogout")));
    QQuickItem *form = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            form = item("userLoginPanel");
            return form && form->isVisible() && form->property("loginName").toString() == sampleName();
        },
        30000))
        << desktest::capturedText().toStdString();
    EXPECT_FALSE(form->property("remember").toBool());
    QQuickItem *box = item("rememberCheck");
    ASSERT_TRUE(box);
    for (QQuickItem *mark : box->childItems())
        EXPECT_FALSE(mark->isVisible()) << "the box shows a tick";
    tivora::test::saveScreenshot(window.get(), QStringLiteral("patrondesk-login-after-unticked.png"), 300);
}
