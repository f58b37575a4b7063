// Conversion of previous-generation message bodies into engine message bodies.

#include "bimsdk/service/upgradeservice.h"

#include "bimsdk/enginelog.h"
#include "bimsdk/jsontext.h"

#include <json/json.h>

#include <map>
#include <memory>

namespace Brevanto::IM {

namespace {

// Missing members read as "" and 0; a member of the wrong kind throws, which the conversion reports.
std::string str(const Json::Value &old, const char *name)
{
    // The const operator[] gives a null value for a missing name and adds nothing to old. Numbers
    // and booleans come back as text; an array or object throws.
    return old[name].asString();
}

Json::Int64 num(const Json::Value &old, const char *name)
{
    // A number held as text, such as "1024", throws, and the whole conversion then gives "". A
    // fraction is cut off: 3.7 reads as 3.
    return old[name].asInt64();
}

// The envelope the builders share: type 1 with the text "hi" becomes
// {"msgContent":{"text":"hi"},"msgType":1}.
Json::Value body(int msgType, const Json::Value &content)
{
    Json::Value out(Json::objectValue);
    out["msgType"] = msgType;
    out["msgContent"] = content;
    return out;
}

// Parses the input and builds the body; a failure to parse gives "" silently, a failure to read or build
// gives "" with a log line naming the conversion.
template<typename Build> std::string convert(const char *name, const std::string &input, Build build)
{
    // Building and writing both happen inside the try, so one unreadable member costs the whole
    // body: the caller gets "" and never a half-filled message. build runs before convert returns,
    // which is why the lambdas may capture their arguments by reference.
    try {
        Json::Value old;
        if (!readJson(input, old))
            return std::string();
        return writeCompactJson(build(old));
    } catch (const std::exception &e) {
        BIMLOG_ERROR("Upgradeservice::%s error %s", name, e.what());
        return std::string();
    }
}

// One old picture becomes three entries told apart by type. Only the original (1) carries size and
// dimensions; the large (2) and thumbnail (3) entries have just a url. The urls come from
// different members: sourceImageCode, id and smallId. A member the old body lacks still gives its
// entry, with an empty url.
Json::Value imageBody(const Json::Value &old, const std::string &localPath)
{
    Json::Value content(Json::objectValue);
    content["imageFormat"] = 1;
    // Without a local file the member is left out rather than written as an empty string.
    if (!localPath.empty())
        content["filePath"] = localPath;
    Json::Value original(Json::objectValue);
    original["type"] = 1;
    original["size"] = num(old, "fileSize");
    original["width"] = num(old, "width");
    original["height"] = num(old, "height");
    original["url"] = str(old, "sourceImageCode");
    Json::Value large(Json::objectValue);
    large["type"] = 2;
    large["url"] = str(old, "id");
    Json::Value thumb(Json::objectValue);
    thumb["type"] = 3;
    thumb["url"] = str(old, "smallId");
    Json::Value images(Json::arrayValue);
    images.append(original);
    images.append(large);
    images.append(thumb);
    content["imageArray"] = images;
    return body(4, content);
}

// The old width and height are written as the thumbnail's; the body has no dimensions for the
// video itself. id becomes the video's url and previewId the thumbnail's.
Json::Value videoBody(const Json::Value &old, const std::string &localPath)
{
    Json::Value content(Json::objectValue);
    if (!localPath.empty())
        content["filePath"] = localPath;
    content["videoUrl"] = str(old, "id");
    content["videoSize"] = num(old, "fileSize");
    content["fileName"] = str(old, "fileName");
    content["videoSecond"] = num(old, "recordTime");
    content["thumbUrl"] = str(old, "previewId");
    content["thumbWidth"] = num(old, "width");
    content["thumbHeight"] = num(old, "height");
    content["thumbFormat"] = 3;
    return body(6, content);
}

Json::Value tipsBody(const char *text)
{
    Json::Value content(Json::objectValue);
    content["text"] = text;
    return body(8, content);
}

} // namespace

// The match is exact, case included: "gif" gives 4, "GIF" gives 0. The map does not change once
// built, so threads can read it without a lock.
int Upgradeservice::messageTypeOfOldType(const std::string &oldType)
{
    // Never destroyed: the login thread may read it during static destruction.
    static const auto *types = new std::map<std::string, int>{
        {"txt", 1},          {"img", 4},
        {"gif", 4},          {"audio", 5},
        {"video", 6},        {"smallVideo", 6},
        {"file", 7},         {"cmd", 8},
        {"retract", 8},      {"joinGroupCardBody", 8},
        {"userCard", 8},     {"addGroupNotice", 8},
        {"foreignDyn", 255},
    };
    auto it = types->find(oldType);
    // No entry in the table has the value 0, so 0 can only mean an unknown type.
    return it == types->end() ? 0 : it->second;
}

// An object without "text" still converts, to a body whose text is empty; only input that cannot
// be read gives "".
std::string Upgradeservice::buildTextMessge(const std::string &msgBody)
{
    return convert("buildTextMessge", msgBody, [](const Json::Value &old) {
        Json::Value content(Json::objectValue);
        content["text"] = str(old, "text");
        return body(1, content);
    });
}

std::string Upgradeservice::buildImageMessage(const std::string &msgBody, const std::string &localPath)
{
    return convert("buildImageMessage", msgBody, [&](const Json::Value &old) { return imageBody(old, localPath); });
}

// Builds the same body as a still picture; only the name in the log line differs.
std::string Upgradeservice::buildGifToImgMessage(const std::string &msgBody, const std::string &localPath)
{
    return convert("buildGifToImgMessage", msgBody, [&](const Json::Value &old) { return imageBody(old, localPath); });
}

std::string Upgradeservice::buildFileMessage(const std::string &msgBody, const std::string &localPath)
{
    return convert("buildFileMessage", msgBody, [&](const Json::Value &old) {
        Json::Value content(Json::objectValue);
        if (!localPath.empty())
            content["filePath"] = localPath;
        content["url"] = str(old, "id");
        content["fileSize"] = num(old, "fileSize");
        content["fileName"] = str(old, "fileName");
        // ext is written in every case, with 0 and "" for what the old body does not have, so
        // plain files carry it too.
        Json::Value ext(Json::objectValue);
        ext["height"] = num(old, "height");
        ext["img"] = str(old, "img");
        ext["width"] = num(old, "width");
        content["ext"] = ext;
        return body(7, content);
    });
}

std::string Upgradeservice::buildVoiceMessage(const std::string &msgBody)
{
    return convert("buildVoiceMessage", msgBody, [](const Json::Value &old) {
        Json::Value content(Json::objectValue);
        content["url"] = str(old, "id");
        content["size"] = num(old, "fileSize");
        content["second"] = num(old, "recordTime");
        return body(7, content);
    });
}

std::string Upgradeservice::buildVideoMessage(const std::string &msgBody, const std::string &localPath)
{
    return convert("buildVideoMessage", msgBody, [&](const Json::Value &old) { return videoBody(old, localPath); });
}

// Shares videoBody with buildVideoMessage, so a change there alters both kinds.
std::string Upgradeservice::buildSmallVideoMessage(const std::string &msgBody, const std::string &localPath)
{
    return convert("buildSmallVideoMessage", msgBody,
                   [&](const Json::Value &old) { return videoBody(old, localPath); });
}

// msgContent is taken as plain text and not parsed, so convert has no part here and even text that
// is not JSON gives a body.
std::string Upgradeservice::buildCmdToTipsMessage(const std::string &msgContent)
{
    Json::Value content(Json::objectValue);
    content["text"] = msgContent;
    return writeCompactJson(body(8, content));
}

std::string Upgradeservice::buildRetractToTipsMessage(const std::string &msgContent)
{
    return convert("buildRetractToTipsMessage", msgContent, [](const Json::Value &) { return tipsBody("[群名片]"); });
}

// The input only has to parse. Its content is dropped in favour of the fixed text, while input
// that does not parse gives "" and so no tip.
std::string Upgradeservice::buildAddGroupNoticeToTipsMessage(const std::string &msgContent)
{
    return convert("buildAddGroupNoticeToTipsMessage", msgContent,
                   [](const Json::Value &) { return tipsBody("[群公告]"); });
}

std::string Upgradeservice::buildJoinGroupCardBodyToCustomMessage(const std::string &msgContent)
{
    return convert("buildJoinGroupCardBodyToCustomMessage", msgContent, [](const Json::Value &old) {
        // name and photo are renamed on the way: {"groupId":"7","name":"A"} gives data with
        // groupId "7", groupName "A" and an empty groupPhoto.
        Json::Value data(Json::objectValue);
        data["groupId"] = str(old, "groupId");
        data["groupName"] = str(old, "name");
        data["groupPhoto"] = str(old, "photo");
        Json::Value content(Json::objectValue);
        content["data"] = data;
        content["text"] = "[入群邀请]";
        return body(255, content);
    });
}

std::string Upgradeservice::buildUserCardToCustomeMessage(const std::string &msgBody)
{
    return convert("buildUserCardToCustomeMessage", msgBody, [](const Json::Value &old) {
        Json::Value data(Json::objectValue);
        data["name"] = str(old, "name");
        data["photo"] = str(old, "photo");
        data["phone"] = str(old, "phone");
        data["userId"] = str(old, "userId");
        Json::Value ext(Json::objectValue);
        // Bodies of type 255 come from several old types; command tells this one from a
        // "foreignDyn" body.
        ext["command"] = "userCard";
        Json::Value content(Json::objectValue);
        content["data"] = data;
        // The name "Li" gives "[名片]Li"; without a name only the bracketed label remains.
        content["text"] = "[名片]" + str(old, "name");
        content["ext"] = ext;
        return body(255, content);
    });
}

std::string Upgradeservice::buildForeignDynToCustomMessage(const std::string &msgBody)
{
    return convert("buildForeignDynToCustomMessage", msgBody, [](const Json::Value &old) {
        // A null value would otherwise pass, since str reads its members as missing, and would end
        // up as data. Throwing sends it to convert's catch, which logs it and gives "".
        if (!old.isObject())
            throw std::runtime_error("the body is not an object");
        Json::Value ext(Json::objectValue);
        ext["command"] = "foreignDyn";
        Json::Value content(Json::objectValue);
        // The whole old object is kept, members unknown here included; text is copied out besides.
        content["data"] = old;
        content["text"] = str(old, "text");
        content["ext"] = ext;
        return body(255, content);
    });
}

// Each old type has its payload in one of two inputs: "cmd", "retract", "addGroupNotice" and
// "joinGroupCardBody" are built from msgContent, the others from msgBody. Handing a builder the
// wrong one gives "" or empty fields. localPath matters only to pictures, files and videos. The
// types tested here are the keys of the table in messageTypeOfOldType, so a new type needs an
// entry in both.
std::string Upgradeservice::convertOldMessageBody(const std::string &oldType, const std::string &msgBody,
                                                  const std::string &msgContent, const std::string &localPath)
{
    if (oldType == "txt")
        return buildTextMessge(msgBody);
    if (oldType == "img")
        return buildImageMessage(msgBody, localPath);
    if (oldType == "gif")
        return buildGifToImgMessage(msgBody, localPath);
    if (oldType == "file")
        return buildFileMessage(msgBody, localPath);
    if (oldType == "audio")
        return buildVoiceMessage(msgBody);
    if (oldType == "video")
        return buildVideoMessage(msgBody, localPath);
    if (oldType == "smallVideo")
        return buildSmallVideoMessage(msgBody, localPath);
    if (oldType == "cmd")
        return buildCmdToTipsMessage(msgContent);
    if (oldType == "retract")
        return buildRetractToTipsMessage(msgContent);
    if (oldType == "addGroupNotice")
        return buildAddGroupNoticeToTipsMessage(msgContent);
    if (oldType == "joinGroupCardBody")
        return buildJoinGroupCardBodyToCustomMessage(msgContent);
    if (oldType == "userCard")
        return buildUserCardToCustomeMessage(msgBody);
    if (oldType == "foreignDyn")
        return buildForeignDynToCustomMessage(msgBody);
    // A failed conversion gives "" as well, so the result alone does not tell an unknown type from
    // an unreadable body; messageTypeOfOldType does, with 0 for the unknown type.
    return std::string();
}

} // namespace Brevanto::IM
