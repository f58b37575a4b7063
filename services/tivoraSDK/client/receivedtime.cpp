/*
 * Decides when the stored received time may advance, from reports of the online and offline roads
 * that share three fields under one mutex. A pull calls pullStarted, pageStored for stored pages,
 * then pullEnded, the one place that sets m_inStep to true.
 */
#include "client/receivedtime.h"

#include "accountevents.h"
#include "appstate.h"

#include <QMutexLocker>
#include <QObject>

namespace tivoraSDK {

namespace {

// Per thread, so a replay on one thread does not silence reached() on another.
thread_local bool t_replaying = false;

} // namespace

ReceivedTime &ReceivedTime::instance()
{
    // Never deleted: the queues' threads reach it until the process ends.
    static ReceivedTime *const received = [] {
        auto *made = new ReceivedTime;
        // Direct, so the state is cleared before the logout emit returns, on whichever thread
        // emits it.
        QObject::connect(
            AccountEvents::instance(), &AccountEvents::logout, AccountEvents::instance(), [made] { made->reset(); },
            Qt::DirectConnection);
        return made;
    }();
    return *received;
}

void ReceivedTime::move(qint64 time)
{
    if (time > 0)
        AppState::instance()->setReceivedMsgLastTime(time);
}

void ReceivedTime::reached(qint64 time)
{
    if (t_replaying || time <= 0)
        return;
    QMutexLocker locker(&m_mutex);
    if (m_firstRefused > 0 && time >= m_firstRefused)
        return;
    if (m_inStep)
        move(time);
    else
        m_heldOnline = qMax(m_heldOnline, time);
}

void ReceivedTime::refused(qint64 time)
{
    QMutexLocker locker(&m_mutex);
    m_inStep = false;
    // An unknown time counts as 1: nothing stays held, and reached() ignores online records until
    // a pull's newest is at least 1.
    if (time <= 0)
        time = 1;
    if (m_firstRefused == 0 || time < m_firstRefused)
        m_firstRefused = time;
    // With 120 held, a refusal at 100 cuts it to 99; pullEnded(90) then moves the time to 99 but
    // stays out of step.
    m_heldOnline = qMin(m_heldOnline, m_firstRefused - 1);
}

void ReceivedTime::connectionLost()
{
    QMutexLocker locker(&m_mutex);
    m_inStep = false;
}

void ReceivedTime::pullStarted()
{
    QMutexLocker locker(&m_mutex);
    m_inStep = false;
}

void ReceivedTime::pageStored(qint64 newest)
{
    QMutexLocker locker(&m_mutex);
    // The page held every record after the time it was asked from: a pushed record it reached is stored now.
    if (m_firstRefused > 0 && m_firstRefused <= newest)
        m_firstRefused = 0;
    move(newest);
}

void ReceivedTime::pullEnded(qint64 newest)
{
    QMutexLocker locker(&m_mutex);
    if (m_firstRefused > 0 && m_firstRefused <= newest)
        m_firstRefused = 0;
    move(qMax(newest, m_heldOnline));
    m_heldOnline = 0;
    m_inStep = m_firstRefused == 0;
}

void ReceivedTime::reset()
{
    QMutexLocker locker(&m_mutex);
    m_inStep = false;
    m_heldOnline = 0;
    m_firstRefused = 0;
}

bool ReceivedTime::inStep() const
{
    QMutexLocker locker(&m_mutex);
    return m_inStep;
}

ReceivedTime::ReplayScope::ReplayScope()
    : m_outer(t_replaying)
{
    t_replaying = true;
}

ReceivedTime::ReplayScope::~ReplayScope()
{
    // Restores the earlier flag, so the end of a nested scope does not end the outer one.
    t_replaying = m_outer;
}

} // namespace tivoraSDK
