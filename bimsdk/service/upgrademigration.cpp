// Carrying the previous client generation's per-user data over into the engine's database and folders.

#include "bimsdk/service/upgradeservice.h"

#include "bimsdk/cache/database.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/logtext.h"
#include "bimsdk/sdkcontext.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace Brevanto::IM {

namespace {

// A std::string must not be built from a null pointer, so an unset HOME becomes the empty text.
// userDocumentsFolder then builds paths from the root, such as "/.config".
std::string homeFolder()
{
    const char *home = std::getenv("HOME");
    return home ? home : "";
}

// The value of XDG_DOCUMENTS_DIR in a user-dirs file: a quoted path, absolute or starting with $HOME.
std::string documentsFolderFromUserDirs(const std::string &file, const std::string &home)
{
    // A file that cannot be opened yields no lines, so the result stays empty and
    // userDocumentsFolder falls back to its default.
    std::ifstream in(file);
    std::string line;
    std::string found;
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        const std::string key = "XDG_DOCUMENTS_DIR=";
        // The key, with its equals sign, must start at the first non-blank character; a space
        // before the equals sign makes the line count as another key.
        if (line.compare(start, key.size(), key) != 0)
            continue;
        std::string value = line.substr(start + key.size());
        // The size is tested first because front() must not be called on an empty string. Unquoted
        // values are passed over.
        if (value.size() < 2 || value.front() != '"')
            continue;
        const size_t close = value.find('"', 1);
        if (close == std::string::npos)
            continue;
        // Strips the quotes: for "$HOME/Docs" in its quotes, close is 11 and the ten characters
        // from index 1 are kept. Text after the closing quote is ignored.
        value = value.substr(1, close - 1);
        // The loop goes on after a hit, so the last usable line wins; a relative path leaves an
        // earlier result in place.
        if (value.compare(0, 5, "$HOME") == 0)
            found = home + value.substr(5);
        else if (!value.empty() && value.front() == '/')
            found = value;
    }
    return found;
}

// Each byte goes through unsigned char because std::tolower is undefined for the negative values a
// plain char can hold in non-ASCII text.
std::string lowerCase(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Changes the first occurrence only and leaves the text alone when there is none. An empty search
// text would match at index 0 and insert the replacement there, hence the guard.
void replaceFirst(std::string &text, const std::string &what, const std::string &with)
{
    if (what.empty())
        return;
    const size_t at = text.find(what);
    if (at != std::string::npos)
        text.replace(at, what.size(), with);
}

// The future im_conversation row of one conversation, filled from the first of its messages that
// moveDataFromV2 meets. itemId is the peer's user or group id; itemType is 1 for old ids that
// start with the number 2, otherwise 0.
struct ConversationEntry
{
    std::string itemId;
    int itemType = 0;
    std::string lastMsgId;
    std::string lastMsgContent;
    long long lastMsgTime = 0;
};

} // namespace

std::string userDocumentsFolder()
{
    const std::string home = homeFolder();
    std::string configHome;
    // A relative or empty XDG_CONFIG_HOME is ignored in favour of the .config folder below the
    // home folder.
    if (const char *xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        configHome = xdg;
    else
        configHome = home + "/.config";
    std::string documents = documentsFolderFromUserDirs(configHome + "/user-dirs.dirs", home);
    if (documents.empty())
        documents = home + "/Documents";
    // Callers append "/..." to the result, so trailing slashes go; a lone "/" is kept so that the
    // path does not become empty.
    while (documents.size() > 1 && documents.back() == '/')
        documents.pop_back();
    return documents;
}

// Compares normalized texts with a slash at the end of the folder. For the folder "/a/b", "/a/b/c"
// is inside, while "/a/bc", "/a/b/../c" and "/a/b" itself are not.
bool isPathInsideFolder(const std::string &path, const std::string &folder)
{
    std::string base = fs::path(folder).lexically_normal().string();
    if (base.empty())
        return false;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    // Without this slash, a sibling whose name merely begins with the folder's name would pass the
    // prefix test. The root already ends in one.
    if (base.back() != '/')
        base += '/';
    const std::string target = fs::path(path).lexically_normal().string();
    return target.size() > base.size() && target.compare(0, base.size(), base) == 0;
}

// Reads the old contact database for the peers worth keeping, then copies their messages, derives
// one conversation row per new id, and copies the media files last. Rows go through the caller's
// connection, so they belong to its transaction. Both old databases must exist, or nothing is
// written.
bool Upgradeservice::moveDataFromV2(database &db)
{
    SdkContext &context = SdkContext::instance();
    const std::string ownId = context.userId();
    const std::string baseFolder = userDocumentsFolder() + "/tivora/" + SdkContext::md5Hex(ownId);
    const std::string contactDbPath = baseFolder + "/" + "Contact/tvcontact.db";
    const std::string messageDbPath = baseFolder + "/" + "Msg/tvmsg.db";
    const std::string oldMediaFolder = baseFolder + "/" + "Files";
    const std::string newMediaFolder = context.userFolder() + "/" + "Files";

    std::error_code ec;
    // The overload with an error code does not throw: a path that cannot be examined counts as
    // missing.
    if (!fs::exists(contactDbPath, ec)) {
        BIMLOG_ERROR("Upgradeservice::moveDataFromV2 error old contact db dir %s not found!", contactDbPath.c_str());
        return false;
    }
    // The previous generation's files are plain SQLite databases, only read here.
    std::unique_ptr<database> contactDb =
        std::make_unique<database>(contactDbPath, std::string(), kOpenReadOnly, nullptr);
    if (!fs::exists(messageDbPath, ec)) {
        BIMLOG_ERROR("Upgradeservice::moveDataFromV2 error old db dir %s not found!", messageDbPath.c_str());
        return false;
    }
    std::unique_ptr<database> messageDb =
        std::make_unique<database>(messageDbPath, std::string(), kOpenReadOnly, nullptr);

    std::map<std::string, std::string> renamed; // old conversation id -> new id, both lower case
    try {
        std::vector<std::string> friendIds;
        {
            query friends(*contactDb, "select UserId, DelFlag from Friend;");
            for (auto it = friends.begin(); it != friends.end(); ++it) {
                auto row = *it;
                const long long userId = row.get<long long>(0);
                // Deleted friends and ids up to 500 are left out, which later drops their messages
                // as well. Ids become text because the peer is cut out of a conversation id as
                // text.
                if (row.get<int>(1) != 1 && userId > 500)
                    friendIds.push_back(std::to_string(userId));
            }
        }
        std::vector<std::string> groupIds;
        {
            query groups(*contactDb, "select GroupId, DelFlag, IsDismiss from GroupList;");
            for (auto it = groups.begin(); it != groups.end(); ++it) {
                auto row = *it;
                if (row.get<int>(1) != 1 && row.get<int>(2) != 1)
                    groupIds.push_back(std::to_string(row.get<long long>(0)));
            }
        }
        // Looks at friends and groups alike, whatever kind of conversation the id belongs to.
        auto isKnownPeer = [&](const std::string &peer) {
            for (const std::string &id : friendIds) {
                if (id == peer)
                    return true;
            }
            for (const std::string &id : groupIds) {
                if (id == peer)
                    return true;
            }
            return false;
        };

        std::map<std::string, ConversationEntry> conversations;
        // A row that clashes with an existing one on a unique key takes its place instead of
        // failing the insert.
        command insertMessage(db, "replace into im_msg (msg_id, from_id, to_id, msg_index, conversation_id, item_type, "
                                  "msg_type,msg_content, msg_body, msg_time, msg_random, msg_sequence, msg_state, "
                                  "is_readed, msg_count) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);");
        // Newest first matters: the first message met in a conversation supplies its last-message
        // fields. The row indexes below follow this select list from 0, so 10 is ConversationId
        // and 11 is LocalFilePath.
        query oldMessages(*messageDb, "select MsgId, FromId, ToId, GroupId, MsgType, MsgTime, MsgContent, MsgBody, "
                                      "MsgState, IsReaded, ConversationId,  LocalFilePath from ChatMsg order by "
                                      "MsgTime desc;");
        for (auto it = oldMessages.begin(); it != oldMessages.end(); ++it) {
            auto row = *it;
            const std::string oldConversationId = row.get<std::string>(10);
            std::string workingId = oldConversationId;
            // Removes the first and the last underscore and takes the peer from behind the last.
            // "2_100_300" becomes "2100_300", then peer "300" and "2100300". With a single
            // underscore, as in "2_300", no second one is found, the peer stays empty and the
            // message is skipped.
            const size_t firstSep = workingId.find('_');
            if (firstSep != std::string::npos)
                workingId.erase(firstSep, 1);
            std::string peer;
            const size_t lastSep = workingId.rfind('_');
            if (lastSep != std::string::npos) {
                peer = workingId.substr(lastSep + 1);
                workingId.erase(lastSep, 1);
            }
            if (peer.empty() || !isKnownPeer(peer))
                continue;

            const std::string msgId = row.get<std::string>(0);
            const std::string fromId = std::to_string(row.get<long long>(1));
            const std::string toId = std::to_string(row.get<long long>(2));
            const std::string oldType = row.get<std::string>(4);
            const long long msgTime = row.get<long long>(5);
            const std::string msgContent = row.get<std::string>(6);
            const std::string msgBody = row.get<std::string>(7);
            const int isReaded = row.get<int>(9);
            const std::string localFilePath = row.get<std::string>(11);

            // SQLite refuses new bindings on a statement that has run until it is reset.
            insertMessage.reset();
            insertMessage.bind(1, msgId);
            insertMessage.bind(2, fromId);
            insertMessage.bind(3, toId);
            insertMessage.bind(4, 0);

            // strtol stops at the first non-digit, so "2_100_300" gives 2 and item type 1. Any
            // other number, or text without leading digits, gives type 0.
            const long oldKind = std::strtol(oldConversationId.c_str(), nullptr, 10);
            const int itemType = oldKind == 2 ? 1 : 0;
            // The leading kind digit is rewritten to the new item type: "2100300" turns into
            // "1100300".
            if (!workingId.empty())
                workingId[0] = itemType == 1 ? '1' : '0';
            // This is a reference, not a copy, so workingId must not change from here to the end
            // of the loop body.
            const std::string &newConversationId = workingId;

            if (!conversations.count(newConversationId))
                conversations[newConversationId] = {peer, itemType, msgId, msgContent, msgTime};
            // The lower-case pair serves path rewriting, both for the local path below and in
            // copyOldMediaFiles. Matching is case-sensitive, so only ids written in lower case
            // within a path are found.
            const std::string oldLower = lowerCase(oldConversationId);
            const std::string newLower = lowerCase(newConversationId);
            if (!renamed.count(oldLower))
                renamed[oldLower] = newLower;

            insertMessage.bind(5, newConversationId);
            insertMessage.bind(6, itemType);
            insertMessage.bind(7, messageTypeOfOldType(oldType));
            insertMessage.bind(8, msgContent);

            const bool own = fromId == ownId;
            std::string localPath;
            // Only messages sent by the user pass on a local path, with the conversation id
            // exchanged as for the copied files. For received messages the path stays empty.
            if (own) {
                localPath = localFilePath;
                replaceFirst(localPath, oldLower, newLower);
            }
            insertMessage.bind(9, convertOldMessageBody(oldType, msgBody, msgContent, localPath));
            insertMessage.bind(10, msgTime);
            insertMessage.bind(11, 0);
            insertMessage.bind(12, 0);
            // The state depends only on who sent the message: 2 for own ones, 5 for the others.
            insertMessage.bind(13, own ? 2 : 5);
            insertMessage.bind(14, isReaded);
            insertMessage.bind(15, 0);
            if (insertMessage.execute() != 0)
                return false;
        }

        // Runs after the message loop, when every conversation has its entry. Unread counts start
        // at 0 whatever the messages' read flags say.
        command insertConversation(db, "replace into im_conversation (conversation_id, item_id, item_type, "
                                       "last_msg_id, last_msg_content, last_msg_time, unread_count) values "
                                       "(?,?,?,?,?,?,?);");
        for (const auto &[id, entry] : conversations) {
            insertConversation.reset();
            insertConversation.bind(1, id);
            insertConversation.bind(2, entry.itemId);
            insertConversation.bind(3, entry.itemType);
            insertConversation.bind(4, entry.lastMsgId);
            insertConversation.bind(5, entry.lastMsgContent);
            insertConversation.bind(6, entry.lastMsgTime);
            insertConversation.bind(7, 0);
            if (insertConversation.execute() != 0)
                return false;
        }
    } catch (const std::exception &) {
        // What was written so far stays in the upgrade's transaction; the upgrade decides its fate.
        return false;
    }

    // Files lie outside the database transaction: a rollback does not remove copies, and a failed
    // copy is logged without affecting the result.
    copyOldMediaFiles(oldMediaFolder, newMediaFolder, renamed);
    return writeDbVersion(db, "1.0.1");
}

// Rebuilds each file's path below the new media folder in steps: cut off the old root, rename
// "Temp", insert "Chat" where needed, then exchange the conversation id. A file that cannot be
// placed or copied is logged and the rest go on.
void Upgradeservice::copyOldMediaFiles(const std::string &oldMediaFolder, const std::string &newMediaFolder,
                                       const std::map<std::string, std::string> &renamed)
{
    std::vector<std::string> files;
    std::vector<std::string> folders;
    SdkContext::findFiles(oldMediaFolder, files, folders);
    for (const std::string &file : files) {
        std::string destination;
        const size_t marker = file.find("/Files/");
        if (marker != std::string::npos) {
            // 7 is the length of "/Files/", so ".../Files/Temp/a.png" leaves "Temp/a.png", which
            // the next line turns into "Image/a.png".
            std::string relative = file.substr(marker + 7);
            replaceFirst(relative, "Temp", "Image");
            // Puts a "Chat" folder in front of the file name: "File/x/a.pdf" becomes
            // "File/x/Chat/a.pdf". Paths that already contain "Chat" stay as they are.
            if (relative.find("File") != std::string::npos && relative.find("Chat") == std::string::npos) {
                const size_t lastSlash = relative.rfind('/');
                if (lastSlash != std::string::npos)
                    relative.replace(lastSlash, 1, "/Chat/");
            }
            destination = newMediaFolder + "/" + relative;
            for (const auto &[oldId, newId] : renamed) {
                const size_t at = destination.find(oldId);
                if (at != std::string::npos) {
                    destination.replace(at, oldId.size(), newId);
                    // Stopping at the first match keeps a freshly inserted new id from being
                    // replaced again by a later pair.
                    break;
                }
            }
            // Conversation ids come from the old database: a destination they would move out of the user's
            // media folder is not written.
            if (!isPathInsideFolder(destination, newMediaFolder)) {
                BIMLOG_ERROR("UpgradeService skip file %s: destination %s is outside %s", describePath(file).c_str(),
                             describePath(destination).c_str(), newMediaFolder.c_str());
                continue;
            }
        }
        std::error_code ec;
        // The destination is empty only when the path had no "/Files/" part; the error code set
        // here leads to the same log line as a failed copy.
        if (destination.empty()) {
            ec = std::make_error_code(std::errc::invalid_argument);
        } else {
            const size_t lastSlash = destination.rfind('/');
            // copy_file does not create missing parent folders, so they must exist first.
            SdkContext::makeDirs(destination.substr(0, lastSlash));
            // Overwriting lets a repeated run replace earlier copies, and the error code keeps one
            // failing file from ending the loop with an exception.
            fs::copy_file(file, destination, fs::copy_options::overwrite_existing, ec);
        }
        if (ec)
            BIMLOG_ERROR("UpgradeService copy file fail ret = %d, file = %s", ec.value(), describePath(file).c_str());
    }
}

} // namespace Brevanto::IM
