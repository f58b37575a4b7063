#pragma once

// The records the runtime cache's signals carry. Queued connections copy their arguments, so each record and
// each list of records must be known to Qt's meta-type system under the name the signals use;
// registerCacheMetaTypes() does that before the cache makes its connections.

#include "cache/dao/chatmsgentity.h"
#include "cache/dao/conversationentity.h"
#include "cache/dao/conversationview.h"
#include "cache/dao/friendentity.h"
#include "cache/dao/groupentity.h"
#include "cache/dao/groupmemberentity.h"
#include "cache/dao/loginrecordentity.h"
#include "cache/messagemodel.h"
#include "tivorasdk_global.h"

#include <QMetaType>

Q_DECLARE_METATYPE(ChatMsgEntity)
Q_DECLARE_METATYPE(ConversationEntity)
Q_DECLARE_METATYPE(ConversationView)
Q_DECLARE_METATYPE(FriendEntity)
Q_DECLARE_METATYPE(GroupEntity)
Q_DECLARE_METATYPE(GroupMemberEntity)
Q_DECLARE_METATYPE(tivoraSDK::LoginRecordEntity)
Q_DECLARE_METATYPE(tivoraSDK::MessageModel)

namespace tivoraSDK {

// Registers the records, their lists and the model pointers the cache's signals carry, and the enum types of
// the models' change signals. Safe to call more than
// once.
TIVORASDK_EXPORT void registerCacheMetaTypes();

} // namespace tivoraSDK
