#pragma once

// What the library reads from the answers of its web calls, apart from the calls themselves: the message-id
// service's answers and the answers of the user and group look-ups. Each reads a parsed answer (or its bytes) and
// stores, sends and logs nothing, so that tests and the fuzz targets can hand it any answer. The contact
// synchronisation's answers are read by the data initialisation (task/appdatainit_p.h).

#include "cache/dao/friendentity.h"
#include "cache/dao/groupentity.h"
#include "cache/dao/groupmemberentity.h"
#include "webapi/httpsyncrequest.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace tivoraSDK::webanswers {

// The id and time of the message-id service's answer to one request; the empty id when it holds none, or "0".
ResponseMessageId msgIdOf(const QJsonObject &answer);
// Its answer to a batch: the ids in order and the time when its code is 0 (true); ids empty and time as it was
// otherwise.
bool msgIdsOf(const QJsonObject &answer, QList<QString> &ids, qint64 &time);

// The "user" object of a profile answer; empty when the answer has none to offer.
QJsonObject userOfReply(const QByteArray &response);
// The profile values a friend record takes from an answer, whether the record is new or known.
void applyProfile(const QJsonObject &user, FriendEntity &record);
// A friend record of someone who is no friend yet, filled from the answer.
void fillNewFriend(int userId, const QJsonObject &user, FriendEntity &record);

// The group of a group look-up's answer; false (the record untouched) unless its code is 0. A group the user is
// not in comes marked deleted.
bool groupOfReply(const QJsonObject &reply, GroupEntity &group);
// The member of a member look-up's answer; false unless its code is 0. The look-up names no source.
bool memberOfReply(const QJsonObject &reply, GroupMemberEntity &member);

} // namespace tivoraSDK::webanswers
