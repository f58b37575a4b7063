/*
 * Takes the first upper bound that fits, so the order of the tests matters: 64 fails at 60 and
 * gets LowPriority, while 101 to 255 fall through to IdlePriority.
 */
#include "task/taskpriority.h"

QThread::Priority tivoraTaskThreadPriority(unsigned char priority)
{
    if (priority == 0)
        return QThread::TimeCriticalPriority;
    if (priority <= 20)
        return QThread::HighestPriority;
    if (priority <= 40)
        return QThread::HighPriority;
    if (priority <= 60)
        return QThread::NormalPriority;
    if (priority <= 80)
        return QThread::LowPriority;
    if (priority <= 100)
        return QThread::LowestPriority;
    return QThread::IdlePriority;
}
