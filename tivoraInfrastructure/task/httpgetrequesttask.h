#include "task/taskscope.h"

#if TIVORA_TASKS_IN_COPY ? !defined(TIVORA_HTTPGETREQUESTTASK_COPY_H) : !defined(TIVORA_HTTPGETREQUESTTASK_H)
#if TIVORA_TASKS_IN_COPY
#define TIVORA_HTTPGETREQUESTTASK_COPY_H
#else
#define TIVORA_HTTPGETREQUESTTASK_H
#endif

#include "task/taskbase.h"

#include <QByteArray>
#include <QString>

TIVORA_TASKS_BEGIN

// One signed GET on the task's own thread, limited to 5000 ms.
class TIVORA_TASKS_EXPORT HttpGetRequestTask : public TaskBase
{
    Q_OBJECT
public:
    static constexpr int TimeoutMs = 5000;

    HttpGetRequestTask(QString url, QString taskName);

    void work() override;

signals:
    void signal_done(QByteArray response);
    // The URL followed by " bad response". A stopped task sends neither this nor signal_done.
    void signal_error(QString error);

private:
    QString m_url;
};

TIVORA_TASKS_END

#endif
