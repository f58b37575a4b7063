// The screenshot bridge against a listener of the test's own: the request bytes, the port file, reconnecting,
// which replies are acted upon, and the token both ends must prove.
#include "clienttest_support.h"
#include "screenshotstandin.h"

#include "imageproviders/desktoptooltimings.h"
#include "screenshot/screenshotoper.h"
#include "screenshotport.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace tivora::test;

namespace {

// Stands in for the conversation service's paste into the input box.
class PasteRecorder : public QObject
{
    Q_OBJECT
public:
    // Keys are kept in arrival order and never cleared, so a second paste for one reply shows up
    // as a second entry.
    QStringList pasted;

public slots:
    void pasteToInputMessage(QString conversationKey) { pasted.append(conversationKey); }
};

class ScreenshotBridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The timings are shared by the whole process and one test below raises the retry interval
        // to 2000 ms, so they are set again for each test. At 100 ms, a 400 ms wait leaves room
        // for several retries.
        DesktopToolTimings &timings = DesktopToolTimings::instance();
        timings.reconnectIntervalMs = 100;
        timings.watchdogPeriodMs = 50;
        ASSERT_TRUE(program.server.isListening());
        oper = ScreenshotOper::instance();
        oper->monitor()->setProgramPath(home.home + QStringLiteral("/no-such-program"));
        oper->setPasteTarget(&recorder);
        oper->init();
    }
    void TearDown() override { oper->stop(); }

    // Connects the bridge to the stand-in, which proves the token and greets; returns the accepted connection.
    QTcpSocket *connectBridge()
    {
        // The file has to exist before restartSig is emitted, since the bridge makes no attempt
        // without a port file.
        if (!program.writePortFile())
            return nullptr;
        emit oper->monitor()->restartSig();
        // The predicate asks the bridge itself, so a connection that it dropped in favour of a
        // newer retry is not returned.
        QTcpSocket *socket = program.acceptVerified([this] { return oper->tcpClient()->isVerified(); });
        if (socket)
            reply(socket, "hello");
        return socket;
    }

    // Sends one reply and waits until the bridge has taken it.
    void reply(QTcpSocket *socket, const QByteArray &text)
    {
        // The spy is created before the write so that the signal cannot be missed. Its wait runs
        // the event loop, which also carries the written bytes to the bridge.
        QSignalSpy received(oper->tcpClient(), &TCPClients::sendServerMessage);
        socket->write(text);
        // A fatal assertion leaves only this helper: the test is marked failed, but the calling
        // function goes on with its next line.
        ASSERT_TRUE(received.wait(5000)) << text.constData();
    }

    QByteArray readRequest(QTcpSocket *socket) { return ScreenshotStandIn::readRequest(socket); }

    // Declared first, so the sandbox is destroyed after the listener and the recorder.
    HomeSandbox home;
    ScreenshotStandIn program;
    PasteRecorder recorder;
    ScreenshotOper *oper = nullptr;
};

// Zero is the parser's answer for "not a port", which is why "0" and "65536" expect the same
// result. Blanks around the digits are accepted, while a sign, trailing letters or a hexadecimal
// form are not.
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

// A token is 64 characters long and differs between two calls. A file without a usable token still
// yields its port, together with an empty token.
TEST(ScreenshotPortTest, ThePortFileNamesThePortThenTheToken)
{
    const QByteArray token = tivora::platform::newScreenshotToken();
    ASSERT_EQ(token.size(), 64);
    EXPECT_NE(token, tivora::platform::newScreenshotToken());
    const struct
    {
        QByteArray content;
        quint16 port;
        QByteArray token;
    } cases[] = {{"4242\n" + token + "\n", 4242, token},
                 {"4242\n" + token, 4242, token},
                 {"4242\n", 4242, ""},
                 {"4242", 4242, ""},
                 {"4242\n" + token.left(63) + "\n", 4242, ""},
                 {"4242\n" + token.toUpper() + "\n", 4242, ""},
                 {"x\n" + token + "\n", 0, token}};
    // The two lines are judged apart: 63 characters or upper-case letters lose the token but keep
    // port 4242, while "x" in the first line gives port 0 and keeps the token.
    for (const auto &c : cases) {
        const tivora::platform::ScreenshotEndpoint endpoint = tivora::platform::parseScreenshotPortFile(c.content);
        EXPECT_EQ(endpoint.port, c.port) << c.content.constData();
        EXPECT_EQ(endpoint.token, c.token) << c.content.constData();
    }
}

TEST_F(ScreenshotBridgeTest, RequestsAreIndentedDocumentsAndOnlyTheirOwnReplyIsActedUpon)
{
    QTcpSocket *program = connectBridge();
    ASSERT_TRUE(program);
    QSignalSpy complete(oper, &ScreenshotOper::screenshotComplete);

    oper->sendScreenshotsCmd();
    // The comparison is byte for byte, so the four-space indent, the order of the two members and
    // the closing newline are all part of the protocol.
    EXPECT_EQ(readRequest(program), QByteArray("{\n    \"argument\": \"\",\n    \"cmd\": \"Screenshots\"\n}\n"));

    // Before any conversation request nothing is pending: a reply beginning with ";" does nothing.
    reply(program, ";1_u-2_0");
    EXPECT_TRUE(recorder.pasted.isEmpty());

    oper->sendChatScreenshotsCmd(QStringLiteral("u-1"), QStringLiteral("1_u-2_0"));
    const QByteArray request = readRequest(program);
    const QRegularExpression form(QStringLiteral(
        "^\\{\n    \"argument\": \"([0-9a-f]{32});1_u-2_0\",\n    \"cmd\": \"ChatScreenshots\"\n\\}\n$"));
    // The group captures the 32 hexadecimal digits that the bridge sends in place of the caller's
    // "u-1". The replies below have to repeat them to be matched to this request.
    const QRegularExpressionMatch match = form.match(QString::fromUtf8(request));
    ASSERT_TRUE(match.hasMatch()) << request.constData();
    const QByteArray key = match.captured(1).toLatin1();
    EXPECT_FALSE(request.contains("u-1;")) << "the caller's key is not sent";

    // In turn: the caller's own key, an unknown key, the right key with another conversation, the
    // key alone, and the key with an empty conversation. None of them uses up the pending request,
    // as the matching reply after the loop is still accepted.
    const QList<QByteArray> ignoredReplies = {"u-1;1_u-2_0", "other;1_u-2_0", key + ";1_u-3_0", key, key + ";"};
    for (const QByteArray &ignored : ignoredReplies) {
        reply(program, ignored);
        EXPECT_TRUE(recorder.pasted.isEmpty()) << ignored.constData();
    }
    EXPECT_EQ(complete.count(), 0);

    // A third part changes nothing; the reply is acted upon once.
    reply(program, key + ";1_u-2_0;more");
    // The reply splits at ";" into the key, "1_u-2_0" and "more", and the second part is what
    // reaches the paste target.
    EXPECT_EQ(recorder.pasted, QStringList{QStringLiteral("1_u-2_0")});
    EXPECT_EQ(complete.count(), 1);
    // The first match spent the request, so the same key and conversation now find nothing
    // pending.
    reply(program, key + ";1_u-2_0");
    EXPECT_EQ(recorder.pasted.size(), 1);
    EXPECT_EQ(complete.count(), 1);
}

TEST_F(ScreenshotBridgeTest, APortFileWrittenLateIsPickedUpAndRetriesEndOnceTheProgramSpeaks)
{
    QTcpServer &listener = program.server;
    emit oper->monitor()->restartSig();
    // The sleep outlasts the 100 ms retry interval without running the event loop, so a retry is
    // already due when processEvents runs.
    QThread::msleep(150);
    QCoreApplication::processEvents();
    EXPECT_FALSE(listener.hasPendingConnections()) << "no port file, no attempt";

    ASSERT_TRUE(program.writePortFile());
    // restartSig is not emitted again: the bridge's own retry has to find the new file.
    ASSERT_TRUE(waitUntil([&] { return listener.hasPendingConnections(); }));
    // Silent: the bridge keeps reconnecting.
    while (listener.hasPendingConnections())
        listener.nextPendingConnection();
    // The earlier connections were taken out of the queue unanswered, so a new one can only come
    // from another retry.
    ASSERT_TRUE(waitUntil([&] { return listener.hasPendingConnections(); }));
    // Answered (the handshake is the program's first word): the next tick stops the retries.
    QSignalSpy verified(oper->tcpClient(), &TCPClients::verified);
    ASSERT_NE(program.acceptVerified([this] { return oper->tcpClient()->isVerified(); }), nullptr);
    // More than one is allowed, because a retry may replace a connection that was already
    // verified.
    EXPECT_GT(verified.count(), 0);
    // The predicate never holds, so this simply runs the event loop for 400 ms. Attempts already
    // under way can arrive and are drained below, and the second wait then has to stay empty.
    waitUntil([] { return false; }, 400);
    while (listener.hasPendingConnections())
        listener.nextPendingConnection();
    waitUntil([] { return false; }, 400);
    EXPECT_FALSE(listener.hasPendingConnections());
    EXPECT_TRUE(oper->tcpClient()->isVerified());
}

TEST_F(ScreenshotBridgeTest, AListenerThatCannotProveTheTokenIsLeftAndLearnsNothing)
{
    // Retries come late here: each connection below is closed by the bridge's refusal, not by a retry.
    DesktopToolTimings::instance().reconnectIntervalMs = 2000;
    // The answer is called only when the greeting is empty. The first two cases leave it unset,
    // and calling an empty std::function would throw.
    struct Case
    {
        const char *name;
        QByteArray greeting; // empty: a well-formed greeting
        // What the listener answers to the bridge's line.
        std::function<QByteArray(const QByteArray &bridgeLine)> answer;
    };
    // The echo case shows that the bridge's own line, sent back, does not count as the listener's
    // proof. The last case sends 64 letters that were not derived from the token.
    const std::vector<Case> cases = {
        {"greets as an old program", "tivoraBrowser ready\n", {}},
        {"greets without a nonce", "tivoraBrowser\n", {}},
        {"echoes the bridge's line", "", [](const QByteArray &line) { return line; }},
        {"answers a wrong proof", "", [](const QByteArray &) { return QByteArray(64, 'a') + '\n'; }},
    };
    ASSERT_TRUE(program.writePortFile());
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        // Connections left from the previous case are dropped, so the next one accepted belongs to
        // this case's restartSig.
        while (program.server.hasPendingConnections())
            program.server.nextPendingConnection();
        QSignalSpy verified(oper->tcpClient(), &TCPClients::verified);
        emit oper->monitor()->restartSig();
        ASSERT_TRUE(waitUntil([&] { return program.server.hasPendingConnections(); }));
        QTcpSocket *socket = program.server.nextPendingConnection();
        const QByteArray nonce(32, '7');
        socket->write(item.greeting.isEmpty() ? "tivoraBrowser " + nonce + "\n" : item.greeting);
        QByteArray line;
        if (item.greeting.isEmpty()) {
            // The line may arrive in pieces, so they are collected up to the newline before the
            // answer is formed from it.
            ASSERT_TRUE(waitUntil([&] {
                line += socket->readAll();
                return line.endsWith('\n');
            }));
            socket->write(item.answer(line));
        }
        // Whatever the bridge is asked meanwhile does not reach the listener; the bridge closes the connection.
        oper->sendChatScreenshotsCmd(QStringLiteral("u-1"), QStringLiteral("1_u-2_0"));
        EXPECT_TRUE(waitUntil([&] { return socket->state() == QAbstractSocket::UnconnectedState; }));
        // The bytes taken while waiting are joined with the rest, so the checks below cover what
        // was read before and after the answer.
        const QByteArray seen = line + socket->readAll();
        EXPECT_FALSE(seen.contains("1_u-2_0")) << seen.constData();
        EXPECT_FALSE(seen.contains(program.token));
        EXPECT_EQ(verified.count(), 0);
        EXPECT_FALSE(oper->tcpClient()->isVerified());
    }

    // A port file without a token makes no attempt at all.
    while (program.server.hasPendingConnections())
        program.server.nextPendingConnection();
    // The port is valid and somebody listens on it, so only the missing token holds the bridge
    // back.
    ASSERT_TRUE(writeFile(tivora::platform::screenshotPortFile(), QByteArray::number(program.server.serverPort())));
    emit oper->monitor()->restartSig();
    waitUntil([] { return false; }, 400);
    EXPECT_FALSE(program.server.hasPendingConnections());
}

} // namespace

#include "screenshotbridge_test.moc"
