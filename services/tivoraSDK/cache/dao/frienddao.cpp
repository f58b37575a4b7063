/*
 * Stores friends and friend applications in two tables of the contact database. Each table has a
 * column list, a value list in the same order and a row reader that goes by name, and the reads
 * and writes share them. Some friend operations take the lock first and pass through reopen(),
 * while most of the others leave locking and opening to the daoutil helpers. Accepting an
 * application changes both tables in one transaction, and deleting a friend only sets a mark that
 * isDeletedFriend() looks for.
 */
#include "frienddao.h"

#include "cache/cachetables.h"
#include "cache/tivoracontactdatabase.h"
#include "daoutil.h"

#include <QDebug>

using tivoraSDK::daoutil::DatabaseLock;
namespace daoutil = tivoraSDK::daoutil;
using daoutil::text;
using F = FriendTable;
using A = NewFriendApplyTable;

namespace {

// This list serves the select as well as the insert, so a new column also needs a value in
// friendValues(), a higher mark count in friendInsert() and a line in readFriend().
QString friendColumns()
{
    return daoutil::columns({F::ColumnUserId, F::ColumnUserName, F::ColumnUserPinyinCode, F::ColumnUserPhoto,
                             F::ColumnUserRemark, F::ColumnRelationType, F::ColumnRelationDelType, F::ColumnCreateTime,
                             F::ColumnSex, F::ColumnProvince, F::ColumnCity, F::ColumnMobile, F::ColumnUserSign,
                             F::ColumnBirthday, F::ColumnFavorite, F::ColumnDelFlag, F::ColumnUserSource,
                             F::ColumnSourceGroup});
}

// REPLACE drops a row that collides on a unique key and writes a new one, so every column then
// comes from the entity, DelFlag included: saving with delFlag 0 over a row marked deleted clears
// the mark. The 18 must equal the number of columns and values, or the statement fails.
QString friendInsert()
{
    return QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
        .arg(F::TableName, friendColumns(), daoutil::placeholders(18));
}

// Values are bound by position, in the order of friendColumns(). An unset name or city goes
// through text() and is stored as '', not NULL.
QVariantList friendValues(const FriendEntity &f)
{
    return {f.userId(),          text(f.userName()),   text(f.userPinyinCode()),
            text(f.userPhoto()), text(f.userRemark()), f.relationType(),
            f.relationDelType(), f.createTime(),       f.sex(),
            text(f.province()),  text(f.city()),       text(f.mobile()),
            text(f.userSign()),  f.birthday(),         text(f.favorite()),
            f.delFlag(),         f.userSource(),       f.sourceGroup()};
}

// Fields are looked up by column name, so the order of the select list does not matter here. A
// column left out of the select would yield an invalid value, read as 0 or an empty text.
FriendEntity readFriend(const QSqlQuery &query)
{
    FriendEntity f;
    f.setUserId(query.value(F::ColumnUserId).toInt());
    f.setUserName(query.value(F::ColumnUserName).toString());
    f.setUserPinyinCode(query.value(F::ColumnUserPinyinCode).toString());
    f.setUserPhoto(query.value(F::ColumnUserPhoto).toString());
    f.setUserRemark(query.value(F::ColumnUserRemark).toString());
    f.setRelationType(query.value(F::ColumnRelationType).toInt());
    f.setRelationDelType(query.value(F::ColumnRelationDelType).toInt());
    f.setCreateTime(query.value(F::ColumnCreateTime).toDateTime());
    f.setSex(query.value(F::ColumnSex).toInt());
    f.setProvince(query.value(F::ColumnProvince).toString());
    f.setCity(query.value(F::ColumnCity).toString());
    f.setMobile(query.value(F::ColumnMobile).toString());
    f.setUserSign(query.value(F::ColumnUserSign).toString());
    f.setBirthday(query.value(F::ColumnBirthday).toDateTime());
    f.setFavorite(query.value(F::ColumnFavorite).toString());
    f.setDelFlag(query.value(F::ColumnDelFlag).toInt());
    f.setUserSource(query.value(F::ColumnUserSource).toInt());
    f.setSourceGroup(query.value(F::ColumnSourceGroup).toInt());
    return f;
}

QString applyColumns()
{
    return daoutil::columns({A::ColumnApplyUserId, A::ColumnApplyUserName, A::ColumnApplyUserPhoto,
                             A::ColumnAuditStatus, A::ColumnApplyTime, A::ColumnFriendMemo, A::ColumnFriendSource,
                             A::ColumnApplyRemark, A::ColumnSex, A::ColumnProvince, A::ColumnCity, A::ColumnSourceGroup,
                             A::ColumnSourceGroupName, A::ColumnIsReaded});
}

// The 14 marks stand for the 14 names in applyColumns() and the 14 values in applyValues(); the
// three change together.
QString applyInsert()
{
    return QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
        .arg(A::TableName, applyColumns(), daoutil::placeholders(14));
}

// In column order, which differs from the entity's field order.
QVariantList applyValues(const NewFriendApplyEntity &a)
{
    return {
        a.applyUserId(),      text(a.applyUserName()), text(a.applyUserPhoto()),  a.auditStatus(), a.applyTime(),
        text(a.friendMemo()), a.friendSource(),        text(a.applyRemark()),     a.sex(),         text(a.province()),
        text(a.city()),       text(a.sourceGroup()),   text(a.sourceGroupName()), a.isReaded()};
}

// SourceGroup is read as text here, whereas the same-named column of a friend is read as a number,
// so the two readers cannot share that line.
NewFriendApplyEntity readApply(const QSqlQuery &query)
{
    NewFriendApplyEntity a;
    a.setApplyUserId(query.value(A::ColumnApplyUserId).toInt());
    a.setApplyUserName(query.value(A::ColumnApplyUserName).toString());
    a.setApplyUserPhoto(query.value(A::ColumnApplyUserPhoto).toString());
    a.setAuditStatus(query.value(A::ColumnAuditStatus).toInt());
    a.setApplyTime(query.value(A::ColumnApplyTime).toDateTime());
    a.setFriendMemo(query.value(A::ColumnFriendMemo).toString());
    a.setFriendSource(query.value(A::ColumnFriendSource).toInt());
    a.setApplyRemark(query.value(A::ColumnApplyRemark).toString());
    a.setSex(query.value(A::ColumnSex).toInt());
    a.setProvince(query.value(A::ColumnProvince).toString());
    a.setCity(query.value(A::ColumnCity).toString());
    a.setSourceGroup(query.value(A::ColumnSourceGroup).toString());
    a.setSourceGroupName(query.value(A::ColumnSourceGroupName).toString());
    a.setIsReaded(query.value(A::ColumnIsReaded).toBool());
    return a;
}

// The friend reads and saves reopen a connection found closed, and report that they had to, and when it stays
// closed, that it did not open.
bool reopen(DatabaseLock &lock, const char *function)
{
    // This check comes first because handle() goes through the database pointer, which is null
    // while no user is bound.
    if (!lock.database()) {
        qWarning() << function << "_db is null";
        return false;
    }
    // Both the wrapper and its Qt connection have to say they are open; if either does not,
    // opening is tried below.
    if (lock.database()->isOpen() && lock.handle().isOpen())
        return true;
    TVSDK_DAO_REPORT_TEXT(function, QString::fromLatin1(function) + QStringLiteral(" _db is close"));
    if (lock.open())
        return true;
    TVSDK_DAO_REPORT_TEXT(function, QString::fromLatin1(function) + QStringLiteral(" _db open fail"));
    return false;
}

} // namespace

FriendDao::FriendDao() = default;

const FriendEntity &FriendDao::getFriendEntityById(int userId)
{
    // Starts as a default entity, which is what the caller gets for an unknown id, a failed read
    // or a connection that stays closed, and not the friend of an earlier call.
    FriendEntity found;
    {
        DatabaseLock lock(TivoraContactDatabase::instance());
        // The read gets the lock object and not the database owner, which selects the overload
        // that does not take the mutex a second time.
        if (reopen(lock, "FriendDao::getFriendEntityById"))
            TVSDK_DAO_READ(
                lock, "FriendDao::getFriendEntityById", &daoutil::reportError, "FriendDao::getFriendEntityById error",
                QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(friendColumns(), F::TableName, F::ColumnUserId),
                QVariantList{userId}, [&found](const QSqlQuery &query) { found = readFriend(query); });
    }
    // The block above has ended, so the mutex covers only the database work. The next lookup
    // overwrites this member, so a caller comparing two friends has to copy the first.
    m_friendEntity = found;
    return m_friendEntity;
}

const QList<FriendEntity> &FriendDao::getFriendList()
{
    // Cleared before the connection is checked, so a failed read gives an empty list and not the
    // previous one.
    m_friendList.clear();
    qDebug() << "FriendDao::getFriendList";
    DatabaseLock lock(TivoraContactDatabase::instance());
    // The select does not filter on DelFlag: friends marked by deleteFriend() are listed too, and
    // only their delFlag() tells them apart.
    if (reopen(lock, "FriendDao::getFriendList"))
        TVSDK_DAO_READ(
            lock, "FriendDao::getFriendList", &daoutil::reportError, "FriendDao::getFriendList error",
            QStringLiteral("SELECT %1 FROM %2 order by %3").arg(friendColumns(), F::TableName, F::ColumnUserPinyinCode),
            QVariantList(), [this](const QSqlQuery &query) { m_friendList.append(readFriend(query)); });
    return m_friendList;
}

bool FriendDao::saveFriend(const FriendEntity &friendEntity)
{
    DatabaseLock lock(TivoraContactDatabase::instance());
    if (!reopen(lock, "FriendDao::saveFriend"))
        return false;
    QSqlQuery query(lock.handle());
    if (!daoutil::run(query, friendInsert(), friendValues(friendEntity))) {
        TVSDK_DAO_REPORT("FriendDao::saveFriend", "FriendDao::saveFriend error", query.lastError());
        return false;
    }
    return true;
}

bool FriendDao::saveFriendList(const QList<FriendEntity> &friendList, const ContactSyncRecordEntity &syncRecord)
{
    DatabaseLock lock(TivoraContactDatabase::instance());
    if (!reopen(lock, "FriendDao::saveFriendList"))
        return false;
    // The stamp runs after the last row in the same transaction, so a new sync time is never
    // stored for rows that were rolled back. An empty list still writes the stamp and answers true
    // once committed.
    return TVSDK_DAO_WRITE_LIST(lock.handle(), "FriendDao::saveFriendList", &daoutil::reportError,
                                "FriendDao::saveFriendList error", friendInsert(), friendList, friendValues,
                                daoutil::syncStamp("FriendDao::saveFriendList error2", syncRecord));
}

bool FriendDao::saveFriendAcceptedReply(const FriendEntity &friendEntity)
{
    // Stores the friend and sets the audit status of the application from the same user to 1: for
    // userId 42, the row whose ApplyUserId is 42. If the update fails, the friend row is rolled
    // back too. An update that matches no application still counts as success, so the friend is
    // kept.
    return TVSDK_DAO_WRITE_ALL(
        TivoraContactDatabase::instance(), "FriendDao::saveFriendAcceptedReply",
        {{"FriendDao::saveFriendAcceptedReply error1", friendInsert(), friendValues(friendEntity)},
         {"FriendDao::saveFriendAcceptedReply error2",
          QStringLiteral("UPDATE %1 SET %2 = 1 WHERE %3 = ?")
              .arg(A::TableName, A::ColumnAuditStatus, A::ColumnApplyUserId),
          {friendEntity.userId()}}});
}

bool FriendDao::deleteFriend(int userId)
{
    // The row stays in the table with DelFlag 1, which keeps the friend's name and photo readable.
    // True means that the statement ran, even when no row has this id.
    return TVSDK_DAO_WRITE(
        TivoraContactDatabase::instance(), "FriendDao::deleteFriend", "FriendDao::deleteFriend error",
        QStringLiteral("UPDATE %1 SET %2 = 1 WHERE %3 = ?").arg(F::TableName, F::ColumnDelFlag, F::ColumnUserId),
        QVariantList{userId});
}

bool FriendDao::isDeletedFriend(int userId)
{
    // An unknown id and a failed read both give a count of 0 and so answer false; false alone does
    // not prove that the friend exists.
    return TVSDK_DAO_COUNT(TivoraContactDatabase::instance(), "FriendDao::isDeletedFriend",
                           "FriendDao::isDeletedFriend error",
                           QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = 1 and %3 = ?")
                               .arg(F::TableName, F::ColumnDelFlag, F::ColumnUserId),
                           QVariantList{userId}) >= 1;
}

NewFriendApplyEntity FriendDao::getNewFriendApplyById(int applyUserId)
{
    qDebug() << "FriendDao::getNewFriendApplyById friendId:" << applyUserId;
    // Returned by value, so unlike the friend lookup the result is not touched by later calls. It
    // stays a default entity when no row matches or the read fails.
    NewFriendApplyEntity apply;
    TVSDK_DAO_READ(
        TivoraContactDatabase::instance(), "FriendDao::getNewFriendApplyById", &daoutil::reportError,
        "FriendDao::getNewFriendApplyById error",
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(applyColumns(), A::TableName, A::ColumnApplyUserId),
        QVariantList{applyUserId}, [&apply](const QSqlQuery &query) { apply = readApply(query); });
    return apply;
}

const QList<NewFriendApplyEntity> &FriendDao::getNewFriendApplyList()
{
    // Emptied before the read, so rows do not pile up over repeated calls and a failure leaves an
    // empty list. The returned reference sees the next refill.
    m_newFriendApplyList.clear();
    qDebug() << "FriendDao::getNewFriendApplyList";
    TVSDK_DAO_READ(
        TivoraContactDatabase::instance(), "FriendDao::getNewFriendApplyList", &daoutil::reportError,
        "FriendDao::getNewFriendApplyList error",
        QStringLiteral("SELECT %1 FROM %2 order by %3").arg(applyColumns(), A::TableName, A::ColumnApplyUserId),
        QVariantList(), [this](const QSqlQuery &query) { m_newFriendApplyList.append(readApply(query)); });
    return m_newFriendApplyList;
}

bool FriendDao::saveNewFriendApply(const NewFriendApplyEntity &apply)
{
    return TVSDK_DAO_WRITE(TivoraContactDatabase::instance(), "FriendDao::saveNewFriendApply",
                           "FriendDao::saveNewFriendApply error", applyInsert(), applyValues(apply));
}

bool FriendDao::saveNewFriendApply(const NewFriendApplyEntity &apply, const FriendEntity &applicant)
{
    // The application and the applicant's friend row are written together: if the second insert
    // fails, the first is undone and the report carries the error2 head.
    return TVSDK_DAO_WRITE_ALL(TivoraContactDatabase::instance(), "FriendDao::saveNewFriendApply",
                               {{"FriendDao::saveNewFriendApply error1", applyInsert(), applyValues(apply)},
                                {"FriendDao::saveNewFriendApply error2", friendInsert(), friendValues(applicant)}});
}

bool FriendDao::saveNewFriendApplyList(const QList<NewFriendApplyEntity> &applyList)
{
    DatabaseLock lock(TivoraContactDatabase::instance());
    if (!lock.open())
        return false;
    QSqlQuery query(lock.handle());
    const QString sql = applyInsert();
    // Each insert stands alone, with no Transaction around the loop: if the third of five fails,
    // the first two stay stored and the last two are not tried.
    for (const NewFriendApplyEntity &apply : applyList) {
        if (!daoutil::run(query, sql, applyValues(apply))) {
            TVSDK_DAO_REPORT("FriendDao::saveNewFriendApplyList", "FriendDao::saveNewFriendApplyList error2",
                             query.lastError());
            return false;
        }
    }
    // An empty list runs no statement and answers false, so true means that at least one
    // application was written.
    return !applyList.isEmpty();
}

bool FriendDao::deleteNewFriendApplyList(QList<QString> applyUserIds)
{
    const char *function = "FriendDao::deleteNewFriendApplyList";
    QVariantList ids;
    // The ids arrive as decimal texts and are all converted before the database is touched, so a
    // single entry that is not a number refuses the whole call and deletes nothing.
    if (!daoutil::idValues(applyUserIds, ids, function))
        return false;
    // Built per slice, since the number of marks varies: n = 2 gives "in (?,?)".
    const auto sql = [](int n) {
        return QStringLiteral("DELETE FROM %1 WHERE %2 in (%3) ")
            .arg(A::TableName, A::ColumnApplyUserId, daoutil::placeholders(n));
    };
    // With at most 500 values per slice, 1200 distinct ids take at least three deletes, all in one
    // transaction, so a failing slice restores the rows of the earlier ones. An empty list runs no
    // delete and still answers true once the transaction commits.
    return TVSDK_DAO_WRITE_ALL(TivoraContactDatabase::instance(), function,
                               {daoutil::listStep("FriendDao::deleteNewFriendApplyList error2", sql, {}, ids)});
}
