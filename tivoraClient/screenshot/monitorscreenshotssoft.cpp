/*
 * Runs a watchdog thread that keeps a separate screenshot program alive: each period it checks the
 * child process, starts it again if it has ended, and announces that with restartSig. m_mutex
 * guards the program path, the process id and the running flag, which other threads also use.
 * stop() ends the thread first and the program second.
 */
#include "screenshot/monitorscreenshotssoft.h"

#include "imageproviders/desktoptooltimings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

MonitorScreenshotsSoft::MonitorScreenshotsSoft(QObject *parent)
    : QThread(parent)
    , m_programPath(QCoreApplication::applicationDirPath() + QStringLiteral("/tivoraBrowser"))
{}

MonitorScreenshotsSoft::~MonitorScreenshotsSoft()
{
    stop();
}

void MonitorScreenshotsSoft::setProgramPath(const QString &path)
{
    QMutexLocker locker(&m_mutex);
    m_programPath = path;
    m_missingReported = false;
}

QString MonitorScreenshotsSoft::programPath() const
{
    QMutexLocker locker(&m_mutex);
    return m_programPath;
}

pid_t MonitorScreenshotsSoft::programPid() const
{
    QMutexLocker locker(&m_mutex);
    return m_pid;
}

bool MonitorScreenshotsSoft::isScreenshotsSoftRunning()
{
    QMutexLocker locker(&m_mutex);
    // 0 stands for no child. This also keeps waitpid() from being called with 0, which would mean
    // any child of the process group.
    if (m_pid <= 0)
        return false;
    // Reaps the child once it has ended, so no zombie stays behind.
    const pid_t ended = ::waitpid(m_pid, nullptr, WNOHANG);
    // waitpid() returns 0 while the child still runs. ECHILD means there is no such child left to
    // wait for, so it counts as ended too.
    if (ended == m_pid || (ended < 0 && errno == ECHILD)) {
        qDebug() << "MonitorScreenshotsSoft: the screenshot program" << m_pid << "has ended";
        m_pid = 0;
        return false;
    }
    return true;
}

bool MonitorScreenshotsSoft::pause(int ms)
{
    QMutexLocker locker(&m_mutex);
    QElapsedTimer timer;
    timer.start();
    // The wait releases the mutex, and the loop covers early wake-ups: with ms 1000 and a wake at
    // 400, it waits 600 more. stop() clears the flag and ends the pause at once, with false.
    while (m_isRunning && timer.elapsed() < ms)
        m_wake.wait(&m_mutex, ulong(ms - timer.elapsed()));
    return m_isRunning;
}

bool MonitorScreenshotsSoft::startProgram()
{
    QMutexLocker locker(&m_mutex);
    const QFileInfo program(m_programPath);
    if (!program.isFile() || !program.isExecutable()) {
        // Reported once, not every period; a found program or a new path arms the warning again.
        if (!m_missingReported)
            qWarning() << "MonitorScreenshotsSoft: the screenshot program" << m_programPath
                       << "is missing or not executable";
        m_missingReported = true;
        return false;
    }
    m_missingReported = false;
    // By its absolute path, with no arguments and no shell.
    const QByteArray path = QFile::encodeName(program.absoluteFilePath());
    char *const argv[] = {const_cast<char *>(path.constData()), nullptr};
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, path.constData(), nullptr, nullptr, argv, environ);
    if (error != 0) {
        qWarning() << "MonitorScreenshotsSoft: cannot start" << m_programPath << strerror(error);
        return false;
    }
    m_pid = pid;
    qDebug() << "MonitorScreenshotsSoft: started the screenshot program" << pid;
    return true;
}

void MonitorScreenshotsSoft::run()
{
    const DesktopToolTimings &timings = DesktopToolTimings::instance();
    while (pause(timings.watchdogPeriodMs)) {
        if (!isScreenshotsSoftRunning()) {
            // A failed start is tried again after the next full period.
            if (!startProgram())
                continue;
            if (!pause(timings.afterProgramStartMs))
                break;
            // Emitted on the watchdog's thread, after the pause that follows the start.
            emit restartSig();
        } else if (m_isFirstCheck) {
            if (!pause(timings.firstRestartPauseMs))
                break;
            emit restartSig();
            m_isFirstCheck = false;
        }
    }
}

void MonitorScreenshotsSoft::stop()
{
    {
        QMutexLocker locker(&m_mutex);
        m_isRunning = false;
        m_wake.wakeAll();
    }
    // The thread must be over before endProgram(), or it could start a new program after the old
    // one was ended. The first wait only decides whether to warn; the second has no limit.
    if (isRunning() && !wait(ulong(DesktopToolTimings::instance().watchdogStopWaitMs))) {
        qWarning() << "MonitorScreenshotsSoft: the watchdog is slow to end; waiting for it";
        wait();
    }
    endProgram();
}

void MonitorScreenshotsSoft::endProgram()
{
    QMutexLocker locker(&m_mutex);
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < DesktopToolTimings::instance().programStopWaitMs) {
        // Anything but 0 ends the wait: the child was reaped, or waitpid() failed.
        if (::waitpid(m_pid, nullptr, WNOHANG) != 0) {
            m_pid = 0;
            return;
        }
        QThread::msleep(10);
    }
    // SIGKILL cannot be caught or ignored, so the blocking waitpid() after it can reap the child.
    qWarning() << "MonitorScreenshotsSoft: the screenshot program" << m_pid << "did not end; killing it";
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = 0;
}
