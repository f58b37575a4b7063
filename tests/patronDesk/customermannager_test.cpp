// The customer-service manager's web operations against the customer-service peer: what each one sends, what it
// reports after a reply, a silent peer and a nested operation, the online agents and their local search, the session
// status through the signed task, the relayed transfer notices and the secrets kept out of the log.

#include "manager_fixture.h"
#include "residentpeak.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <functional>
#include <thread>

using desktest::ManagerTest;
using tivora::peers::WebAnswer;

namespace {

// Drives the customer-service manager's operations against a scripted HTTP peer and checks both
// ends: the request the peer recorded and the signals the manager emitted. A table of cases feeds
// one parameterised test for method, path, body and headers, while the other tests cover reply
// codes, missing and oversized answers, nested calls, the agent list, session status, notices and
// the log. The web operations wait for their reply in an event loop of their own and report before
// they return, which is why most checks follow the call directly. An outcome on sigWebReply
// carries the operation's name, a code, the reply object and a reason, in that order.
struct OperationCase
{
    // Also used as the test's name, so it has to be unique and made of letters, digits or
    // underscores. It must begin with the name the manager reports for the operation.
    const char *name;
    std::function<void(CustomerMannager *)> call;
    const char *method;
    const char *path;
    const char *body; // compact; empty for a GET
};

// GoogleTest finds this by the argument's type and prints the case's name in a failure instead of
// the raw bytes of the struct.
void PrintTo(const OperationCase &c, std::ostream *os)
{
    *os << c.name;
}

// Joins the manager's fixture with the table, so a case gets the same set-up as a plain
// ManagerTest.
class ManagerOperation : public ManagerTest, public ::testing::WithParamInterface<OperationCase>
{};

// Each operation, with arguments that show the number and text members apart.
std::vector<OperationCase> operationCases()
{
    using M = CustomerMannager;
    // Bodies are compared byte for byte, and QJsonObject writes its keys in sorted order, so the
    // members stand alphabetically and not in the order of the arguments. setOnlineStatus(2), for
    // example, becomes {"clientType":4,"status":2}. The expected texts are raw strings, so the \n
    // in a quick reply is a backslash and an n, the JSON escape of the real line break passed in.
    // Members that have no argument are still sent: updateAccount gives onlineNum, roleId and
    // serviceId as 0. A user id that is an empty text goes out as the number 0.
    return {
        {"getCustomerList", [](M *m) { m->getCustomerList(); }, "GET", "/csAccount/v1/pc/onlineCustomer", ""},
        {"setOnlineStatus", [](M *m) { m->setOnlineStatus(2); }, "POST", "/csAccount/v1/pc/SetOnlineStatus",
         R"({"clientType":4,"status":2})"},
        {"addCustomer", [](M *m) { m->addCustomer("13800000000", "客服9", "pw", "李四", 1, 10); }, "POST",
         "/csAccount/v1/pc/addCustomer",
         R"({"accountName":"客服9","accountNo":"13800000000","accountPwd":"pw","onlineNum":10,"realName":"李四","roleId":1})"},
        {"customers", [](M *m) { m->customers(); }, "GET", "/customerapi/csAccount/v1/pc/customers", ""},
        {"customer", [](M *m) { m->customer(); }, "GET", "/customerapi/csAccount/v1/pc/customer", ""},
        {"updateAccount", [](M *m) { m->updateAccount("客服9", "pw", "李四", 3); }, "POST",
         "/customerapi/csAccount/v1/pc/updateAccount",
         R"({"accountName":"客服9","onlineNum":0,"pwd":"pw","realName":"李四","roleId":0,"serviceId":0,"status":3})"},
        {"updateAccountName", [](M *m) { m->updateAccountName("客服9", "pw", "李四"); }, "POST",
         "/customerapi/csAccount/v1/pc/updateAccountName", R"({"accountName":"客服9","pwd":"pw","realName":"李四"})"},
        {"roles", [](M *m) { m->roles(); }, "GET", "/customerapi/csAccount/v1/pc/roles", ""},
        {"addRoles", [](M *m) { m->addRoles("主管", ""); }, "POST", "/customerapi/csAccount/v1/pc/addRoles",
         R"({"purviews":"","roleName":"主管"})"},
        {"updateRoles", [](M *m) { m->updateRoles(5, "主管", "1,2", 1); }, "POST",
         "/customerapi/csAccount/v1/pc/updateRoles",
         R"({"purviews":"1,2","roleName":"主管","roleStatus":1,"rolesId":5})"},
        {"getServiceTime", [](M *m) { m->getServiceTime(); }, "GET", "/customerapi/csAccount/v1/pc/getServiceTime", ""},
        {"addServiceTime", [](M *m) { m->addServiceTime("08:00", "18:00", "你好"); }, "POST",
         "/customerapi/csAccount/v1/pc/addServiceTime", R"({"content":"你好","endTime":"18:00","startTime":"08:00"})"},
        {"getNormCategorys", [](M *m) { m->getNormCategorys(); }, "GET",
         "/customerapi/csQuickReply/v1/pc/getNormCategorys", ""},
        {"getCustomCategorys", [](M *m) { m->getCustomCategorys(); }, "GET",
         "/customerapi/csQuickReply/v1/pc/getCustomCategorys", ""},
        {"addNormCategory", [](M *m) { m->addNormCategory("分类一", 1); }, "POST",
         "/customerapi/csQuickReply/v1/pc/addNormCategory", R"({"categoryName":"分类一","seqId":1})"},
        {"addCustomCategory", [](M *m) { m->addCustomCategory("分类一", 1); }, "POST",
         "/customerapi/csQuickReply/v1/pc/addCustomCategory", R"({"categoryName":"分类一","seqId":1})"},
        {"updateNormCategoryState", [](M *m) { m->updateNormCategoryState(7, 0); }, "POST",
         "/customerapi/csQuickReply/v1/pc/updateNormCategoryState", R"({"categoryId":7,"categoryState":0})"},
        {"updateCustomCategoryState", [](M *m) { m->updateCustomCategoryState(7, 0); }, "POST",
         "/customerapi/csQuickReply/v1/pc/updateCustomCategoryState", R"({"categoryId":7,"categoryState":0})"},
        {"getNormQuickReplys", [](M *m) { m->getNormQuickReplys(); }, "GET", "/csQuickReply/v1/pc/getNormQuickReplys",
         ""},
        {"getCustomQuickReplys", [](M *m) { m->getCustomQuickReplys(); }, "GET",
         "/csQuickReply/v1/pc/getCustomQuickReplys", ""},
        {"addNormQuickReplyToCustom", [](M *m) { m->addNormQuickReplyToCustom(7, 9); }, "POST",
         "/customerapi/csQuickReply/v1/pc/addNormQuickReplyToCustom", R"({"categoryId":7,"contentId":9})"},
        {"addNormQuickReply", [](M *m) { m->addNormQuickReply(7, "a\n\"b\"", 2); }, "POST",
         "/customerapi/csQuickReply/v1/pc/addNormQuickReply",
         R"({"categoryId":7,"replyContent":"a\n\"b\"","seqId":2})"},
        {"addCustomQuickReply", [](M *m) { m->addCustomQuickReply(7, "a\n\"b\"", 2); }, "POST",
         "/customerapi/csQuickReply/v1/pc/addCustomQuickReply",
         R"({"categoryId":7,"replyContent":"a\n\"b\"","seqId":2})"},
        {"updateNormQuickReply", [](M *m) { m->updateNormQuickReply(3, 7, 1, "您好", 2); }, "POST",
         "/customerapi/csQuickReply/v1/pc/updateNormQuickReply",
         R"({"categoryId":7,"relId":3,"replyContent":"您好","seqId":2,"status":1})"},
        {"updateCustomQuickReply", [](M *m) { m->updateCustomQuickReply(3, 7, 1, "您好", 2); }, "POST",
         "/customerapi/csQuickReply/v1/pc/updateCustomQuickReply",
         R"({"categoryId":7,"relId":3,"replyContent":"您好","seqId":2,"status":1})"},
        {"applyTransferConversation", [](M *m) { m->applyTransferConversation("1235", "0_1234_9001"); }, "POST",
         "/csIMSession/v1/pc/transfer/apply",
         R"({"clientType":4,"conversationId":"0_1234_9001","toId":"1235","userId":1234,"userName":"客服001"})"},
        {"approvTransferConversationApply", [](M *m) { m->approvTransferConversationApply("1235", "0_1235_9001", 1); },
         "POST", "/csIMSession/v1/pc/transfer/approve",
         R"({"approvStatus":1,"clientType":4,"conversationId":"0_1235_9001","toId":"1235","userId":1234,"userName":"客服001"})"},
        {"executeConversation", [](M *m) { m->executeConversation("1235", "0_1234_9001"); }, "POST",
         "/csIMSession/v1/pc/transfer/execute", R"({"clientType":4,"conversationId":"0_1234_9001","toId":"1235"})"},
        {"stopCustomConversation", [](M *m) { m->stopCustomConversation("9001"); }, "POST",
         "/csIMSession/v1/pc/imSession/stop", R"({"clientType":4,"userId":9001})"},
        {"stopCustomConversationWithoutANumber", [](M *m) { m->stopCustomConversation(""); }, "POST",
         "/csIMSession/v1/pc/imSession/stop", R"({"clientType":4,"userId":0})"},
    };
}

} // namespace

TEST_P(ManagerOperation, SendsItsMethodPathBodyAndHeaders)
{
    const OperationCase &c = GetParam();
    QSignalSpy outcome(manager, &CustomerMannager::sigWebReply);
    c.call(manager);
    // Its outcome is reported once, under the operation's name (the case's name begins with it).
    ASSERT_EQ(outcome.size(), 1);
    // The prefix test lets two cases share one operation: stopCustomConversationWithoutANumber is
    // reported as stopCustomConversation.
    EXPECT_TRUE(QString::fromLatin1(c.name).startsWith(outcome.at(0).at(0).toString()))
        << outcome.at(0).at(0).toString().toStdString();
    const auto sent = requests(1);
    ASSERT_EQ(sent.size(), 1u);
    const tivora::peers::HttpRequestRecord &request = sent.front();
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.path, c.path);
    EXPECT_EQ(request.body, c.body) << "compact, with numbers as numbers and texts as texts";
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    // Presence is checked apart from the value, so a missing header is told from one with the
    // wrong token.
    EXPECT_TRUE(request.hasHeader("cstoken"));
    EXPECT_EQ(request.header("cstoken"), tivora::peers::sampleAgent().token);
}

// Takes the test's suffix from the case's name, so a single operation can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(EveryOperation, ManagerOperation, ::testing::ValuesIn(operationCases()),
                         [](const ::testing::TestParamInfo<OperationCase> &info) { return info.param.name; });

TEST_F(ManagerTest, ProductionWaitIsEightSeconds)
{
    EXPECT_EQ(desktest::kProductionWebWaitMs, 8000);
}

TEST_F(ManagerTest, AnEmptyTokenIsStillSentAsCstoken)
{
    // The HTTP peer drops headers without a value, so the raw request is read here.
    QTcpServer server;
    // No port is given, so the system picks a free one; it is read back below for the service's
    // address.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QByteArray raw;
    // The server lives on the test's own thread, so these handlers run only while the operation
    // waits in its event loop. That is also why raw needs no lock.
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, [&raw, socket] {
            raw += socket->readAll();
            // Headers and body may arrive in separate pieces. clientType is the first member of
            // the body, so seeing it means that the headers are complete and the body has begun,
            // and only then is the answer sent. Its Content-Length of 10 is the length of
            // {"code":1}.
            if (raw.contains("\"clientType\""))
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\n{\"code\":1}");
        });
    });
    useCustomerServiceUrl("http://127.0.0.1:" + QByteArray::number(server.serverPort()));
    // The first argument is the token, left empty, and the second the user id, a text that cannot
    // be turned into a number.
    useAgent(QString(), "not a number");
    QSignalSpy executed(manager, &CustomerMannager::sigUIExecute);

    manager->applyTransferConversation("1235", "c1");

    // The signal with code 1 shows that the hand-written answer was read as a normal reply.
    ASSERT_EQ(executed.size(), 1);
    EXPECT_EQ(executed.at(0).at(0).toInt(), 1);
    // Header names do not depend on case, so the text is lowered before the search. The line must
    // be there with nothing after the colon and the space.
    EXPECT_TRUE(raw.toLower().contains("\r\ncstoken: \r\n")) << raw.toStdString();
    EXPECT_TRUE(raw.endsWith(R"({"clientType":4,"conversationId":"c1","toId":"1235","userId":0,"userName":"客服001"})"))
        << "a user id that is no number is sent as 0";
}

TEST_F(ManagerTest, CodesOfTheReplyReachTheirSignals)
{
    QSignalSpy added(manager, &CustomerMannager::sigAddcustome);
    QSignalSpy executed(manager, &CustomerMannager::sigUIExecute);
    // The two replies differ in status and in content: 200 with code 23 must hand 23 to
    // sigAddcustome, and 500 without a code must hand 0 to sigUIExecute.
    peer.setAnswer("/csAccount/v1/pc/addCustomer", WebAnswer::raw(200, R"({"code":23,"message":"exists"})"));
    peer.setAnswer("/csIMSession/v1/pc/transfer/apply", WebAnswer::raw(500, R"({"message":"no code"})"));
    manager->addCustomer("1", "n", "p", "r", 1, 1);
    manager->applyTransferConversation("1235", "c1");
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added.at(0).at(0).toInt(), 23);
    ASSERT_EQ(executed.size(), 1);
    EXPECT_EQ(executed.at(0).at(0).toInt(), 0) << "an error status is read like any reply; no code reads as 0";
}

TEST_F(ManagerTest, OutcomesCarryTheReplysCodeAndOnlyAnAcceptedStatusBecomesTheAgents)
{
    QSignalSpy outcome(manager, &CustomerMannager::sigWebReply);
    // A function and not a value, because the account has to be read afresh after each call to see
    // whether the status changed.
    const auto agentStatus = [] { return TivoraInfrastructure::instance()->getCurrentAccount().agentStatus; };
    const int before = agentStatus();
    // The accepted reply comes last, since it changes the agent's status for good. The first two,
    // a refusal and a text that is no JSON, must leave the status found at the start. The
    // unreadable text gives -3, a code below zero that no reply carried.
    const struct
    {
        const char *reply;
        int code;
        int status; // the agent's status afterwards
    } cases[] = {{R"({"code":0,"message":"不允许"})", 0, before}, {"not json", -3, before}, {R"({"code":1})", 1, 2}};
    for (const auto &c : cases) {
        peer.setAnswer("/csAccount/v1/pc/SetOnlineStatus", WebAnswer::raw(200, c.reply));
        outcome.clear();
        manager->setOnlineStatus(2);
        ASSERT_EQ(outcome.size(), 1) << c.reply;
        EXPECT_EQ(outcome.at(0).at(0).toString(), QStringLiteral("setOnlineStatus"));
        EXPECT_EQ(outcome.at(0).at(1).toInt(), c.code) << c.reply;
        // The reason must be empty exactly when the code is 0 or above: empty for 0 and 1, filled
        // in for -3.
        EXPECT_EQ(outcome.at(0).at(3).toString().isEmpty(), c.code >= 0) << "a reason only without an answer";
        EXPECT_EQ(agentStatus(), c.status) << c.reply;
    }
    // The spy still holds the loop's last outcome, the accepted one, so the reply object checked
    // here is {"code":1}.
    EXPECT_EQ(outcome.at(0).at(2).toJsonObject().value("code").toInt(), 1);
    peer.setAnswer("/csIMSession/v1/pc/imSession/stop", WebAnswer::raw(200, R"({"code":7,"message":"会话不存在"})"));
    outcome.clear();
    manager->stopCustomConversation("9001");
    ASSERT_EQ(outcome.size(), 1);
    // A code other than 0 and 1 is passed on as it came, with the whole reply, so the page can
    // show the service's own words.
    EXPECT_EQ(outcome.at(0).at(1).toInt(), 7);
    EXPECT_EQ(outcome.at(0).at(2).toJsonObject().value("message").toString(), QStringLiteral("会话不存在"));
}

TEST_F(ManagerTest, ASilentPeerGivesMinusOneOncePerCall)
{
    // The manager gives up after 200 ms while the answers below are held back for 3 seconds, so
    // both calls run into the time-out.
    shortenWebWait(200);
    peer.setAnswer("/csAccount/v1/pc/addCustomer", WebAnswer::raw(200, R"({"code":1})").late(std::chrono::seconds(3)));
    peer.setAnswer("/csIMSession/v1/pc/transfer/apply",
                   WebAnswer::raw(200, R"({"code":1})").late(std::chrono::seconds(3)));
    QSignalSpy added(manager, &CustomerMannager::sigAddcustome);
    QSignalSpy executed(manager, &CustomerMannager::sigUIExecute);
    QSignalSpy outcome(manager, &CustomerMannager::sigWebReply);

    manager->addCustomer("1", "n", "p", "r", 1, 1);
    manager->applyTransferConversation("1235", "c1");

    // Two calls, two outcomes: the first time-out neither blocks the second operation nor is
    // reported twice.
    ASSERT_EQ(outcome.size(), 2);
    EXPECT_EQ(outcome.at(0).at(1).toInt(), -1);
    EXPECT_EQ(outcome.at(1).at(1).toInt(), -1);
    ASSERT_EQ(added.size(), 1);
    // The operation's own signal must carry -1 as well, so a page that listens only to
    // sigAddcustome also learns that no answer came.
    EXPECT_EQ(added.at(0).at(0).toInt(), -1);
    ASSERT_EQ(executed.size(), 1);
    EXPECT_EQ(executed.at(0).at(0).toInt(), -1);
    // Nothing more arrives once the late answers would have come: the requests were given up.
    QSignalSpy more(manager, &CustomerMannager::sigAddcustome);
    EXPECT_FALSE(more.wait(500));
    EXPECT_EQ(added.size(), 1);
    EXPECT_EQ(executed.size(), 1);
}

// An answer that cannot be read is told apart from a refusal, with the transport's reason; the service's own
// refusal keeps its code and words. A stopped service refuses the connection.
TEST_F(ManagerTest, NoAnswerIsToldFromARefusalWithItsReason)
{
    // Shorter than the 1500 ms delay of the late answer below, so that case ends by the time-out
    // and not by a reply.
    shortenWebWait(300);
    using Kind = tivora::peers::WebFault::Kind;
    // Codes below zero come from the manager, the others from the service. Here -1 is no answer in
    // time, -2 a connection that failed and -3 an answer that could not be read. Only the refusal
    // keeps the service's 503, and its reason is empty because there was an answer.
    const struct
    {
        Kind kind;
        int code;
        const char *reason;
    } cases[] = {{Kind::Refuse, 503, ""},
                 {Kind::Late, -1, "客服服务无应答"},
                 {Kind::NotJson, -3, "客服服务的应答无法读取"},
                 {Kind::Drop, -2, "连接被客服服务关闭"}};
    QSignalSpy outcome(manager, &CustomerMannager::sigWebReply);
    for (const auto &c : cases) {
        tivora::peers::WebFault fault;
        // The code and the delay are set for all four kinds to keep the loop simple; the table's
        // expectations show which kind makes use of which.
        fault.kind = c.kind;
        fault.code = 503;
        fault.delay = std::chrono::milliseconds(1500);
        peer.setFault("/csAccount/v1/pc/SetOnlineStatus", fault);
        outcome.clear();
        manager->setOnlineStatus(2);
        ASSERT_EQ(outcome.size(), 1) << c.reason;
        EXPECT_EQ(outcome.at(0).at(1).toInt(), c.code) << c.reason;
        EXPECT_EQ(outcome.at(0).at(3).toString(), QString::fromUtf8(c.reason));
    }
    peer.clearFaults();
    // Drops the connections kept open from the loop. The next request must open a new one and meet
    // the stopped peer, so that it reports a refused connection and not a closed one.
    if (auto *network = manager->findChild<QNetworkAccessManager *>())
        network->clearConnectionCache();
    peer.stop();
    outcome.clear();
    manager->getCustomQuickReplys();
    ASSERT_EQ(outcome.size(), 1);
    // The code is the same -2 as for a dropped connection; only the reason tells the two apart.
    EXPECT_EQ(outcome.at(0).at(1).toInt(), -2);
    EXPECT_EQ(outcome.at(0).at(3).toString(), QStringLiteral("连接被拒绝"));
}

TEST_F(ManagerTest, AnAnswerPastTheCeilingIsCutAtOnceAndNothingOfItIsRead)
{
    // Sets the ceiling to 65536 bytes, far above an ordinary reply here and soon passed by an
    // answer that does not end.
    useCustomerServiceUrl(QByteArray::fromStdString(peer.baseUrl()), "webAnswerMaxBytes=65536\n");
    // The wait is made long on purpose: if the ceiling did not work, the call would take 20
    // seconds and miss the limit of 10 below.
    shortenWebWait(20000);
    // The beginning is sent once and the entry over and over, so the array is never closed and the
    // text is at no point complete JSON.
    peer.setAnswer("/csAccount/v1/pc/onlineCustomer",
                   WebAnswer::endless(R"({"code":1,"data":[)", R"({"accountName":"a","photo":"","serviceId":7},)"));
    QSignalSpy outcome(manager, &CustomerMannager::sigWebReply);
    // Made before the request, so that the growth covers the whole answer.
    const tivora::test::ResidentPeak peak;
    QElapsedTimer clock;
    clock.start();
    manager->getCustomerList();
    EXPECT_LT(clock.elapsed(), 10000) << "the wait ran out instead";
    // 48 << 20 is 48 MiB. The bound lies far above the ceiling to leave room for other
    // allocations, and still fails if the answer is collected without a limit.
    EXPECT_LT(peak.growthBytes(), 48LL << 20);
    ASSERT_EQ(outcome.size(), 1);
    // The same code as for text that is no JSON, since neither answer can be read; the reason
    // names the length.
    EXPECT_EQ(outcome.at(0).at(1).toInt(), -3);
    EXPECT_EQ(outcome.at(0).at(3).toString(), QStringLiteral("客服服务的应答过长"));
    // The first bytes received did hold "code":1. The empty object shows that a cut answer is not
    // used in part.
    EXPECT_TRUE(outcome.at(0).at(2).toJsonObject().isEmpty());
    EXPECT_TRUE(desktest::logText().contains(QStringLiteral("the answer is longer than the ceiling of 65536 bytes")))
        << desktest::logText().toStdString();
}

TEST_F(ManagerTest, AnOperationStartedDuringAnothersWaitReadsItsOwnReplyAndSoDoesTheOuterOne)
{
    Json::Value online(Json::objectValue);
    // The outer reply is held back for 400 ms, which leaves time for the inner operation to start
    // at 50 ms and finish.
    peer.setAnswer("/csAccount/v1/pc/onlineCustomer",
                   WebAnswer::raw(200, R"({"code":1,"data":[{"accountName":"a","photo":"","serviceId":7}]})")
                       .late(std::chrono::milliseconds(400)));
    peer.setAnswer("/csAccount/v1/pc/addCustomer", WebAnswer::raw(200, R"({"code":5})"));
    QSignalSpy added(manager, &CustomerMannager::sigAddcustome);
    QSignalSpy listed(manager, &CustomerMannager::sigCustomList);
    // Two spies cannot tell which signal came first, so the order is written down by both
    // connections here.
    std::vector<std::string> order;
    QObject::connect(manager, &CustomerMannager::sigAddcustome, [&] { order.push_back("added"); });
    QObject::connect(manager, &CustomerMannager::sigCustomList, [&] { order.push_back("listed"); });
    // The timer can fire only while events are processed, which happens inside getCustomerList's
    // wait, so addCustomer runs nested in it.
    QTimer::singleShot(50, manager, [this] { manager->addCustomer("1", "n", "p", "r", 1, 1); });

    manager->getCustomerList();

    // The inner call sits on top of the outer one on the stack, so the outer wait cannot return
    // until addCustomer has finished, even if its own reply had already arrived.
    EXPECT_EQ(order, (std::vector<std::string>{"added", "listed"})) << "the nested operation ends first";
    ASSERT_EQ(added.size(), 1);
    // The replies are told apart by their content: 5 belongs to addCustomer and the entry with
    // serviceId 7 to the list. A shared reply buffer would mix them up.
    EXPECT_EQ(added.at(0).at(0).toInt(), 5);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(object(listed.at(0)).value("data").toArray().size(), 1);
    EXPECT_EQ(object(listed.at(0)).value("data").toArray().at(0).toObject().value("serviceId").toInt(), 7);
}

// --- online agents --------------------------------------------------------------------------------------------------

namespace {

// Keeps the order of the list, so a comparison also checks the order. An object without data gives
// no names, because a missing value reads as an empty array.
QStringList namesOf(const QJsonObject &list)
{
    QStringList names;
    for (const QJsonValue &item : list.value("data").toArray())
        names.append(item.toObject().value("accountName").toString());
    return names;
}

} // namespace

TEST_F(ManagerTest, SearchBeforeAnyListGivesAnEmptyList)
{
    QSignalSpy listed(manager, &CustomerMannager::sigCustomList);
    manager->searchCustomer("");
    ASSERT_EQ(listed.size(), 1);
    // The compact text is compared to show that data is present and empty. A list whose request
    // got no answer is reported as an object without any member instead.
    EXPECT_EQ(QJsonDocument(object(listed.at(0))).toJson(QJsonDocument::Compact), R"({"data":[]})");
}

TEST_F(ManagerTest, SearchFiltersTheLastListByCaseSensitiveName)
{
    QSignalSpy listed(manager, &CustomerMannager::sigCustomList);
    // Fills the list that searchCustomer filters; the searches below work on what this call
    // received.
    manager->getCustomerList();
    ASSERT_EQ(listed.size(), 1);
    // The server's serviceId is a number here and must still be one in the full list. After a
    // search the same member is a text, as checked at the end.
    EXPECT_TRUE(object(listed.at(0)).value("data").toArray().at(0).toObject().value("serviceId").isDouble())
        << "the list carries what the server sent";

    // An empty keyword matches the whole list, 客服 matches the two names that contain it, and night
    // does not find Night Desk because case counts. A search without a match still reports a list,
    // with no names in it.
    const struct
    {
        const char *keyword;
        QStringList names;
    } cases[] = {
        {"", {"客服001", "客服002", "Night Desk"}},
        {"客服", {"客服001", "客服002"}},
        {"Night", {"Night Desk"}},
        {"night", {}},
        {"nobody", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keyword);
        // One search must give one signal, so the spy is emptied before each round.
        listed.clear();
        manager->searchCustomer(QString::fromUtf8(c.keyword));
        ASSERT_EQ(listed.size(), 1);
        EXPECT_EQ(namesOf(object(listed.at(0))), c.names);
    }
    listed.clear();
    manager->searchCustomer("");
    const QJsonObject first = object(listed.at(0)).value("data").toArray().at(0).toObject();
    // Compared as a QJsonValue and not through toString(), which would give an empty text for a
    // number and hide the type in the failure.
    EXPECT_EQ(first.value("serviceId"), QJsonValue("1234")) << "a search gives serviceId as text";
    EXPECT_EQ(first.value("photo").toString(), QString::fromStdString(tivora::peers::sampleAgent().photo));
}

TEST_F(ManagerTest, ASecondListReplacesTheFirst)
{
    QSignalSpy listed(manager, &CustomerMannager::sigCustomList);
    manager->getCustomerList();
    // Three forms of serviceId: the number 0, the text "42" and none at all. Two entries also lack
    // a photo and must not be dropped for it.
    peer.setAnswer("/csAccount/v1/pc/onlineCustomer",
                   WebAnswer::raw(200, R"({"code":1,"data":[{"accountName":"Zero","photo":"","serviceId":0},)"
                                       R"({"accountName":"Text","serviceId":"42"},{"accountName":"None"}]})"));
    manager->getCustomerList();
    listed.clear();
    manager->searchCustomer("");
    ASSERT_EQ(listed.size(), 1);
    const QJsonArray data = object(listed.at(0)).value("data").toArray();
    // The three names of the first list must be gone: the new list takes its place and is not
    // added to it.
    EXPECT_EQ(namesOf(object(listed.at(0))), (QStringList{"Zero", "Text", "None"}));
    // The number 0 has to come out as the text "0" and not as an empty one.
    EXPECT_EQ(data.at(0).toObject().value("serviceId").toString(), "0");
    EXPECT_EQ(data.at(1).toObject().value("serviceId").toString(), "42") << "a numeric text is read as a number";
    EXPECT_EQ(data.at(2).toObject().value("serviceId").toString(), "0") << "a missing serviceId gives 0";
}

TEST_F(ManagerTest, AListWithoutAnswerIsEmptyAndStillReported)
{
    shortenWebWait(200);
    // The peer would close the connection after 2 seconds, but the manager stops waiting after 200
    // ms, so the list ends by the time-out.
    peer.setAnswer("/csAccount/v1/pc/onlineCustomer", WebAnswer::drop().late(std::chrono::seconds(2)));
    QSignalSpy listed(manager, &CustomerMannager::sigCustomList);
    manager->getCustomerList();
    ASSERT_EQ(listed.size(), 1);
    // The signal must come even without an answer, so that a page waiting for the list is
    // released; the object is then empty.
    EXPECT_TRUE(object(listed.at(0)).isEmpty());
    listed.clear();
    manager->searchCustomer("");
    EXPECT_TRUE(object(listed.at(0)).value("data").toArray().isEmpty());
}

// --- session status -------------------------------------------------------------------------------------------------

TEST_F(ManagerTest, SessionStatusGoesThroughTheSignedTaskWithoutCstoken)
{
    manager->setConversationStatus("0_1234_9001", 1);
    // The request is read from the peer's record, since this operation goes by another way than
    // the ones in the table.
    const auto sent = requests(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.front().method, "POST");
    EXPECT_EQ(sent.front().path, "/csIMSession/v1/pc/imSession/setStatus");
    EXPECT_EQ(sent.front().body, R"({"clientType":4,"conversationId":"0_1234_9001","conversationStatus":1})");
    // The table's operations identify the agent by cstoken. This one relies on the signed headers
    // instead, so the token must not be sent along.
    EXPECT_FALSE(sent.front().hasHeader("cstoken"));
    EXPECT_TRUE(sent.front().hasHeader("signature")) << "the signed transport's headers";
    EXPECT_TRUE(sent.front().hasHeader("timeStamp"));
}

// --- notices --------------------------------------------------------------------------------------------------------

TEST_F(ManagerTest, TransferNoticesFromAnotherThreadReachQmlOnTheGuiThread)
{
    QSignalSpy asked(manager, &CustomerMannager::sigUITransferConversation);
    QSignalSpy answered(manager, &CustomerMannager::sigUIApprovConversationNotify);
    QThread *seenOn = nullptr;
    // Connected without a receiver object, so the function runs on whichever thread emits the
    // signal, and seenOn shows where the relay took place.
    QObject::connect(manager, &CustomerMannager::sigUITransferConversation, [&] { seenOn = QThread::currentThread(); });
    QJsonObject request{{"toId", "1234"}, {"fromId", "1235"}, {"userName", "客服002"}};
    // Stands in for the engine's callback thread: the incoming signals are emitted there, while
    // the manager belongs to the thread that runs the test.
    std::thread engine([&] {
        emit manager->sigTransferConversation(request);
        emit manager->sigApprovConversationNotify(QJsonObject{{"approvStatus", 1}});
    });
    // After the join both notices have been emitted but still wait in the test thread's queue,
    // because that thread has not processed events since.
    engine.join();
    // Waiting for the second notice is enough. Queued calls are delivered in the order they were
    // posted, so the first has arrived by then.
    ASSERT_TRUE(answered.wait(2000));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(object(asked.at(0)), request) << "passed on unchanged";
    EXPECT_EQ(seenOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(object(answered.at(0)).value("approvStatus").toInt(), 1);
}

// --- secrets and texts ----------------------------------------------------------------------------------------------

// Bodies and answers are described by their ids, codes and lengths: no password, token or signature, and no quick
// reply an agent wrote or the service keeps.
TEST_F(ManagerTest, PasswordsTokensSignaturesAndQuickRepliesNeverReachTheLog)
{
    // The reply carries a token and a signature of its own, so customer() has secrets in its
    // answer while the three operations before it have them in their requests.
    peer.setAnswer("/customerapi/csAccount/v1/pc/customer",
                   WebAnswer::raw(200, R"({"code":1,"data":{"token":"reply-token-9","userSig":"reply-sig-9"}})"));
    // Each password has a text of its own, so a failure names the operation that let it out.
    manager->addCustomer("1", "n", "added-secret", "r", 1, 1);
    manager->updateAccount("n", "updated-secret", "r", 1);
    manager->updateAccountName("n", "renamed-secret", "r");
    manager->customer();
    // The marker is sent in this request; the two calls after it fetch quick replies, which covers
    // texts that come back in an answer.
    manager->addCustomQuickReply(1, QStringLiteral("zq-own-reply-marker"), 1);
    manager->getCustomQuickReplys();
    manager->getNormQuickReplys();
    const QString log = desktest::logText();
    // The texts are looked for in the whole captured log, whatever the line they might appear in.
    for (const char *secret : {"added-secret", "updated-secret", "renamed-secret", "reply-token-9", "reply-sig-9",
                               "cs-token-1234", "zq-own-reply-marker", "您好，对不起，让您久等了"})
        EXPECT_FALSE(log.contains(QString::fromUtf8(secret))) << secret;
    // Without these two checks the test would also pass on an empty log. They show that the
    // request and the answer were logged, the latter by its status.
    EXPECT_TRUE(log.contains("CustomerMannager::addCustomer postData: {")) << log.toStdString();
    EXPECT_TRUE(log.contains("CustomerMannager::getNormQuickReplys jsonObject: status 200, ")) << log.toStdString();
}
