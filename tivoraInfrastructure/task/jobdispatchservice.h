// The process-wide dispatcher of background tasks. It registers tasks, starts them while not
// too many are active, holds back the rest and starts them as others end, takes ended tasks off
// its table and deletes them on its reaper thread. When the application object goes, and at the
// latest at the process's exit, it stops its tasks and joins their threads and its reaper's.

#include "task/taskscope.h"

#if TIVORA_TASKS_IN_COPY ? !defined(TIVORA_JOBDISPATCHSERVICE_COPY_H) : !defined(TIVORA_JOBDISPATCHSERVICE_H)
#if TIVORA_TASKS_IN_COPY
#define TIVORA_JOBDISPATCHSERVICE_COPY_H
#else
#define TIVORA_JOBDISPATCHSERVICE_H
#endif

#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

TIVORA_TASKS_BEGIN

class TaskBase;

class TIVORA_TASKS_EXPORT JobDispatchService : public QThread
{
    Q_OBJECT
public:
    enum RunTaskResult
    {
        Accepted = 0,
        NullTask = 1,
        TaskTableFull = 2
    };

    // The pauses of the dispatcher and its tasks. The defaults are the production values; tests shorten them
    // through timings() before they start the tasks under test.
    struct Timings
    {
        std::atomic<int> reapCycleMs{1000}; // the reaper looks for ended tasks this often
        std::atomic<int> reapPauseMs{20};   // and pauses this long before it deletes each
        std::atomic<int> endPauseMs{300};   // a task's thread pauses this long after its last signal
    };
    static Timings &timings();

    // Created, with its reaper thread running, on the first call; lives as long as the process.
    static JobDispatchService *instance();

    // From Accepted on the dispatcher owns the task; a refused task stays with the caller.
    RunTaskResult runTask(TaskBase *task, unsigned char priority);
    // Stops every task it holds and returns once their threads and its reaper's have ended; a task handed over
    // meanwhile is held back and stopped as well. A task whose work() does not give up on stop() is waited for
    // until it returns. One that has not ended within a second gets the calls queued to this thread delivered
    // while it is waited for, so that a task waiting for such a call can end. Runs by itself when the
    // application object goes, and at the process's exit for what started after that. The dispatcher takes and
    // starts tasks again afterwards; the tasks that ended are deleted once one is handed over.
    void shutdown();
    // Registered tasks, all of them for an empty name.
    int getTaskCount(QString name);
    // Registered tasks that are Pending, Running or Paused, all of them for an empty name.
    int getRunningTaskCount(QString name);

    // Tasks whose thread may run at once; further tasks are held back as pending.
    static constexpr int MaxActiveTasks = 400;
    // The table takes one more task while it holds this many or fewer.
    static constexpr int MaxRegisteredTasks = 800;

signals:
    void signal_taskListChanged();

public slots:
    void slot_taskStop();
    void slot_taskFinished();

private:
    JobDispatchService();
    void run() override;
    // Starts the reaper unless it runs or the dispatcher is shutting down, and makes sure shutdown() runs
    // when the application object goes; with m_lock held.
    void startReaper();
    void removeTask(TaskBase *task);
    // Starts held-back tasks, oldest first, while fewer than MaxActiveTasks are running or paused.
    void startPendingTasks();
    // Tasks Running or Paused, or whose thread has been started and not yet reached run(), and
    // Pending ones when asked: unlike the status alone, this also holds right after a burst of starts.
    int activeTaskCount(bool countPending);

    QMap<TaskBase *, TaskBase *> m_taskTable;
    QList<TaskBase *> m_reapList;
    QMutex m_lock;
    int m_maxTaskCount = MaxRegisteredTasks;
    // Held-back tasks in the order they were registered, with the priority they were given.
    QList<QPair<TaskBase *, unsigned char>> m_pendingQueue;
    // While set, nothing is started and the reaper ends; set and cleared under m_lock.
    std::atomic<bool> m_shuttingDown{false};
    QWaitCondition m_reaperWake;
};

TIVORA_TASKS_END

#endif
