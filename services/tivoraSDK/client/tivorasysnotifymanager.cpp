#include "client/tivorasysnotifymanager.h"

#include "cache/dao/sysnotifydao.h"
#include "client/client.h"
#include "client/messageconfirmmanager.h"
#include "client/packetlog.h"
#include "client/receivedtime.h"
#include "packet/messagepackets.h"
#include "tivoraimservice.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QThread>

namespace Tivora::IM {

namespace {

// The text shown for a notification: the reason's category and detail fill the texts that give one.
QString sysNotifyContent(int type, const QString &parentTypeName, const QString &reportTypeName)
{
    switch (type) {
    case SysNotifyTypeEnum::AccountBlocked:
        return QStringLiteral("您的帐户被封停,原因：%1,%2").arg(parentTypeName, reportTypeName);
    case SysNotifyTypeEnum::AccountUnblocked:
        return QStringLiteral("您的帐户已解封");
    case SysNotifyTypeEnum::SendMsgBlocked:
        return QStringLiteral("您被禁止发消息,原因：%1,%2").arg(parentTypeName, reportTypeName);
    case SysNotifyTypeEnum::SendMsgUnblocked:
        return QStringLiteral("您已解禁发消息");
    case SysNotifyTypeEnum::PublishDynBlocked:
        return QStringLiteral("您被禁止发动态,原因：%1,%2").arg(parentTypeName, reportTypeName);
    case SysNotifyTypeEnum::TypePublishDynUnblocked:
        return QStringLiteral("您已解禁发动态");
    case 202:
        return QStringLiteral("您被纳入异常,原因：%1,%2").arg(parentTypeName, reportTypeName);
    case 203:
        return QStringLiteral("您被警告,原因：%1,%2").arg(parentTypeName, reportTypeName);
    default:
        return QString();
    }
}

} // namespace

TivoraSysNotifyManager::TivoraSysNotifyManager(QObject *parent)
    : QObject(parent)
{
    // Hosts take addNewSysnotifyModel through queued connections.
    qRegisterMetaType<SysNotifyModel>("SysNotifyModel");
}

void TivoraSysNotifyManager::receiveOnlineSysNotify(const QJsonObject &jsonObject, bool isOnline)
{
    const SysNotifyPacket packet(jsonObject);
    const SysNotifyData body = packet.data();
    SysNotifyModel model;
    model.setId(packet.id());
    model.setMsgId(packet.id());
    model.setUserId(body.userId());
    model.setGroupId(body.groupId());
    model.setDisableTime(body.disableTime());
    model.setParentType(body.parentType());
    model.setParentTypeName(body.parentTypeName());
    model.setReportType(body.reportType());
    model.setReportTypeName(body.reportTypeName());
    model.setSysNotifyType(body.imSysNotifyType());
    model.setSysNotifyTime(QDateTime::fromMSecsSinceEpoch(body.sysTimeTimestamp()));
    model.setSysNotifyBody(QString::fromUtf8(QJsonDocument(body.body()).toJson(QJsonDocument::Compact)));
    model.setIsReaded(false);
    model.setSysNotifyContent(sysNotifyContent(body.imSysNotifyType(), body.parentTypeName(), body.reportTypeName()));

    const bool saved = SysNotifyDao().saveSysNotify(model);
    qDebug() << "TivoraSysNotifyManager::receiveOnlineSysNotify sysNotifyDao.saveSysNotify bl:" << saved;
    qDebug() << "TivoraSysNotifyManager::receiveOnlineSysNotify threadId:" << QThread::currentThreadId();
    if (!saved)
        return;
    if (isOnline) {
        qDebug() << "TivoraSysNotifyManager::receiveOnlineSysNotify messageConfirm is true:" << tivoraSDK::traceTime();
        Client::instance()->messageConfirmManager().sendMessageConfirm(packet.id());
    }
    emit addNewSysnotifyModel(model);
    qDebug() << "TivoraSysNotifyManager::receiveOnlineSysNotify emit addNewSysnotifyModel";
}

void TivoraSysNotifyManager::receiveExitNotify(const QJsonObject &jsonObject)
{
    qDebug() << "TivoraSysNotifyManager::receiveExitNotify messageConfirm is true:" << tivoraSDK::traceTime();
    Client::instance()->messageConfirmManager().sendMessageConfirm(jsonObject.value(QStringLiteral("id")).toString());
    const QJsonValue data = jsonObject.value(QStringLiteral("data"));
    const QJsonObject notice = data.isObject() ? data.toObject() : QJsonObject();
    tivoraSDK::ReceivedTime::instance().reached(jsonObject.value(QStringLiteral("time")).toVariant().toLongLong());
    emit TivoraIMService::intance()->responseExitNotify(notice);
}

void TivoraSysNotifyManager::receiveDeviceRepeatLoginNotify(const QJsonObject &jsonObject)
{
    qDebug() << "TivoraSysNotifyManager::receiveDeviceRepeatLoginNotify messageConfirm is true:"
             << tivoraSDK::traceTime();
    Client::instance()->messageConfirmManager().sendMessageConfirm(jsonObject.value(QStringLiteral("id")).toString());
    emit TivoraIMService::intance()->responseDeviceRepeatLoginNotify();
}

QList<SysNotifyModel> TivoraSysNotifyManager::getAllSysNotifyModelList()
{
    return SysNotifyDao().getSysNotifyModelList();
}

} // namespace Tivora::IM
