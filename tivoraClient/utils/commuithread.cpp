/*
 * Runs queued callables on one thread, between an optional start and finish function. Callers and
 * the loop in run share the queue, the quit flag and the functions under m_mutex, and m_wake
 * rouses the loop when one of the callers changes the queue or the flag. The start function has to
 * be set before the thread starts, as run reads it once on entry.
 */
#include "utils/commuithread.h"

#include <QMutexLocker>
#include <QtDebug>

CommUiThread::CommUiThread(QObject *parent)
    : QThread(parent)
{}

CommUiThread::~CommUiThread()
{
    // The stop has to come before the wait, or an idle loop would sleep on and the wait would
    // never end.
    stopThread();
    wait();
}

void CommUiThread::startThread()
{
    QMutexLocker locker(&m_mutex);
    // Clears an earlier stop, without which a restarted thread would leave its loop at once.
    m_quit = false;
    if (!isRunning())
        start(QThread::InheritPriority);
    m_wake.wakeAll();
}

void CommUiThread::stopThread()
{
    QMutexLocker locker(&m_mutex);
    m_quit = true;
    m_wake.wakeAll();
}

void CommUiThread::pushTask(Task task, int value)
{
    qDebug() << "CommUiThread::pushTask";
    QMutexLocker locker(&m_mutex);
    m_tasks.emplace_back(std::move(task), value);
    m_wake.wakeAll();
}

void CommUiThread::setStartFunction(std::function<int()> start)
{
    QMutexLocker locker(&m_mutex);
    m_start = std::move(start);
}

void CommUiThread::setFinishFunction(std::function<void()> finish)
{
    QMutexLocker locker(&m_mutex);
    m_finish = std::move(finish);
}

int CommUiThread::startResult()
{
    QMutexLocker locker(&m_mutex);
    return m_startResult;
}

int CommUiThread::spareValue()
{
    QMutexLocker locker(&m_mutex);
    return m_spareValue;
}

void CommUiThread::setSpareValue(int value)
{
    QMutexLocker locker(&m_mutex);
    m_spareValue = value;
}

void CommUiThread::run()
{
    qDebug() << "CommUiThread exec started";
    QMutexLocker locker(&m_mutex);
    if (m_start) {
        // Called from a copy with the lock released, since m_mutex is not recursive and the
        // function may call methods that take it.
        const std::function<int()> start = m_start;
        locker.unlock();
        const int result = start();
        locker.relock();
        m_startResult = result;
    }
    while (!m_quit) {
        if (m_tasks.empty()) {
            // Releases the mutex while asleep; looping back rechecks the quit flag and the queue,
            // which also covers spurious wake-ups.
            m_wake.wait(&m_mutex);
            continue;
        }
        std::deque<std::pair<Task, int>> batch;
        // With A and B taken here, a C pushed by A lands in the emptied queue. A stop during A
        // still lets B run, but not C.
        batch.swap(m_tasks);
        // Outside the lock: a task may queue further tasks or read the spare value.
        locker.unlock();
        for (auto &task : batch) {
            // Calling an empty std::function would throw, so such a task is skipped.
            if (task.first)
                task.first(task.second);
        }
        locker.relock();
    }
    const std::function<void()> finish = m_finish;
    locker.unlock();
    if (finish)
        finish();
    qDebug() << "CommUiThread exec finished";
}
