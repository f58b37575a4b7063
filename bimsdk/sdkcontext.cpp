#include "bimsdk/sdkcontext.h"

#include "bimsdk/enginelog.h"
#include "platform/objectstorage/objectstorageclient.h"
#include "platform/privatefolder/privatefolder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <iterator>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace Brevanto {
namespace IM {

namespace {

bool isDirectory(const std::string &path)
{
    struct stat info
    {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

SdkContext &SdkContext::instance()
{
    // Never destroyed: engine threads may still read it during static destruction.
    static SdkContext *context = new SdkContext;
    return *context;
}

SdkContext::SdkContext()
{
    // Clients without settings until init configures them: their requests fail as not configured.
    setObjectStorage(std::string(), std::string(), std::string(), std::string());
}

std::string SdkContext::makeWebApiBaseUrl(const std::string &host, uint16_t port)
{
    if (port == 80)
        return host + "/";
    return host + ":" + std::to_string(port) + "/";
}

void SdkContext::fillResultCodes()
{
    m_resultCodes = {{0, 0}, {23001, 2002}, {23002, 1001}, {23003, 2000}, {23004, 2003}};
}

int SdkContext::mapResultCode(int serverCode) const
{
    const auto found = m_resultCodes.find(serverCode);
    // An unknown server code is a failure the engine has no name for; it must not turn into success.
    return found == m_resultCodes.end() ? serverCode : found->second;
}

void SdkContext::setObjectStorage(const std::string &endpoint, const std::string &bucket, const std::string &keyId,
                                  const std::string &keySecret)
{
    m_ossEndpoint = endpoint;
    m_ossBucket = bucket;
    m_ossAccessKeyId = keyId;
    m_ossAccessKeySecret = keySecret;
    tivora::objectstorage::ClientConfiguration configuration;
    m_ossUploadClient = std::make_shared<OssClient>(endpoint, keyId, keySecret, configuration);
    m_ossDownloadClient = std::make_shared<OssClient>(endpoint, keyId, keySecret, configuration);
    m_ossThumbnailClient = std::make_shared<OssClient>(endpoint, keyId, keySecret, configuration);
}

bool SdkContext::makeUserFolders()
{
    std::string folder = fileDir() + "/" + userId();
    // The user's folder holds the user's database, logs and files: the user's alone, an older one narrowed.
    makeDirs(folder);
    tivora::platform::narrowPrivateFolder(folder);
    std::replace(folder.begin(), folder.end(), '\\', '/');

    const std::string files = folder + "/Files";
    makeDirs(files);
    const std::pair<std::string *, const char *> subfolders[] = {{&m_fileFolder, "File"},
                                                                 {&m_imageFolder, "Image"},
                                                                 {&m_faceFolder, "Face"},
                                                                 {&m_tempFolder, "Temp"},
                                                                 {&m_headFolder, "Head"},
                                                                 {&m_videoFolder, "Video"},
                                                                 {&m_screenshotFolder, "Screenshot"},
                                                                 {&m_voiceFolder, "Voice"}};
    std::vector<std::string> made{folder};
    for (const auto &entry : subfolders) {
        made.push_back(files + "/" + entry.second);
        makeDirs(made.back());
    }
    {
        std::lock_guard<std::mutex> lock(m_sessionMutex);
        m_userFolder = folder;
        for (size_t i = 0; i < std::size(subfolders); ++i)
            *subfolders[i].first = made[i + 1];
    }
    for (const std::string &path : made) {
        if (!isDirectory(path)) {
            BIMLOG_ERROR("SdkContext::makeUserFolders %s is not a folder: %s", path.c_str(), std::strerror(errno));
            return false;
        }
    }
    return true;
}

std::string SdkContext::percentEncode(const std::string &text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

std::string SdkContext::buildWebApiUrl(const std::string &path, int64_t random) const
{
    std::string base;
    std::string userId;
    std::string userSig;
    {
        // One snapshot: a login that stores new values meanwhile never mixes into one URL.
        std::lock_guard<std::mutex> lock(m_sessionMutex);
        base = m_webApiUrl;
        userId = m_userId;
        userSig = m_userSig;
    }
    std::string url = base;
    url += path;
    url += "?appId=" + percentEncode(m_appId);
    url += "&identifier=" + percentEncode(userId);
    url += "&userSig=" + percentEncode(userSig);
    url += "&random=" + std::to_string(random);
    url += "&contentType=json";
    return url;
}

bool SdkContext::markGroupStored(const std::string &groupId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_groupIdSet.insert(groupId).second;
}

bool SdkContext::markGroupMembersStored(const std::string &groupId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_memberGroupIdSet.insert(groupId).second;
}

bool SdkContext::isGroupStored(const std::string &groupId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_groupIdSet.count(groupId) != 0;
}

bool SdkContext::isGroupMembersStored(const std::string &groupId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_memberGroupIdSet.count(groupId) != 0;
}

void SdkContext::clearGroupSets()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_groupIdSet.clear();
    m_memberGroupIdSet.clear();
}

void SdkContext::rememberFileName(const std::string &folder, const std::string &name)
{
    std::lock_guard<std::mutex> lock(m_fileNameMutex);
    m_fileNameCache[folder].insert(name);
}

std::set<std::string> SdkContext::fileNamesOf(const std::string &folder) const
{
    std::lock_guard<std::mutex> lock(m_fileNameMutex);
    const auto found = m_fileNameCache.find(folder);
    return found == m_fileNameCache.end() ? std::set<std::string>() : found->second;
}

void SdkContext::storeFileNames(const std::string &folder, const std::set<std::string> &names)
{
    std::lock_guard<std::mutex> lock(m_fileNameMutex);
    m_fileNameCache.emplace(folder, names);
}

bool SdkContext::makeDirs(const std::string &path)
{
    // Every folder the engine makes holds the user's data: mode 0700 whatever the umask.
    return tivora::platform::makePrivateFolders(path);
}

void SdkContext::findFiles(const std::string &folder, std::vector<std::string> &files,
                           std::vector<std::string> &folders)
{
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "/" + name;
        if (!isDirectory(path)) {
            files.push_back(path);
        } else if (name[0] != '.') {
            findFiles(path, files, folders);
            folders.push_back(path);
        }
    }
    ::closedir(dir);
}

std::string SdkContext::ansiToUtf8(const std::string &text)
{
    return std::string(text.c_str());
}

std::string SdkContext::utf8ToAnsi(const std::string &text)
{
    return std::string(text.c_str());
}

std::string SdkContext::toLower(const std::string &text)
{
    std::string out = text;
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

int64_t SdkContext::pongServerTime() const
{
    std::lock_guard<std::mutex> lock(m_clockMutex);
    return m_pongServerTime;
}

void SdkContext::setPongServerTime(int64_t seconds)
{
    std::lock_guard<std::mutex> lock(m_clockMutex);
    m_pongServerTime = seconds;
    m_pongRunning = false;
}

int64_t SdkContext::duration() const
{
    std::lock_guard<std::mutex> lock(m_clockMutex);
    return m_duration;
}

void SdkContext::setDuration(int64_t seconds)
{
    std::lock_guard<std::mutex> lock(m_clockMutex);
    m_duration = seconds;
}

void SdkContext::addDuration(int64_t seconds)
{
    std::lock_guard<std::mutex> lock(m_clockMutex);
    m_duration += seconds;
}

void SdkContext::applyPong(int64_t serverSeconds, int64_t localSeconds)
{
    std::lock_guard<std::mutex> lock(m_clockMutex);
    // A server clock set back, or the counter's ticks running ahead of the server, would date the next
    // message before the last one: the time given so far holds until the new count passes it.
    m_clockHeldMs = clockMsLocked();
    m_messageHeldMs = messageClockMsLocked();
    m_diffTime.store(serverSeconds - localSeconds);
    m_pongServerTime = serverSeconds;
    m_duration = 0;
    m_pongArrived = std::chrono::steady_clock::now();
    m_pongRunning = true;
}

int64_t SdkContext::serverTimeMs() const
{
    std::lock_guard<std::mutex> lock(m_clockMutex);
    return clockMsLocked();
}

int64_t SdkContext::clockMsLocked() const
{
    // Before the first pong the local clock stands in for the server's, in whole seconds like it: a message
    // sent then is dated now, not 1970.
    const int64_t counted =
        m_pongServerTime == 0 ? currentTimeMs() / 1000 * 1000 : (m_pongServerTime + m_duration) * 1000;
    return std::max(counted, m_clockHeldMs);
}

int64_t SdkContext::messageTimeMs() const
{
    std::lock_guard<std::mutex> lock(m_clockMutex);
    return messageClockMsLocked();
}

int64_t SdkContext::messageClockMsLocked() const
{
    int64_t counted = clockMsLocked();
    if (m_pongServerTime != 0 && m_pongRunning) {
        // Milliseconds, not the counter's 3-second steps: the pong's whole second plus the time since it came.
        const auto since = std::chrono::steady_clock::now() - m_pongArrived;
        counted = m_pongServerTime * 1000 + std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    }
    return std::max({counted, m_messageHeldMs, m_receivedFloor});
}

void SdkContext::noteReceivedTime(int64_t msgTimeMs)
{
    // A pong carries whole seconds and arrives a moment after it was sent: the server's own date of a message can
    // lie up to about a second ahead of messageTimeMs. Much further ahead, a wrong clock dated it.
    constexpr int64_t kMostAheadMs = 5000;
    std::lock_guard<std::mutex> lock(m_clockMutex);
    if (msgTimeMs < m_receivedFloor || msgTimeMs - messageClockMsLocked() > kMostAheadMs)
        return;
    m_receivedFloor = msgTimeMs + 1;
}

int64_t SdkContext::currentTimeMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace IM
} // namespace Brevanto

#include <openssl/evp.h>

namespace Brevanto {
namespace IM {

std::string SdkContext::md5Hex(const std::string &text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1)
        return std::string();
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0x0F];
    }
    return out;
}

} // namespace IM
} // namespace Brevanto
