// The bridge against the real screenshot program, started by the watchdog in a private home under Xvfb: a
// conversation request puts the screen on the clipboard and is answered, a killed program comes back, nothing of it
// remains once the bridge stops, and a connection that does not prove the program's token gets nothing done.
#include "../clienttest_support.h"

#include "imageproviders/desktoptooltimings.h"
#include "program_paths.h"
#include "screenshot/screenshotoper.h"
#include "screenshotport.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cerrno>
#include <signal.h>

using namespace tivora::test;

namespace {

// Stands in for the conversation service's paste: takes the clipboard's picture as the input box would.
class ClipboardPaste : public QObject
{
    Q_OBJECT
public:
    QStringList conversations;
    QImage picture;

public slots:
    void pasteToInputMessage(QString conversationKey)
    {
        conversations.append(conversationKey);
        picture = QGuiApplication::clipboard()->image();
    }
};

// Waits for the program to prove its token, then for the retries to end (the tick after) and the connection to
// stand.
bool waitForSettledConnection(ScreenshotOper *oper, QSignalSpy &verified)
{
    if (!waitUntil([&] { return verified.count() > 0; }, 20000))
        return false;
    waitUntil([] { return false; }, 3 * DesktopToolTimings::instance().reconnectIntervalMs);
    return waitUntil([&] { return oper->tcpClient()->socket()->state() == QAbstractSocket::ConnectedState; });
}

bool processExists(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// The bridge, with short timings, set to keep the built program running.
ScreenshotOper *bridgeOnTheBuiltProgram()
{
    DesktopToolTimings &timings = DesktopToolTimings::instance();
    timings.watchdogPeriodMs = 100;
    timings.reconnectIntervalMs = 100;
    ScreenshotOper *oper = ScreenshotOper::instance();
    oper->monitor()->setProgramPath(QString::fromStdString(tivora::test::besideProgram(TIVORA_BROWSER_PATH)));
    return oper;
}

TEST(ScreenshotProgramTest, TheWatchdogKeepsTheProgramAndItsRepliesPasteTheScreen)
{
    HomeSandbox home;
    ScreenshotOper *oper = bridgeOnTheBuiltProgram();
    ClipboardPaste paste;
    oper->setPasteTarget(&paste);
    QSignalSpy verified(oper->tcpClient(), &TCPClients::verified);
    oper->init();

    // Started, its port found, its token proven.
    ASSERT_TRUE(waitForSettledConnection(oper, verified));
    const pid_t first = oper->monitor()->programPid();
    ASSERT_GT(first, 0);

    QSignalSpy complete(oper, &ScreenshotOper::screenshotComplete);
    oper->sendChatScreenshotsCmd(QStringLiteral("u-1"), QStringLiteral("1_u-2_0"));
    ASSERT_TRUE(complete.count() > 0 || complete.wait(15000));
    EXPECT_EQ(paste.conversations, QStringList{QStringLiteral("1_u-2_0")});
    const QScreen *screen = QGuiApplication::primaryScreen();
    EXPECT_EQ(paste.picture.size(), screen->size() * screen->devicePixelRatio());

    // Killed: started again and reconnected.
    verified.clear();
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    ASSERT_TRUE(
        waitUntil([&] { return oper->monitor()->programPid() != first && oper->monitor()->programPid() > 0; }, 20000));
    const pid_t second = oper->monitor()->programPid();
    ASSERT_TRUE(waitForSettledConnection(oper, verified));

    // The new program answers a new request.
    oper->sendChatScreenshotsCmd(QStringLiteral("u-1"), QStringLiteral("1_u-3_0"));
    ASSERT_TRUE(complete.count() > 1 || complete.wait(15000));
    EXPECT_EQ(paste.conversations.last(), QStringLiteral("1_u-3_0"));

    // Stopped: no program of this test remains.
    oper->stop();
    EXPECT_EQ(oper->monitor()->programPid(), 0);
    EXPECT_FALSE(processExists(first));
    EXPECT_FALSE(processExists(second));
}

TEST(ScreenshotProgramTest, AConnectionWithoutTheTokenIsClosedAndGetsNoScreenshot)
{
    HomeSandbox home;
    ScreenshotOper *oper = bridgeOnTheBuiltProgram();
    QSignalSpy verified(oper->tcpClient(), &TCPClients::verified);
    oper->init();
    ASSERT_TRUE(waitForSettledConnection(oper, verified));

    // The port file and its folder are the user's alone.
    const QString portFile = tivora::platform::screenshotPortFile();
    EXPECT_EQ(QFile::permissions(portFile) & 0x0077, QFile::Permissions());
    EXPECT_EQ(QFile::permissions(tivora::platform::screenshotPortFolder()) & 0x0077, QFile::Permissions());
    QFile file(portFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const tivora::platform::ScreenshotEndpoint endpoint = tivora::platform::parseScreenshotPortFile(file.readAll());
    ASSERT_GT(endpoint.port, 0);
    ASSERT_EQ(endpoint.token.size(), 64);

    // Another local process: a request straight away, a well-formed line with a wrong proof, and the token itself
    // sent in the clear. The clipboard stays as it was and every such connection is closed.
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    const QByteArray request = "{\n    \"argument\": \"k;1_u-2_0\",\n    \"cmd\": \"ChatScreenshots\"\n}\n";
    const QByteArray lines[] = {request, QByteArray(32, '1') + ' ' + QByteArray(64, 'a') + '\n' + request,
                                endpoint.token + '\n' + request};
    for (const QByteArray &line : lines) {
        SCOPED_TRACE(line.left(40).constData());
        QTcpSocket intruder;
        intruder.connectToHost(QHostAddress::LocalHost, endpoint.port);
        ASSERT_TRUE(intruder.waitForConnected(5000));
        intruder.write(line);
        EXPECT_TRUE(waitUntil([&] { return intruder.state() == QAbstractSocket::UnconnectedState; }));
        EXPECT_FALSE(intruder.readAll().contains("1_u-2_0"));
    }
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("untouched"));

    // The bridge's own connection still works.
    ClipboardPaste paste;
    oper->setPasteTarget(&paste);
    QSignalSpy complete(oper, &ScreenshotOper::screenshotComplete);
    oper->sendChatScreenshotsCmd(QStringLiteral("u-1"), QStringLiteral("1_u-2_0"));
    ASSERT_TRUE(complete.count() > 0 || complete.wait(15000));
    EXPECT_EQ(paste.conversations, QStringList{QStringLiteral("1_u-2_0")});
    oper->stop();
}

} // namespace

#include "screenshotprogram_test.moc"
