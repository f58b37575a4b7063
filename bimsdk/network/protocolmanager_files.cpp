// ProtocolManager: local files of media messages. A pushed or synchronised message gets a file name that clashes
// with no file of its conversation's media folder, and the small pictures the client draws in the chat (image
// thumbnail, video cover, sticker) and voice clips are fetched before the client hears of the message.
//
// Keys and names come from other users: they become paths only through the confined joins of mediafiles.h.

#include "bimsdk/network/protocolmanager.h"

#include "bimsdk/cache/dao/messagerecord.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/jsontext.h"
#include "bimsdk/logtext.h"
#include "bimsdk/sdkcontext.h"
#include "bimsdk/service/mediafiles.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <set>
#include <vector>

namespace Brevanto {
namespace IM {

namespace {

constexpr int kMaxNumberedName = 65535;
constexpr int kThumbnailImageType = 3;

// Choosing a name and remembering it is one step: pushes (request worker) and offline pages (login thread) name
// files at the same time.
std::mutex &namingMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The folder, ending in "/", whose names the file of a message of that type must not clash with; empty for a type
// without media files.
std::string namingFolder(int msgType, const std::string &conversationId)
{
    const SdkContext &context = SdkContext::instance();
    const std::string conversationFolder = "/" + SdkContext::md5Hex(conversationId) + "/";
    switch (msgType) {
    case kMsgTypeSticker:
        return context.faceFolder() + "/";
    case kMsgTypeImage:
        return context.imageFolder() + conversationFolder;
    case kMsgTypeVoice:
        return context.voiceFolder() + conversationFolder;
    case kMsgTypeVideo:
        return context.videoFolder() + conversationFolder;
    case kMsgTypeFile:
        return context.fileFolder() + conversationFolder;
    default:
        return std::string();
    }
}

// The names of the files in the folder and its subfolders (those not beginning with ".").
std::set<std::string> namesOnDisk(const std::string &folder)
{
    std::vector<std::string> files;
    std::vector<std::string> folders;
    SdkContext::findFiles(folder, files, folders);
    std::set<std::string> names;
    for (const std::string &path : files) {
        const auto slash = path.rfind('/');
        if (slash != std::string::npos)
            names.insert(path.substr(slash + 1));
    }
    return names;
}

// Whether the file a message of that name would be downloaded to is there already.
bool fileOnDisk(const std::string &folder, const std::string &name)
{
    const auto path = mediaPathForName(folder.substr(0, folder.size() - 1), name, std::string());
    return path && isFilePresent(*path);
}

bool isRenamedType(int msgType)
{
    return msgType == kMsgTypeImage || msgType == kMsgTypeVoice || msgType == kMsgTypeVideo || msgType == kMsgTypeFile;
}

} // namespace

bool ProtocolManager::renameFileNameIfFileExist(const std::string &conversationId, const Json::Value &message,
                                                Json::Value &out)
{
    out = message;
    try {
        // The last element decides: its type chooses the folder, its name is the one to place.
        int msgType = 0;
        std::string fileName;
        for (const Json::Value &element : message["msgBody"]) {
            msgType = element["msgType"].asInt();
            fileName = element["msgContent"]["fileName"].asString();
        }
        if (fileName.empty())
            return false;
        const std::string folder = namingFolder(msgType, conversationId);
        if (folder.empty())
            return false;
        if (!isPlainFileName(fileName)) {
            // Such a name never becomes a path: the downloads fall back to the object key's own path.
            BIMLOG_WARN("renameFileNameIfFileExist: the file name %s is not one plain name; it is not used",
                        describePath(fileName).c_str());
            return false;
        }

        SdkContext &context = SdkContext::instance();
        std::lock_guard<std::mutex> lock(namingMutex());
        std::set<std::string> names = context.fileNamesOf(folder);
        if (names.empty()) {
            BIMLOG_DEBUG("findFiles:path(%s)", folder.c_str());
            names = namesOnDisk(folder);
            context.storeFileNames(folder, names);
        }
        // Every known name that contains the name's stem counts as a clash; the stem is remembered, so a later
        // name with the same stem clashes too.
        const auto dot = fileName.rfind('.');
        const std::string stem = dot == std::string::npos ? std::string() : fileName.substr(0, dot);
        std::vector<std::string> clashes;
        for (const std::string &name : names) {
            if (name.find(stem) != std::string::npos)
                clashes.push_back(name);
        }
        if (!names.empty())
            context.rememberFileName(folder, stem);
        if (clashes.empty() && !fileOnDisk(folder, fileName)) {
            context.rememberFileName(folder, fileName);
            return false;
        }

        const auto taken = [&](const std::string &name) {
            return std::find(clashes.begin(), clashes.end(), name) != clashes.end() || fileOnDisk(folder, name);
        };
        std::string chosen = fileName;
        if (dot != std::string::npos) {
            for (int i = 1; i <= kMaxNumberedName; ++i) {
                const std::string candidate = stem + "(" + std::to_string(i) + ")" + fileName.substr(dot);
                if (!taken(candidate)) {
                    chosen = candidate;
                    break;
                }
            }
        }
        context.rememberFileName(folder, chosen);
        for (Json::Value &element : out["msgBody"]) {
            if (isRenamedType(element["msgType"].asInt()))
                element["msgContent"]["fileName"] = chosen;
        }
        return true;
    } catch (const std::exception &e) {
        BIMLOG_ERROR("renameFileNameIfFileExist catch exception %s", e.what());
        out = message;
        return false;
    }
}

void ProtocolManager::autoDownloadImageThumbnailFile(const std::string &conversationId, const Json::Value &message)
{
    const SdkContext &context = SdkContext::instance();
    int msgType = 0;
    std::string thumbnailKey;
    std::string voiceKey;
    // The sizes the message gives them bound their downloads.
    int64_t thumbnailSize = -1;
    int64_t voiceSize = -1;
    try {
        for (const Json::Value &element : message["msgBody"]) {
            msgType = element["msgType"].asInt();
            const Json::Value &content = element["msgContent"];
            switch (msgType) {
            case kMsgTypeSticker: {
                const std::string data = content["data"].asString();
                BIMLOG_INFO("autoDownloadImageThumbnailFile parse json %s", describeJsonText(data).c_str());
                Json::Value parsed;
                std::string errors;
                if (!readJson(data, parsed, errors)) {
                    BIMLOG_ERROR("autoDownloadImageThumbnailFile parse json error:%s", errors.c_str());
                    BIMLOG_ERROR("autoDownloadImageThumbnailFile parse json error, string of %zu bytes", data.size());
                    return;
                }
                const Json::Value &sticker = parsed;
                thumbnailKey = sticker["data"]["thumbUrl"].asString();
                // A sticker is the same picture wherever it is sent: once on disk it is not fetched again.
                const auto path = mediaPathForKey(context.faceFolder(), thumbnailKey);
                if (path && isFilePresent(*path))
                    return;
                break;
            }
            case kMsgTypeImage:
                for (const Json::Value &form : content["imageArray"]) {
                    if (form["type"].asInt() == kThumbnailImageType) {
                        thumbnailKey = form["url"].asString();
                        thumbnailSize = announcedSizeOf(form["size"]);
                    }
                }
                break;
            case kMsgTypeVoice:
                voiceKey = content["url"].asString();
                voiceSize = announcedSizeOf(content["size"]);
                break;
            case kMsgTypeVideo:
                thumbnailKey = content["thumbUrl"].asString();
                thumbnailSize = announcedSizeOf(content["thumbSize"]);
                break;
            default:
                break;
            }
        }
    } catch (const std::exception &e) {
        BIMLOG_ERROR("autoDownloadImageThumbnailFile catch exception %s", e.what());
        return;
    }

    const std::string digest = SdkContext::md5Hex(conversationId);
    MediaDownload download;
    download.delayedReports = false;
    download.client = context.ossThumbnailClient();
    download.logFailure = [](const tivora::objectstorage::Outcome &outcome) {
        BIMLOG_ERROR("GetObjectToFile fail, code: %s,message: %s , requestId: %s", outcome.code().c_str(),
                     outcome.message().c_str(), outcome.requestId().c_str());
    };
    using WhenPresent = MediaDownloadStep::WhenPresent;
    using Kind = tivora::downloads::Kind;
    if (!thumbnailKey.empty()) {
        // The pictures are filed by the last element's type; one already there is fetched again.
        const std::string folder = msgType == kMsgTypeImage     ? context.imageFolder() + "/" + digest
                                   : msgType == kMsgTypeSticker ? context.faceFolder()
                                                                : context.videoFolder() + "/" + digest;
        download.steps.push_back({msgType == kMsgTypeSticker ? Kind::Sticker : Kind::Thumbnail, thumbnailKey,
                                  mediaPathForKey(folder, thumbnailKey), false, WhenPresent::FetchAgain,
                                  thumbnailSize});
    }
    if (!voiceKey.empty()) {
        download.steps.push_back({Kind::Voice, voiceKey,
                                  mediaPathInside(context.voiceFolder() + "/" + digest, voiceKey), false,
                                  WhenPresent::FetchAgain, voiceSize});
    }
    // A failed step ends the download: the voice clip of a message whose thumbnail failed is not fetched.
    if (!download.steps.empty())
        runMediaDownload(download);
}

} // namespace IM
} // namespace Brevanto
