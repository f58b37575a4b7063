#pragma once

// Pieces the data initialisation task shares with its web phase: progress reports, its log records and the
// incremental contact synchronisation.

#include "cache/dao/conversationsettingentity.h"
#include "cache/dao/fansattentionentity.h"
#include "cache/dao/friendentity.h"
#include "cache/dao/groupentity.h"
#include "cache/dao/groupmemberentity.h"
#include "tivorainfrastructure.h"

#include <QJsonObject>
#include <QList>

#include <QString>

namespace tivoraSDK::datainit {

// Sends one progress value and text to the host through the message manager.
void reportProgress(int value, const QString &text);

// One record of the task's log (title "0000"); type 0 information, 2 error.
void logRecord(const char *file, int line, int type, const QString &text);

// The last synchronisation time of each list, as the server gave it.
struct SyncTimes
{
    QString myGroup;
    QString contact;
    QString stranger;
    QString myBlack;
    QString msgItemSet;
};

enum class SyncEnd
{
    NoReply,  // nothing usable came back (network failure, time-out, not a JSON object)
    Refused,  // the server answered without data; its error was reported
    Completed // the lists were stored (each as far as its store allowed)
};

// A blacklisted user as the synchronisation names it: the record stored for the user takes these values.
struct BlockedUser
{
    int userId = 0;
    QString userName;
    QString photo;
    int linkType = 0; // 1: the user blacklisted the other, 2: the other blacklisted the user
};

// The five lists of a synchronisation answer's "data" and the time each was read at. Reading stores, fetches and
// logs nothing.
struct ContactChanges
{
    QList<GroupEntity> groups;
    QList<FriendEntity> contacts;
    QList<FansAttentionEntity> strangers;
    QList<BlockedUser> blocked;
    QList<ConversationSettingEntity> settings;
    QString groupTime;
    QString contactTime;
    QString strangerTime;
    QString blackTime;
    QString settingTime;
};
ContactChanges contactChangesOf(const QJsonObject &data);

// The members of a group's member-list answer, for the group asked for (items of another group are left out) and
// its synchronisation time; false when the answer is refused or is for another group.
bool groupMembersOf(const QJsonObject &reply, int groupId, QList<GroupMemberEntity> &members, QString &syncTime);

// Asks the web API for everything changed since times, stores each list with its new time, tells the runtime
// cache of changed friends and groups, then fetches the members of each synchronised group. Blocks the calling
// thread; every request is bounded by the library's web time-out.
SyncEnd syncContacts(const Account &account, const ServerConfig &server, const SyncTimes &times);

} // namespace tivoraSDK::datainit

#define DATAINIT_LOG_INFO(text) tivoraSDK::datainit::logRecord(__FILE__, __LINE__, 0, (text))
#define DATAINIT_LOG_ERROR(text) tivoraSDK::datainit::logRecord(__FILE__, __LINE__, 2, (text))
