#pragma once

#include "contactsyncrecordentity.h"
#include "fansattentionentity.h"
#include "tivorasdk_global.h"

#include <QList>

// The FansAttention table of the logged-in user's contact database: one row per user, with the attention
// values the incremental synchronisation delivers for strangers ("strangerLastUpdateTime").
//
// Every operation holds the contact database's mutex for its whole run, so it must not be called by code that
// holds it. Failures are reported in the short form.
class TIVORASDK_EXPORT FansAttentionDao
{
public:
    FansAttentionDao();

    // Appends every row, by user name, to what the list holds already: a second call on the same object lists
    // every row twice. Without a usable database the list stays as it was.
    const QList<FansAttentionEntity> &getFansAttentionList();
    // Writes every entry and then stamps syncRecord's time on its item, in one transaction. True when committed
    // with at least one entry; an empty list still stamps the time and answers false.
    bool saveFansAttentionList(const QList<FansAttentionEntity> &list, const ContactSyncRecordEntity &syncRecord);

private:
    QList<FansAttentionEntity> m_fansAttentionList;
};
