#pragma once

#include "contactsyncrecordentity.h"
#include "conversationsettingentity.h"
#include "tivorasdk_global.h"

#include <QList>
#include <QString>

// The ConversationSetting table of the logged-in user's message database: per conversation, whether it is
// pinned (since topTime), muted, ended or deleted, and what kind of item it is. The writers run on the
// connection as the database's preparation left it (they do not open it); every operation but
// getLastTimeByItemName holds the message database's mutex for its whole run.
class TIVORASDK_EXPORT ConversationSettingDao
{
public:
    ConversationSettingDao();

    // The setting row of one conversation (deleted ones too); without a row the member keeps what it held.
    const ConversationSettingEntity &getConversationSettingEntity(const QString &conversationId);
    // The time stored for the item in the message database's own ContactSyncRecord table; when that table
    // yields no record at all, the contact database's records are searched; empty when nothing matches.
    QString getLastTimeByItemName(const QString &itemName);
    bool saveConversationSetting(const ConversationSettingEntity &setting);
    // Writes every row and then stamps syncRecord's time on its item, in one transaction. True when at least
    // one row was written; an empty list still stamps the time and answers false.
    bool saveConversationSettingList(const QList<ConversationSettingEntity> &settings,
                                     const ContactSyncRecordEntity &syncRecord);

private:
    ConversationSettingEntity m_conversationSettingEntity;
};
