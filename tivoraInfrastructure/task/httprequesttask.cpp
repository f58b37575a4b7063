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
    QByteArray response;
    int result = 1;
    {
        TIVORA_TASKS_NETWORK network;
        result = network.httpPostMethod(m_url, m_postData.toUtf8(), response);
    }
    if (result != 0)
        emit signal_error(m_url + QStringLiteral(" bad response"));
    else
        emit signal_done(response);
}

TIVORA_TASKS_END
