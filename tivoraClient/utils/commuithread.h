#pragma once

// A worker thread that runs queued tasks in order. A task is a callable taking one int, queued with the int
// to pass. Tasks run outside the lock, so a task may queue another; a task queued while a batch runs waits
// for the batch to end. The thread is stopped and joined before the object goes away.

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <deque>
#include <functional>
#include <utility>

class CommUiThread : public QThread
{
    Q_OBJECT
public:
    using Task = std::function<void(int)>;

    explicit CommUiThread(QObject *parent = nullptr);
    ~CommUiThread() override;

    // Starts the thread unless it runs, and wakes it.
    void startThread();
    // Asks the thread to end after the batch it runs; queued tasks that have not started are dropped.
    void stopThread();
    void pushTask(Task task, int value);

    // Run once on the thread before the first task; its result is kept (startResult()).
    void setStartFunction(std::function<int()> start);
    // Run once on the thread after the last task.
    void setFinishFunction(std::function<void()> finish);
    int startResult();

    // A spare value for the owner's use.
    int spareValue();
    void setSpareValue(int value);

protected:
    void run() override;

private:
    QMutex m_mutex;
    QWaitCondition m_wake;
    std::deque<std::pair<Task, int>> m_tasks;
    bool m_quit = false;
    std::function<int()> m_start;
    std::function<void()> m_finish;
    int m_startResult = 0;
    int m_spareValue = 0;
};
