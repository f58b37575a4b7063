/*
 * Brings the local sticker table in line with the sticker pushes. registerProtocols puts one
 * handler per command into the manager's table; a handler copies the push into a ThreadPool task,
 * and the task runs addEmojis, delEmojis or updEmojis. These write through FaceDao first, then
 * call sendAck and at last fire their callback slot with the push's own text, so the receipt and
 * the notice both depend on the database calls before them.
 */
#include "bimsdk/network/protocols/tcpcustomemoji.h"

#include "bimsdk/cache/dao/facedao.h"
#include "bimsdk/enginecallbacktable.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/jsontext.h"
#include "bimsdk/logtext.h"
#include "bimsdk/network/pipelineframe.h"
#include "bimsdk/network/protocolmanager.h"
#include "bimsdk/threadpool.h"

#include <cstdlib>

namespace Brevanto {
namespace IM {

namespace {

constexpr int kAccountAddEmojis = 1030;
constexpr int kAccountDelEmojis = 1031;
constexpr int kAccountUpdEmojis = 1032;

// The leading decimal number of the text, after optional blanks and a sign; 0 without digits.
long long leadingNumber(const std::string &text)
{
    // strtoll stops at the first character that is not a digit and clamps a number out of range:
    // "12px" gives 12, "-7" gives -7 and "abc" gives 0.
    return std::strtoll(text.c_str(), nullptr, 10);
}

// One changed property of a sticker ("key", "value") on its record; other keys change nothing.
void applyItem(const Json::Value &item, FaceRecord &face)
{
    // One call handles one key, so a change of several properties comes as several items. A
    // missing key reads as empty text and matches none of the names below.
    const std::string key = item["key"].asString();
    const Json::Value &value = item["value"];
    if (key == "emojisType")
        face.type = value.asInt();
    else if (key == "emojisWidth")
        face.width = value.asInt();
    else if (key == "emojisHeight")
        face.height = value.asInt();
    else if (key == "emojisSort")
        face.top = leadingNumber(value.asString());
    else if (key == "emojisName")
        face.faceName = value.asString();
    else if (key == "emojisThumbnailImageUrl")
        face.thumbUrl = value.asString();
    else if (key == "emojisOriginalImageUrl")
        face.originalUrl = value.asString();
}

} // namespace

TcpCustomEmoji::TcpCustomEmoji(ProtocolManager *manager)
    : m_manager(manager)
{}

void TcpCustomEmoji::registerProtocols()
{
    const std::shared_ptr<TcpCustomEmoji> self = shared_from_this();
    m_manager->registerCommand(kAccountUpdEmojis, [self](const std::string &text, const Json::Value &json) {
        self->onAccountUpdEmojis(text, json);
    });
    m_manager->registerCommand(kAccountDelEmojis, [self](const std::string &text, const Json::Value &json) {
        self->onAccountDelEmojis(text, json);
    });
    m_manager->registerCommand(kAccountAddEmojis, [self](const std::string &text, const Json::Value &json) {
        self->onAccountAddEmojis(text, json);
    });
}

void TcpCustomEmoji::onAccountAddEmojis(const std::string &text, const Json::Value &json)
{
    // text and json belong to the caller and may be gone when the task runs, so the task holds
    // copies of both and a pointer that keeps this object alive.
    ThreadPool::instance().enqueue([self = shared_from_this(), text, json] { self->addEmojis(text, json); });
}

void TcpCustomEmoji::onAccountDelEmojis(const std::string &text, const Json::Value &json)
{
    ThreadPool::instance().enqueue([self = shared_from_this(), text, json] { self->delEmojis(text, json); });
}

void TcpCustomEmoji::onAccountUpdEmojis(const std::string &text, const Json::Value &json)
{
    ThreadPool::instance().enqueue([self = shared_from_this(), text, json] { self->updEmojis(text, json); });
}

void TcpCustomEmoji::addEmojis(const std::string &text, const Json::Value &json)
{
    // The record is built from the push alone. A member the push lacks reads as null and becomes 0
    // or empty text, so a push without emojisWidth stores a width of 0.
    FaceRecord face;
    face.faceId = json["accountEmojisId"].asInt();
    face.faceName = json["emojisName"].asString();
    face.thumbUrl = json["emojisThumbnailImageUrl"].asString();
    face.thumbMd5 = json["emojisThumbnailImageMd5"].asString();
    face.originalUrl = json["emojisOriginalImageUrl"].asString();
    face.originalMd5 = json["emojisOriginalImageMd5"].asString();
    face.width = json["emojisWidth"].asInt();
    face.height = json["emojisHeight"].asInt();
    face.top = json["emojisSort"].asInt64();
    face.delFlag = json["delFlag"].asInt();
    face.type = json["emojisType"].asInt();
    if (!FaceDao().saveFace(face)) {
        BIMLOG_ERROR("faceDao::saveFace faile");
        return;
    }
    sendAck(PipelineCommand::kPushAck, json["msgId"].asString());
    EngineCallbackTable::instance().accountAddEmojis.fire(text.c_str());
}

void TcpCustomEmoji::delEmojis(const std::string &text, const Json::Value &json)
{
    FaceDao dao;
    // The member is a list here, while addEmojis reads a single string under the same name. If the
    // second of three deletions fails, the first stays done and the third is not tried. An absent
    // or empty list deletes nothing and is still acknowledged.
    for (const Json::Value &md5 : json["emojisOriginalImageMd5"]) {
        if (!dao.deleteFace(md5.asString())) {
            BIMLOG_ERROR("faceDao::deleteFace faile");
            return;
        }
    }
    sendAck(PipelineCommand::kPushAck, json["msgId"].asString());
    EngineCallbackTable::instance().accountDelEmojis.fire(text.c_str());
}

void TcpCustomEmoji::updEmojis(const std::string &text, const Json::Value &json)
{
    BIMLOG_INFO("onAccountUpdEmojis...(%s)", describeJson(json).c_str());
    FaceDao dao;
    for (const Json::Value &element : json["list"]) {
        const std::string md5 = element["emojisOriginalImageMd5"].asString();
        FaceRecord face;
        if (!dao.getFace(md5, face)) {
            BIMLOG_ERROR("FaceDao::getFace faile");
            return;
        }
        // getFace can succeed without a match; an empty originalMd5 is how that is told from a
        // found sticker. The skip does not count as a failure, so the push is still acknowledged.
        if (face.originalMd5.empty()) {
            // Not stored here: a record of the pushed items alone would be a row without identity.
            BIMLOG_WARN("onAccountUpdEmojis: no stored sticker %s, its change is skipped",
                        writeCompactJsonEscaped(Json::Value(md5)).c_str());
            continue;
        }
        // The items go on top of the stored record, so properties the push does not name keep
        // their stored values.
        for (const Json::Value &item : element["item"])
            applyItem(item, face);
        if (!dao.saveFace(face)) {
            BIMLOG_ERROR("FaceDao::saveFace faile");
            return;
        }
    }
    sendAck(PipelineCommand::kPushAck, json["msgId"].asString());
    EngineCallbackTable::instance().accountUpdEmojis.fire(text.c_str());
}

} // namespace IM
} // namespace Brevanto
