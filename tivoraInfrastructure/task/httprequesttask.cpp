#include "task/httprequesttask.h"

#include TIVORA_TASKS_NETWORK_HEADER

TIVORA_TASKS_BEGIN

HttpRequestTask::HttpRequestTask(QString url, QString postData, QString taskName)
    : TaskBase(taskName)
    , m_url(url)
    , m_postData(postData)
{}

void HttpRequestTask::work()
{
    // A stop ends the network object's waits at once: after exit() no event loop of this thread runs.
    connect(
        this, &TaskBase::signal_stopRequested, this, [this] { exit(); }, Qt::DirectConnection);
    if (getStatus() == Stopped)
        return;
    QByteArray response;
    int result = 1;
    {
        TIVORA_TASKS_NETWORK network;
        result = network.httpPostMethod(m_url, m_postData.toUtf8(), response);
    }
    // A stopped request reports nothing: the task ends with signal_TaskStopped.
    if (getStatus() == Stopped)
        return;
    if (result != 0)
        emit signal_error(m_url + QStringLiteral(" bad response"));
    else
        emit signal_done(response);
}

TIVORA_TASKS_END
