#include "task/taskscope.h"

#if TIVORA_TASKS_IN_COPY ? !defined(TIVORA_HTTPREQUESTTASK_COPY_H) : !defined(TIVORA_HTTPREQUESTTASK_H)
#if TIVORA_TASKS_IN_COPY
#define TIVORA_HTTPREQUESTTASK_COPY_H
#else
#define TIVORA_HTTPREQUESTTASK_H
#endif

#include "task/taskbase.h"

#include <QByteArray>
#include <QString>

TIVORA_TASKS_BEGIN

// One signed POST of a JSON body on the task's own thread.
class TIVORA_TASKS_EXPORT HttpRequestTask : public TaskBase
{
    Q_OBJECT
public:
    HttpRequestTask(QString url, QString postData, QString taskName);

    void work() override;

signals:
    void signal_done(QByteArray response);
    // The URL followed by " bad response". A stopped task sends neither this nor signal_done.
    void signal_error(QString error);

private:
    QString m_url;
    QString m_postData;
};

TIVORA_TASKS_END

#endif
