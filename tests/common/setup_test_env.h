#pragma once

// Shared pieces of the setup programs' tests: a private home with its runtime folder, short pauses, and
// stand-in programs that run under a given executable name.

#include "qt_test_env.h"
#include "setuptimings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace tivora::test {

// The client program name the updater tests use. The updater ends every process of the client's name, so a
// test that named its stand-in "tivoraClient" would also end a client another test (or the developer) runs.
inline QString standInClientName()
{
    static const QString name = QStringLiteral("tivoraClient-test%1").arg(QCoreApplication::applicationPid());
    return name;
}

class SetupSandbox : public HomeSandbox
{
public:
    SetupSandbox()
    {
        const QString runtime = home + QStringLiteral("/run");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        tivora::setup::setupTimings() =
            tivora::setup::SetupTimings{std::chrono::milliseconds(10), std::chrono::milliseconds(500)};
    }

    // An absolute path below the sandbox home, its folder made.
    QString path(const QString &relative) const
    {
        const QString absolute = home + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(absolute).absolutePath());
        return absolute;
    }
};

// A program that runs until it is ended, started from a copy of "sleep" at programPath, so that its
// executable has that file name. With ignoreTerm it ignores SIGTERM and only SIGKILL ends it.
class StandInProcess
{
public:
    StandInProcess(const QString &programPath, bool ignoreTerm = false)
    {
        QDir().mkpath(QFileInfo(programPath).absolutePath());
        QFile::remove(programPath);
        QFile::copy(QStringLiteral("/bin/sleep"), programPath);
        if (ignoreTerm) {
            // An ignored signal stays ignored across exec.
            m_process.start(QStringLiteral("/bin/sh"),
                            {QStringLiteral("-c"), QStringLiteral("trap '' TERM; exec \"$0\" 600"), programPath});
        } else {
            m_process.start(programPath, {QStringLiteral("600")});
        }
        m_process.waitForStarted(10000);
    }
    ~StandInProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    StandInProcess(const StandInProcess &) = delete;
    StandInProcess &operator=(const StandInProcess &) = delete;

    qint64 pid() const { return m_process.processId(); }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // Waits until the process has ended; true when it has.
    bool waitEnded(int timeoutMs = 15000) { return m_process.waitForFinished(timeoutMs) || !isRunning(); }

private:
    QProcess m_process;
};

} // namespace tivora::test
