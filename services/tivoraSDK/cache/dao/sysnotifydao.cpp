/*
 * Writes system notifications to the SysNotify table and reads them back as SysNotifyModel values.
 * Both methods take the message database lock first, give up if the database is not open, and then
 * run one statement on the lock's handle through daoutil::run. They share kColumns, so the insert
 * and the select name the same columns. A failed statement is logged and reaches the caller only
 * as false or an empty list.
 */
#include "sysnotifydao.h"

#include "cache/tivoramsgdatabase.h"
#include "daoutil.h"
#include "sdklog.h"

#include <QDateTime>
#include <QDebug>

using tivoraSDK::tivoraMsgDatabase;
using tivoraSDK::daoutil::DatabaseLock;
namespace daoutil = tivoraSDK::daoutil;

namespace {

// The insert binds its values by position, so the names here must match the value list in
// saveSysNotify in order and number, as well as its placeholder count of 14. The reader looks
// columns up by name and does not depend on the order.
const QString kColumns = QStringLiteral("Id,MsgId,UserId,GroupId,SysNotifyType,SysNotifyTime,SysNotifyContent,"
                                        "SysNotifyBody,DisableTime,ParentType,ParentTypeName,ReportType,"
                                        "ReportTypeName,IsReaded");

} // namespace

SysNotifyDao::SysNotifyDao() = default;

bool SysNotifyDao::saveSysNotify(const SysNotifyModel &model)
{
    DatabaseLock lock(tivoraMsgDatabase::instance());
    if (!lock.open())
        return false;
    // Declared after the lock and therefore destroyed before it, so the statement is finished
    // while the mutex is still held.
    QSqlQuery query(lock.handle());
    // An invalid time is bound as a typed NULL, so the reader can tell a missing time from the
    // epoch itself, which is stored as 0.
    const QVariant time = model.getSysNotifyTime().isValid() ? QVariant(model.getSysNotifyTime().toMSecsSinceEpoch())
                                                             : QVariant(QVariant::LongLong);
    // REPLACE deletes the clashing row and writes a new one, so all columns are supplied; one left
    // out would fall back to its default instead of keeping the old value.
    if (!daoutil::run(query,
                      QStringLiteral("INSERT OR REPLACE INTO SysNotify (%1) VALUES (%2)")
                          .arg(kColumns, daoutil::placeholders(14)),
                      {daoutil::text(model.getId()), daoutil::text(model.getMsgId()), model.getUserId(),
                       model.getGroupId(), model.getSysNotifyType(), time, daoutil::text(model.getSysNotifyContent()),
                       daoutil::text(model.getSysNotifyBody()), model.getDisableTime(), model.getParentType(),
                       daoutil::text(model.getParentTypeName()), model.getReportType(),
                       daoutil::text(model.getReportTypeName()), model.getIsReaded()})) {
        const QString text = query.lastError().text();
        qDebug().noquote() << "SysNotifyDao::saveSysNotify error2:" << text;
        TivoraLog::instance()->log(__FILE__, "SysNotifyDao::saveSysNotify", __LINE__, TivoraLog::Error,
                                   QStringLiteral("-"), QStringLiteral("-"), QStringLiteral(TIVORA_SDK_VERSION),
                                   QStringLiteral("SysNotifyDao::saveSysNotify"), text);
        return false;
    }
    return true;
}

// An empty result can mean an empty table, a database that is not open or a failed select; the
// caller cannot tell them apart.
QList<SysNotifyModel> SysNotifyDao::getSysNotifyModelList()
{
    QList<SysNotifyModel> list;
    const QString sql = QStringLiteral("SELECT %1 FROM SysNotify ").arg(kColumns);
    qDebug() << "SysNotifyDao::getSysNotifyModelList sql:" << sql;
    DatabaseLock lock(tivoraMsgDatabase::instance());
    if (!lock.open())
        return list;
    QSqlQuery query(lock.handle());
    // Has to be set before the statement runs; the rows are walked once from first to last, so the
    // driver need not keep those already read.
    query.setForwardOnly(true);
    if (!daoutil::run(query, sql)) {
        TVSDK_DAO_REPORT("SysNotifyDao::getSysNotifyModelList", "SysNotifyDao::getSysNotifyModelList error",
                         query.lastError());
        return list;
    }
    while (query.next()) {
        SysNotifyModel model;
        model.setId(query.value(QStringLiteral("Id")).toString());
        model.setMsgId(query.value(QStringLiteral("MsgId")).toString());
        model.setUserId(query.value(QStringLiteral("UserId")).toInt());
        model.setGroupId(query.value(QStringLiteral("GroupId")).toInt());
        model.setSysNotifyType(query.value(QStringLiteral("SysNotifyType")).toInt());
        const QVariant time = query.value(QStringLiteral("SysNotifyTime"));
        // A NULL would convert to 0 and turn into the epoch, so the model keeps its initial time
        // instead.
        if (!time.isNull())
            model.setSysNotifyTime(QDateTime::fromMSecsSinceEpoch(time.toLongLong()));
        model.setSysNotifyContent(query.value(QStringLiteral("SysNotifyContent")).toString());
        model.setSysNotifyBody(query.value(QStringLiteral("SysNotifyBody")).toString());
        model.setDisableTime(query.value(QStringLiteral("DisableTime")).toInt());
        model.setParentType(query.value(QStringLiteral("ParentType")).toInt());
        model.setParentTypeName(query.value(QStringLiteral("ParentTypeName")).toString());
        model.setReportType(query.value(QStringLiteral("ReportType")).toInt());
        model.setReportTypeName(query.value(QStringLiteral("ReportTypeName")).toString());
        model.setIsReaded(query.value(QStringLiteral("IsReaded")).toBool());
        list.append(model);
    }
    return list;
}
