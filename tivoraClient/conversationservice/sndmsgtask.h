#pragma once

// The send queue's worker: lives on the conversation service's send thread and sends queued messages one at
// a time with a pause between them. The queue itself joins it with the card sending.

#include <QObject>

namespace Brevanto::IM {
class BIMManager;
}

class SndMsgTask : public QObject
{
    Q_OBJECT
public:
    SndMsgTask(Brevanto::IM::BIMManager *manager, QObject *parent = nullptr);

public slots:
    // Drains the queue, msec milliseconds between two sends, then reports sigSendFinished.
    void doSend(int msec);

signals:
    void sigSendFinished();

private:
    Brevanto::IM::BIMManager *m_bimMgr = nullptr;
};
