#pragma once

#include "jobdispatchservice_global.h"
#include "taskbase.h"

#include <QByteArray>
#include <QString>

namespace jobDispatchService {

// One signed POST of a JSON body on the task's own thread.
class JOBDISPATCHSERVICE_EXPORT HttpRequestTask : public TaskBase
{
    Q_OBJECT
public:
    HttpRequestTask(QString url, QString postData, QString taskName);

    void work() override;

signals:
    void signal_done(QByteArray response);
    // The URL followed by " bad response".
    void signal_error(QString error);

private:
    QString m_url;
    QString m_postData;
};

} // namespace jobDispatchService
