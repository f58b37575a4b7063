// The desk's chat input in its own window, started as scripts/run starts the desk on the loopback peers: the
// sample agent logs in through the form by real keys, a customer writes, the agent opens the conversation from its
// row; a web page's copy whose invisible images name local files, pasted or dropped every way, reaches the customer
// as its text only, and the files the agent chose still reach the customer.

#include "inputroadworld.h"

#include "customerservicescript.h"
#include "deskcustomer.h"

#include <httplib.h>

using tivora::test::waitUntil;

namespace {

class DeskInputRoad : public tivora::test::InputRoadWorld
{
protected:
    void SetUp() override
    {
        // No secret store: the agent's password is not remembered.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tivora-test-bus");
        ASSERT_TRUE(customerService.start());
        const tivora::peers::SampleAgent &agent = tivora::peers::sampleAgent();
        startOnTheWorld(
            QStringLiteral("customerServiceUrl=%1\n").arg(QString::fromStdString(customerService.baseUrl())), [&] {
                // As the peers' launcher serves the desk: the agent's engine login and a customer who writes.
                tivora::peers::scriptCustomerService(customerService, storage.baseUrl() + "/tivora");
                login.acceptEngineLogin(std::to_string(agent.serviceId), agent.userSig);
                customer.apply(web, customerService, pipe, storage, "tivora");
            });
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("txtPassword")); }, kLoginWaitMs))
            << "no agent login form";
        activateMainWindowAlone();
        typeInto(QStringLiteral("txtAccount"), QString::fromStdString(agent.loginName));
        typeInto(QStringLiteral("txtPassword"), QString::fromStdString(agent.password));
        key(Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("mainPage")) && !shown(QStringLiteral("mainMask")); },
                              kLoginWaitMs))
            << "no main page after the agent's login";
        activateMainWindowAlone();
    }

    void TearDown() override
    {
        WorldWindowFixture::TearDown();
        customerService.stop();
    }

    void typeInto(const QString &field, const QString &text)
    {
        ASSERT_TRUE(clickShown(field));
        for (const QChar c : text)
            QTest::keyClick(window, c.toLatin1());
    }

    // The customer writes through the page the customer-service peer stands for.
    bool customerSays(const std::string &text)
    {
        httplib::Client client("127.0.0.1", customerService.port());
        const auto answer = client.Post("/loopback/customer/say", "{\"text\":\"" + text + "\"}", "application/json");
        return answer && answer->body.find("\"code\":1") != std::string::npos;
    }

    tivora::peers::WebApiPeer customerService;
    tivora::peers::DeskCustomerSkill customer;
};

} // namespace

TEST_F(DeskInputRoad, APastedPageReachesTheCustomerAsItsTextWithoutTheFilesItsImagesName)
{
    ASSERT_TRUE(customerSays("hello, where is my order?"));
    const tivora::peers::DeskCustomer &writer = tivora::peers::deskCustomer();
    ASSERT_TRUE(openConversation(QString::fromStdString(writer.userName))) << "the customer's row did not open";
    pasteAPageEveryWayAndSend(QString::fromStdString(writer.userId), QStringLiteral("inputroad-desk"));
}
