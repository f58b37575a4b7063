/*
 * Keeps a copy of each added notification in a deque and gives QML a model that points at those
 * copies. An addition stores the copy first and lists its address second; clearing goes the other
 * way round. Logging out and requesting the list both end in the same clearing.
 */
#include "services/sysnotifyservice.h"

#include "models/objectlistmodel.h"

#include <QThread>
#include <QtDebug>

SysNotifyService::SysNotifyService(QObject *parent)
    : QObject(parent)
    , m_sysNotifyObjectListModel(new ObjectListModel(this))
{
    // A queued connection stores its arguments until the receiver's thread runs the slot, and Qt
    // can copy a SysNotifyModel there only once the type is registered.
    qRegisterMetaType<SysNotifyModel>("SysNotifyModel");
}

SysNotifyService *SysNotifyService::instance()
{
    static SysNotifyService *self = nullptr;
    if (!self)
        self = new SysNotifyService;
    return self;
}

ObjectListModel *SysNotifyService::getSysNotifyModelList()
{
    return m_sysNotifyObjectListModel;
}

void SysNotifyService::clearAll()
{
    // The model first: it must not point at copies that are gone.
    m_sysNotifyObjectListModel->clear();
    m_sysNotifyModelList.clear();
}

void SysNotifyService::requestSysNotifyModelList()
{
    if (m_sysNotifyObjectListModel->cnt() > 0)
        clearAll();
    qDebug() << "SysNotifyService::getSysNotifyModelList this->m_sysNotifyModelList.count:"
             << m_sysNotifyModelList.size();
}

void SysNotifyService::slot_logout()
{
    qDebug() << "SysNotifyService::slot_logout begin";
    clearAll();
    qDebug() << "SysNotifyService::slot_logout end";
}

void SysNotifyService::slot_addNewSysnotifyModel(SysNotifyModel sysNotifyModel)
{
    qDebug() << "SysNotifyService::slot_addNewSysnotifyModel threadId:" << QThread::currentThreadId();
    qDebug() << "SysNotifyService::slot_addNewSysnotifyModel sysNotifyModel.getMsgId:" << sysNotifyModel.getMsgId();
    m_sysNotifyModelList.emplace_back(sysNotifyModel);
    // Points at the stored copy, not at the parameter, which is gone when the slot returns.
    m_sysNotifyObjectListModel->append(&m_sysNotifyModelList.back());
    qDebug() << "SysNotifyService::slot_addNewSysnotifyModel m_sysNotifyObjectListModel->cnt():"
             << m_sysNotifyObjectListModel->cnt();
}
