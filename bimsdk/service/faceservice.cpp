// FaceService: adding, removing, pinning, listing and synchronising the user's custom stickers.

#include "bimsdk/service/faceservice.h"

#include "bimsdk/cache/dao/facedao.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/jsontext.h"
#include "bimsdk/logtext.h"
#include "bimsdk/network/webapi/facewebapi.h"
#include "bimsdk/network/webapi/response/httpresponse.h"
#include "bimsdk/sdkcontext.h"
#include "bimsdk/service/completion.h"
#include "bimsdk/service/pageretries.h"
#include "bimsdk/service/webanswers.h"
#include "bimsdk/threadpool.h"

#include <json/json.h>

namespace Brevanto::IM {

namespace webanswers {

// Turns a sticker as the server names its fields into the stored record. Missing keys read as 0 or
// an empty string; a value that cannot be converted throws, which loadFaceFromWeb catches around
// the whole page.
FaceRecord faceOfServerSticker(const Json::Value &sticker)
{
    FaceRecord face;
    face.faceId = sticker["accountEmojisId"].asInt();
    face.faceName = sticker["emojisName"].asString();
    face.thumbUrl = sticker["emojisThumbnailImageUrl"].asString();
    face.thumbMd5 = sticker["emojisThumbnailImageMd5"].asString();
    face.originalUrl = sticker["emojisOriginalImageUrl"].asString();
    face.originalMd5 = sticker["emojisOriginalImageMd5"].asString();
    face.width = sticker["emojisWidth"].asInt();
    face.height = sticker["emojisHeight"].asInt();
    face.top = sticker["emojisSort"].asInt64();
    face.delFlag = sticker["delFlag"].asInt();
    face.type = sticker["emojisType"].asInt();
    return face;
}

} // namespace webanswers

namespace {

// Every sticker the service adds is of this type.
constexpr int kCustomStickerType = 3;
// Sent as maxLimit with each synchronisation request. The loop does not compare the number of
// stickers received with it; only the server's isCompleted flag ends the paging.
constexpr int kSyncPageSize = 50;

// Gives the client type as a JSON number. The cast to uint8_t keeps the low eight bits, and the
// one to Json::UInt selects the unsigned integer constructor of Json::Value.
Json::Value clientType()
{
    return Json::UInt(static_cast<uint8_t>(SdkContext::instance().clientType()));
}

// The sticker object the client sees.
Json::Value stickerObject(const FaceRecord &face)
{
    // These keys are the ones addFace reads from the client, so a sticker listed here can be
    // handed back in the same form. A renamed key has to change in both places.
    Json::Value sticker(Json::objectValue);
    sticker["bim_face_del_flag"] = face.delFlag;
    sticker["bim_face_face_id"] = face.faceId;
    sticker["bim_face_face_name"] = face.faceName;
    sticker["bim_face_height"] = face.height;
    sticker["bim_face_original_md5"] = face.originalMd5;
    sticker["bim_face_original_url"] = face.originalUrl;
    sticker["bim_face_thumb_md5"] = face.thumbMd5;
    sticker["bim_face_thumb_url"] = face.thumbUrl;
    // The cast names the 64-bit constructor; without it a long long can be ambiguous on platforms
    // where Json::Int64 is a different type.
    sticker["bim_face_top"] = Json::Int64(face.top);
    sticker["bim_face_type"] = face.type;
    sticker["bim_face_width"] = face.width;
    return sticker;
}

using FaceCall = void (FaceWebApi::*)(const std::string &body, std::string &response);

// Posts a sticker request; true when the server answered code 0, with the reply in response. Otherwise the
// caller has had the raw reply: code 1 when it was not readable, the server's code and error when refused.
bool postAccepted(FaceWebApi &webApi, FaceCall call, const Json::Value &request, const BIMCommCallback &callback,
                  const char *where, HttpResponse &response)
{
    // On false the callback has already been completed, so a caller must return without completing
    // it again. On true nothing has been reported yet, and the caller owes the answer.
    std::string reply;
    (webApi.*call)(writeCompactJsonEscaped(request), reply);
    response.setBody(reply);
    if (!response.parseMessage()) {
        complete(callback, 1, std::string(), reply, where);
        return false;
    }
    if (response.getCode() != 0) {
        complete(callback, response.getCode(), response.getError(), reply, where);
        return false;
    }
    return true;
}

} // namespace

// Both helpers live as long as the service and are shared by the posted requests and the calls
// made on the caller's thread. Replies are not shared: each operation parses into an HttpResponse
// of its own.
FaceService::FaceService()
    : m_faceWebApi(std::make_shared<FaceWebApi>())
    , m_faceDao(std::make_shared<FaceDao>())
{}

// Builds the record from the client's JSON, sends it, and fills in the id and the sort value from
// the server's answer before storing. The record goes to the store after the server's acceptance
// because those two values do not exist earlier.
void FaceService::addFace(const std::string &faceJson, const BIMCommCallback &callback)
{
    auto self = shared_from_this();
    ThreadPool::instance().enqueue([self, faceJson, callback] {
        Json::Value input;
        std::string errors;
        if (!readJson(faceJson, input, errors)) {
            BIMLOG_ERROR("FaceService::addFace parse json error = %s", errors.c_str());
            return;
        }
        try {
            // Reading through a const reference matters: the non-const operator[] of JsonCpp would
            // insert a null member for every key that is missing, while the const one just returns
            // null.
            const Json::Value &given = input;
            FaceRecord face;
            face.faceName = given["bim_face_face_name"].asString();
            face.thumbMd5 = given["bim_face_thumb_md5"].asString();
            face.thumbUrl = given["bim_face_thumb_url"].asString();
            face.originalMd5 = given["bim_face_original_md5"].asString();
            face.originalUrl = given["bim_face_original_url"].asString();
            face.width = given["bim_face_width"].asInt();
            face.height = given["bim_face_height"].asInt();
            // The type is fixed here and in the request; a bim_face_type in the client's JSON is
            // ignored.
            face.type = kCustomStickerType;

            Json::Value request(Json::objectValue);
            request["userId"] = SdkContext::instance().userId();
            request["emojisName"] = face.faceName;
            request["emojisThumbnailImageMd5"] = face.thumbMd5;
            request["emojisThumbnailImageUrl"] = face.thumbUrl;
            request["emojisOriginalImageMd5"] = face.originalMd5;
            request["emojisOriginalImageUrl"] = face.originalUrl;
            request["emojisWidth"] = face.width;
            request["emojisHeight"] = face.height;
            request["emojisType"] = kCustomStickerType;
            request["clientType"] = clientType();
            BIMLOG_INFO("FaceService::addFace data,json: %s", describeJson(request).c_str());
            HttpResponse response;
            if (!postAccepted(*self->m_faceWebApi, &FaceWebApi::addFace, request, callback, "FaceService::addFace",
                              response))
                return;
            const Json::Value &data = response.getRoot()["data"];
            // The client's own values for these two, if it sent any, were never read; the server
            // decides both.
            face.faceId = data["accountEmojisId"].asInt();
            face.top = data["emojisSort"].asInt64();
            // The server already has the sticker, so a failed save is logged and the client is
            // still answered with code 0 and the sticker.
            if (!self->m_faceDao->saveFace(face))
                BIMLOG_ERROR("FaceService::addFace data base error!");
            complete(callback, 0, response.getError(), writeCompactJsonEscaped(stickerObject(face)),
                     "FaceService::addFace");
        } catch (const std::exception &e) {
            BIMLOG_ERROR("FaceService::addFace json exception %s", e.what());
        }
    });
}

// Removes the sticker on the server first and then in the store. A refusal leaves the stored
// sticker as it is; after acceptance the client gets the server's reply text unchanged.
void FaceService::deleteFace(const std::string &originalMd5, const BIMCommCallback &callback)
{
    auto self = shared_from_this();
    ThreadPool::instance().enqueue([self, originalMd5, callback] {
        Json::Value request(Json::objectValue);
        request["userId"] = SdkContext::instance().userId();
        // Appending to the new null member makes it an array, so a single MD5 is sent as a list
        // with one element.
        request["emojisOriginalImageMd5"].append(originalMd5);
        request["clientType"] = clientType();
        HttpResponse response;
        if (!postAccepted(*self->m_faceWebApi, &FaceWebApi::deleteFace, request, callback, "FaceService::deleteFace",
                          response))
            return;
        if (!self->m_faceDao->deleteFace(originalMd5))
            BIMLOG_ERROR("FaceService::deleteFace data base error!");
        complete(callback, 0, response.getError(), response.body(), "FaceService::deleteFace");
    });
}

// Picks the new top value locally, has the server accept it, stores it, and returns the server's
// answer with that value added.
void FaceService::setFaceTop(const std::string &originalMd5, const BIMCommCallback &callback)
{
    auto self = shared_from_this();
    ThreadPool::instance().enqueue([self, originalMd5, callback] {
        long long top = 0;
        // If the largest stored top is 7, the sticker gets 8; if it cannot be read, counting
        // starts at 0 and the sticker gets 1.
        if (!self->m_faceDao->getFaceMaxTop(top))
            top = 0;
        ++top;
        Json::Value entry(Json::objectValue);
        entry["emojisOriginalImageMd5"] = originalMd5;
        entry["emojisSort"] = Json::Int64(top);
        Json::Value request(Json::objectValue);
        request["userId"] = SdkContext::instance().userId();
        // The server takes a list of stickers with their sort values; this request fills it with
        // one.
        request["list"].append(entry);
        request["clientType"] = clientType();
        HttpResponse response;
        if (!postAccepted(*self->m_faceWebApi, &FaceWebApi::setFaceTop, request, callback, "FaceService::setFaceTop",
                          response))
            return;
        // A reference into response, which therefore has to stay alive and keep its body until the
        // last use below.
        const std::string &reply = response.body();
        // Stored before the answer is parsed again, so the new position is kept even if the
        // parsing below fails.
        if (!self->m_faceDao->setFaceTop(originalMd5, top))
            BIMLOG_ERROR("FaceService::setFaceTop data base error!");
        Json::Value answer;
        std::string errors;
        // The text is parsed a second time to get a copy that can be changed. The object check is
        // needed because setting a key on an array or a plain value throws in JsonCpp.
        if (!readJson(reply, answer, errors) || !answer.isObject()) {
            BIMLOG_ERROR("FaceService::setFaceTop parse json error = %s", errors.c_str());
            // Code 2 comes after the server accepted the change: it says only that top could not
            // be added to the reply, which is passed on as received.
            complete(callback, 2, response.getError(), reply, "FaceService::setFaceTop");
            return;
        }
        // Tells the client the value chosen above, so it can order its own list without fetching
        // it again.
        answer["top"] = Json::Int64(top);
        complete(callback, 0, response.getError(), writeCompactJsonEscaped(answer), "FaceService::setFaceTop");
    });
}

// Answers from the store alone, without asking the server, in the order in which the DAO returns
// the stickers. The first append turns the null value into an array.
void FaceService::getFaceList(const BIMCommCallback &callback)
{
    auto self = shared_from_this();
    ThreadPool::instance().enqueue([self, callback] {
        Json::Value stickers; // stays null when nothing is stored
        for (const FaceRecord &face : self->m_faceDao->getFaceList())
            stickers.append(stickerObject(face));
        complete(callback, 0, std::string(), writeCompactJsonEscaped(stickers), "FaceService::getFaceList");
    });
}

bool FaceService::checkFaceExists(const std::string &originalMd5)
{
    return m_faceDao->checkFaceExists(originalMd5);
}

// Repeats ask, decode, store and advance until the server marks a page as the last. sequence and
// completed change only at the end of the loop, so each continue before that asks for the same
// page again.
bool FaceService::loadFaceFromWeb()
{
    long long sequence = 0;
    // An unreadable sequence is not fatal: starting from 0 reads the whole collection again.
    if (!m_faceDao->getLastSyncSequence(sequence)) {
        BIMLOG_ERROR("getLastSyncSequence error");
        sequence = 0;
    }
    PageRetries retries("FaceService::syncFace");
    bool completed = false;
    while (!completed) {
        Json::Value request(Json::objectValue);
        request["clientType"] = clientType();
        request["fromId"] = SdkContext::instance().userId();
        request["lastSequence"] = Json::Int64(sequence);
        request["maxLimit"] = kSyncPageSize;
        request["emojisType"] = kCustomStickerType;
        std::string reply;
        m_faceWebApi->syncFace(writeCompactJsonEscaped(request), reply);
        HttpResponse response;
        response.setBody(reply);
        if (!response.parseMessage()) {
            if (!retries.retry("reply is not readable"))
                return false;
            continue;
        }
        // A refusal is retried here like an unreadable reply, with the server's code and error as
        // the logged reason, and gives false once the retries are used up.
        if (response.getCode() != 0) {
            const std::string reason =
                "server answered code " + std::to_string(response.getCode()) + " (" + response.getError() + ")";
            if (!retries.retry(reason.c_str()))
                return false;
            continue;
        }

        // Held apart from sequence and completed until the page is stored; otherwise a failed save
        // could end the loop or skip the page.
        long long maxSequence = 0;
        bool pageCompleted = false;
        std::list<FaceRecord> faces;
        try {
            const Json::Value &data = response.getRoot()["data"];
            maxSequence = data["maxSequence"].asInt64();
            pageCompleted = data["isCompleted"].asBool();
            for (const Json::Value &sticker : data["dataList"])
                faces.push_back(webanswers::faceOfServerSticker(sticker));
        } catch (const std::exception &e) {
            // A page that cannot be decoded ends the synchronisation at once, without a retry;
            // stickers from earlier pages stay stored.
            BIMLOG_ERROR("FaceService::syncFace json exception %s", e.what());
            return false;
        }

        // Only a page with stickers writes to the store. If an empty page moves from 100 to 150,
        // the next request starts at 150, but the stored sequence remains 100 until a later page
        // brings stickers.
        if (!faces.empty()) {
            if (!m_faceDao->saveFaceList(faces)) {
                BIMLOG_ERROR("FaceDao::saveFaceList data base error!");
                if (!retries.retry("stickers not stored"))
                    return false;
                continue;
            }
            // The stickers are saved before the sequence, so a break between the two leaves the
            // stored sequence behind and the page is read again. In the opposite order its
            // stickers would be skipped next time.
            if (!m_faceDao->setLastSyncSequence(maxSequence)) {
                BIMLOG_ERROR("FaceDao::setLastSyncSequence data base error!");
                if (!retries.retry("sequence not stored"))
                    return false;
                continue;
            }
        } else if (!pageCompleted && maxSequence <= sequence) {
            // An empty page that neither ends the collection nor moves on would be asked for again and again.
            if (!retries.retry("empty page without progress"))
                return false;
            continue;
        }
        // Reached only by a page that was fully handled, so the retry limit applies to each page
        // and not to the whole run.
        retries.reset();
        // An empty page still takes the server's sequence, so the paging moves on.
        sequence = maxSequence;
        completed = pageCompleted;
    }
    return true;
}

} // namespace Brevanto::IM
