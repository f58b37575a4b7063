// The screenshot bridge against a listener of the test's own: the request bytes, the port file, reconnecting, and
// which replies are acted upon.
#include "clienttest_support.h"

#include "imageproviders/desktoptooltimings.h"
#include "screenshot/screenshotoper.h"
#include "screenshotport.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace tivora::test;

namespace {

// Stands in for the conversation service's paste into the input box.
class PasteRecorder : public QObject
{
    Q_OBJECT
public:
    QStringList pasted;

public slots:
    void pasteToInputMessage(QString conversationKey) { pasted.append(conversationKey); }
};

class ScreenshotBridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DesktopToolTimings &timings = DesktopToolTimings::instance();
        timings.reconnectIntervalMs = 100;
        timings.watchdogPeriodMs = 50;
        ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
        oper = ScreenshotOper::instance();
        oper->monitor()->setProgramPath(home.home + QStringLiteral("/no-such-program"));
        oper->setPasteTarget(&recorder);
        oper->init();
    }
    void TearDown() override { oper->stop(); }

    void writePortFile(const QByteArray &content)
    {
        ASSERT_TRUE(writeFile(tivora::platform::screenshotPortFile(), content));
    }

    // Connects the bridge to the listener and greets it; returns the accepted connection.
    QTcpSocket *connectBridge()
    {
        writePortFile(QByteArray::number(listener.serverPort()) + "\n");
        emit oper->monitor()->restartSig();
        if (!listener.hasPendingConnections() && !waitUntil([&] { return listener.hasPendingConnections(); }))
            return nullptr;
        QTcpSocket *socket = listener.nextPendingConnection();
        reply(socket, "hello");
        return socket;
    }

    // Sends one reply and waits until the bridge has taken it.
    void reply(QTcpSocket *socket, const QByteArray &text)
    {
        QSignalSpy received(oper->tcpClient(), &TCPClients::sendServerMessage);
        socket->write(text);
        ASSERT_TRUE(received.wait(5000)) << text.constData();
    }

    QByteArray readRequest(QTcpSocket *socket)
    {
        QByteArray bytes;
        waitUntil([&] {
            bytes += socket->readAll();
            return bytes.endsWith("}\n");
        });
        return bytes;
    }

    HomeSandbox home;
    QTcpServer listener;
    PasteRecorder recorder;
    ScreenshotOper *oper = nullptr;
};

TEST(ScreenshotPortTest, OnlyAPortNumberIsAPort)
{
    const struct
    {
        const char *text;
        quint16 port;
    } cases[] = {{"4242\n", 4242}, {" 80 ", 80}, {"65535", 65535}, {"0", 0},   {"65536", 0},
                 {"-1", 0},        {"12ab", 0},  {"", 0},          {"0x50", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(tivora::platform::parseScreenshotPort(QString::fromLatin1(c.text)), c.port) << c.text;
}

TEST_F(ScreenshotBridgeTest, RequestsAreIndentedDocumentsAndOnlyTheirOwnReplyIsActedUpon)
{
    QTcpSocket *program = connectBridge();
    ASSERT_TRUE(program);
    QSignalSpy complete(oper, &ScreenshotOper::screenshotComplete);

    oper->sendScreenshotsCmd();
    EXPECT_EQ(readRequest(program), QByteArray("{\n    \"argument\": \"\",\n    \"cmd\": \"Screenshots\"\n}\n"));

    // Before any conversation request nothing is pending: a reply beginning with ";" does nothing.
    reply(program, ";1_u-2_0");
    EXPECT_TRUE(recorder.pasted.isEmpty());

    oper->sendChatScreenshotsCmd(QStringLiteral("u-1"), QStringLiteral("1_u-2_0"));
    const QByteArray request = readRequest(program);
    const QRegularExpression form(QStringLiteral(
        "^\\{\n    \"argument\": \"([0-9a-f]{32});1_u-2_0\",\n    \"cmd\": \"ChatScreenshots\"\n\\}\n$"));
    const QRegularExpressionMatch match = form.match(QString::fromUtf8(request));
    ASSERT_TRUE(match.hasMatch()) << request.constData();
    const QByteArray key = match.captured(1).toLatin1();
    EXPECT_FALSE(request.contains("u-1;")) << "the caller's key is not sent";

    const QList<QByteArray> ignoredReplies = {"u-1;1_u-2_0", "other;1_u-2_0", key + ";1_u-3_0", key, key + ";"};
    for (const QByteArray &ignored : ignoredReplies) {
        reply(program, ignored);
        EXPECT_TRUE(recorder.pasted.isEmpty()) << ignored.constData();
    }
    EXPECT_EQ(complete.count(), 0);

    // A third part changes nothing; the reply is acted upon once.
    reply(program, key + ";1_u-2_0;more");
    EXPECT_EQ(recorder.pasted, QStringList{QStringLiteral("1_u-2_0")});
    EXPECT_EQ(complete.count(), 1);
    reply(program, key + ";1_u-2_0");
    EXPECT_EQ(recorder.pasted.size(), 1);
    EXPECT_EQ(complete.count(), 1);
}

TEST_F(ScreenshotBridgeTest, APortFileWrittenLateIsPickedUpAndRetriesEndOnceTheProgramSpeaks)
{
    emit oper->monitor()->restartSig();
    QThread::msleep(150);
    QCoreApplication::processEvents();
    EXPECT_FALSE(listener.hasPendingConnections()) << "no port file, no attempt";

    writePortFile(QByteArray::number(listener.serverPort()));
    ASSERT_TRUE(waitUntil([&] { return listener.hasPendingConnections(); }, 3000));
    // Silent: the bridge keeps reconnecting.
    int connections = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            while (listener.hasPendingConnections()) {
                QTcpSocket *socket = listener.nextPendingConnection();
                ++connections;
                if (connections == 2)
                    socket->write("ready");
            }
            return connections >= 2;
        },
        3000));
    // Answered: the next tick stops the retries.
    QSignalSpy received(oper->tcpClient(), &TCPClients::sendServerMessage);
    ASSERT_TRUE(received.count() > 0 || received.wait(3000));
    waitUntil([] { return false; }, 400);
    while (listener.hasPendingConnections()) {
        listener.nextPendingConnection();
        ++connections;
    }
    const int settled = connections;
    waitUntil([] { return false; }, 400);
    EXPECT_FALSE(listener.hasPendingConnections());
    EXPECT_EQ(connections, settled);
}

} // namespace

#include "screenshotbridge_test.moc"
