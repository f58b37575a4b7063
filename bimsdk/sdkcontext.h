#pragma once

// The engine's process-wide record of settings and per-login values, and the small routines every part
// of the engine uses (web API URL, folders, clock, result codes).

#include "platform/downloads/downloadrule.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace tivora {
namespace objectstorage {
class Client;
}
} // namespace tivora

namespace Brevanto {
namespace IM {

using OssClient = tivora::objectstorage::Client;

class SdkContext
{
public:
    // Created on first use, never destroyed.
    static SdkContext &instance();

    SdkContext(const SdkContext &) = delete;
    SdkContext &operator=(const SdkContext &) = delete;

    // Web API address. The session values (address, user id, signature) are written by the caller's thread
    // at init and login and read by every engine thread: each is read and written under the session lock.
    std::string webHost() const { return locked(m_webHost); }
    void setWebHost(const std::string &host) { store(m_webHost, host); }
    uint16_t webPort() const { return m_webPort; }
    void setWebPort(uint16_t port) { m_webPort = port; }
    std::string webPathPrefix() const { return m_webPathPrefix; }
    void setWebPathPrefix(const std::string &prefix) { m_webPathPrefix = prefix; }
    std::string webApiUrl() const { return locked(m_webApiUrl); }
    void setWebApiUrl(const std::string &url) { store(m_webApiUrl, url); }
    // webHost + "/" on port 80, otherwise webHost + ":" + port + "/".
    static std::string makeWebApiBaseUrl(const std::string &host, uint16_t port);

    // Identity of the application, the client and the session.
    std::string appId() const { return m_appId; }
    void setAppId(const std::string &appId) { m_appId = appId; }
    int8_t clientType() const { return m_clientType; }
    void setClientType(int8_t type) { m_clientType = type; }
    std::string userId() const { return locked(m_userId); }
    void setUserId(const std::string &userId) { store(m_userId, userId); }
    std::string userSig() const { return locked(m_userSig); }
    void setUserSig(const std::string &userSig) { store(m_userSig, userSig); }
    std::string sdkVersion() const { return m_sdkVersion; }
    void setSdkVersion(const std::string &version) { m_sdkVersion = version; }
    std::string imei() const { return m_imei; }
    void setImei(const std::string &imei) { m_imei = imei; }

    // Server clock: the server time of the last pong plus the seconds counted since, in whole seconds.
    int64_t diffTime() const { return m_diffTime.load(); }
    void setDiffTime(int64_t diff) { m_diffTime.store(diff); }
    int64_t pongServerTime() const;
    // Sets the clock by hand, without a pong: messageTimeMs then stands still like serverTimeMs until the next pong.
    void setPongServerTime(int64_t seconds);
    int64_t duration() const;
    void setDuration(int64_t seconds);
    // A pong: diffTime, pongServerTime and duration as the server's time gives them, in one step, and the local
    // monotonic time it came at. The times the clock gave until now hold while the new count lies behind them.
    void applyPong(int64_t serverSeconds, int64_t localSeconds);
    // Another tick of the counter.
    void addDuration(int64_t seconds);
    // Server time in milliseconds: (pongServerTime + duration) * 1000, or the local time in whole seconds before
    // the first pong, and never less than the time it gave at the last pong: message times do not run backwards.
    // Message ids, the send rate and conversation times read it.
    int64_t serverTimeMs() const;
    // The time that dates the user's own messages, in milliseconds: the last pong's server time plus the local
    // monotonic milliseconds since that pong (before the first pong, and with a clock set by hand, serverTimeMs).
    // It does not run backwards, and never lies before a message received from the server (noteReceivedTime), so a
    // text typed after an answer came is dated after it, as the server dates what it delivers.
    int64_t messageTimeMs() const;
    // A message received from the server, dated msgTimeMs by it: what the user sends from now on is dated after
    // it. A time further ahead of this clock than a pong's rounding and delay explain is a sender's wrong clock
    // and changes nothing.
    void noteReceivedTime(int64_t msgTimeMs);

    // The conversation whose history the client read last in this login; empty until then. A login starts with
    // none, so that a conversation read before a logout does not take the next login's messages as read.
    std::string currentConversationId() const { return locked(m_currentConversationId); }
    void setCurrentConversationId(const std::string &conversationId) { store(m_currentConversationId, conversationId); }

    int loginStatus() const { return m_loginStatus.load(); }
    void setLoginStatus(int status) { m_loginStatus.store(status); }

    // Server result codes to engine result codes.
    void fillResultCodes();
    // A code missing from the table passes through unchanged.
    int mapResultCode(int serverCode) const;

    // Object storage.
    std::string ossAccessKeyId() const { return m_ossAccessKeyId; }
    std::string ossAccessKeySecret() const { return m_ossAccessKeySecret; }
    std::string ossEndpoint() const { return m_ossEndpoint; }
    std::string bucketName() const { return m_ossBucket; }
    // Stores the settings and makes the three clients from them.
    void setObjectStorage(const std::string &endpoint, const std::string &bucket, const std::string &keyId,
                          const std::string &keySecret);
    // The ceilings of media downloads (see platform/downloads/downloadrule.h).
    tivora::downloads::Ceilings downloadCeilings() const
    {
        std::lock_guard<std::mutex> lock(m_sessionMutex);
        return m_downloadCeilings;
    }
    void setDownloadCeilings(const tivora::downloads::Ceilings &ceilings)
    {
        std::lock_guard<std::mutex> lock(m_sessionMutex);
        m_downloadCeilings = ceilings;
    }
    std::string chatObjectPrefix() const { return m_chatObjectPrefix; }
    std::string headPortraitObjectPrefix() const { return m_headPortraitObjectPrefix; }
    std::string albumObjectPrefix() const { return m_albumObjectPrefix; }
    const std::shared_ptr<OssClient> &ossUploadClient() const { return m_ossUploadClient; }
    const std::shared_ptr<OssClient> &ossDownloadClient() const { return m_ossDownloadClient; }
    const std::shared_ptr<OssClient> &ossThumbnailClient() const { return m_ossThumbnailClient; }

    // Folders.
    std::string fileDir() const { return locked(m_fileDir); }
    void setFileDir(const std::string &dir) { store(m_fileDir, dir); }
    std::string userFolder() const { return locked(m_userFolder); }
    std::string tempFolder() const { return locked(m_tempFolder); }
    std::string headFolder() const { return locked(m_headFolder); }
    std::string imageFolder() const { return locked(m_imageFolder); }
    std::string faceFolder() const { return locked(m_faceFolder); }
    std::string fileFolder() const { return locked(m_fileFolder); }
    std::string videoFolder() const { return locked(m_videoFolder); }
    std::string screenshotFolder() const { return locked(m_screenshotFolder); }
    std::string voiceFolder() const { return locked(m_voiceFolder); }
    // Makes fileDir/userId and its "Files" sub-folders; call after the user id is set. False, with an ERROR
    // line naming the folder, when one of them is not a folder afterwards.
    bool makeUserFolders();

    // The full URL of a web API call: base URL, path and the query (every value percent-encoded).
    std::string buildWebApiUrl(const std::string &path, int64_t random) const;

    // Group-id sets (under the context's mutex). True when the id was already there.
    bool markGroupStored(const std::string &groupId);
    bool markGroupMembersStored(const std::string &groupId);
    bool isGroupStored(const std::string &groupId) const;
    bool isGroupMembersStored(const std::string &groupId) const;
    void clearGroupSets();

    // File names known in a folder.
    void rememberFileName(const std::string &folder, const std::string &name);
    std::set<std::string> fileNamesOf(const std::string &folder) const;
    void storeFileNames(const std::string &folder, const std::set<std::string> &names);

    // Routines.
    // Makes the folder and every missing one above it, each with mode 0700 whatever the umask; true when it is a
    // folder afterwards.
    static bool makeDirs(const std::string &path);
    static void findFiles(const std::string &folder, std::vector<std::string> &files,
                          std::vector<std::string> &folders);
    // Text is UTF-8 throughout on this platform: both conversions return the text up to its first NUL.
    static std::string ansiToUtf8(const std::string &text);
    static std::string utf8ToAnsi(const std::string &text);
    static std::string toLower(const std::string &text);
    // Lower-case hexadecimal MD5 digest of the text's bytes (32 characters).
    static std::string md5Hex(const std::string &text);
    static int64_t currentTimeMs();
    // RFC 3986 percent-encoding of everything but unreserved characters.
    static std::string percentEncode(const std::string &text);

private:
    SdkContext();

    // serverTimeMs() and messageTimeMs() with m_clockMutex held.
    int64_t clockMsLocked() const;
    int64_t messageClockMsLocked() const;

    std::string locked(const std::string &value) const
    {
        std::lock_guard<std::mutex> lock(m_sessionMutex);
        return value;
    }
    void store(std::string &field, const std::string &value)
    {
        std::lock_guard<std::mutex> lock(m_sessionMutex);
        field = value;
    }

    std::string m_webHost;
    uint16_t m_webPort = 0;
    std::string m_webPathPrefix;
    std::string m_appId;
    std::string m_webApiUrl;
    int8_t m_clientType = 0;
    std::string m_userId;
    std::string m_userSig;
    std::string m_sdkVersion;
    std::string m_imei;
    std::atomic<int64_t> m_diffTime{0};
    mutable std::mutex m_clockMutex; // the values below
    int64_t m_pongServerTime = 0;
    int64_t m_duration = 0;
    int64_t m_clockHeldMs = 0;
    int64_t m_messageHeldMs = 0; // what messageTimeMs gave at the last pong
    int64_t m_receivedFloor = 0; // the newest received message's time plus one
    bool m_pongRunning = false;  // the pong time came with a pong (not set by hand): the time since it counts
    std::chrono::steady_clock::time_point m_pongArrived{};
    std::atomic<int> m_loginStatus{0};
    std::string m_currentConversationId;
    std::map<int, int> m_resultCodes;
    std::string m_ossAccessKeyId;
    std::string m_ossAccessKeySecret;
    std::string m_ossEndpoint;
    std::string m_ossBucket;
    tivora::downloads::Ceilings m_downloadCeilings;
    std::string m_chatObjectPrefix = "Chat";
    std::string m_headPortraitObjectPrefix = "HeadPortrait";
    std::string m_albumObjectPrefix = "Album";
    std::string m_fileDir;
    std::string m_userFolder;
    std::string m_tempFolder;
    std::string m_headFolder;
    std::string m_imageFolder;
    std::string m_faceFolder;
    std::string m_fileFolder;
    std::string m_videoFolder;
    std::string m_screenshotFolder;
    std::string m_voiceFolder;
    std::shared_ptr<OssClient> m_ossUploadClient;
    std::shared_ptr<OssClient> m_ossDownloadClient;
    std::shared_ptr<OssClient> m_ossThumbnailClient;
    std::set<std::string> m_groupIdSet;
    std::set<std::string> m_memberGroupIdSet;
    std::map<std::string, std::set<std::string>> m_fileNameCache;
    mutable std::mutex m_mutex;
    mutable std::mutex m_fileNameMutex;
    mutable std::mutex m_sessionMutex;
};

} // namespace IM
} // namespace Brevanto
