#pragma once

#include "task/taskbase.h"
#include "tivorainfrastructure_global.h"

#include <QByteArray>
#include <QString>

// One signed POST of a JSON body on the task's own thread.
class TIVORAINFRASTRUCTURE_EXPORT HttpRequestTask : public TaskBase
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
