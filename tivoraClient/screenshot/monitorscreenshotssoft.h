#pragma once

// The watchdog of the screenshot program: a thread that checks every second whether the program, started as a child
// of the client, still runs, starts it when it does not and tells the bridge to reconnect.

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <sys/types.h>

class MonitorScreenshotsSoft : public QThread
{
    Q_OBJECT
public:
    explicit MonitorScreenshotsSoft(QObject *parent = nullptr);
    // Stops the loop and the program if still running.
    ~MonitorScreenshotsSoft() override;

    // The program started: tivoraBrowser in the client's program folder, unless set otherwise (tests).
    void setProgramPath(const QString &path);
    QString programPath() const;

    // Whether the program this watchdog started is alive.
    bool isScreenshotsSoftRunning();

    // Ends the loop, joins the thread, then ends the program: SIGTERM, a bounded wait, SIGKILL.
    void stop();

    // The process id of the running program; 0 when none.
    pid_t programPid() const;

signals:
    // The program was (re)started or found running for the first time: the bridge should reconnect.
    void restartSig();

protected:
    void run() override;

private:
    // Sleeps up to ms; false when stopped meanwhile.
    bool pause(int ms);
    bool startProgram();
    void endProgram();

    mutable QMutex m_mutex;
    QWaitCondition m_wake;
    bool m_isRunning = true;
    bool m_isFirstCheck = true;
    bool m_missingReported = false;
    QString m_programPath;
    pid_t m_pid = 0;
};
