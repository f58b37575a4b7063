/*
 * Makes one GET within work(), then emits signal_done with the body when the call returns 0 and
 * signal_error for any other result.
 */
#include "task/httpgetrequesttask.h"

#include TIVORA_TASKS_NETWORK_HEADER

TIVORA_TASKS_BEGIN

HttpGetRequestTask::HttpGetRequestTask(QString url, QString taskName)
    : TaskBase(taskName)
    , m_url(url)
{}

void HttpGetRequestTask::work()
{
    QByteArray response;
    int result = 1;
    {
        // The network object is destroyed at the end of this block, before either signal goes out.
        TIVORA_TASKS_NETWORK network;
        result = network.httpGetMethod(m_url, response, TimeoutMs);
    }
    if (result != 0)
        emit signal_error(m_url + QStringLiteral(" bad response"));
    else
        emit signal_done(response);
}

TIVORA_TASKS_END
