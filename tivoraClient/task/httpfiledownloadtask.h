#pragma once

// Downloads one URL into one file as a background task. Callers create it with new, connect its signals and
// hand it to JobDispatchService::runTask(task, 64), which deletes it once it has ended; a task the dispatcher
// refuses stays with the caller. The folder of the target path must exist. A stop() ends a running download
// promptly: it reports neither success nor an error, only signal_finished, ends with signal_TaskStopped and
// leaves no file at the target (see NetworkServiceComponent).

#include "task/taskbase.h"

#include "platform/downloads/downloadrule.h"

#include <QString>

class HttpFileDownloadTask : public TaskBase
{
    Q_OBJECT
public:
    HttpFileDownloadTask(const QString &url, const QString &filePath, QString taskName);

    // What the download may write (see NetworkServiceComponent::setLimit); without one it writes nothing.
    void setLimit(const tivora::downloads::Limit &limit) { m_limit = limit; }

    void work() override;

signals:
    void signal_error(QString error);
    void signal_success(QString taskName);
    void signal_finished();
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);

private:
    QString m_url;
    QString m_filePath;
    QString m_taskName;
    tivora::downloads::Limit m_limit;
};
