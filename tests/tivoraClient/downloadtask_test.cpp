#include "clienttest_support.h"

#include "task/httpfiledownloadtask.h"
#include "task/jobdispatchservice.h"
#include "task/networkservicecomponent.h"
#include "webapipeer.h"

#include <QDir>
#include <QPointer>

#include <gtest/gtest.h>

using namespace tivora::test;
using tivora::peers::WebAnswer;
using tivora::peers::WebApiPeer;

namespace {

struct Outcome
{
    QStringList errors;
    QStringList successes;
    int finished = 0;
    QList<QPair<qint64, qint64>> progress;
};

class DownloadTaskTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(peer.start()); }

    QString url(const std::string &path) const { return QString::fromStdString(peer.baseUrl() + path); }
    QString target(const QString &name = QStringLiteral("downloads/file.bin")) const
    {
        return home.home + QLatin1Char('/') + name;
    }

    // Runs one task through the dispatcher and waits until the dispatcher has deleted it, so every signal it
    // sent has arrived.
    Outcome download(const QString &from, const QString &to)
    {
        Outcome outcome;
        auto *task = new HttpFileDownloadTask(from, to, QStringLiteral("file-task"));
        QPointer<HttpFileDownloadTask> alive(task);
        QObject receiver;
        QObject::connect(task, &HttpFileDownloadTask::signal_error, &receiver,
                         [&](const QString &text) { outcome.errors << text; });
        QObject::connect(task, &HttpFileDownloadTask::signal_success, &receiver,
                         [&](const QString &name) { outcome.successes << name; });
        QObject::connect(task, &HttpFileDownloadTask::signal_finished, &receiver, [&] { ++outcome.finished; });
        QObject::connect(task, &HttpFileDownloadTask::downloadProgress, &receiver, [&](qint64 received, qint64 total) {
            outcome.progress.append({received, total});
        });
        EXPECT_EQ(JobDispatchService::instance()->runTask(task, 64), JobDispatchService::Accepted);
        EXPECT_TRUE(waitUntil(
            [&] {
                // The dispatcher deletes ended tasks with deleteLater().
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return alive.isNull();
            },
            30000))
            << "the task never ended";
        return outcome;
    }

    HomeSandbox home;
    WebApiPeer peer;
};

TEST_F(DownloadTaskTest, SuccessWritesTheBodyAndReportsOnce)
{
    QDir().mkpath(home.home + "/downloads");
    const std::string body(200000, 'x');
    peer.setAnswer("/pkg/file.bin", WebAnswer::raw(200, body, "application/octet-stream"));
    const Outcome outcome = download(url("/pkg/file.bin"), target());
    EXPECT_EQ(outcome.successes, QStringList{"file-task"});
    EXPECT_TRUE(outcome.errors.isEmpty());
    EXPECT_EQ(outcome.finished, 1);
    ASSERT_FALSE(outcome.progress.isEmpty());
    EXPECT_EQ(outcome.progress.last(), qMakePair(qint64(body.size()), qint64(body.size())));
    EXPECT_EQ(readAll(target()), QByteArray::fromStdString(body));
    EXPECT_EQ(QDir(home.home + "/downloads").entryList(QDir::Files), QStringList{"file.bin"});
    ASSERT_EQ(peer.requestCount(), 1u);
    EXPECT_EQ(peer.requests().at(0).method, "GET");
}

TEST_F(DownloadTaskTest, AnExistingFileIsReplaced)
{
    ASSERT_TRUE(writeFile(target(), QByteArray(5000, 'o')));
    peer.setAnswer("/file.bin", WebAnswer::raw(200, "new", "application/octet-stream"));
    const Outcome outcome = download(url("/file.bin"), target());
    EXPECT_EQ(outcome.successes.size(), 1);
    EXPECT_EQ(readAll(target()), QByteArray("new"));
}

TEST_F(DownloadTaskTest, NotFoundIsAnErrorAndLeavesNoFile)
{
    QDir().mkpath(home.home + "/downloads");
    peer.setAnswer("/missing.bin", WebAnswer::errorPage(404));
    const Outcome outcome = download(url("/missing.bin"), target());
    EXPECT_EQ(outcome.errors, QStringList{"other error"});
    EXPECT_TRUE(outcome.successes.isEmpty());
    EXPECT_EQ(outcome.finished, 1) << "finished is reported once";
    EXPECT_TRUE(QDir(home.home + "/downloads").entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(DownloadTaskTest, RedirectionsAreFollowedWithoutTheirBodies)
{
    QDir().mkpath(home.home + "/downloads");
    WebAnswer moved = WebAnswer::redirect(302, "/second");
    moved.body = "redirect page";
    moved.contentType = "text/html";
    peer.setAnswer("/first", moved);
    peer.setAnswer("/second", WebAnswer::redirect(301, peer.baseUrl() + "/final.bin"));
    peer.setAnswer("/final.bin", WebAnswer::raw(200, "payload", "application/octet-stream"));
    const Outcome outcome = download(url("/first"), target());
    EXPECT_EQ(outcome.successes.size(), 1);
    EXPECT_EQ(outcome.finished, 1);
    EXPECT_EQ(readAll(target()), QByteArray("payload"));
    EXPECT_EQ(peer.requestCount(), 3u);
}

struct RefusedCase
{
    const char *name;
    std::string location; // where /start redirects to; empty: /start redirects to itself
};

// The case's name, so the test's name is the same in every build (not the bytes of its pointers).
void PrintTo(const RefusedCase &c, std::ostream *os)
{
    *os << c.name;
}

class RefusedRedirectTest : public DownloadTaskTest, public ::testing::WithParamInterface<RefusedCase>
{};

TEST_P(RefusedRedirectTest, EndsWithAnErrorAndNoFile)
{
    QDir().mkpath(home.home + "/downloads");
    const std::string location = GetParam().location.empty() ? "/start" : GetParam().location;
    peer.setAnswer("/start", WebAnswer::redirect(302, location));
    const Outcome outcome = download(url("/start"), target());
    EXPECT_EQ(outcome.errors, QStringList{"other error"});
    EXPECT_EQ(outcome.finished, 1);
    EXPECT_FALSE(QFileInfo::exists(target()));
    if (GetParam().location.empty()) {
        EXPECT_EQ(peer.requestCount(), std::size_t(NetworkServiceComponent::MaxRedirects + 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Redirects, RefusedRedirectTest,
                         ::testing::Values(RefusedCase{"loop", ""}, RefusedCase{"toFile", "file:///etc/passwd"},
                                           RefusedCase{"toFtp", "ftp://127.0.0.1/file.bin"}),
                         [](const ::testing::TestParamInfo<RefusedCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(DownloadTaskTest, AnUnwritableTargetIsAnError)
{
    peer.setAnswer("/file.bin", WebAnswer::raw(200, "payload", "application/octet-stream"));
    const Outcome outcome = download(url("/file.bin"), target("no/such/folder/file.bin"));
    EXPECT_EQ(outcome.errors, QStringList{"FileOpenError"});
    EXPECT_TRUE(outcome.successes.isEmpty());
    EXPECT_EQ(outcome.finished, 1);
}

TEST_F(DownloadTaskTest, ADroppedConnectionKeepsTheOldFileAway)
{
    ASSERT_TRUE(writeFile(target(), "old"));
    peer.setAnswer("/file.bin", WebAnswer::drop());
    const Outcome outcome = download(url("/file.bin"), target());
    EXPECT_EQ(outcome.errors, QStringList{"RemoteHostClosedError"});
    EXPECT_EQ(outcome.finished, 1);
    EXPECT_FALSE(QFileInfo::exists(target())) << "the old file is removed before the download starts";
    EXPECT_TRUE(QDir(home.home + "/downloads").entryList(QDir::Files | QDir::Hidden).isEmpty());
}

} // namespace
