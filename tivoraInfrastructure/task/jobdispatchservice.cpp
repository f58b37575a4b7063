#include "task/jobdispatchservice.h"

#include "task/taskbase.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>

TIVORA_TASKS_BEGIN

namespace {

// The dispatcher once it is made, for what runs at the exit.
std::atomic<JobDispatchService *> g_dispatcherToJoin{nullptr};

// A join waits this long for a task's thread; then, in slices, it delivers the calls queued to the joining thread
// between its waits, for a task that waits for one of them (at the exit no event loop would deliver it).
constexpr unsigned long kDispatcherJoinGraceMs = 1000;
constexpr unsigned long kDispatcherJoinSliceMs = 20;

void shutDownTheDispatcher()
{
    if (JobDispatchService *dispatcher = g_dispatcherToJoin.load())
        dispatcher->shutdown();
}

// At the process's exit: for tasks started after the application object went, or in a process without one.
struct DispatcherExitJoin
{
    ~DispatcherExitJoin() { shutDownTheDispatcher(); }
};
DispatcherExitJoin g_dispatcherExitJoin;

} // namespace

JobDispatchService::JobDispatchService() = default;

JobDispatchService::Timings &JobDispatchService::timings()
{
    static Timings values;
    return values;
}

JobDispatchService *JobDispatchService::instance()
{
    static JobDispatchService *dispatcher = [] {
        auto *created = new JobDispatchService();
        g_dispatcherToJoin = created;
        // Without its reaper the ended tasks would never be deleted.
        QMutexLocker locker(&created->m_lock);
        created->startReaper();
        return created;
    }();
    return dispatcher;
}

JobDispatchService::RunTaskResult JobDispatchService::runTask(TaskBase *task, unsigned char priority)
{
    if (!task)
        return NullTask;
    m_lock.lock();
    if (m_taskTable.size() > m_maxTaskCount) {
        m_lock.unlock();
        return TaskTableFull;
    }
    m_taskTable.insert(task, task);
    // A shutdown holds back what comes meanwhile and stops it with the rest.
    const bool shuttingDown = m_shuttingDown;
    startReaper();
    m_lock.unlock();

    if (!shuttingDown && activeTaskCount(true) <= MaxActiveTasks) {
        task->startTask(priority);
        emit signal_taskListChanged();
    } else {
        task->setPendingStatus();
        QMutexLocker locker(&m_lock);
        m_pendingQueue.append(qMakePair(task, priority));
    }
    return Accepted;
}

int JobDispatchService::getTaskCount(QString name)
{
    QMutexLocker locker(&m_lock);
    if (name.isEmpty())
        return m_taskTable.size();
    int count = 0;
    for (TaskBase *task : qAsConst(m_taskTable)) {
        if (task->getTaskName() == name)
            ++count;
    }
    return count;
}

int JobDispatchService::getRunningTaskCount(QString name)
{
    QMutexLocker locker(&m_lock);
    int count = 0;
    for (TaskBase *task : qAsConst(m_taskTable)) {
        const TaskBase::TaskStatus status = task->getStatus();
        if (status != TaskBase::Running && status != TaskBase::Paused && status != TaskBase::Pending)
            continue;
        if (name.isEmpty() || task->getTaskName() == name)
            ++count;
    }
    return count;
}

int JobDispatchService::activeTaskCount(bool countPending)
{
    QMutexLocker locker(&m_lock);
    int count = 0;
    for (TaskBase *task : qAsConst(m_taskTable)) {
        const TaskBase::TaskStatus status = task->getStatus();
        // A task just started may not have reached run() yet; its thread already counts.
        const bool started = task->isRunning() && status != TaskBase::Stopped && status != TaskBase::Finished;
        if (status == TaskBase::Running || status == TaskBase::Paused || started ||
            (countPending && status == TaskBase::Pending))
            ++count;
    }
    return count;
}

void JobDispatchService::slot_taskStop()
{
    TaskBase *task = qobject_cast<TaskBase *>(sender());
    if (!task)
        return;
    qDebug("Task: <%s> stopped", task->getTaskName().toUtf8().constData());
    removeTask(task);
}

void JobDispatchService::slot_taskFinished()
{
    TaskBase *task = qobject_cast<TaskBase *>(sender());
    if (!task)
        return;
    removeTask(task);
}

void JobDispatchService::removeTask(TaskBase *task)
{
    if (!task)
        return;
    m_lock.lock();
    m_taskTable.remove(task);
    for (int i = m_pendingQueue.size() - 1; i >= 0; --i) {
        if (m_pendingQueue.at(i).first == task)
            m_pendingQueue.removeAt(i);
    }
    if (!m_reapList.contains(task))
        m_reapList.append(task);
    m_lock.unlock();
    emit signal_taskListChanged();
    startPendingTasks();
}

void JobDispatchService::startPendingTasks()
{
    int active = activeTaskCount(false);
    QList<QPair<TaskBase *, unsigned char>> toStart;
    {
        QMutexLocker locker(&m_lock);
        while (!m_shuttingDown && active < MaxActiveTasks && !m_pendingQueue.isEmpty()) {
            const QPair<TaskBase *, unsigned char> next = m_pendingQueue.takeFirst();
            if (next.first->getStatus() != TaskBase::Pending)
                continue;
            toStart.append(next);
            ++active;
        }
    }
    // A task stopped since the look above is not started; its own end frees the place again.
    bool started = false;
    for (const auto &next : qAsConst(toStart))
        started = next.first->startIfPending(next.second) || started;
    if (started)
        emit signal_taskListChanged();
}

void JobDispatchService::startReaper()
{
    if (m_shuttingDown)
        return;
    if (!isRunning())
        start();
    // Registered again with every task, so that it comes before the clean-ups registered since (post routines
    // run last registered first), the network's among them: the tasks end while what they use is still there.
    qRemovePostRoutine(&shutDownTheDispatcher);
    qAddPostRoutine(&shutDownTheDispatcher);
}

void JobDispatchService::shutdown()
{
    {
        QMutexLocker locker(&m_lock);
        if (m_shuttingDown)
            return;
        m_shuttingDown = true;
        m_reaperWake.wakeAll();
    }
    // The reaper first: from now on nobody deletes a task while it is waited for.
    if (QThread::currentThread() != this)
        wait();

    for (;;) {
        QList<TaskBase *> tasks;
        {
            QMutexLocker locker(&m_lock);
            // Ended tasks too: their threads may still be in their last pause.
            tasks = m_taskTable.values();
            for (TaskBase *task : qAsConst(m_reapList)) {
                if (!m_taskTable.contains(task))
                    tasks.append(task);
            }
            // Done once no task waits to start, runs or pauses, and no thread of one runs any more.
            const bool settled = std::all_of(tasks.cbegin(), tasks.cend(), [](TaskBase *task) {
                const TaskBase::TaskStatus status = task->getStatus();
                const bool active =
                    status == TaskBase::Pending || status == TaskBase::Running || status == TaskBase::Paused;
                return task == QThread::currentThread() || (!active && !task->isRunning());
            });
            if (settled) {
                m_shuttingDown = false;
                return;
            }
        }
        // Stopping an ended or stopped task again does nothing.
        for (TaskBase *task : qAsConst(tasks))
            task->stop();
        for (TaskBase *task : qAsConst(tasks)) {
            if (task == QThread::currentThread() || task->wait(kDispatcherJoinGraceMs))
                continue;
            while (!task->wait(kDispatcherJoinSliceMs))
                QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        }
    }
}

void JobDispatchService::run()
{
    for (;;) {
        QList<TaskBase *> ended;
        {
            QMutexLocker locker(&m_lock);
            if (!m_shuttingDown)
                m_reaperWake.wait(&m_lock, static_cast<unsigned long>(timings().reapCycleMs.load()));
            if (m_shuttingDown)
                return;
            for (int i = 0; i < m_reapList.size();) {
                TaskBase *task = m_reapList.at(i);
                // A task stopped while held back never had a thread, so it is done as it is.
                const bool done = task->isFinished() || (task->getStatus() == TaskBase::Stopped && !task->isRunning());
                if (done)
                    ended.append(m_reapList.takeAt(i));
                else
                    ++i;
            }
        }
        // The pauses happen outside the lock, so that a long list never holds up the threads that
        // register or end tasks.
        for (TaskBase *task : qAsConst(ended)) {
            // A shutdown waits for the reaper: it pauses no more then.
            if (!m_shuttingDown)
                QThread::msleep(static_cast<unsigned long>(timings().reapPauseMs.load()));
            // The task object belongs to the thread that created it; it is deleted there.
            task->deleteLater();
        }
    }
}

TIVORA_TASKS_END
