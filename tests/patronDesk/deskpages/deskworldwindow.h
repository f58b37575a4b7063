#pragma once

// The desk as scripts/run starts it on the loopback peers, in the test's process (the client's world fixture, Base,
// with the desk's program): the customer-service peer serves the sample agent and plays his customers and his
// colleague 客服002 (tests/peers/deskcustomer.h), the agent logs in through the form by real keys, and the main page
// shows his conversations. Tests drive the window with real mouse and key events.

#include "customerservicescript.h"
#include "deskcustomer.h"

#include "customermannager/desktimings.h"

#include <QGuiApplication>
#include <QQuickWindow>

#include <httplib.h>
#include <json/value.h>

namespace desktest {

template<typename Base> class DeskWorldWindow : public Base
{
protected:
    void SetUp() override
    {
        // No secret store: the agent's password is not remembered.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tivora-test-bus");
        DeskTimings::set(timings());
        ASSERT_TRUE(customerService.start());
        const tivora::peers::SampleAgent &agent = tivora::peers::sampleAgent();
        this->startOnTheWorld(
            QStringLiteral("customerServiceUrl=%1\n").arg(QString::fromStdString(customerService.baseUrl())), [&] {
                // As the peers' launcher serves the desk: the agent's engine login, his customers and colleague.
                tivora::peers::scriptCustomerService(customerService, this->storage.baseUrl() + "/tivora");
                this->login.acceptEngineLogin(std::to_string(agent.serviceId), agent.userSig);
                customers.apply(this->web, customerService, this->pipe, this->storage, "tivora");
            });
        ASSERT_FALSE(this->HasFatalFailure());
        ASSERT_NO_FATAL_FAILURE(logIn());
    }

    void TearDown() override
    {
        Base::TearDown();
        customerService.stop();
        DeskTimings::set(DeskTimings());
    }

    // The desk's waits in these tests: the production ones unless a test shortens them.
    virtual DeskTimings timings() const { return DeskTimings(); }

    // The agent's login through the form: his name and password typed, then Return; the main page, its data in.
    void logIn()
    {
        const tivora::peers::SampleAgent &agent = tivora::peers::sampleAgent();
        ASSERT_TRUE(
            tivora::test::waitUntil([&] { return this->shown(QStringLiteral("txtPassword")); }, Base::kLoginWaitMs))
            << "no agent login form";
        this->activateMainWindowAlone();
        typeInto(QStringLiteral("txtAccount"), QString::fromStdString(agent.loginName), true);
        typeInto(QStringLiteral("txtPassword"), QString::fromStdString(agent.password), true);
        this->key(Qt::Key_Return);
        ASSERT_TRUE(tivora::test::waitUntil(
            [&] { return this->shown(QStringLiteral("mainPage")) && !this->shown(QStringLiteral("mainMask")); },
            Base::kLoginWaitMs))
            << "no main page after the agent's login";
        this->activateMainWindowAlone();
    }

    // 退出登录 of the general settings: the web logout, then the login form.
    void logOut()
    {
        ASSERT_TRUE(this->clickShown(QStringLiteral("navSetting")));
        ASSERT_TRUE(this->clickShown(QStringLiteral("generalItem")));
        ASSERT_TRUE(this->clickShown(QStringLiteral("btnLogout")));
        ASSERT_TRUE(tivora::test::waitUntil([&] { return this->shown(QStringLiteral("txtPassword")); }, 30000))
            << "no login form after the logout";
    }

    // Types ASCII into a field after a real click on it; replace: what it held goes first.
    void typeInto(const QString &field, const QString &text, bool replace = false)
    {
        ASSERT_TRUE(this->clickShown(field));
        if (replace)
            this->key(Qt::Key_A, Qt::ControlModifier);
        for (const QChar c : text)
            QTest::keyClick(this->window, c.toLatin1());
    }

    // A call of the customer-service peer (its loopback paths stand for the customers and 客服002); its answer.
    Json::Value callService(const char *path, const std::string &body = "{}")
    {
        httplib::Client client("127.0.0.1", customerService.port());
        const auto answer = body.empty() ? client.Get(path) : client.Post(path, body, "application/json");
        return answer ? tivora::peers::jsonObjectOf(answer->body) : Json::Value();
    }

    // The customer (by id) writes; true once the service took his words.
    bool customerSays(const std::string &customer, const std::string &text)
    {
        return callService("/loopback/customer/say",
                           R"({"text":")" + text + R"(","customer":")" + customer + R"("})")["code"]
                   .asInt() == 1;
    }

    // A shown top-level window of the program with the object name, or null.
    static QQuickWindow *shownWindow(const QString &name)
    {
        for (QWindow *top : QGuiApplication::topLevelWindows())
            if (top->isVisible() && top->objectName() == name)
                return qobject_cast<QQuickWindow *>(top);
        return nullptr;
    }

    tivora::peers::WebApiPeer customerService;
    tivora::peers::DeskCustomerSkill customers;
};

} // namespace desktest
