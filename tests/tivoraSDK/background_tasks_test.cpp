// The library's background tasks: the file download (redirects, failures part-way, targets that cannot be
// written, an empty body, a certificate that cannot be trusted) and the tasks that read a conversation's messages
// from the store, whose model lists reach receivers on other threads.
#include "qt_test_env.h"
#include "sdk_db_fixture.h"

#include "cache/dao/chatmsgdao.h"
#include "cache/tivoraruntimecache.h"
#include "jobDispatchService/jobdispatchservice.h"
#include "task/httpfiledownloadtask.h"
#include "task/requestmessagetasks.h"
#include "webapipeer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace tivora::test;
using tivora::peers::WebAnswer;
using tivora::peers::WebApiPeer;
using tivoraSDK::MessageModel;

namespace {

// Runs a task through the dispatcher and waits until the dispatcher has deleted it, so every signal it sent has
// arrived.
void runToTheEnd(jobDispatchService::TaskBase *task)
{
    // Turns null when the task is destroyed, which is how the wait below sees the end without
    // touching a deleted object.
    QPointer<jobDispatchService::TaskBase> alive(task);
    ASSERT_EQ(jobDispatchService::JobDispatchService::instance()->runTask(task, 64),
              jobDispatchService::JobDispatchService::Accepted);
    EXPECT_TRUE(waitUntil(
        [&] {
            // Plain event processing outside a running loop leaves deferred deletions pending, so
            // they are delivered by hand; without this the task would stay alive until the
            // timeout.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return alive.isNull();
        },
        30000))
        << "the task never ended";
}

// Counts and a list rather than flags, so that a signal sent twice fails a test just like one that
// is missing.
struct Outcome
{
    QStringList errors;
    int successes = 0;
    int finished = 0;
};

class SdkDownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.start());
        // The download does not make missing folders, it fails on them, so the target's folder has
        // to exist beforehand.
        QDir().mkpath(folder());
    }

    QString folder() const { return home.home + "/downloads"; }
    QString target() const { return folder() + "/file.bin"; }
    QString url(const std::string &path) const { return QString::fromStdString(peer.baseUrl() + path); }
    // Every file the folder holds, hidden ones (temporary files) included.
    QStringList files() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden); }

    // Runs one download to its end and returns what it reported. The connections are made before
    // the task is handed over, so no early signal is lost, and the dispatcher deletes the task, so
    // nothing here does.
    static Outcome download(const QString &from, const QString &to)
    {
        Outcome outcome;
        auto *task = new tivoraSDK::HttpFileDownloadTask(from, to, QStringLiteral("sdk-download"));
        // As the context object of the connections it makes the lambdas run on this thread, so
        // outcome needs no lock even though the task works on another one.
        QObject receiver;
        using Task = tivoraSDK::HttpFileDownloadTask;
        QObject::connect(task, &Task::signal_error, &receiver, [&](const QString &text) { outcome.errors << text; });
        QObject::connect(task, &Task::signal_success, &receiver, [&] { ++outcome.successes; });
        QObject::connect(task, &Task::signal_finished, &receiver, [&] { ++outcome.finished; });
        runToTheEnd(task);
        return outcome;
    }

    HomeSandbox home;
    WebApiPeer peer;
};

TEST_F(SdkDownloadTest, ARedirectedDownloadKeepsOnlyTheFinalBody)
{
    // The redirect carries a body of its own, which must not end up in the file before or in place
    // of the payload.
    WebAnswer moved = WebAnswer::redirect(302, "/final.bin");
    moved.body = "redirect page";
    moved.contentType = "text/html";
    peer.setAnswer("/first", moved);
    peer.setAnswer("/final.bin", WebAnswer::raw(200, "payload", "application/octet-stream"));
    const Outcome outcome = download(url("/first"), target());
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_TRUE(outcome.errors.isEmpty());
    EXPECT_EQ(outcome.finished, 1);
    EXPECT_EQ(readAll(target()), QByteArray("payload"));
    // Hidden files are listed too, so this also shows that no temporary file is left beside the
    // target.
    EXPECT_EQ(files(), QStringList{"file.bin"});
}

// A server that announces more than it sends and closes part-way.
TEST_F(SdkDownloadTest, AFailurePartWayLeavesNoFile)
{
    // This server lives on the test's thread, so it answers only while runToTheEnd processes
    // events; the download itself must be on another thread for the two to meet.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
        QTcpSocket *socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nContent-Type: application/octet-stream\r\n\r\n");
            // Only 3000 of the announced 100000 bytes are sent before the connection closes, so
            // the client can tell that the body was cut short.
            socket->write(QByteArray(3000, 'p'));
            socket->flush();
            socket->disconnectFromHost();
        });
    });
    const Outcome outcome = download(QStringLiteral("http://127.0.0.1:%1/part.bin").arg(server.serverPort()), target());
    // The text is the name of the network error as Qt spells it, and success is not reported
    // beside it, although finished still is.
    EXPECT_EQ(outcome.errors, QStringList{"RemoteHostClosedError"});
    EXPECT_EQ(outcome.successes, 0);
    EXPECT_EQ(outcome.finished, 1);
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(SdkDownloadTest, AnUnopenableTargetFailsAndAnEmptyBodyLeavesNoFile)
{
    peer.setAnswer("/file.bin", WebAnswer::raw(200, "payload", "application/octet-stream"));
    // The server would answer this request with 200, so the missing folders are the only possible
    // cause of the error.
    const Outcome unopenable = download(url("/file.bin"), folder() + "/no/such/folder/file.bin");
    EXPECT_EQ(unopenable.errors, QStringList{"FileOpenError"});
    EXPECT_EQ(unopenable.finished, 1);

    peer.setAnswer("/empty.bin", WebAnswer::raw(200, "", "application/octet-stream"));
    const Outcome empty = download(url("/empty.bin"), target());
    // An empty body counts as success and yet leaves no file, so a receiver of signal_success
    // cannot take it for granted that the target exists.
    EXPECT_EQ(empty.successes, 1);
    EXPECT_EQ(empty.finished, 1);
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(SdkDownloadTest, ACertificateThatCannotBeTrustedEndsTheDownload)
{
    QProcess openssl;
    openssl.setWorkingDirectory(home.home);
    // The certificate names the address the client connects to, so the host check has nothing to
    // object to and being self-signed is what is left to refuse.
    writeFile(home.home + "/san.cnf", "[req]\ndistinguished_name=dn\n[dn]\n[ext]\nsubjectAltName=IP:127.0.0.1\n");
    openssl.start("openssl",
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "self.key", "-out", "self.pem", "-days",
                   "2", "-subj", "/CN=127.0.0.1", "-config", "san.cnf", "-extensions", "ext"});
    // The test needs the openssl program on the machine; the long limit leaves time for making the
    // key.
    ASSERT_TRUE(openssl.waitForFinished(60000) && openssl.exitCode() == 0) << openssl.readAllStandardError().data();
    WebApiPeer tls;
    ASSERT_TRUE(tls.startTls((home.home + "/self.pem").toStdString(), (home.home + "/self.key").toStdString()));
    tls.setAnswer("/file.bin", WebAnswer::raw(200, "payload", "application/octet-stream"));

    const Outcome outcome = download(QString::fromStdString(tls.baseUrl() + "/file.bin"), target());
    EXPECT_EQ(outcome.errors, QStringList{"SslHandshakeFailedError"});
    EXPECT_EQ(outcome.finished, 1);
    EXPECT_TRUE(files().isEmpty());
    // The handshake fails before HTTP begins, so the server never sees a request.
    EXPECT_EQ(tls.requestCount(), 0u);
}

// A download whose reply the server holds open part-way, ended by a stop of the task or by the library
// dispatcher's shutdown (as at the application's exit): it ends at once, as stopped, with neither success nor an
// error, and leaves no file.
TEST_F(SdkDownloadTest, AStoppedDownloadEndsAtOnceAsStoppedAndLeavesNoFile)
{
    using Dispatcher = jobDispatchService::JobDispatchService;
    using Task = tivoraSDK::HttpFileDownloadTask;
    // Both passes share the fixture's server and folder, but each has its own task and counters.
    for (const bool byShutdown : {false, true}) {
        SCOPED_TRACE(byShutdown ? "shutdown" : "stop");
        // Sends 3000 bytes of an announced 100000 and then keeps the connection open, so the
        // download can neither finish nor fail by itself.
        peer.setAnswer("/held.bin", WebAnswer::held(std::string(3000, 'p'), 100000));
        Outcome outcome;
        QObject receiver;
        auto *task = new Task(url("/held.bin"), target(), QStringLiteral("sdk-held"));
        QPointer<Task> alive(task);
        qint64 received = 0;
        QObject::connect(task, &Task::signal_error, &receiver, [&](const QString &text) { outcome.errors << text; });
        QObject::connect(task, &Task::signal_success, &receiver, [&] { ++outcome.successes; });
        QObject::connect(task, &Task::signal_finished, &receiver, [&] { ++outcome.finished; });
        QObject::connect(task, &Task::downloadProgress, &receiver, [&](qint64 bytes, qint64) { received = bytes; });
        QSignalSpy stopped(task, SIGNAL(signal_TaskStopped()));
        ASSERT_EQ(Dispatcher::instance()->runTask(task, 64), Dispatcher::Accepted);
        // Waiting for all 3000 bytes makes sure that the stop hits a transfer under way and not a
        // task that has yet to start.
        ASSERT_TRUE(waitUntil([&] { return received == 3000; }, 30000)) << "the first bytes never arrived";

        QElapsedTimer clock;
        clock.start();
        if (byShutdown) {
            Dispatcher::instance()->shutdown();
            // The shutdown ends the task's thread but leaves the object in place, as its deletion
            // needs this thread's events; that is why it can still be asked whether it has
            // finished.
            ASSERT_FALSE(alive.isNull());
            EXPECT_TRUE(alive->isFinished()) << "the task's thread is joined before the shutdown returns";
        } else {
            EXPECT_TRUE(task->stop());
            // The count is looked at first because the signal may have come before the wait
            // starts, and wait() only notices a new one.
            EXPECT_TRUE(stopped.count() == 1 || stopped.wait(10000)) << "the stop never reached the download";
        }
        // The held reply would never end on its own, so a short time here can only come from the
        // stop.
        EXPECT_LT(clock.elapsed(), 5000);
        EXPECT_EQ(stopped.count(), 1);
        if (byShutdown) {
            // The dispatcher goes on, and deletes the stopped task.
            peer.setAnswer("/file.bin", WebAnswer::raw(200, "payload", "application/octet-stream"));
            // Saved outside the downloads folder, so that this file does not upset the check below
            // that the folder is empty.
            EXPECT_EQ(download(url("/file.bin"), home.home + "/after.bin").successes, 1);
        }
        // The counters are read only after the task has been deleted, when the signals it sent
        // have been delivered.
        EXPECT_TRUE(waitUntil(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return alive.isNull();
            },
            30000));
        EXPECT_TRUE(outcome.errors.isEmpty());
        EXPECT_EQ(outcome.successes, 0);
        // A stopped task still sends finished exactly once, so cleanup may hang on that signal,
        // but it says nothing about success.
        EXPECT_EQ(outcome.finished, 1);
        EXPECT_TRUE(files().isEmpty()) << files().join(' ').toStdString();
    }
}

// Tests of the tasks that read stored messages. Rows are written straight to the store with
// store(), then a task is run and its result signal is checked.
class MessageTasksTest : public SdkDatabaseTest
{
protected:
    void SetUp() override
    {
        // The base class has to go first, since it sets up the database that the rows are written
        // to.
        SdkDatabaseTest::SetUp();
        // Called only for its effect: the cache is asked for on this thread before a task's thread
        // can do so.
        TivoraRuntimeCache::instance();
    }

    // Saves one row in the kGroup conversation. Only the id, kind, time and state vary, so a
    // test's expectations rest on these alone; the message id is the local id with "m-" in front.
    static void store(const QString &localId, const QString &kind, qint64 time, int state = 3)
    {
        ChatMsgEntity row;
        row.setId(localId);
        row.setMsgId("m-" + localId);
        row.setConversationId(kGroup);
        row.setFrom(20002);
        row.setTo(300);
        row.setMsgType(kind);
        row.setMsgTime(time);
        row.setMsgBody(R"({"text":"x"})");
        row.setMsgState(state);
        ASSERT_TRUE(ChatMsgDao().saveChatMsg(row));
    }

    // Its first and last parts, 2 and 300, are the chat mode and the id that
    // createConversationModel is given for this conversation.
    static constexpr const char *kGroup = "2__10001__300";
};

// The history leaves shared dynamics out; the notice list holds the group notices, newest first. Both lists reach
// a receiver on the main thread from the task's thread, queued.
TEST_F(MessageTasksTest, HistoryAndNoticeListsReachAReceiverOnAnotherThread)
{
    // Local time, on the same date the history task is asked for. The expected texts are local as
    // well, so the test does not depend on the machine's time zone.
    const qint64 day = QDateTime(QDate(2024, 5, 6), QTime(9, 0)).toMSecsSinceEpoch();
    store("a", "txt", day);
    // Each row is a second later than the one before, which fixes the order. This one, at
    // 09:00:01, is the entry missing from the expected history.
    store("b", "shareDyn", day + 1000);
    store("c", "addGroupNotice", day + 2000);
    store("d", "addGroupNotice", day + 3000);
    // The history task returns nothing for a conversation the cache does not know, so it has to be
    // made known first.
    TivoraRuntimeCache::instance()->createConversationModel(ChatModeClass::ChatMode(2), ChatTypeClass::ChatType(0), 300,
                                                            kGroup);

    QStringList history;
    QThread *heardOn = nullptr;
    auto *historyTask = new RequestChatHistoryTask(kGroup, 0, QDate(2024, 5, 6), QStringLiteral("history"));
    QObject receiver;
    QObject::connect(historyTask, &RequestChatHistoryTask::requestChatHistoryResult, &receiver,
                     [&](const QList<MessageModel> &models) {
                         // Records where the list was received. If heardOn were still null
                         // afterwards, the signal never came.
                         heardOn = QThread::currentThread();
                         for (const MessageModel &model : models)
                             history << model.getLocalMsgId() + "@" + model.getMsgTimeFormatted();
                     });
    runToTheEnd(historyTask);
    EXPECT_EQ(heardOn, QThread::currentThread());
    // Oldest first, and notices are part of the history; the notice list further down runs the
    // other way round.
    EXPECT_EQ(history, (QStringList{"a@2024/05/06 09:00:00", "c@2024/05/06 09:00:02", "d@2024/05/06 09:00:03"}));

    QStringList notices;
    auto *noticeTask = new RequestGroupNoticeTask(kGroup, QStringLiteral("notices"));
    QObject::connect(noticeTask, &RequestGroupNoticeTask::requestGroupNoticeResult, &receiver,
                     [&](const QList<MessageModel> &models) {
                         for (const MessageModel &model : models)
                             notices << model.getLocalMsgId();
                     });
    runToTheEnd(noticeTask);
    EXPECT_EQ(notices, (QStringList{"d", "c"}));

    // A conversation the cache does not know gives an empty list.
    history.clear();
    // Reset so that the value from the first task cannot satisfy the last check.
    heardOn = nullptr;
    auto *unknown = new RequestChatHistoryTask("1__10001__77", 0, QDate(), QStringLiteral("history"));
    QObject::connect(unknown, &RequestChatHistoryTask::requestChatHistoryResult, &receiver,
                     [&](const QList<MessageModel> &models) {
                         heardOn = QThread::currentThread();
                         // This check runs only if the signal arrives, so the comparison of
                         // heardOn after the task is what proves that an empty list was really
                         // sent.
                         EXPECT_TRUE(models.isEmpty());
                     });
    runToTheEnd(unknown);
    EXPECT_EQ(heardOn, QThread::currentThread());
}

// The latest messages go to the cache; the result is code 0, for an empty conversation too. The friend task
// reports nothing.
TEST_F(MessageTasksTest, LatestMessagesReportZeroAndTheFriendTaskNothing)
{
    store("a", "txt", 1000);
    QList<int> codes;
    QObject receiver;
    // The first conversation has the row stored above, the second has none; both must report code
    // 0 with an empty error text.
    for (const QString &conversation : {QString(kGroup), QStringLiteral("1__10001__88")}) {
        auto *task = new RequestChatMsgTask(conversation, 20, QStringLiteral("latest"));
        QObject::connect(task, &RequestChatMsgTask::requestChatMsgResult, &receiver,
                         [&](int code, const QString &error) {
                             codes << code;
                             EXPECT_TRUE(error.isEmpty());
                         });
        runToTheEnd(task);
    }
    EXPECT_EQ(codes, (QList<int>{0, 0}));
    // Polled rather than read once, so it also holds when the message reaches the cache after the
    // task has been deleted.
    EXPECT_TRUE(waitUntil([] { return TivoraRuntimeCache::instance()->getMessageModel(kGroup, "a") != nullptr; }));

    int reported = 0;
    auto *friends = new RequestFriendTask(1, QStringLiteral("friends"));
    QObject::connect(friends, &RequestFriendTask::requestFriendTaskResult, &receiver, [&] { ++reported; });
    runToTheEnd(friends);
    // runToTheEnd returns only after the task is gone, so zero means the signal was never sent and
    // not that it is still on its way.
    EXPECT_EQ(reported, 0);
}

} // namespace
