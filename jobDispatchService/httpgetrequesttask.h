#pragma once

#include "jobdispatchservice_global.h"
#include "taskbase.h"

#include <QByteArray>
#include <QString>

namespace jobDispatchService {

// One signed GET on the task's own thread, limited to 5000 ms.
class JOBDISPATCHSERVICE_EXPORT HttpGetRequestTask : public TaskBase
{
    Q_OBJECT
public:
    static constexpr int TimeoutMs = 5000;

    HttpGetRequestTask(QString url, QString taskName);

    void work() override;

signals:
    void signal_done(QByteArray response);
    // The URL followed by " bad response".
    void signal_error(QString error);

private:
    QString m_url;
};

} // namespace jobDispatchService
