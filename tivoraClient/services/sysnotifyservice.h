#pragma once

// The list of system notifications that the notification page shows: SysNotifyModel copies owned by the
// service, listed in an ObjectListModel in the same order. Lives on the GUI thread; producers on other
// threads reach slot_addNewSysnotifyModel through a queued connection.

#include "model/sysnotifymodel.h"

#include <QObject>

#include <deque>

class ObjectListModel;

class SysNotifyService : public QObject
{
    Q_OBJECT
public:
    static SysNotifyService *instance();

    // The list for QML; the service keeps ownership.
    Q_INVOKABLE ObjectListModel *getSysNotifyModelList();
    // Empties a non-empty list, so an opened page starts empty.
    Q_INVOKABLE void requestSysNotifyModelList();

public slots:
    void slot_logout();

private slots:
    void slot_addNewSysnotifyModel(SysNotifyModel sysNotifyModel);

private:
    explicit SysNotifyService(QObject *parent = nullptr);
    void clearAll();

    ObjectListModel *m_sysNotifyObjectListModel = nullptr;
    // A deque keeps the address of every stored copy while others are added: the list model points at them.
    std::deque<SysNotifyModel> m_sysNotifyModelList;
};
