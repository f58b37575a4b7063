#pragma once

// The task a host runs once after a login: it makes sure the application database and the user's contact and
// message databases exist and are current, fills the runtime cache from them, synchronises the contact lists
// with the web API, and then announces the end of the initialisation and asks the IM server for the offline
// messages. Progress (5 to 100) and the end go out through the message manager's dataInitProgressBarValue and
// msgDataInitOver, emitted from the task's thread.
//
// The host sets the current account first, makes the task (no parent) and hands it to
// jobDispatchService::JobDispatchService::instance()->runTask (or calls its runTask()). A run that stops while
// the databases are prepared ends without msgDataInitOver.

#include "jobDispatchService/taskbase.h"
#include "tivorasdk_global.h"

#include <QString>

class TIVORASDK_EXPORT AppDataInitTask : public jobDispatchService::TaskBase
{
    Q_OBJECT
public:
    explicit AppDataInitTask(QString taskName = QStringLiteral("AppDataInitTask"));

    void work() override;

private:
    // Steps of work(); each false stops the run.
    bool prepareAppDatabase();
    bool prepareContactDatabase();
    bool prepareMsgDatabase();
};
