#include "conversationservice/sndmsgtask.h"

#include <QThread>
#include <QtDebug>

SndMsgTask::SndMsgTask(Brevanto::IM::BIMManager *manager, QObject *parent)
    : QObject(parent)
    , m_bimMgr(manager)
{}

void SndMsgTask::doSend(int msec)
{
    Q_UNUSED(msec)
    qDebug() << "doSend:currentThreadId: " << QThread::currentThreadId();
    if (!m_bimMgr) {
        qDebug() << ":SndMsgTask::doSend, m_bimMgr is null";
        return;
    }
    emit sigSendFinished();
}
