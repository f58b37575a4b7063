/*
 * Stores custom stickers in im_face and the sequence of their last sync in im_sync_item. A method
 * either passes a lambda to withUserDatabase along with a logging error handler, or holds a
 * ConnectionGuard and catches exceptions itself. Stickers are written through one replace
 * statement and read through one column list, so bindFace and readFace must stay in step with
 * those two strings. Removal only sets del_flag, which leaves each query to decide whether removed
 * rows count.
 */
#include "bimsdk/cache/dao/facedao.h"

#include "bimsdk/cache/dao/daoutil.h"

#include <exception>

namespace Brevanto::IM {

using namespace daoutil;

// The method argument is joined to the neighbouring texts by literal concatenation, so it has to
// be a string literal; a variable does not compile.
#define FACE_LOG(level, method, ...) DAO_LOG(level, "facedao", "Brevanto::IM::FaceDao::" method, __VA_ARGS__)
#define FACE_CATCH(method, e) FACE_LOG(kLogInfo, method, "FaceDao::" method " catch exception %s", (e).what())
// The catch log line of a method, as the error handler of withUserDatabase.
#define FACE_ON_ERROR(method) [](const std::exception &e) { FACE_CATCH(method, e); }

namespace {

const char *const kSyncItemName = "syncCustomEmoji";

const char *const kReplaceFaceSql = "replace into im_face (face_id, face_name, thumb_url, thumb_md5, original_url, "
                                    "original_md5, width, height, top, del_flag, type)values (?,?,?,?,?,?,?,?,?,?,?); ";

// The trailing space lets a caller append its where clause directly. Positions 0 to 10 of this
// list are the indexes used by readFace, and they differ from the field order of FaceRecord:
// thumb_md5 comes before original_url here.
const char *const kFaceColumns = "select face_id, face_name, thumb_url, thumb_md5, original_url, original_md5, width, "
                                 "height, top, del_flag, type from im_face ";

// The eleven values must follow the placeholder order of kReplaceFaceSql, since they are matched
// by position only. Swapping two of the text fields would still compile and would store them in
// each other's columns.
int bindFace(command &cmd, const FaceRecord &f)
{
    return rerun(cmd, f.faceId, f.faceName, f.thumbUrl, f.thumbMd5, f.originalUrl, f.originalMd5, f.width, f.height,
                 f.top, f.delFlag, f.type);
}

void readFace(query::rows &row, FaceRecord &f)
{
    f.faceId = row.get<int>(0);
    f.faceName = row.get<std::string>(1);
    f.thumbUrl = row.get<std::string>(2);
    f.thumbMd5 = row.get<std::string>(3);
    f.originalUrl = row.get<std::string>(4);
    f.originalMd5 = row.get<std::string>(5);
    f.width = row.get<int>(6);
    f.height = row.get<int>(7);
    f.top = row.get<long long>(8);
    f.delFlag = row.get<int>(9);
    f.type = row.get<int>(10);
}

} // namespace

bool FaceDao::saveFace(const FaceRecord &face)
{
    return withUserDatabase(false, FACE_ON_ERROR("saveFace"), [&](database &db) {
        command cmd(db, kReplaceFaceSql);
        return bindFace(cmd, face) == 0;
    });
}

// Saves the batch as a unit with one prepared statement bound again for each sticker. With three
// stickers and a failure on the second, the first is undone and the third is never tried.
bool FaceDao::saveFaceList(const std::list<FaceRecord> &faces)
{
    if (faces.empty())
        return true;
    return withUserDatabase(false, FACE_ON_ERROR("saveFaceList"), [&](database &db) {
        transaction tx(db);
        command cmd(db, kReplaceFaceSql);
        for (const auto &face : faces) {
            if (bindFace(cmd, face) != 0) {
                tx.rollback();
                return false;
            }
        }
        return commitOrRollBack(db, tx);
    });
}

// The lookup does not filter on del_flag, so a removed sticker is found too; a caller that wants
// only present ones has to check face.delFlag.
bool FaceDao::getFace(const std::string &originalMd5, FaceRecord &face)
{
    ConnectionGuard guard(SqlitePool::acquire(kUserPoolName));
    database *db = guard.get();
    if (!db)
        return false;
    try {
        query q(*db, (std::string(kFaceColumns) + "where original_md5 = ? limit 1").c_str());
        bindAll(q, originalMd5);
        for (auto it = q.begin(); it != q.end(); ++it) {
            auto row = *it;
            readFace(row, face);
        }
    } catch (const std::exception &e) {
        FACE_CATCH("getFace", e);
    }
    return true;
}

std::list<FaceRecord> FaceDao::getFaceList()
{
    std::list<FaceRecord> faces;
    withUserDatabase(FACE_ON_ERROR("getFaceList"), [&](database &db) {
        query q(db, (std::string(kFaceColumns) + "where del_flag = 0 order by top desc").c_str());
        for (auto it = q.begin(); it != q.end(); ++it) {
            auto row = *it;
            FaceRecord f;
            readFace(row, f);
            faces.push_back(f);
        }
    });
    return faces;
}

// Removed stickers count as well, because there is no del_flag condition: tops 5 and 7 present and
// 9 removed give 9. On failure top keeps the caller's value.
bool FaceDao::getFaceMaxTop(long long &top)
{
    ConnectionGuard guard(SqlitePool::acquire(kUserPoolName));
    database *db = guard.get();
    if (!db)
        return false;
    try {
        query q(*db, "select max(top) from im_face");
        for (auto it = q.begin(); it != q.end(); ++it)
            top = (*it).get<long long>(0); // NULL of an empty table reads as 0
        return true;
    } catch (const std::exception &e) {
        FACE_CATCH("getFaceMaxTop", e);
    }
    return false;
}

// Success means that the statement ran. The number of changed rows is not checked, so an MD5
// without a row is not reported.
bool FaceDao::setFaceTop(const std::string &originalMd5, long long top)
{
    return withUserDatabase(false, FACE_ON_ERROR("setFaceTop"), [&](database &db) {
        return run(db, "update im_face set top = ? where original_md5 = ?;", top, originalMd5) == 0;
    });
}

bool FaceDao::deleteFace(const std::string &originalMd5)
{
    return withUserDatabase(false, FACE_ON_ERROR("deleteFace"), [&](database &db) {
        // Soft delete: the row stays so that a later save of the same sticker brings it back.
        return run(db, "update im_face set del_flag = 1 where original_md5 = ?;", originalMd5) == 0;
    });
}

// Removed stickers count as absent here, unlike in getFace.
bool FaceDao::checkFaceExists(const std::string &originalMd5)
{
    return withUserDatabase(false, FACE_ON_ERROR("checkFaceExists"), [&](database &db) {
        bool found = false;
        query q(db, "select 1 from im_face where original_md5 = ? and del_flag = 0;");
        bindAll(q, originalMd5);
        for (auto it = q.begin(); it != q.end(); ++it) {
            FACE_LOG(kLogInfo, "checkFaceExists", "checkFaceExists selected");
            found = true;
        }
        return found;
    });
}

bool FaceDao::getLastSyncSequence(long long &sequence)
{
    // When no sequence has been stored the loop body does not run: the result is still true and
    // sequence keeps what the caller put in, so it should be initialised before the call.
    return withUserDatabase(false, FACE_ON_ERROR("getLastSyncSequence"), [&](database &db) {
        query q(db, "select last_sequence from im_sync_item where item_name = ? limit 1;");
        bindAll(q, kSyncItemName);
        for (auto it = q.begin(); it != q.end(); ++it)
            sequence = (*it).get<long long>(0);
        return true;
    });
}

bool FaceDao::setLastSyncSequence(long long sequence)
{
    return withUserDatabase(false, FACE_ON_ERROR("setLastSyncSequence"), [&](database &db) {
        const int rc =
            run(db, "replace into im_sync_item (item_name, last_sequence) values (?,?); ", kSyncItemName, sequence);
        if (rc != 0) {
            FACE_LOG(kLogInfo, "setLastSyncSequence", "FaceDao::setLastSyncSequence ret = %d", rc);
            return false;
        }
        return true;
    });
}

} // namespace Brevanto::IM
