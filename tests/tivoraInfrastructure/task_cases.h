#pragma once

// Task and dispatcher cases shared by every copy of the task classes. The including test
// instantiates TaskDispatchTest with a traits struct naming the copy's classes:
//   Base (the task base), Dispatcher, Get (the GET task), Post (the POST task).

#include "signedhttppeer.h"
#include "tempdir.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tivora::test {

// Runs until released; stop() does not cut it short.
template<class Base> class BlockingTask : public Base
{
public:
    BlockingTask(const QString &name, const std::atomic<bool> *release)
        : Base(name)
        , m_release(release)
    {}
    void work() override
    {
        while (!m_release->load())
            QThread::msleep(10);
    }

private:
    const std::atomic<bool> *m_release;
};

// Ends at once and counts its ending signals. Its deletion waits until the test lets go of it,
// so another thread may still call it.
template<class Base> class QuickTask : public Base
{
public:
    QuickTask(const std::atomic<bool> *mayDelete, std::atomic<int> *endings)
        : Base(QStringLiteral("quick"))
        , m_mayDelete(mayDelete)
    {
        const auto count = [endings] { ++*endings; };
        QObject::connect(this, &Base::signal_TaskStopped, this, count, Qt::DirectConnection);
        QObject::connect(this, &Base::signal_TaskFinished, this, count, Qt::DirectConnection);
    }
    ~QuickTask() override
    {
        while (!m_mayDelete->load())
            QThread::msleep(1);
    }
    void work() override {}

private:
    const std::atomic<bool> *m_mayDelete;
};

// Waits in an event loop of its thread until it is stopped, then hands a result over to an object of another
// thread through a blocking call, as tasks that fill a cache do.
template<class Base> class StoppableTask : public Base
{
public:
    explicit StoppableTask(QObject *receiver)
        : Base(QStringLiteral("stoppable"))
        , m_receiver(receiver)
    {}
    void work() override
    {
        QEventLoop loop;
        QObject::connect(this, &Base::signal_stopRequested, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        if (this->getStatus() != Base::Stopped)
            loop.exec();
        QMetaObject::invokeMethod(
            m_receiver, [this] { handedOver = true; }, Qt::BlockingQueuedConnection);
    }

    std::atomic<bool> handedOver{false};

private:
    QObject *m_receiver;
};

template<class Traits> class TaskDispatchTest : public ::testing::Test
{
protected:
    using Base = typename Traits::Base;
    using Dispatcher = typename Traits::Dispatcher;

    // The reaper's cycle and pauses shortened: the cases wait for what the reaper does, not for how long it takes.
    void SetUp() override
    {
        auto &timings = Dispatcher::timings();
        m_saved = {timings.reapCycleMs.load(), timings.reapPauseMs.load(), timings.endPauseMs.load()};
        timings.reapCycleMs = 20;
        timings.reapPauseMs = 1;
        timings.endPauseMs = 10;
    }

    void TearDown() override
    {
        m_release = true;
        // Leave an empty table to the next case of this process.
        EXPECT_TRUE(QTest::qWaitFor([] { return Dispatcher::instance()->getTaskCount(QString()) == 0; }, 20000));
        auto &timings = Dispatcher::timings();
        timings.reapCycleMs = m_saved[0];
        timings.reapPauseMs = m_saved[1];
        timings.endPauseMs = m_saved[2];
    }

    BlockingTask<Base> *makeTask(const QString &name = QStringLiteral("blocking"))
    {
        return new BlockingTask<Base>(name, &m_release);
    }

    // Registers the task and waits until its thread runs work(): for the task's start signal, not in polls (a
    // case starts hundreds of tasks one after another).
    bool runAndWait(Base *task)
    {
        QEventLoop loop;
        QObject::connect(task, &Base::signal_TaskStart, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        if (Dispatcher::instance()->runTask(task, 64) != Dispatcher::Accepted)
            return false;
        if (task->getStatus() != Base::Running)
            loop.exec();
        return task->getStatus() == Base::Running;
    }

    std::atomic<bool> m_release{false};

private:
    std::array<int, 3> m_saved{};
};

TYPED_TEST_SUITE_P(TaskDispatchTest);

TYPED_TEST_P(TaskDispatchTest, NullTaskIsRefusedAndChangesNothing)
{
    using Dispatcher = typename TypeParam::Dispatcher;
    Dispatcher *dispatcher = Dispatcher::instance();
    QSignalSpy changed(dispatcher, SIGNAL(signal_taskListChanged()));
    EXPECT_EQ(dispatcher->runTask(nullptr, 64), Dispatcher::NullTask);
    EXPECT_EQ(dispatcher->getTaskCount(QString()), 0);
    EXPECT_EQ(changed.count(), 0);
}

TYPED_TEST_P(TaskDispatchTest, PauseResumeAndStopOnlyFromTheirStatuses)
{
    using Base = typename TypeParam::Base;
    // Before registration no status is set: nothing is allowed.
    std::unique_ptr<Base> unregistered(this->makeTask());
    EXPECT_FALSE(unregistered->pause());
    EXPECT_FALSE(unregistered->resume());
    EXPECT_FALSE(unregistered->stop());

    unregistered->setPendingStatus();
    EXPECT_EQ(unregistered->getStatus(), Base::Pending);
    EXPECT_FALSE(unregistered->pause());
    EXPECT_FALSE(unregistered->resume());

    Base *task = this->makeTask();
    QSignalSpy paused(task, SIGNAL(signal_TaskPause()));
    QSignalSpy resumed(task, SIGNAL(signal_TaskResume()));
    QSignalSpy finished(task, SIGNAL(signal_TaskFinished()));
    ASSERT_TRUE(this->runAndWait(task));
    EXPECT_FALSE(task->resume());
    EXPECT_TRUE(task->pause());
    EXPECT_EQ(task->getStatus(), Base::Paused);
    EXPECT_FALSE(task->pause());
    EXPECT_TRUE(task->resume());
    EXPECT_EQ(task->getStatus(), Base::Running);
    EXPECT_EQ(paused.count(), 1);
    EXPECT_EQ(resumed.count(), 1);

    this->m_release = true;
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(task->getStatus(), Base::Finished);
    EXPECT_FALSE(task->stop());
    EXPECT_FALSE(task->pause());
}

TYPED_TEST_P(TaskDispatchTest, StoppedTaskEndsWithTaskStoppedAndIsReaped)
{
    using Base = typename TypeParam::Base;
    using Dispatcher = typename TypeParam::Dispatcher;
    Base *task = this->makeTask(QStringLiteral("download-42"));
    QPointer<Base> watch(task);
    QSignalSpy stopped(task, SIGNAL(signal_TaskStopped()));
    QSignalSpy finished(task, SIGNAL(signal_TaskFinished()));
    ASSERT_TRUE(this->runAndWait(task));
    EXPECT_EQ(Dispatcher::instance()->getTaskCount(QString()), 1);

    capturedMessages().clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    EXPECT_TRUE(task->stop());
    EXPECT_EQ(task->getStatus(), Base::Stopped);
    this->m_release = true;
    const bool gotStopped = stopped.wait(5000);
    const bool emptied = QTest::qWaitFor([] { return Dispatcher::instance()->getTaskCount(QString()) == 0; }, 5000);
    qInstallMessageHandler(previous);

    ASSERT_TRUE(gotStopped);
    EXPECT_TRUE(emptied);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(Dispatcher::instance()->getTaskCount(QString()), 0);
    EXPECT_TRUE(capturedMessages().contains(QStringLiteral("Task: <download-42> stopped")));
    // The reaper deletes it once its thread has ended.
    EXPECT_TRUE(QTest::qWaitFor([&watch] { return watch.isNull(); }, 5000));
}

TYPED_TEST_P(TaskDispatchTest, FinishedTaskLeavesTheTableAndIsDeleted)
{
    using Base = typename TypeParam::Base;
    using Dispatcher = typename TypeParam::Dispatcher;
    Base *task = this->makeTask();
    QPointer<Base> watch(task);
    QSignalSpy started(task, SIGNAL(signal_TaskStart()));
    QSignalSpy finished(task, SIGNAL(signal_TaskFinished()));
    QSignalSpy changed(Dispatcher::instance(), SIGNAL(signal_taskListChanged()));
    ASSERT_TRUE(this->runAndWait(task));
    EXPECT_EQ(changed.count(), 1);
    this->m_release = true;
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(started.count(), 1);
    EXPECT_TRUE(QTest::qWaitFor([] { return Dispatcher::instance()->getTaskCount(QString()) == 0; }, 5000));
    EXPECT_GE(changed.count(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&watch] { return watch.isNull(); }, 5000));
}

TYPED_TEST_P(TaskDispatchTest, CountsByName)
{
    using Dispatcher = typename TypeParam::Dispatcher;
    ASSERT_TRUE(this->runAndWait(this->makeTask(QStringLiteral("a"))));
    ASSERT_TRUE(this->runAndWait(this->makeTask(QStringLiteral("b"))));
    ASSERT_TRUE(this->runAndWait(this->makeTask(QStringLiteral("b"))));
    Dispatcher *dispatcher = Dispatcher::instance();
    EXPECT_EQ(dispatcher->getTaskCount(QString()), 3);
    EXPECT_EQ(dispatcher->getTaskCount(QStringLiteral("b")), 2);
    EXPECT_EQ(dispatcher->getTaskCount(QStringLiteral("c")), 0);
    EXPECT_EQ(dispatcher->getRunningTaskCount(QStringLiteral("a")), 1);
    EXPECT_EQ(dispatcher->getRunningTaskCount(QString()), 3);
}

// 401 tasks may be active before further ones are held back; the table takes 801 tasks. Held-back
// tasks start as running ones end, and a held-back task that is stopped leaves the table.
TYPED_TEST_P(TaskDispatchTest, TableAndActiveLimits)
{
    using Base = typename TypeParam::Base;
    using Dispatcher = typename TypeParam::Dispatcher;
    Dispatcher *dispatcher = Dispatcher::instance();
    QSignalSpy changed(dispatcher, SIGNAL(signal_taskListChanged()));
    std::vector<QPointer<Base>> tasks;
    std::atomic<int> endings{0};
    auto track = [&](Base *task) {
        tasks.emplace_back(task);
        QObject::connect(task, &Base::signal_TaskFinished, [&endings] { ++endings; });
    };

    for (int i = 0; i < 401; ++i) {
        Base *task = this->makeTask();
        track(task);
        ASSERT_TRUE(this->runAndWait(task)) << i;
    }
    EXPECT_EQ(changed.count(), 401);
    for (int i = 0; i < 400; ++i) {
        Base *task = this->makeTask();
        track(task);
        ASSERT_EQ(dispatcher->runTask(task, 64), Dispatcher::Accepted) << i;
        EXPECT_EQ(task->getStatus(), Base::Pending);
    }
    EXPECT_EQ(changed.count(), 401);
    EXPECT_EQ(dispatcher->getTaskCount(QString()), 801);
    EXPECT_EQ(dispatcher->getRunningTaskCount(QString()), 801);

    std::unique_ptr<Base> refused(this->makeTask());
    EXPECT_EQ(dispatcher->runTask(refused.get(), 64), Dispatcher::TaskTableFull);
    EXPECT_EQ(dispatcher->getTaskCount(QString()), 801);
    EXPECT_FALSE(refused->isRunning());
    EXPECT_EQ(refused->getStatus(), static_cast<typename Base::TaskStatus>(0));

    QPointer<Base> held = tasks[401];
    QSignalSpy heldStarted(held.data(), SIGNAL(signal_TaskStart()));
    QSignalSpy heldStopped(held.data(), SIGNAL(signal_TaskStopped()));
    EXPECT_TRUE(held->stop());
    EXPECT_TRUE(heldStopped.count() == 1 || heldStopped.wait(5000));
    EXPECT_TRUE(QTest::qWaitFor([dispatcher] { return dispatcher->getTaskCount(QString()) == 800; }, 5000));

    this->m_release = true;
    EXPECT_TRUE(QTest::qWaitFor([dispatcher] { return dispatcher->getTaskCount(QString()) == 0; }, 30000));
    EXPECT_EQ(endings.load(), 800);
    EXPECT_EQ(heldStarted.count(), 0);
    // The held-back task that was stopped is deleted like any ended task.
    EXPECT_TRUE(QTest::qWaitFor([&held] { return held.isNull(); }, 10000));
}

// Registered in a burst, faster than their threads reach work(): still no more than 401 start.
TYPED_TEST_P(TaskDispatchTest, BurstOfRegistrationsKeepsTheActiveLimit)
{
    using Base = typename TypeParam::Base;
    using Dispatcher = typename TypeParam::Dispatcher;
    Dispatcher *dispatcher = Dispatcher::instance();
    std::vector<Base *> tasks;
    for (int i = 0; i < 450; ++i) {
        tasks.push_back(this->makeTask());
        ASSERT_EQ(dispatcher->runTask(tasks.back(), 64), Dispatcher::Accepted);
    }
    int started = 0;
    int pending = 0;
    for (Base *task : tasks) {
        started += task->isRunning() ? 1 : 0;
        pending += task->getStatus() == Base::Pending ? 1 : 0;
    }
    EXPECT_EQ(started, 401);
    EXPECT_EQ(pending, 49);
}

// Held-back tasks stopped from another thread while running tasks end and free their places:
// a held-back task is either started or stopped before it ran, never both, so it ends exactly once.
TYPED_TEST_P(TaskDispatchTest, HeldBackTaskStoppedWhileStartingEndsOnce)
{
    using Base = typename TypeParam::Base;
    using Dispatcher = typename TypeParam::Dispatcher;
    Dispatcher *dispatcher = Dispatcher::instance();
    for (int i = 0; i < 401; ++i)
        ASSERT_TRUE(this->runAndWait(this->makeTask())) << i;

    constexpr int kHeld = 300;
    std::atomic<bool> stopperDone{false};
    std::vector<std::atomic<int>> endings(kHeld);
    std::vector<Base *> held;
    std::vector<QPointer<Base>> watch;
    for (int i = 0; i < kHeld; ++i) {
        held.push_back(new QuickTask<Base>(&stopperDone, &endings[i]));
        watch.emplace_back(held.back());
        ASSERT_EQ(dispatcher->runTask(held.back(), 64), Dispatcher::Accepted);
        ASSERT_EQ(held.back()->getStatus(), Base::Pending);
    }

    // The running tasks end and their places go to held-back ones while those are being stopped.
    this->m_release = true;
    std::thread stopper([&] {
        QThread::msleep(50);
        for (int i = kHeld - 1; i >= 0; --i)
            held[i]->stop();
        stopperDone = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&stopperDone] { return stopperDone.load(); }, 20000));
    stopper.join();
    EXPECT_TRUE(QTest::qWaitFor([dispatcher] { return dispatcher->getTaskCount(QString()) == 0; }, 30000));
    // A task is deleted only once its thread has ended, and the stopper has ended: whatever ending a task could
    // still report has come once it is deleted. Deleted before the flags they point at go away.
    EXPECT_TRUE(QTest::qWaitFor(
        [&watch] { return std::all_of(watch.begin(), watch.end(), [](const auto &task) { return task.isNull(); }); },
        20000));
    for (int i = 0; i < kHeld; ++i)
        EXPECT_EQ(endings[i].load(), 1) << i;
}

// The shutdown at the application's exit: running tasks are stopped and their threads joined before it returns,
// also one that waits for a call to the thread that shuts down; the dispatcher goes on afterwards.
TYPED_TEST_P(TaskDispatchTest, ShutdownStopsRunningTasksAndJoinsTheirThreads)
{
    using Base = typename TypeParam::Base;
    using Dispatcher = typename TypeParam::Dispatcher;
    QObject receiver;
    auto *task = new StoppableTask<Base>(&receiver);
    QPointer<Base> watch(task);
    QSignalSpy stopped(task, SIGNAL(signal_TaskStopped()));
    QSignalSpy finished(task, SIGNAL(signal_TaskFinished()));
    ASSERT_TRUE(this->runAndWait(task));

    Dispatcher::instance()->shutdown();
    ASSERT_FALSE(watch.isNull()) << "ended tasks are deleted by the reaper, which the shutdown ended";
    EXPECT_TRUE(task->isFinished());
    EXPECT_TRUE(task->handedOver);
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_EQ(finished.count(), 0);

    // Tasks run again afterwards, and the stopped one is deleted.
    this->m_release = true;
    Base *next = this->makeTask();
    QSignalSpy nextFinished(next, SIGNAL(signal_TaskFinished()));
    ASSERT_EQ(Dispatcher::instance()->runTask(next, 64), Dispatcher::Accepted);
    EXPECT_TRUE(nextFinished.count() == 1 || nextFinished.wait(5000));
    EXPECT_TRUE(QTest::qWaitFor([&watch] { return watch.isNull(); }, 5000));
}

// HTTP tasks: one call each, the outcome through signal_done or signal_error, then a normal end.
TYPED_TEST_P(TaskDispatchTest, HttpTasksReportTheirOutcome)
{
    using Base = typename TypeParam::Base;
    using Get = typename TypeParam::Get;
    using Post = typename TypeParam::Post;
    TempDir dir;
    useSigningAccount(dir.str(), kSecret, kToken);
    SignedHttpPeer peer{kSecret, kToken};
    peer.setDefaultAnswer(PeerAnswer{200, "{\"code\":0}", false});
    const QString refusedUrl = QStringLiteral("http://127.0.0.1:%1/v3/none").arg(closedPort());

    const struct
    {
        bool post;
        QString url;
        QString expectedError;
    } cases[] = {
        {false, peer.url("/v3/version"), QString()},
        {true, peer.url("/v3/feedback"), QString()},
        {false, refusedUrl, refusedUrl + " bad response"},
        {true, refusedUrl, refusedUrl + " bad response"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        Base *task = c.post ? static_cast<Base *>(new Post(c.url, QStringLiteral("{\"text\":\"hi\"}"), "post"))
                            : static_cast<Base *>(new Get(c.url, "get"));
        QSignalSpy done(task, SIGNAL(signal_done(QByteArray)));
        QSignalSpy error(task, SIGNAL(signal_error(QString)));
        QSignalSpy finished(task, SIGNAL(signal_TaskFinished()));
        task->runTask();
        ASSERT_TRUE(finished.wait(10000));
        if (c.expectedError.isEmpty()) {
            ASSERT_EQ(done.count(), 1);
            EXPECT_EQ(done.at(0).at(0).toByteArray(), QByteArray("{\"code\":0}"));
            EXPECT_EQ(error.count(), 0);
        } else {
            ASSERT_EQ(error.count(), 1);
            EXPECT_EQ(error.at(0).at(0).toString(), c.expectedError);
            EXPECT_EQ(done.count(), 0);
        }
    }
    ASSERT_EQ(peer.requests().size(), 2);
    for (const ReceivedRequest &r : peer.requests())
        EXPECT_TRUE(r.signatureValid);
    EXPECT_EQ(peer.requests().at(1).body, QByteArray("{\"text\":\"hi\"}"));
}

// Stopped while their server keeps silent, the HTTP tasks end at once (not after their time-outs, five seconds a
// GET and four times five a POST) and report neither an answer nor an error.
TYPED_TEST_P(TaskDispatchTest, StoppedHttpTasksEndAtOnceWithoutAnOutcome)
{
    using Base = typename TypeParam::Base;
    using Dispatcher = typename TypeParam::Dispatcher;
    using Get = typename TypeParam::Get;
    using Post = typename TypeParam::Post;
    TempDir dir;
    useSigningAccount(dir.str(), kSecret, kToken);
    SignedHttpPeer peer{kSecret, kToken};
    peer.setDefaultAnswer(PeerAnswer{200, QByteArray(), true});
    for (const bool post : {false, true}) {
        SCOPED_TRACE(post ? "post" : "get");
        Base *task = post ? static_cast<Base *>(new Post(peer.url("/v3/feedback"), QStringLiteral("{}"), "post"))
                          : static_cast<Base *>(new Get(peer.url("/v3/version"), "get"));
        QSignalSpy done(task, SIGNAL(signal_done(QByteArray)));
        QSignalSpy error(task, SIGNAL(signal_error(QString)));
        QSignalSpy stopped(task, SIGNAL(signal_TaskStopped()));
        const int before = peer.requests().size();
        ASSERT_EQ(Dispatcher::instance()->runTask(task, 64), Dispatcher::Accepted);
        ASSERT_TRUE(QTest::qWaitFor([&] { return peer.requests().size() > before; }, 5000));
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(task->stop());
        ASSERT_TRUE(stopped.count() == 1 || stopped.wait(30000));
        EXPECT_LT(clock.elapsed(), 2000);
        EXPECT_EQ(done.count(), 0);
        EXPECT_EQ(error.count(), 0);
    }
}

REGISTER_TYPED_TEST_SUITE_P(TaskDispatchTest, NullTaskIsRefusedAndChangesNothing,
                            PauseResumeAndStopOnlyFromTheirStatuses, StoppedTaskEndsWithTaskStoppedAndIsReaped,
                            FinishedTaskLeavesTheTableAndIsDeleted, CountsByName, TableAndActiveLimits,
                            BurstOfRegistrationsKeepsTheActiveLimit, HeldBackTaskStoppedWhileStartingEndsOnce,
                            ShutdownStopsRunningTasksAndJoinsTheirThreads, HttpTasksReportTheirOutcome,
                            StoppedHttpTasksEndAtOnceWithoutAnOutcome);

} // namespace tivora::test
