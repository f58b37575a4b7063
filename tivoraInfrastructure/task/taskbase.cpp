/*
 * Runs work() on the task's thread and keeps the status that the dispatcher counts by. The status
 * changes under m_lock, and signals go out only after the lock is released, so a directly
 * connected slot may call back into the task. A task comes in through runTask(), is started at
 * once or held as Pending for startIfPending(), and leaves through signal_TaskStopped or
 * signal_TaskFinished, which make the dispatcher take it off its table.
 */
#include "task/taskbase.h"

#include "task/jobdispatchservice.h"
#include "task/taskpriority.h"

TIVORA_TASKS_BEGIN

TaskBase::TaskBase(QString taskName)
    : m_taskName(taskName)
{
    JobDispatchService *dispatcher = JobDispatchService::instance();
    connect(this, &QThread::finished, this, &TaskBase::slot_Finished);
    connect(this, &TaskBase::signal_StartRun, this, &QThread::start);
    connect(this, &TaskBase::signal_TaskStopped, dispatcher, &JobDispatchService::slot_taskStop);
    connect(this, &TaskBase::signal_TaskFinished, dispatcher, &JobDispatchService::slot_taskFinished);
}

TaskBase::TaskStatus TaskBase::getStatus() const
{
    return static_cast<TaskStatus>(m_status.load());
}

QString TaskBase::getTaskName()
{
    QMutexLocker locker(&m_lock);
    return m_taskName;
}

void TaskBase::setTaskName(QString taskName)
{
    QMutexLocker locker(&m_lock);
    m_taskName = taskName;
}

void TaskBase::run()
{
    {
        QMutexLocker locker(&m_lock);
        // A stop that came between the start and this point still holds.
        if (m_status != Stopped)
            m_status = Running;
    }
    emit signal_TaskStart();
    work();
    if (m_status == Stopped) {
        emit signal_TaskStopped();
    } else {
        {
            QMutexLocker locker(&m_lock);
            m_status = Finished;
        }
        emit signal_TaskFinished();
    }
    // The thread still counts as running during this pause, so the reaper, which waits for
    // isFinished(), does not delete the object yet.
    QThread::msleep(static_cast<unsigned long>(JobDispatchService::timings().endPauseMs.load()));
    QThread::yieldCurrentThread();
}

bool TaskBase::pause()
{
    m_lock.lock();
    if (m_status != Running) {
        m_lock.unlock();
        return false;
    }
    // Only the status changes here; the thread goes on running work(). A paused task still takes
    // up one of the dispatcher's active places.
    m_status = Paused;
    m_lock.unlock();
    emit signal_TaskPause();
    return true;
}

bool TaskBase::resume()
{
    m_lock.lock();
    if (m_status != Paused) {
        m_lock.unlock();
        return false;
    }
    m_status = Running;
    m_waitCondition.wakeOne();
    m_lock.unlock();
    emit signal_TaskResume();
    return true;
}

bool TaskBase::stop()
{
    m_lock.lock();
    // The old status is kept because it decides below which of the two signals is sent.
    const int before = m_status;
    if (before != Pending && before != Running && before != Paused) {
        m_lock.unlock();
        return false;
    }
    m_status = Stopped;
    m_waitCondition.wakeOne();
    m_lock.unlock();
    // A held-back task has no thread that could report its end, so it reports it here and the
    // dispatcher takes it off its table. A running one reports its end from its thread.
    if (before == Pending)
        emit signal_TaskStopped();
    else
        emit signal_stopRequested();
    return true;
}

void TaskBase::setPendingStatus()
{
    QMutexLocker locker(&m_lock);
    m_status = Pending;
}

void TaskBase::runTask()
{
    // 64 lies in the band from 61 to 80, so the thread runs at QThread::LowPriority.
    JobDispatchService::instance()->runTask(this, 64);
}

void TaskBase::startTask(unsigned char priority)
{
    emit signal_StartRun(tivoraTaskThreadPriority(priority));
}

bool TaskBase::startIfPending(unsigned char priority)
{
    {
        QMutexLocker locker(&m_lock);
        if (m_status != Pending)
            return false;
        // Set before the thread starts, so the dispatcher counts the task as active from here on.
        m_status = Running;
    }
    startTask(priority);
    return true;
}

void TaskBase::setTaskPriority(unsigned char priority)
{
    setPriority(tivoraTaskThreadPriority(priority));
}

void TaskBase::slot_Finished() {}

TIVORA_TASKS_END
