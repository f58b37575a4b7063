#pragma once

// The accounts that logged in on this computer, one LoginRecord row per user id, used to offer the last
// account at the next start.
//
// No token is ever stored: the Token column stays empty whatever the record holds, since the stored-account
// login asks the phone for a fresh signature.

#include "cache/dao/loginrecordentity.h"

#include <QString>

class LoginRecordDao
{
public:
    LoginRecordDao() = default;

    // The statement that creates the LoginRecord table (run by TivoraAppDatabase::init()).
    static QString createTableSql();

    // Writes or replaces the row of the record's user.
    bool saveLoginRecord(const LoginRecordEntity &record);
    // The row with the latest LastLoginTime, read into this object's record; the record as it was (for a new
    // object the defaults, user id "0") when nothing was read.
    const LoginRecordEntity &getLastLoginRecord();
#ifdef TIVORA_PATRONDESK
    // patronDesk: removes the rows of the agent with this login name (an agent who is not to be remembered);
    // true when the statement ran, also when there was none.
    bool deleteLoginRecord(const QString &loginName);
#else
    const LoginRecordEntity &getLoginRecordById(QString userId);
    // Clears the stored token of the user (the token itself is not kept); true when the statement ran.
    bool updateUserToken(QString userId, const QString &token);
#endif

private:
    LoginRecordEntity m_loginRecord;
};
