#pragma once

// Shared pieces of the Qt test suites: a private home and XDG folders, and a bounded wait.

#include "tempdir.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <QThread>

#include <functional>

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace tivora::test {

// Points HOME and the XDG folders at a fresh temporary folder for the life of the object.
class HomeSandbox
{
public:
    HomeSandbox()
    {
        home = QString::fromStdString(m_dir.str());
        useHome(home);
    }

    // Points HOME and the XDG folders at a home (another process's sandbox that a child process shares).
    static void useHome(const QString &folder)
    {
        qputenv("HOME", folder.toUtf8());
        qputenv("XDG_CONFIG_HOME", (folder + "/.config").toUtf8());
        qputenv("XDG_DATA_HOME", (folder + "/.local/share").toUtf8());
        qputenv("XDG_CACHE_HOME", (folder + "/.cache").toUtf8());
        qunsetenv("XDG_DOCUMENTS_DIR");
    }

    QString documents() const { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

    QString home;

private:
    TempDir m_dir;
};

// Runs the event loop until the condition holds or the time is up; returns the condition.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 15000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    return true;
}

// Keeps the event loop turning for a while, for checks that something does not happen.
inline void settle(int ms)
{
    waitUntil([] { return false; }, ms);
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

inline bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(content) == content.size();
}

} // namespace tivora::test
