#pragma once

#include "loginrecordentity.h"
#include "tivorasdk_global.h"

#include <QString>
#include <QVariantList>

namespace tivoraSDK {

// The LoginRecord table of the application database: one row per account that has logged in on this machine.
// Every call opens its own connection to tv.db and releases it before returning, holding the application
// database's mutex throughout. The login token is never written: saves store no token and updateUserToken()
// clears one that an older version may have left.
//
// The client's own LoginRecord table keeps UserId as text; these statements bind the id as a number, which
// SQLite compares and stores as text in such a table, so both layouts are read and written.
class TIVORASDK_EXPORT LoginRecordDao
{
public:
    LoginRecordDao();

    // The record with the latest LastLoginTime; without one the member keeps what it held.
    const LoginRecordEntity &getLastLoginRecord();
    // The record of one user; without one the member keeps what it held.
    const LoginRecordEntity &getLoginRecordById(int userId);
    // Inserts the record or replaces the user's whole row.
    bool saveLoginRecord(const LoginRecordEntity &record);
    // True when the statement ran (also when the user has no record).
    bool updateUserToken(int userId, const QString &token);

private:
    const LoginRecordEntity &readRecord(const char *function, const char *title, const QString &where,
                                        const QVariantList &values);

    LoginRecordEntity m_loginRecordEntity;
};

} // namespace tivoraSDK
