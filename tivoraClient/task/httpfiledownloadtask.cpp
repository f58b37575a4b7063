#include "task/httpfiledownloadtask.h"

#include "task/networkservicecomponent.h"

HttpFileDownloadTask::HttpFileDownloadTask(const QString &url, const QString &filePath, QString taskName)
    : TaskBase(taskName)
    , m_url(url)
    , m_filePath(filePath)
    , m_taskName(taskName)
{}

void HttpFileDownloadTask::work()
{
    // Made here, so it and its network objects belong to the task's thread.
    NetworkServiceComponent component;
    connect(&component, &NetworkServiceComponent::signal_error, this, &HttpFileDownloadTask::signal_error,
            Qt::DirectConnection);
    connect(&component, &NetworkServiceComponent::signal_success, this, &HttpFileDownloadTask::signal_success,
            Qt::DirectConnection);
    connect(&component, &NetworkServiceComponent::signal_finished, this, &HttpFileDownloadTask::signal_finished,
            Qt::DirectConnection);
    connect(&component, &NetworkServiceComponent::downloadProgress, this, &HttpFileDownloadTask::downloadProgress,
            Qt::DirectConnection);
    // A stop reaches the component on this thread, in the wait for its reply; one that came before is seen here.
    connect(this, &TaskBase::signal_stopRequested, &component, &NetworkServiceComponent::stop, Qt::QueuedConnection);
    if (getStatus() == Stopped)
        component.stop();
    component.setLimit(m_limit);
    component.httpGetFile(m_url, m_filePath, m_taskName);
}
