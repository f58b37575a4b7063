// A unit of background work: work() runs once on the task's own thread and the task reports
// through signals. Tasks are handed to JobDispatchService, which starts them and deletes them
// once they have ended.

#include "task/taskscope.h"

#if TIVORA_TASKS_IN_COPY ? !defined(TIVORA_TASKBASE_COPY_H) : !defined(TIVORA_TASKBASE_H)
#if TIVORA_TASKS_IN_COPY
#define TIVORA_TASKBASE_COPY_H
#else
#define TIVORA_TASKBASE_H
#endif

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

TIVORA_TASKS_BEGIN

class JobDispatchService;

class TIVORA_TASKS_EXPORT TaskBase : public QThread
{
    Q_OBJECT
    Q_PROPERTY(QString taskName READ getTaskName WRITE setTaskName)
    friend class JobDispatchService;

public:
    enum TaskStatus
    {
        Pending = 1,
        Running = 2,
        Paused = 3,
        Stopped = 4,
        Finished = 5
    };

    explicit TaskBase(QString taskName);

    TaskStatus getStatus() const;
    QString getTaskName();
    void setTaskName(QString taskName);

public slots:
    virtual void work() = 0;
    virtual bool pause();
    virtual bool resume();
    // Asks the task to stop. A task that never started ends at once with signal_TaskStopped(). A
    // running or paused one is told through signal_stopRequested(); it ends with signal_TaskStopped()
    // once its work() returns, which a task that waits in an event loop makes happen soon.
    virtual bool stop();
    virtual void setPendingStatus();
    // Hands the task to the dispatcher with the usual priority 64.
    virtual void runTask();

signals:
    void signal_TaskStart();
    void signal_TaskPause();
    void signal_TaskResume();
    void signal_TaskStopped();
    void signal_TaskFinished();
    void signal_StartRun(QThread::Priority p);
    // Emitted by stop() for a running or paused task, on the thread that called stop(). A work() that waits in an
    // event loop connects it, queued, to an object of its own thread to end the wait, and looks at getStatus()
    // once connected, for a stop that came before.
    void signal_stopRequested();

private slots:
    void slot_Finished();

private:
    void run() override;
    void startTask(unsigned char priority);
    // Starts a held-back task unless it has left Pending (it was stopped). The test and the step
    // out of Pending are one, so a stop() can never take a task that is being started for one that
    // never ran.
    bool startIfPending(unsigned char priority);
    void setTaskPriority(unsigned char priority);

    mutable QMutex m_lock;
    // Statuses outside 1..5 mean "not registered yet": neither active nor stoppable.
    std::atomic<int> m_status{0};
    QWaitCondition m_waitCondition;
    QString m_taskName;
};

TIVORA_TASKS_END

#endif
