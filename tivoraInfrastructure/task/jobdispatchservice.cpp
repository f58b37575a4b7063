#include "task/jobdispatchservice.h"

#include "task/taskbase.h"

#include <QDebug>

TIVORA_TASKS_BEGIN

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
        // Without its reaper the ended tasks would never be deleted.
        created->start();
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
    m_lock.unlock();

    if (activeTaskCount(true) <= MaxActiveTasks) {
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
        while (active < MaxActiveTasks && !m_pendingQueue.isEmpty()) {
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

void JobDispatchService::run()
{
    for (;;) {
        QThread::msleep(static_cast<unsigned long>(timings().reapCycleMs.load()));
        QList<TaskBase *> ended;
        {
            QMutexLocker locker(&m_lock);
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
            QThread::msleep(static_cast<unsigned long>(timings().reapPauseMs.load()));
            // The task object belongs to the thread that created it; it is deleted there.
            task->deleteLater();
        }
    }
}

TIVORA_TASKS_END
