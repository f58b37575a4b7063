#pragma once

// Shared pieces of the client suites: list models under QAbstractItemModelTester, a worker thread that
// emits a model's signals as engine threads do, and a capture of Qt's message output.

#include "qt_test_env.h"

#include <QAbstractItemModelTester>
#include <QMutex>
#include <QProcess>
#include <QSignalSpy>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace tivora::test {

// Fails the running test at the first broken rule of the item-model contract.
inline std::unique_ptr<QAbstractItemModelTester> attachTester(QAbstractItemModel *model)
{
    return std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
}

// A 4-second, 160 x 120 test-pattern video made with the ffmpeg program; empty when made, else its errors.
inline QString makeTestVideo(const QString &ffmpeg, const QString &path)
{
    QProcess process;
    process.start(ffmpeg, {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=duration=4:size=160x120:rate=10", "-c:v",
                           "mpeg4", "-pix_fmt", "yuv420p", path});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString::fromUtf8(process.readAllStandardError());
    return QString();
}

// Runs work on a thread of its own and joins it; queued calls it made reach the GUI thread later.
inline void onWorkerThread(const std::function<void()> &work)
{
    std::thread worker(work);
    worker.join();
}

// Every line of Qt's message output while the object lives.
class MessageCapture
{
public:
    MessageCapture()
    {
        s_self = this;
        m_previous = qInstallMessageHandler(&MessageCapture::handle);
    }
    ~MessageCapture()
    {
        qInstallMessageHandler(m_previous);
        s_self = nullptr;
    }
    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    QString text() const { return lines().join(QLatin1Char('\n')); }
    // When each line was written, on the steady clock of the thread that wrote it.
    std::vector<std::chrono::steady_clock::time_point> times() const
    {
        QMutexLocker lock(&m_mutex);
        return m_times;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (MessageCapture *self = s_self.load()) {
            QMutexLocker lock(&self->m_mutex);
            self->m_lines << message;
            self->m_times.push_back(std::chrono::steady_clock::now());
        }
    }

    static inline std::atomic<MessageCapture *> s_self{nullptr};
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
    std::vector<std::chrono::steady_clock::time_point> m_times;
};

} // namespace tivora::test
