// The member list of one group, fetched whole in the background and made the stored list.

#include "cache/dao/groupmemberdao.h"
#include "cache/tivoraruntimecache.h"
#include "client/tivoragroupmanager.h"
#include "client/tivoragroupmanager_p.h"
#include "httprequesttask.h"
#include "jobdispatchservice.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>

namespace Tivora::IM {

using namespace groupsteps;

// Posts the group id as compact JSON through a background task and returns without waiting. The
// outcome is not reported to the caller: a usable answer goes through applyGroupMemberList into
// the store and then to the runtime cache, while a failed request ends in an error line.
void TivoraGroupManager::requestGetGroupMemberList(int groupId)
{
    const ServerConfig config = TivoraInfrastructure::instance()->getServerConfig();
    const QString url = config.apiBaseUrl + QStringLiteral("/v1.4/Contacts/GetMyGroupMemberListIncr");
    const QString lastUpdateTime = QStringLiteral("");
    qDebug() << "GroupService::requestGetGroupMemberList groupMemberLastUpdateTime:" << lastUpdateTime;
    const QString body =
        compact({{QStringLiteral("data"), QJsonObject{{QStringLiteral("groupId"), groupId},
                                                      {QStringLiteral("lastUpdateTime"), lastUpdateTime}}}});
    qDebug().noquote() << "GroupService::requestGetGroupMemberList postData:" << body;

    auto *task = new jobDispatchService::HttpRequestTask(url, body, QStringLiteral("Task-HttpRequest"));
    // The answer is applied on the task's thread, never on the host's: the requested group travels with it.
    const QPointer<TivoraGroupManager> manager(this);
    // With the task as context object the connection ends with the task, and the direct connection
    // runs the lambda in the thread that emits the signal. The lambda holds a QPointer instead of
    // this, so an answer arriving after the manager is gone finds null and does nothing.
    connect(
        task, &jobDispatchService::HttpRequestTask::signal_done, task,
        [manager, groupId](QByteArray response) {
            if (manager)
                manager->applyGroupMemberList(groupId, response);
        },
        Qt::DirectConnection);
    connect(
        task, &jobDispatchService::HttpRequestTask::signal_error, task,
        [manager](QString error) {
            if (manager)
                manager->slot_requestGetGroupMemberListError(error);
        },
        Qt::DirectConnection);
    jobDispatchService::JobDispatchService::instance()->runTask(task, 64);
}

void TivoraGroupManager::slot_requestGetGroupMemberListDone(QByteArray response)
{
    // Passing 0 means no particular group was asked for: the mismatch test is skipped and the
    // group id named in the answer decides.
    applyGroupMemberList(0, response);
}

void TivoraGroupManager::slot_requestGetGroupMemberListError(QString error)
{
    TVGROUP_ERROR(QStringLiteral("TivoraGroupManager::slot_requestGetGroupMemberListError error: %1").arg(error));
}

void TivoraGroupManager::applyGroupMemberList(int requestedGroupId, const QByteArray &response)
{
    // Malformed JSON gives an empty object, which stops below. A reply without "code" reads as 0
    // and counts as a success.
    const QJsonObject reply = QJsonDocument::fromJson(response).object();
    qDebug() << "TivoraGroupManager::slot_requestGetGroupMemberListDone response jsonObject.count: " << reply.count();
    if (reply.isEmpty() || reply.value(QStringLiteral("code")).toInt() != 0)
        return;
    const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    const int answeredGroupId = data.value(QStringLiteral("groupId")).toInt();
    const QString syncTime = data.value(QStringLiteral("myGroupMemberGetTime")).toString();
    qDebug() << "responseJsonObject groupMemberLastUpdateTime:" << syncTime;
    // For a request for group 12, an answer naming 15 is dropped, while an answer naming no group
    // reads as 0 and is taken as 12.
    if (requestedGroupId > 0 && answeredGroupId != 0 && answeredGroupId != requestedGroupId) {
        qDebug() << "TivoraGroupManager::slot_requestGetGroupMemberListDone answer of group" << answeredGroupId
                 << "for group" << requestedGroupId << "dropped";
        return;
    }
    const int groupId = requestedGroupId > 0 ? requestedGroupId : answeredGroupId;
    const QJsonArray items = data.value(QStringLiteral("items")).toArray();
    // An empty list must stop here, because the comparison below would otherwise mark every stored
    // member as removed.
    if (items.isEmpty())
        return;

    QList<GroupMemberEntity> members;
    QSet<int> listed;
    for (const QJsonValue &value : items) {
        GroupMemberEntity member = memberFromJson(value.toObject());
        // An item without a group id takes over the group of the list. For group 12, items with 0
        // and 12 are kept and an item with 15 is skipped.
        if (member.groupId() == 0)
            member.setGroupId(groupId);
        if (member.groupId() != groupId) {
            qDebug() << "TivoraGroupManager::slot_requestGetGroupMemberListDone item of group" << member.groupId()
                     << "dropped";
            continue;
        }
        listed.insert(member.userId());
        members.append(member);
    }
    if (members.isEmpty())
        return;
    GroupMemberSyncRecordEntity syncRecord;
    syncRecord.setGroupId(groupId);
    syncRecord.setSyncDateTime(syncTime);

    QList<QString> removed;
    GroupMemberDao groupMemberDao;
    // Collects the stored members the answer no longer names. With 1, 2 and 3 stored and 2, 3 and
    // 4 listed, removed holds "1", while 4 arrives through members.
    for (const GroupMemberEntity &stored : groupMemberDao.getGroupAllMemberList(groupId)) {
        if (!listed.contains(stored.userId()))
            removed.append(QString::number(stored.userId()));
    }
    if (!GroupMemberDao().syncGroupMemberList(groupId, removed, members, syncRecord)) {
        TVGROUP_ERROR(
            QStringLiteral("TivoraGroupManager::slot_requestGetGroupMemberListDone save fail,groupId:%1").arg(groupId));
        return;
    }
    // Reached only after a successful save, so the cache is never handed a list the store refused.
    emit TivoraRuntimeCache::instance()->signal_setGroupMemberHash(members);
}

} // namespace Tivora::IM
