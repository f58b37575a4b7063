// The bridge against the real screenshot program, started by the watchdog in a private home under Xvfb: a
// conversation request puts the screen on the clipboard and is answered, a killed program comes back, nothing of it
// remains once the bridge stops, a connection that does not prove the program's token gets nothing done, and a
// thousand idle connections of another process neither keep the client out nor pile up in the program. The
// program's server in this process, with a short proof deadline: idle connections are closed in time and few are
// kept at once.
#include "../clienttest_support.h"

#include "imageproviders/desktoptooltimings.h"
#include "program_paths.h"
#include "screenshot/screenshotoper.h"
#include "screenshotport.h"
#include "screenshotprogram.h"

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
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Opens count connections to the port from a child process and keeps them open, idle, until the parent closes the
// pipe; the number that connected is written to the pipe once they all tried.
class IdleConnections
{
public:
    IdleConnections(quint16 port, int count)
    {
        int toParent[2];
        int toChild[2];
        if (::pipe(toParent) != 0 || ::pipe(toChild) != 0)
            return;
        m_child = ::fork();
        if (m_child == 0) {
            ::close(toParent[0]);
            ::close(toChild[1]);
            rlimit files{};
            ::getrlimit(RLIMIT_NOFILE, &files);
            files.rlim_cur = files.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &files);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // In rounds smaller than the listening socket's queue, each answered (greeted or closed) before the next:
            // a full queue would have the system drop connection attempts and retry them only seconds later.
            int connected = 0;
            for (int opened = 0; opened < count;) {
                std::vector<pollfd> round;
                for (int i = 0; i < 32 && opened < count; ++i, ++opened) {
                    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
                        ++connected;
                        round.push_back({fd, POLLIN, 0});
                    }
                }
                for (pollfd &socket : round)
                    ::poll(&socket, 1, 5000);
            }
            (void)!::write(toParent[1], &connected, sizeof connected);
            char byte;
            (void)!::read(toChild[0], &byte, 1);
            ::_exit(0);
        }
        ::close(toParent[1]);
        ::close(toChild[0]);
        m_fromChild = toParent[0];
        m_toChild = toChild[1];
    }
    ~IdleConnections()
    {
        if (m_toChild >= 0)
            ::close(m_toChild);
        if (m_fromChild >= 0)
            ::close(m_fromChild);
        if (m_child > 0)
            ::waitpid(m_child, nullptr, 0);
    }

    // How many connected; -1 when the child did not tell.
    int connected()
    {
        int count = -1;
        return m_fromChild >= 0 && ::read(m_fromChild, &count, sizeof count) == sizeof count ? count : -1;
    }

private:
    pid_t m_child = -1;
    int m_fromChild = -1;
    int m_toChild = -1;
};

// The open sockets of a process.
int socketCount(pid_t pid)
{
    int count = 0;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(entry.path(), linkError).string().rfind("socket:", 0) == 0)
            ++count;
    }
    return count;
}

TEST(ScreenshotProgramTest, AThousandIdleConnectionsOfAnotherProcessLeaveTheClientServed)
{
    HomeSandbox home;
    ScreenshotOper *oper = bridgeOnTheBuiltProgram();
    QSignalSpy verified(oper->tcpClient(), &TCPClients::verified);
    oper->init();
    ASSERT_TRUE(waitForSettledConnection(oper, verified));
    const pid_t program = oper->monitor()->programPid();
    QFile file(tivora::platform::screenshotPortFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray portFile = file.readAll();
    const tivora::platform::ScreenshotEndpoint endpoint = tivora::platform::parseScreenshotPortFile(portFile);
    ASSERT_GT(endpoint.port, 0);

    IdleConnections idle(endpoint.port, 1000);
    EXPECT_EQ(idle.connected(), 1000);
    // The program keeps a few of them at most: beside them it holds its listening socket, the client's connection
    // and its connections to the display.
    const int bound = tivora::platform::ScreenshotProgram::Limits().maxConnections + 8;
    EXPECT_TRUE(waitUntil([&] { return socketCount(program) <= bound; })) << socketCount(program);
    std::printf("1,000 idle connections held by another process: the program holds %d sockets\n", socketCount(program));

    // The client connects again while they are held, proves the token and is served.
    verified.clear();
    const auto start = std::chrono::steady_clock::now();
    oper->tcpClient()->connectToServer(QString::fromUtf8(portFile));
    ASSERT_TRUE(verified.count() > 0 || verified.wait(10000));
    ClipboardPaste paste;
    oper->setPasteTarget(&paste);
    QSignalSpy complete(oper, &ScreenshotOper::screenshotComplete);
    oper->sendChatScreenshotsCmd(QStringLiteral("u-1"), QStringLiteral("1_u-4_0"));
    ASSERT_TRUE(complete.count() > 0 || complete.wait(10000));
    EXPECT_EQ(paste.conversations, QStringList{QStringLiteral("1_u-4_0")});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    oper->stop();
}

TEST(ScreenshotServerTest, IdleConnectionsAreClosedAtTheDeadlineAndFewAreKept)
{
    HomeSandbox home;
    tivora::platform::ScreenshotProgram server;
    server.setLimits({200, 4});
    ASSERT_TRUE(server.start());
    QFile file(tivora::platform::screenshotPortFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const quint16 port = tivora::platform::parseScreenshotPortFile(file.readAll()).port;
    ASSERT_GT(port, 0);

    // One that says nothing is closed once the deadline passed.
    QTcpSocket silent;
    silent.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(silent.waitForConnected(5000));
    EXPECT_TRUE(waitUntil([&] { return server.connectionCount() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return silent.state() == QAbstractSocket::UnconnectedState; }, 5000));
    EXPECT_EQ(server.connectionCount(), 0);

    // Ten at once: the oldest go as the newer come, four at most are kept.
    std::vector<std::unique_ptr<QTcpSocket>> many;
    for (int i = 0; i < 10; ++i) {
        many.push_back(std::make_unique<QTcpSocket>());
        many.back()->connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(many.back()->waitForConnected(5000));
    }
    EXPECT_TRUE(waitUntil([&] {
        int open = 0;
        for (const auto &socket : many)
            open += socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
        return open <= 4;
    }));
    EXPECT_LE(server.connectionCount(), 4);
    EXPECT_EQ(many.front()->state(), QAbstractSocket::UnconnectedState);
}

} // namespace

#include "screenshotprogram_test.moc"
