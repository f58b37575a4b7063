#pragma once

// The engine's exported handle. BIMManager objects hold nothing; the engine's state exists once per
// process and lives until the process ends.

#include "bimsdk/bimcallback.h"
#include "bimsdk/bimcommcallback.h"
#include "bimsdk/bimdefine.h"
#include "bimsdk/bimface.h"
#include "bimsdk/bimfriendinfo.h"
#include "bimsdk/bimsdk_global.h"
#include "bimsdk/bimupdatefriendinfo.h"
#include "bimsdk/bimuserfullinfo.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Brevanto {
namespace IM {

class BIMManagerImpl;

class BIMSDK_EXPORT BIMManager
{
public:
    BIMManager();
    BIMManager(const BIMManager &other);
    BIMManager &operator=(const BIMManager &other);
    BIMManager &operator=(BIMManager &&other) noexcept;
    ~BIMManager();

    // Starts the engine once per process. sdkConfig is JSON text with the optional keys
    // "sdk_config_file_dir" (root data folder), "sdk_config_web_api_host" ("host" or "host:port"),
    // "sdk_config_oss_endpoint", "sdk_config_oss_bucket", "sdk_config_oss_key_id",
    // "sdk_config_oss_key_secret", "sdk_config_web_answer_max_bytes" (the longest web API answer read, in
    // bytes, as a number or its decimal text), "sdk_config_unannounced_download_max_bytes" (the most a media
    // download may bring when its message names no size, in bytes, the same way; a message that names its size
    // bounds its download by that size) and the ceiling of each kind of media download, whatever its message says
    // ("sdk_config_file_download_max_bytes", "..._video_...", "..._picture_...", "..._preview_...",
    // "..._thumbnail_...", "..._sticker_...", "..._voice_..."; see platform/downloads/downloadrule.h). 0 on success and
    // on every later call; 1001 when sdkConfig is not a JSON object.
    int init(const std::string &appId, const std::string &sdkConfig);
    // The engine has no shutdown step; always 0.
    int uninit();
    // "3.0.0"
    const char *getSDKVersion() const;
    // Logs the user in: the folders and the database are made here, then a login thread of the engine posts the
    // web login (again every few seconds while the transfer fails, until the login's deadline), upgrades and
    // synchronises the database and connects the pipe. The callback gets (0, error, the web answer) from the login
    // thread once the web login succeeded, before any load status; (1002, "sdk root dir is empty") here when init
    // named no data folder; the web answer's own code, error and text when it refused the login; BIMLoginFailure
    // codes when no answer came in time, for an answer that cannot be read, for local failures and a failed
    // synchronisation. Progress: the load statuses 0 ("upgrading", only
    // when the database needs it) to 5, then the network and connect statuses. A new login or a logout ends
    // an earlier login that is still running.
    void login(const char *userId, const char *userSig, const BIMCommCallback &callback);
    // Posts the web logout and completes (0, the answer's error text, "") on this thread whatever the server
    // said; the connection closes shortly after and the databases at once. No logout frame is sent.
    void logout(const BIMCommCallback &callback);
    // BIMLoginStatus value of the connection.
    int getLoginStatus();
    // Always empty.
    std::string getLoginUserId();

    // --- messages ---
    // Requests answer through their BIMCommCallback (code 0 success) from an engine thread; the texts handed
    // to it are valid only during the call. A returned message id stays valid on the calling thread until that
    // thread's next sendNewMsg or resendMsg.

    // Sends a complete message record (UTF-8 JSON text) to its "toId" (kBIMConvSingle) or "groupId"
    // (kBIMConvGroup); conversationId is not read. Returns the new message id, or an empty text when the send
    // was refused (two sends already within the last second: code 2 from a thread of its own), the type is
    // unknown or msgJson is not JSON (code 2 "data base error"). A record too long for one frame is refused with
    // code 2 "message too long". The write is reported from the network thread: 0 "send success", -1
    // "net work refused!" or 1002 "network disconnect"; the server's acknowledgement arrives through the
    // send-message callback.
    const char *sendNewMsg(const char *conversationId, BIMConvType type, const char *msgJson,
                           const BIMCommCallback &callback);
    // Sends a stored message of the own user to toId again (same id, new time). Returns msgId itself when no
    // such message is stored.
    const char *resendMsg(const char *msgId, const char *toId, BIMConvType type, const BIMCommCallback &callback);
    // Recall request {"itemType", "msgId", "fromId", "toId"}: sent with the stored sequence and time.
    void recallMsg(const std::string &recallJson, const BIMCommCallback &callback);
    // Read receipt {"itemType", "fromId", "toId"}: the conversation is marked read up to its highest sequence,
    // which the receipt carries.
    void setMsgReaded(const std::string &readJson, const BIMCommCallback &callback);
    // Stores a message record (UTF-8 JSON text) with the given state; groupFlag 1 for a group message, 0 for
    // one-to-one. The store runs on the engine's request worker, after what was handed to it before, and the
    // caller waits for it (at most EngineTimings::localStoreWait). True when stored.
    bool saveLocalMessage(int groupFlag, int state, const std::string &record);
    // Deletes the listed messages of one conversation on the caller's thread. True when deleted.
    bool deleteLocalMessage(const std::string &conversationId, const std::vector<std::string> &msgIds);

    // --- users, friends and groups ---
    // Unless a comment says otherwise, a request copies its arguments, returns at once and completes later
    // with (code, error, data, user data) from an engine thread; an empty callback is never called.

    // Other users' profiles, fetched and stored; returns 0.
    int getUsersInfo(const std::list<std::string> &userIds, const BIMCommCallback &callback);
    // Completes twice: with the stored profiles, then with the web code and the refreshed profiles.
    void getFriendsDetailInfo(const std::list<std::string> &userIds, const BIMCommCallback &callback);
    // On the caller's thread: completes before returning when the reply parses; returns the reply's code (0
    // when it does not parse).
    int getUsersCustomInfo(const std::list<std::string> &userIds, const std::list<std::string> &standardKeys,
                           const std::list<std::string> &customKeys, const BIMCommCallback &callback);
    // On the caller's thread: the own profile; completes (0, error, reply) before returning, only on success.
    void setSelfInfo(const BIMUserFullInfo &info, const BIMCommCallback &callback);
    // On the caller's thread: the own standard and custom items; completes before returning when the reply
    // parses.
    void setSelfCustomInfo(const std::map<std::string, std::string> &standardItems,
                           const std::map<std::string, std::string> &customItems, const BIMCommCallback &callback);

    void addFriend(const std::string &requestJson, const BIMCommCallback &callback);
    void deleteFriendList(const std::list<std::string> &userIds, int deleteType, const BIMCommCallback &callback);
    void checkFriend(const std::list<std::string> &userIds, int checkType, const BIMCommCallback &callback);
    void getFriendsInfo(const std::list<std::string> &userIds, const BIMCommCallback &callback);
    void updateFriendInfos(const std::string &updateJson, const BIMCommCallback &callback);
    // The stored friends as JSON; no completion when the store cannot be read.
    void getFriendList(const BIMCommCallback &callback);
    // On the caller's thread: the stored friends (empty when the store cannot be read).
    std::list<BIMFriendInfo> getFriendList();
    // Does nothing; the callback is never called.
    void setFriendInfo(const BIMFriendInfo &info, const BIMCommCallback &callback);
    void getFriendApplicationList(const BIMCommCallback &callback);
    // The integer is not used: the answer is always "accept".
    void acceptFriendApplication(const std::string &applicantId, int unused, const BIMCommCallback &callback);
    void refuseFriendApplication(const std::string &applicantId, const BIMCommCallback &callback);
    void ignoreFriendApplication(const std::string &applicantId, const BIMCommCallback &callback);
    void deleteFriendApplication(const std::string &applicantId, const BIMCommCallback &callback);
    void setFriendApplicationRead(const BIMCommCallback &callback);
    void addToBlackList(const std::list<std::string> &userIds, AddFriendBlackType type,
                        const BIMCommCallback &callback);
    void deleteFromBlackList(const std::list<std::string> &userIds, AddFriendBlackType type,
                             const BIMCommCallback &callback);
    void getBlackList(const BIMCommCallback &callback);
    // On the caller's thread: completes before returning when the reply parses.
    void createFriendGroup(const std::list<std::string> &groupNames, const std::list<std::string> &friendIds,
                           const BIMCommCallback &callback);
    // On the caller's thread: completes before returning when the reply parses.
    void getFriendGroups(const std::list<std::string> &friendGroupIds, const BIMCommCallback &callback);
    void deleteFriendGroup(const std::list<std::string> &friendGroupIds, const BIMCommCallback &callback);
    void renameFriendGroup(const std::string &friendGroupId, const std::string &newName,
                           const BIMCommCallback &callback);
    void addFriendsToFriendGroup(const std::string &friendGroupId, const std::list<std::string> &friendIds,
                                 const BIMCommCallback &callback);
    void deleteFriendsFromFriendGroup(const std::string &friendGroupId, const std::list<std::string> &friendIds,
                                      const BIMCommCallback &callback);
    // all: every robot, page by page (one completion per page); otherwise the one robot userId.
    void getRobotFromWeb(bool all, const std::string &userId, const BIMCommCallback &callback);
    void getRobotsInfo(bool all, const std::vector<std::string> &userIds, const BIMCommCallback &callback);

    void createGroup(const std::string &groupJson, const BIMCommCallback &callback);
    void updateGroupInfo(const std::string &groupJson, const BIMCommCallback &callback);
    void updateGroupRemark(const std::string &groupId, const std::string &remark, const BIMCommCallback &callback);
    void dismissGroup(const std::string &groupId, const BIMCommCallback &callback);
    void quitGroup(const std::string &groupId, const BIMCommCallback &callback);
    void transferGroupOwner(const std::string &groupId, const std::string &newOwnerId, const BIMCommCallback &callback);
    // Completes from the stored groups and, when groups had to be fetched, once more afterwards; both
    // completions come from the callback worker.
    void getGroupsInfo(const std::string &groupIdsJson, const BIMCommCallback &callback);
    void getJoinedGroupList(const BIMCommCallback &callback);
    // Completes from the stored members and, the first time after login, once more after the web load;
    // both completions come from the callback worker.
    void getGroupMemberInfoList(const std::string &groupId, const BIMCommCallback &callback);
    void addUsersToGroup(const std::string &requestJson, const BIMCommCallback &callback);
    void inviteUserToGroup(const std::string &requestJson, const BIMCommCallback &callback);
    void deleteGroupMember(const std::string &requestJson, const BIMCommCallback &callback);
    // Completes from the callback worker.
    void updateGroupMemberInfo(const std::string &requestJson, const BIMCommCallback &callback);
    void getGroupMemberRole(const std::string &requestJson, const BIMCommCallback &callback);
    // searchType 0: by the members' user remarks; 1: by their names in the group.
    void searchGroupMembers(int searchType, const std::vector<std::string> &keywords, const BIMCommCallback &callback);
    void joinGroup(const std::string &groupId, const std::string &applyAdditional, const BIMCommCallback &callback);
    void acceptGroupApply(const std::string &groupId, const std::string &userId, const BIMCommCallback &callback);
    // The reason is not sent anywhere.
    void refuseGroupApply(const std::string &groupId, const std::string &userId, const std::string &reason,
                          const BIMCommCallback &callback);
    void confirmInviteJoinGroupApply(const std::string &requestJson, const BIMCommCallback &callback);
    void approveInviteJoinGroupApply(const std::string &requestJson, const BIMCommCallback &callback);
    void getGroupApplyList(const std::string &groupId, const BIMCommCallback &callback);
    void setGroupApplyReaded(const std::string &groupId, const std::string &userId, const BIMCommCallback &callback);
    // Does nothing; the callback is never called.
    void shutupGroup(const std::string &groupId, const std::string &userId, int seconds,
                     const BIMCommCallback &callback);

    // --- conversations ---
    // Each request is answered once; code 1 with "data base error" or "data base error!" when the local store
    // failed.

    void createConversation(const std::string &conversationId, const std::string &itemId, int itemType,
                            const BIMCommCallback &callback);
    // Answered with the server's code and error and conversationId as data; nothing when the server's reply
    // is not readable.
    void deleteConversation(const std::string &conversationId, const BIMCommCallback &callback);
    void deleteConversationMessage(const std::string &conversationId, const std::string &msgId,
                                   const std::string &fromId, const std::string &toId, int msgIdx,
                                   const BIMCommCallback &callback);
    void deleteConversationMessage(const std::string &conversationId, const std::vector<std::string> &msgIds,
                                   const BIMCommCallback &callback);
    void getConversationList(const BIMCommCallback &callback);
    // History pages, newest first, at most count, older than beforeTime unless it is 0; answered from the
    // callback worker.
    void getConversationMessage(const std::string &conversationId, int count, int64_t beforeTime,
                                const BIMCommCallback &callback);
    void getConversationMessageByType(const std::string &conversationId, HistoryMessageType type, int64_t beforeTime,
                                      int count, const BIMCommCallback &callback);
    void setConversationDraft(const std::string &conversationId, const std::string &draft,
                              const BIMCommCallback &callback);
    // Do-not-disturb, pinning and custom items: {"conversationId", "standardItem", "customItem"}. Code 2
    // "net work error" when the server refused it, could not be reached or gave a reply that cannot be read.
    void setConversationMessage(const std::string &settingsJson, const BIMCommCallback &callback);

    // --- stickers ---

    // faceJson: a sticker object with the "bim_face_" keys; answered with the stored sticker.
    void addFace(const std::string &faceJson, const BIMCommCallback &callback);
    void deleteFace(const std::string &faceMd5, const BIMCommCallback &callback);
    void setFaceTop(const std::string &faceMd5, const BIMCommCallback &callback);
    // Answered with a JSON array of sticker objects, or null when none is stored.
    void getFaceList(const BIMCommCallback &callback);
    // On the caller's thread: true when a sticker that is not removed has this MD5.
    bool checkFaceExists(const std::string &faceMd5);

    // --- media ---
    // File, image and video messages: the local files are checked on the caller's thread, uploaded by the engine
    // and the message is sent when its last upload has ended. The methods return the message id (valid on the
    // calling thread until its next id-returning call), or an empty text when the record does not parse or a
    // file cannot be read. Outcomes arrive through progress on engine threads: the uploads' own reports, then the
    // server's acknowledgement through the send-message callback; (0, 0, 0) when the send failed or was paused.
    // A failed upload is tried again once the pipeline is connected; when that fails too, the message fails
    // ("send msg fail!" through the error-message callback).

    // msgBody[0].msgContent: "filePath" (the local file) and "url" (whose last part names the object).
    const char *sendFile(const std::string &msgJson, BIMConvType type, const TransferProgressCallback &progress,
                         const void *userData);
    // "filePath" (the original) and "imageArray" ({"type" 1 original, 2 big, 3 thumbnail, "url"}); progress follows
    // the big image.
    const char *sendImageFile(const std::string &msgJson, BIMConvType type, const TransferProgressCallback &progress,
                              void *userData);
    // "filePath" (the video), "videoUrl" and "thumbUrl"; stopUploadVideo pauses and resumes it.
    const char *sendVideoFile(const std::string &msgJson, BIMConvType type, const TransferProgressCallback &progress,
                              void *userData);
    // Sends a stored media message of the own user to toId again under a new id. Returns the new id, or msgId
    // itself when no such message is stored.
    const char *resendFileMsg(const char *msgId, const char *toId, BIMConvType type,
                              const TransferProgressCallback &progress, const void *userData);
    // On the caller's thread: puts the file under "HeadPortrait/<name>" unless that object exists. Returns the
    // key, or an empty text when the file cannot be read or the upload failed.
    std::string uploadFile(const std::string &localPath, const std::string &name);
    // stop: pauses the video upload of msgId (an id sendVideoFile returned); returns false. Otherwise resumes a
    // paused upload where it stopped and returns true; false when msgId has no paused upload.
    bool stopUploadVideo(const std::string &msgId, bool stop);

    // --- downloads ---
    // The media of a stored message, fetched into the conversation's folder; true at once. progress gets the
    // transfer's reports, (0, 100, 100) for a file already on disk and (0, -1, 0) for a failed fetch; the
    // message's state becomes 8 (downloaded) or 7 (download failed). The re-download forms fetch even when the
    // file is on disk; a failed fetch never replaces a file that is there.

    bool downloadImgFile(const std::string &msgId, const std::string &conversationId,
                         const TransferProgressCallback &progress, void *userData);
    bool reDownloadImgFile(const std::string &msgId, const std::string &conversationId,
                           const TransferProgressCallback &progress, void *userData);
    bool downloadVideoFile(const std::string &msgId, const std::string &conversationId,
                           const TransferProgressCallback &progress, void *userData);
    bool reDownloadVideoFile(const std::string &msgId, const std::string &conversationId,
                             const TransferProgressCallback &progress, void *userData);
    bool downloadFile_obsolete(const std::string &msgId, const std::string &conversationId,
                               const TransferProgressCallback &progress, const void *userData);
    bool reDownloadFile(const std::string &msgId, const std::string &conversationId,
                        const TransferProgressCallback &progress, const void *userData);
    // One object into localFolder + "/" + objectKey; reports only through progress.
    void downloadFile(const std::string &objectKey, const std::string &localFolder,
                      const TransferProgressCallback &progress, void *userData);
    // The original image of a stored sticker message into the sticker folder; its state becomes 8 or 7.
    bool downloadFaceFile(const std::string &msgId, const std::string &conversationId,
                          const TransferProgressCallback &progress, const void *userData);
    // One sticker by its object key into the sticker folder.
    bool downloadFaceFile(const std::string &faceUrl, const TransferProgressCallback &progress, void *userData);

    // --- forwards ---
    // Forwarded messages go to every target of their "toId" array ({"itemType", "itemId"}) with command 1120,
    // are stored once per target and sent again until the server acknowledges them.

    // A complete record; returns its id. Code 2 from a thread of its own when it cannot be stored, otherwise the
    // write is reported from the network thread.
    const char *forwardMsg(const std::string &msgJson, const BIMCommCallback &callback);
    // A stored message (sent or received) to the targets (JSON text of the array), its pictures copied into the
    // targets' folders. Returns an empty text; the new id is in the reports' data. Code 3 when no such message
    // qualifies, 2 when its file is missing or it cannot be stored.
    const char *forwardMessage(const std::string &msgId, const std::string &conversationId, const std::string &targets,
                               const BIMCommCallback &callback);
    // A stored message to the targets, keeping its sender; only a failed store is reported, as (0, 0, 0).
    const char *sendForwardVideoMessage(const std::string &msgId, const std::string &conversationId,
                                        const std::string &targets, const TransferProgressCallback &progress,
                                        const void *userData);

private:
    static std::shared_ptr<BIMManagerImpl> m_manager;
};

} // namespace IM
} // namespace Brevanto
