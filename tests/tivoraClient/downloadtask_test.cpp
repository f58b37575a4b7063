/*
 * Runs real HttpFileDownloadTask objects through the process-wide JobDispatchService against a
 * loopback web peer, and checks which signals they send, what the peer was asked for and what is
 * left on disk. A case sets the peer's answer, then download() builds the task, hands it to the
 * dispatcher and pumps events until the dispatcher has deleted it; after that the collected
 * Outcome can be judged. The cases that end a transfer part-way use a reply the peer holds open.
 * The last pair of tests starts this same program again as a child process, because what happens
 * at program exit can be seen only from outside.
 */
#include "clienttest_support.h"

#include "task/httpfiledownloadtask.h"
#include "task/jobdispatchservice.h"
#include "task/networkservicecomponent.h"
#include "webapipeer.h"

#include "platform/downloads/downloadrule.h"

#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>

#include <array>
#include <atomic>
#include <cstdio>
#include <iostream>

#include <gtest/gtest.h>

using namespace tivora::test;
using tivora::peers::WebAnswer;
using tivora::peers::WebApiPeer;

namespace {

// What one task reported, filled in by the lambdas that makeTask connects. It has to stay alive
// while the receiver of those connections exists, since they write to it through a plain pointer.
struct Outcome
{
    QStringList errors;
    QStringList successes;
    // A count and not a flag, so that a second report of the end fails the comparison with 1.
    int finished = 0;
    // Pairs of received and total bytes in the order they were reported; the last pair shows how
    // far the transfer got.
    QList<QPair<qint64, qint64>> progress;
};

// Gives each case a peer and a home folder, and the ways to run a task to its end. The dispatcher
// outlives the single test, so whatever a case changes in it has to be put back.
class DownloadTaskTest : public ::testing::Test
{
protected:
    // The dispatcher's pauses shortened: the cases wait for what it does, not for how long it pauses.
    void SetUp() override
    {
        auto &timings = JobDispatchService::timings();
        // The values are saved before the first one is overwritten. TearDown restores them by
        // position, so the order here (cycle, reap pause, end pause) must match the indexes there.
        m_savedTimings = {timings.reapCycleMs.load(), timings.reapPauseMs.load(), timings.endPauseMs.load()};
        timings.reapCycleMs = 20;
        timings.reapPauseMs = 1;
        timings.endPauseMs = 10;
        ASSERT_TRUE(peer.start());
    }
    void TearDown() override
    {
        auto &timings = JobDispatchService::timings();
        timings.reapCycleMs = m_savedTimings[0];
        timings.reapPauseMs = m_savedTimings[1];
        timings.endPauseMs = m_savedTimings[2];
    }

    QString url(const std::string &path) const { return QString::fromStdString(peer.baseUrl() + path); }
    // Only names the path and creates nothing: a case that expects a file in the downloads folder
    // first makes that folder itself, or writes an old file there.
    QString target(const QString &name = QStringLiteral("downloads/file.bin")) const
    {
        return home.home + QLatin1Char('/') + name;
    }

    static tivora::downloads::Limit fileOfNoSize()
    {
        return tivora::downloads::limitOf(tivora::downloads::Kind::File, -1, tivora::downloads::Ceilings());
    }

    // Runs one task through the dispatcher and waits until the dispatcher has deleted it, so every signal it
    // sent has arrived.
    Outcome download(const QString &from, const QString &to, const tivora::downloads::Limit &limit = fileOfNoSize())
    {
        // The receiver is declared after the outcome and so is destroyed before it. Should the
        // wait below time out, the connections are cut before the memory they write to goes away.
        Outcome outcome;
        QObject receiver;
        auto *task = makeTask(from, to, outcome, receiver, limit);
        // The dispatcher deletes the task, so the raw pointer may dangle at any moment once events
        // run. The QPointer turns null at the deletion, which is what the wait looks for.
        QPointer<HttpFileDownloadTask> alive(task);
        EXPECT_EQ(JobDispatchService::instance()->runTask(task, 64), JobDispatchService::Accepted);
        EXPECT_TRUE(waitForDeletion(alive)) << "the task never ended";
        return outcome;
    }

    // A task whose signals land in outcome, through receiver, on this thread; by default bounded as a file of no
    // announced size.
    static HttpFileDownloadTask *makeTask(const QString &from, const QString &to, Outcome &outcome, QObject &receiver,
                                          const tivora::downloads::Limit &limit = fileOfNoSize())
    {
        // The third argument is the text that signal_success hands back; the success cases compare
        // against it, not against a file name.
        auto *task = new HttpFileDownloadTask(from, to, QStringLiteral("file-task"));
        task->setLimit(limit);
        // The lambdas copy this pointer. Passing the receiver as context makes Qt deliver the
        // signals on the receiver's thread, so the outcome needs no lock, but they arrive only
        // while that thread handles events.
        Outcome *out = &outcome;
        QObject::connect(task, &HttpFileDownloadTask::signal_error, &receiver,
                         [out](const QString &text) { out->errors << text; });
        QObject::connect(task, &HttpFileDownloadTask::signal_success, &receiver,
                         [out](const QString &name) { out->successes << name; });
        QObject::connect(task, &HttpFileDownloadTask::signal_finished, &receiver, [out] { ++out->finished; });
        QObject::connect(task, &HttpFileDownloadTask::downloadProgress, &receiver,
                         [out](qint64 received, qint64 total) {
                             out->progress.append({received, total});
                         });
        return task;
    }

    static bool waitForDeletion(const QPointer<HttpFileDownloadTask> &alive)
    {
        // Waiting inside a test runs no outer event loop, and Qt holds deferred deletions back in
        // such nested processing. Without sending them explicitly the pointer would stay set until
        // the 30 seconds are over.
        return waitUntil(
            [&] {
                // The dispatcher deletes ended tasks with deleteLater().
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return alive.isNull();
            },
            30000);
    }

    // Hidden entries are listed too, so that a temporary file whose name begins with a dot also
    // counts as left behind.
    QStringList downloadedFiles() const { return QDir(home.home + "/downloads").entryList(QDir::Files | QDir::Hidden); }

    HomeSandbox home;
    WebApiPeer peer;

private:
    std::array<int, 3> m_savedTimings{};
};

// The first 3000 of 100000 bytes, then nothing while the peer runs.
const std::size_t kHeldPart = 3000;
// Must be larger than kHeldPart: with 97000 bytes still outstanding the reply cannot complete, so
// the download is certainly in progress when a case ends it.
const std::size_t kHeldSize = 100000;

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
    // The last report has to be the complete one, here 200000 of 200000.
    EXPECT_EQ(outcome.progress.last(), qMakePair(qint64(body.size()), qint64(body.size())));
    EXPECT_EQ(readAll(target()), QByteArray::fromStdString(body));
    EXPECT_EQ(QDir(home.home + "/downloads").entryList(QDir::Files), QStringList{"file.bin"});
    ASSERT_EQ(peer.requestCount(), 1u);
    EXPECT_EQ(peer.requests().at(0).method, "GET");
}

TEST_F(DownloadTaskTest, AnExistingFileIsReplaced)
{
    // The old content is longer than the new one on purpose: writing 3 bytes over 5000 without
    // truncating would leave a tail, which the comparison below would catch.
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
    // The first hop has a relative location and a body of its own, the second an absolute address.
    // If a hop's body were written, the text "redirect page" would show up in the file.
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

// A download bounded by its limit: an answer that declares more than the bound, or brings more without declaring
// it, ends with SizeExceededError and leaves no file; a limit that refuses it asks for nothing; one within its bound
// comes down into a file of the user's alone, even at umask 000, its progress reported once per percent.
TEST_F(DownloadTaskTest, ABoundedDownloadStopsAtItsBoundAndAWholeOneIsPrivate)
{
    QDir().mkpath(home.home + "/downloads");
    const std::string body(1 << 20, 'b');
    peer.setAnswer("/declared.bin", WebAnswer::raw(200, body, "application/octet-stream"));
    peer.setAnswer("/endless.bin", WebAnswer::endless("", std::string(4096, 'e'), "application/octet-stream"));
    using tivora::downloads::Kind;
    const tivora::downloads::Ceilings ceilings;
    // One row of the table below: the path to ask for, the limit to set and the error expected.
    struct Case
    {
        const char *name;
        const char *path;
        tivora::downloads::Limit limit;
        const char *error; // null: it comes down
    };
    // The same body of 1048576 bytes fails against an announced 46 and passes against an announced
    // 1 << 20, so reaching the bound exactly is allowed. The endless answer has no end to wait
    // for, so that row finishes only if the bytes are counted as they arrive.
    for (const Case &c :
         {Case{"declares more than 46 bytes", "/declared.bin", tivora::downloads::limitOf(Kind::File, 46, ceilings),
               "SizeExceededError"},
          Case{"brings more than a thumbnail's ceiling", "/endless.bin",
               tivora::downloads::limitOf(Kind::Thumbnail, -1, ceilings), "SizeExceededError"},
          Case{"a thumbnail of 10^12 bytes", "/declared.bin",
               tivora::downloads::limitOf(Kind::Thumbnail, 1000000000000, ceilings), "SizeExceededError"},
          Case{"its declared MiB", "/declared.bin", tivora::downloads::limitOf(Kind::File, 1 << 20, ceilings),
               nullptr}}) {
        SCOPED_TRACE(c.name);
        peer.clearRequests();
        // With the umask at 0 the system removes no permission bits, so the mode seen below is the
        // one the download asked for. The umask belongs to the whole process, hence it is put back
        // right after the run, before any check.
        const mode_t previous = ::umask(0);
        const Outcome outcome = download(url(c.path), target(), c.limit);
        ::umask(previous);
        EXPECT_EQ(outcome.finished, 1);
        if (c.error) {
            EXPECT_EQ(outcome.errors, QStringList{c.error});
            EXPECT_TRUE(downloadedFiles().isEmpty()) << downloadedFiles().join(' ').toStdString();
            // A limit that is already refused must cost no request; the others need one, because
            // the excess shows only in the answer.
            EXPECT_EQ(peer.requestCount(), c.limit.refused() ? 0u : 1u);
            continue;
        }
        EXPECT_EQ(outcome.successes.size(), 1);
        EXPECT_EQ(QFileInfo(target()).size(), qint64(body.size()));
        // Qt reports the current user's rights next to the owner's. The user bits are masked out,
        // and any group or other bit that remains makes the comparison fail.
        EXPECT_EQ(QFile::permissions(target()) & ~(QFile::ReadUser | QFile::WriteUser),
                  QFile::ReadOwner | QFile::WriteOwner)
            << "mode 0600";
        // The whole percents from 0 to 100 are 101 values, so more reports than that would mean
        // one was repeated.
        EXPECT_LE(outcome.progress.size(), 101);
        EXPECT_EQ(outcome.progress.last(), qMakePair(qint64(body.size()), qint64(body.size())));
    }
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

// Adds the parameter to the fixture, so these cases use the same download() and peer.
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
        // The first request plus one for each redirect followed: the answer that would exceed the
        // maximum is received but not followed.
        EXPECT_EQ(peer.requestCount(), std::size_t(NetworkServiceComponent::MaxRedirects + 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Redirects, RefusedRedirectTest,
                         ::testing::Values(RefusedCase{"loop", ""}, RefusedCase{"toFile", "file:///etc/passwd"},
                                           RefusedCase{"toFtp", "ftp://127.0.0.1/file.bin"}),
                         [](const ::testing::TestParamInfo<RefusedCase> &info) {
                             // Becomes part of the test's name, for which googletest accepts only
                             // letters, digits and underscores; the case names must also differ
                             // from each other.
                             return std::string(info.param.name);
                         });

TEST_F(DownloadTaskTest, AnUnwritableTargetIsAnError)
{
    peer.setAnswer("/file.bin", WebAnswer::raw(200, "payload", "application/octet-stream"));
    // None of these folders exists. The download is not expected to create them, so opening the
    // file fails.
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

// A download whose reply the server holds open part-way, ended by a stop of the task or by the dispatcher's
// shutdown (as at the application's exit): it ends at once, as stopped, reports neither success nor an error, and
// leaves no file, neither at the target nor a temporary one. After the shutdown the dispatcher runs tasks again.
TEST_F(DownloadTaskTest, AStoppedDownloadEndsAtOnceAsStoppedAndLeavesNoFile)
{
    for (const bool byShutdown : {false, true}) {
        SCOPED_TRACE(byShutdown ? "shutdown" : "stop");
        QDir().mkpath(home.home + "/downloads");
        peer.setAnswer("/held.bin", WebAnswer::held(std::string(kHeldPart, 'p'), kHeldSize));
        Outcome outcome;
        QObject receiver;
        auto *task = makeTask(url("/held.bin"), target(), outcome, receiver);
        QPointer<HttpFileDownloadTask> alive(task);
        // Both spies are attached before the task is handed over, so a signal sent early in the
        // run is not missed.
        QSignalSpy stopped(task, SIGNAL(signal_TaskStopped()));
        QSignalSpy finished(task, SIGNAL(signal_TaskFinished()));
        ASSERT_EQ(JobDispatchService::instance()->runTask(task, 64), JobDispatchService::Accepted);
        // Ending the task before this point could hit it before any transfer. Exactly 3000
        // received bytes mean that it has taken what the peer gives and now waits for more.
        ASSERT_TRUE(waitUntil(
            [&] { return !outcome.progress.isEmpty() && outcome.progress.last().first == qint64(kHeldPart); }, 30000))
            << "the first bytes never arrived";
        EXPECT_FALSE(QFileInfo::exists(target())) << "what arrived so far is not the file yet";

        QElapsedTimer clock;
        clock.start();
        if (byShutdown) {
            JobDispatchService::instance()->shutdown();
            // The thread has ended but the object is still there, as its deletion waits for this
            // thread to handle events. The second download below does that, so the raw pointer is
            // not used after it.
            ASSERT_FALSE(alive.isNull());
            EXPECT_TRUE(alive->isFinished()) << "the task's thread is joined before the shutdown returns";
        } else {
            EXPECT_TRUE(task->stop());
            // The signal may already have come during stop(); waiting then would be for a second
            // one that never arrives, so the count is looked at first.
            EXPECT_TRUE(stopped.count() == 1 || stopped.wait(10000)) << "the stop never reached the download";
        }
        const qint64 elapsed = clock.elapsed();
        std::cout << (byShutdown ? "shutdown" : "stop") << " ended the held download in " << elapsed << " ms"
                  << std::endl;
        // Tighter than the 10 seconds allowed above: a stop that takes, say, 7 seconds passes the
        // wait but fails here.
        EXPECT_LT(elapsed, 5000);
        EXPECT_EQ(stopped.count(), 1);
        EXPECT_EQ(finished.count(), 0);

        if (byShutdown) {
            peer.setAnswer("/file.bin", WebAnswer::raw(200, "payload", "application/octet-stream"));
            // Written outside the downloads folder, so that the listing at the end of the loop
            // shows only what the ended download left.
            const Outcome after = download(url("/file.bin"), home.home + "/after.bin");
            EXPECT_EQ(after.successes.size(), 1);
        }
        ASSERT_TRUE(waitForDeletion(alive));
        EXPECT_TRUE(outcome.errors.isEmpty());
        EXPECT_TRUE(outcome.successes.isEmpty());
        // Being stopped still counts as an end: signal_finished comes once, although neither
        // success nor error was reported.
        EXPECT_EQ(outcome.finished, 1);
        EXPECT_TRUE(downloadedFiles().isEmpty()) << downloadedFiles().join(' ').toStdString();
    }
}

// Started by AtTheProgramsExitARunningDownloadIsStoppedAndJoined in a process of its own: a download the peer
// holds open, left running when the test returns, so that the program's exit has to end it.
TEST(DownloadAtExit, DISABLED_ClientProcess)
{
    const QString from = qEnvironmentVariable("TIVORA_HELD_DOWNLOAD_URL");
    const QString to = qEnvironmentVariable("TIVORA_HELD_DOWNLOAD_FILE");
    // A run that includes disabled tests would also reach this one without its parent; the skip
    // keeps it from downloading from nowhere.
    if (from.isEmpty() || to.isEmpty())
        GTEST_SKIP() << "started only by AtTheProgramsExitARunningDownloadIsStoppedAndJoined";
    // Set on the task's thread and read on this one, hence atomic. It is static because the task
    // goes on after this function has returned, and its lambda may still write here.
    static std::atomic<bool> running{false};
    auto *task = new HttpFileDownloadTask(from, to, QStringLiteral("exit-task"));
    task->setLimit(tivora::downloads::limitOf(tivora::downloads::Kind::File, -1, tivora::downloads::Ceilings()));
    // Told directly, on the task's thread: at the exit no event loop runs any more.
    const auto say = [](const char *line) {
        std::fputs(line, stdout);
        // Flushed line by line, since stdout into a pipe is buffered and the parent needs the
        // lines even if the exit goes wrong.
        std::fflush(stdout);
    };
    QObject::connect(task, &HttpFileDownloadTask::downloadProgress, [](qint64 received, qint64) {
        if (received > 0)
            running = true;
    });
    QObject::connect(task, &TaskBase::signal_TaskStopped, [say] { say("download stopped\n"); });
    QObject::connect(task, &HttpFileDownloadTask::signal_success, [say] { say("download succeeded\n"); });
    QObject::connect(task, &HttpFileDownloadTask::signal_error, [say] { say("download failed\n"); });
    ASSERT_EQ(JobDispatchService::instance()->runTask(task, 64), JobDispatchService::Accepted);
    ASSERT_TRUE(waitUntil([] { return running.load(); }, 30000));
    // Said before returning, so the parent can tell that the exit really met a transfer under way.
    say("download running\n");
}

TEST_F(DownloadTaskTest, AtTheProgramsExitARunningDownloadIsStoppedAndJoined)
{
    QDir().mkpath(home.home + "/downloads");
    peer.setAnswer("/held.bin", WebAnswer::held(std::string(kHeldPart, 'p'), kHeldSize));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TIVORA_HELD_DOWNLOAD_URL"), url("/held.bin"));
    environment.insert(QStringLiteral("TIVORA_HELD_DOWNLOAD_FILE"), target());
    child.setProcessEnvironment(environment);
    // Both arguments are needed: the filter picks the one test, and googletest would still pass
    // over it for its DISABLED_ prefix without the second.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=DownloadAtExit.DISABLED_ClientProcess"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForFinished(60000)) << "the program did not end";
    // Standard output is kept apart because the checks look for the child's own lines there;
    // standard error only joins the text shown on a failure.
    const QByteArray out = child.readAllStandardOutput();
    const std::string report = (out + child.readAllStandardError()).toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << report;
    // A skipped test also exits with 0, so this alone proves little; the line "download running"
    // checked next shows that the child did its part.
    EXPECT_EQ(child.exitCode(), 0) << report;
    EXPECT_TRUE(out.contains("download running")) << report;
    // Said by the task's thread during the exit, before the process ended.
    EXPECT_TRUE(out.contains("download stopped")) << report;
    EXPECT_FALSE(out.contains("download succeeded") || out.contains("download failed")) << report;
    EXPECT_TRUE(downloadedFiles().isEmpty()) << downloadedFiles().join(' ').toStdString();
}

} // namespace
