/*
 * Performs one HTTP GET in work() and ends with one signal, the response bytes or an error naming
 * the URL.
 */
#include "httpgetrequesttask.h"

#include "tivoraNetwork/tivoranetwork.h"

namespace jobDispatchService {

HttpGetRequestTask::HttpGetRequestTask(QString url, QString taskName)
    : TaskBase(taskName)
    , m_url(url)
{}

void HttpGetRequestTask::work()
{
    QByteArray response;
    int result = 1;
    {
        tivoraNetwork::TivoraNetwork network;
        result = network.httpGetMethod(m_url, response, TimeoutMs);
    }
    // Only a result of 0 counts as success.
    if (result != 0)
        emit signal_error(m_url + QStringLiteral(" bad response"));
    else
        emit signal_done(response);
}

} // namespace jobDispatchService
