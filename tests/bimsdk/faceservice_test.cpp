// The sticker service against the web API peer and a real user database: request bodies, what is stored once
// the server agreed, the reports and their thread, and the paged synchronisation with its bounded retries.

#include "bimsdk/bimmanager.h"
#include "bimsdk/cache/dao/facedao.h"
#include "bimsdk/service/faceservice.h"
#include "servicetestsupport.h"

using namespace servicetest;
using namespace Brevanto::IM;
using tivora::peers::WebAnswer;

namespace {

constexpr char kAddPath[] = "/v3/emojis/addAccountEmojis";
constexpr char kDeletePath[] = "/v3/emojis/delAccountEmojis";
constexpr char kTopPath[] = "/v3/emojis/updAccountEmojis";
constexpr char kSyncPath[] = "/v3/emojis/syncEmojisList";

// One page of the server's sticker list.
Json::Value page(int firstId, int count, long long maxSequence, bool completed)
{
    // Ids run from firstId, so page(51, 3, 90, true) holds 51 to 53, and a count of 0 gives an
    // empty list. The md5 and the sort value follow from the id, which keeps stickers distinct
    // across pages.
    Json::Value data(Json::objectValue);
    data["maxSequence"] = Json::Int64(maxSequence);
    data["isCompleted"] = completed;
    data["dataList"] = Json::Value(Json::arrayValue);
    for (int i = 0; i < count; ++i) {
        Json::Value sticker;
        sticker["accountEmojisId"] = firstId + i;
        sticker["emojisOriginalImageMd5"] = "md5-" + std::to_string(firstId + i);
        sticker["emojisSort"] = firstId + i;
        sticker["emojisType"] = 3;
        // Every id divisible by 10 is marked removed, so a page of 1 to 50 holds five such
        // stickers.
        sticker["delFlag"] = (firstId + i) % 10 == 0 ? 1 : 0;
        data["dataList"].append(sticker);
    }
    return data;
}

class FaceServiceTest : public ServiceTest
{
protected:
    // Writes straight to the database without a request, so tests can set up stickers and still
    // count only the requests of the call they check. The id is taken from `top`, so give each
    // sticker its own top.
    void storeFace(const std::string &md5, long long top, int delFlag = 0)
    {
        FaceRecord face;
        face.faceId = static_cast<int>(top);
        face.originalMd5 = md5;
        face.top = top;
        face.delFlag = delFlag;
        face.type = 3;
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(FaceDao().saveFace(face));
    }

    BIMManager manager;
    Reports reports;
};

// The id 12 and the sort value 40 exist only in the server's answer. Finding them in both the
// report and the row shows that the sticker is stored from the reply and not before it.
TEST_F(FaceServiceTest, AddFacePostsTheStickerStoresTheServersIdAndTopAndAnswersOnTheRequestWorker)
{
    Json::Value data;
    data["accountEmojisId"] = 12;
    data["emojisSort"] = 40;
    web.setAnswer(kAddPath, WebAnswer::envelope(0, "fine", data));

    // No "bim_face_width": it goes out and is stored as 0.
    manager.addFace(R"({"bim_face_face_name":"cat","bim_face_height":64,"bim_face_original_md5":"om",)"
                    R"("bim_face_original_url":"ou","bim_face_thumb_md5":"tm","bim_face_thumb_url":"tu","other":1})",
                    reports.callback());
    ASSERT_TRUE(reports.waitFor(1));

    const auto requests = web.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, kAddPath);
    // Compared as text, which works because JsonCpp writes object members in sorted order. The
    // unknown member "other" is not passed on, while clientType, emojisType and userId are added
    // by the engine.
    EXPECT_EQ(requests[0].body, R"({"clientType":4,"emojisHeight":64,"emojisName":"cat","emojisOriginalImageMd5":"om",)"
                                R"("emojisOriginalImageUrl":"ou","emojisThumbnailImageMd5":"tm",)"
                                R"("emojisThumbnailImageUrl":"tu","emojisType":3,"emojisWidth":0,"userId":"u1"})");
    const Report report = reports.only();
    EXPECT_EQ(report.code, 0);
    EXPECT_EQ(report.error, "fine");
    // A successful add reports the completed sticker under the bim_face names, not the server's
    // reply. Delete and top hand back the reply instead.
    EXPECT_EQ(report.data, R"({"bim_face_del_flag":0,"bim_face_face_id":12,"bim_face_face_name":"cat",)"
                           R"("bim_face_height":64,"bim_face_original_md5":"om","bim_face_original_url":"ou",)"
                           R"("bim_face_thumb_md5":"tm","bim_face_thumb_url":"tu","bim_face_top":40,)"
                           R"("bim_face_type":3,"bim_face_width":0})");
    EXPECT_EQ(report.thread, requestWorker());
    EXPECT_EQ(rows("select face_id, top, del_flag, type, width, height from im_face where original_md5 = 'om';"),
              (std::vector<std::vector<std::string>>{{"12", "40", "0", "3", "0", "64"}}));
    EXPECT_TRUE(manager.checkFaceExists("om"));
}

// `code` and `error` are what the caller's report must carry, which can differ from the answer
// when the answer cannot be parsed.
struct RefusedAnswer
{
    const char *name;
    WebAnswer answer;
    int code;
    const char *error;
};

// gtest prints the parameter through this operator, so a failure shows the case's name.
std::ostream &operator<<(std::ostream &out, const RefusedAnswer &c)
{
    return out << c.name;
}

class FaceRefused : public FaceServiceTest, public ::testing::WithParamInterface<RefusedAnswer>
{};

// Whatever the server says short of code 0, the store stays as it was and the raw reply comes back.
TEST_P(FaceRefused, AddDeleteAndTopReportTheReplyAndChangeNothing)
{
    storeFace("m1", 5);
    const RefusedAnswer &c = GetParam();
    for (const char *path : {kAddPath, kDeletePath, kTopPath})
        web.setAnswer(path, c.answer);

    // Each call would leave a visible trace if it wrongly touched the store: a row for m2, a
    // del_flag of 1 on m1, or a top of 6 instead of 5.
    manager.addFace(R"({"bim_face_original_md5":"m2"})", reports.callback());
    manager.deleteFace("m1", reports.callback());
    manager.setFaceTop("m1", reports.callback());
    ASSERT_TRUE(reports.waitFor(3));

    const auto requests = web.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // The three paths share one answer, so the reports need no matching to their calls.
        const Report report = reports.all()[i];
        EXPECT_EQ(report.code, c.code) << i;
        EXPECT_EQ(report.error, c.error) << i;
        // A raw answer must come back byte for byte, and an envelope as the text the peer sent. In
        // particular, a refused top request does not get the "top" member that a successful one
        // adds.
        EXPECT_EQ(report.data, c.answer.mode == WebAnswer::Mode::Raw
                                   ? c.answer.body
                                   : tivora::peers::envelopeText(c.answer.code, c.answer.error, c.answer.data))
            << i;
    }
    EXPECT_EQ(rows("select original_md5, top, del_flag from im_face;"),
              (std::vector<std::vector<std::string>>{{"m1", "5", "0"}}));
}

// A server code and its error text pass through unchanged, while a reply that is not JSON becomes
// code 1 with an empty error.
INSTANTIATE_TEST_SUITE_P(Answers, FaceRefused,
                         ::testing::Values(RefusedAnswer{"ServerCode", WebAnswer::envelope(7, "no such sticker"), 7,
                                                         "no such sticker"},
                                           RefusedAnswer{"NotJson", WebAnswer::notJson(), 1, ""}),
                         [](const auto &info) { return std::string(info.param.name); });

// Bad input ends the call silently. The callback is never run, so a caller cannot wait for a
// report to learn of it.
TEST_F(FaceServiceTest, AddFaceWithInputThatIsNotJsonNeitherPostsNorReports)
{
    manager.addFace("{not json", reports.callback());
    manager.addFace(R"({"bim_face_width":"wide"})", reports.callback()); // a member of the wrong type
    requestWorker();
    EXPECT_EQ(web.requestCount(), 0u);
    EXPECT_EQ(reports.size(), 0u);
}

TEST_F(FaceServiceTest, DeleteFaceMarksTheStickerRemovedOnceTheServerAgreed)
{
    storeFace("m1", 5);
    storeFace("m2", 6);
    web.setAnswer(kDeletePath, WebAnswer::envelope(0, "gone"));

    manager.deleteFace("m1", reports.callback());
    ASSERT_TRUE(reports.waitFor(1));

    // The md5 goes out as an array, even for a single sticker.
    EXPECT_EQ(web.requests()[0].body, R"({"clientType":4,"emojisOriginalImageMd5":["m1"],"userId":"u1"})");
    const Report report = reports.only();
    EXPECT_EQ(report.code, 0);
    EXPECT_EQ(report.error, "gone");
    EXPECT_EQ(report.data, tivora::peers::envelopeText(0, "gone", Json::Value(Json::objectValue)));
    // Removal is a mark: the row stays with del_flag 1, and checkFaceExists() and the list pass
    // over it.
    EXPECT_EQ(value("select del_flag from im_face where original_md5 = 'm1';"), "1");
    EXPECT_FALSE(manager.checkFaceExists("m1"));
    EXPECT_TRUE(manager.checkFaceExists("m2"));

    manager.getFaceList(reports.callback());
    ASSERT_TRUE(reports.waitFor(2));
    const Json::Value list = json(reports.all()[1].data);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["bim_face_original_md5"].asString(), "m2");
}

// The stored tops are 3 and 9, so the new one is 9 + 1 = 10, although the 9 belongs to a removed
// sticker. The same 10 must appear in the request, the reply and the row.
TEST_F(FaceServiceTest, SetFaceTopSendsOneAboveTheLargestStoredTopAndAddsItToTheReply)
{
    storeFace("m1", 3);
    storeFace("m2", 9, 1); // removed stickers count too
    web.setAnswer(kTopPath, WebAnswer::envelope(0, "moved"));

    manager.setFaceTop("m1", reports.callback());
    ASSERT_TRUE(reports.waitFor(1));

    EXPECT_EQ(web.requests()[0].body,
              R"({"clientType":4,"list":[{"emojisOriginalImageMd5":"m1","emojisSort":10}],"userId":"u1"})");
    const Report report = reports.only();
    EXPECT_EQ(report.code, 0);
    EXPECT_EQ(report.error, "moved");
    EXPECT_EQ(report.data, R"({"code":0,"data":{},"error":"moved","top":10})");
    EXPECT_EQ(value("select top from im_face where original_md5 = 'm1';"), "10");
}

// With no rows the largest top counts as 0, so 1 is sent. The request goes out even though m1
// itself is not stored.
TEST_F(FaceServiceTest, SetFaceTopWithNoStickerStoredSendsOne)
{
    manager.setFaceTop("m1", reports.callback());
    ASSERT_TRUE(reports.waitFor(1));
    EXPECT_EQ(bodiesOf(kTopPath)[0]["list"][0]["emojisSort"].asInt64(), 1);
}

TEST_F(FaceServiceTest, GetFaceListAnswersNullWithoutStickersAndTheStickersByTopOtherwise)
{
    manager.getFaceList(reports.callback());
    ASSERT_TRUE(reports.waitFor(1));
    // An empty list is reported as JSON null and not as [], with code 0, so callers must accept
    // both null and an array.
    EXPECT_EQ(reports.all()[0].data, "null");
    EXPECT_EQ(reports.all()[0].code, 0);

    storeFace("low", 2);
    storeFace("high", 8);
    storeFace("removed", 9, 1);
    manager.getFaceList(reports.callback());
    ASSERT_TRUE(reports.waitFor(2));
    const Json::Value list = json(reports.all()[1].data);
    // Only 8 and 2 remain, highest first. The removed sticker has the largest top, 9, and would
    // lead the list if it were not filtered out.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["bim_face_original_md5"].asString(), "high");
    EXPECT_EQ(list[1]["bim_face_original_md5"].asString(), "low");
    EXPECT_EQ(reports.all()[1].thread, requestWorker());
}

class FaceSyncTest : public FaceServiceTest
{
protected:
    // These tests call the service directly, since loadFaceFromWeb() gives its outcome as a return
    // value and not through a report.
    std::shared_ptr<FaceService> service = std::make_shared<FaceService>();
};

TEST_F(FaceSyncTest, PagesUntilCompletedStoringEachPageAndItsSequence)
{
    // The first request starts from the stored 4. Its page ends at 70 and is not the last, so the
    // second asks from 70; that page is completed and leaves 90 stored for the next sync.
    ASSERT_TRUE(FaceDao().setLastSyncSequence(4));
    web.queueAnswer(kSyncPath, WebAnswer::envelope(0, "", page(1, 50, 70, false)));
    web.queueAnswer(kSyncPath, WebAnswer::envelope(0, "", page(51, 3, 90, true)));

    EXPECT_TRUE(service->loadFaceFromWeb());

    const auto bodies = bodiesOf(kSyncPath);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(web.requests()[0].body,
              R"({"clientType":4,"emojisType":3,"fromId":"u1","lastSequence":4,"maxLimit":50})");
    EXPECT_EQ(bodies[1]["lastSequence"].asInt64(), 70);
    EXPECT_EQ(number("select count(*) from im_face;"), 53);
    EXPECT_EQ(number("select count(*) from im_face where del_flag = 1;"), 5) << "removed stickers are stored so";
    EXPECT_EQ(value("select last_sequence from im_sync_item where item_name = 'syncCustomEmoji';"), "90");
}

// An empty page is no failure as long as its sequence advances. Without taking over the 20, the
// second request would ask from 0 again and get no further.
TEST_F(FaceSyncTest, AnEmptyPageTakesTheServersSequenceSoThePagingMovesOn)
{
    web.queueAnswer(kSyncPath, WebAnswer::envelope(0, "", page(1, 0, 20, false)));
    web.queueAnswer(kSyncPath, WebAnswer::envelope(0, "", page(1, 2, 30, true)));

    EXPECT_TRUE(service->loadFaceFromWeb());

    const auto bodies = bodiesOf(kSyncPath);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[1]["lastSequence"].asInt64(), 20);
    EXPECT_EQ(number("select count(*) from im_face;"), 2);
}

struct SyncFailure
{
    const char *name;
    WebAnswer answer;
};

std::ostream &operator<<(std::ostream &out, const SyncFailure &c)
{
    return out << c.name;
}

class FaceSyncFailure : public FaceSyncTest, public ::testing::WithParamInterface<SyncFailure>
{};

// A page that cannot be had is asked for again up to the retry limit (two here), then the sync fails.
TEST_P(FaceSyncFailure, IsRetriedUpToTheLimitThenTheSyncFails)
{
    // setAnswer() keeps giving the same answer, whereas queued answers are used one by one, so
    // each retry meets the same failure. One first try and two retries make the three requests.
    web.setAnswer(kSyncPath, GetParam().answer);
    EXPECT_FALSE(service->loadFaceFromWeb());
    const auto bodies = bodiesOf(kSyncPath);
    ASSERT_EQ(bodies.size(), 3u);
    // A failed page must not move the position, so each attempt asks from 0 again and no sequence
    // row is written.
    for (const auto &body : bodies)
        EXPECT_EQ(body["lastSequence"].asInt64(), 0);
    EXPECT_EQ(number("select count(*) from im_sync_item where item_name = 'syncCustomEmoji';"), 0);
}

// The last case has code 0 and is well formed, but it is empty, not completed and still at
// sequence 0. The next request would be identical, so it counts as a failure; otherwise the paging
// could loop without end.
INSTANTIATE_TEST_SUITE_P(
    Pages, FaceSyncFailure,
    ::testing::Values(SyncFailure{"NotJson", WebAnswer::notJson()}, SyncFailure{"Dropped", WebAnswer::drop()},
                      SyncFailure{"ServerCode", WebAnswer::envelope(3, "busy")},
                      SyncFailure{"EmptyWithoutProgress", WebAnswer::envelope(0, "", page(1, 0, 0, false))}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FaceSyncTest, ARefusedStoreIsRetriedAndTheSequenceStaysWhereItWas)
{
    // The trigger makes SQLite abort each insert, so the page arrives intact but cannot be stored.
    // Saving its sequence of 10 anyway would make the next sync start past stickers that were
    // never stored.
    exec("create trigger refuse before insert on im_face begin select raise(abort, 'refused'); end;");
    web.setAnswer(kSyncPath, WebAnswer::envelope(0, "", page(1, 2, 10, true)));
    EXPECT_FALSE(service->loadFaceFromWeb());
    EXPECT_EQ(bodiesOf(kSyncPath).size(), 3u);
    EXPECT_EQ(number("select count(*) from im_sync_item where item_name = 'syncCustomEmoji';"), 0);
}

// Unlike a dropped or refused page, a member of the wrong type is not retried: there is one
// request, the sync returns false and nothing of the page is stored.
TEST_F(FaceSyncTest, AMemberOfTheWrongTypeEndsTheSyncWithFalse)
{
    Json::Value data = page(1, 1, 10, true);
    data["dataList"][0]["emojisSort"] = "first";
    web.setAnswer(kSyncPath, WebAnswer::envelope(0, "", data));
    EXPECT_FALSE(service->loadFaceFromWeb());
    EXPECT_EQ(bodiesOf(kSyncPath).size(), 1u);
    EXPECT_EQ(number("select count(*) from im_face;"), 0);
}

} // namespace
