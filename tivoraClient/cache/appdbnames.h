#pragma once

// Table and column names of the application database, the only names ever formatted into its statements.

#include <QLatin1String>

namespace TivoraDb {

constexpr QLatin1String AppParameters("AppParameters");
constexpr QLatin1String Id("Id");
constexpr QLatin1String KeyName("KeyName");
constexpr QLatin1String KeyValue("KeyValue");
constexpr QLatin1String GroupName("GroupName");
constexpr QLatin1String Note("Note");

constexpr QLatin1String LoginRecord("LoginRecord");
constexpr QLatin1String UserId("UserId");
constexpr QLatin1String UserName("UserName");
constexpr QLatin1String UserPhoto("UserPhoto");
constexpr QLatin1String UserMobile("UserMobile");
constexpr QLatin1String UserSex("UserSex");
constexpr QLatin1String UserSign("UserSign");
constexpr QLatin1String UserArea("UserArea");
constexpr QLatin1String Token("Token");
constexpr QLatin1String ExpiryDate("ExpiryDate");
constexpr QLatin1String LastLoginTime("LastLoginTime");
// patronDesk's LoginRecord columns.
constexpr QLatin1String LoginName("loginName");
constexpr QLatin1String UserPwd("userPwd");

} // namespace TivoraDb
