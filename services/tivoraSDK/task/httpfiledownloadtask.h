#pragma once

// Downloads one URL into one file as a background task, through NetworkServiceComponent (see there for what a
// failed download leaves behind). Callers create it with new, connect its signals and hand it to the job
// dispatcher, which deletes it once it has ended. The folder of the target path must exist. A stop() ends a
// running download promptly: it reports neither success nor an error, only signal_finished, and ends with
// signal_TaskStopped.

#include "jobDispatchService/taskbase.h"
#include "tivorasdk_global.h"

#include <QString>

namespace tivoraSDK {

class TIVORASDK_EXPORT HttpFileDownloadTask : public jobDispatchService::TaskBase
{
    Q_OBJECT
public:
    HttpFileDownloadTask(const QString &url, const QString &filePath, QString taskName);

    void work() override;

signals:
    void signal_error(QString error);
    void signal_success();
    void signal_finished();
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);

private:
    QString m_url;
    QString m_filePath;
};

} // namespace tivoraSDK
