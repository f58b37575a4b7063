/*
 * Gives callers one front for the engine and hands their requests to the user, friendship, group,
 * message, conversation and sticker services. The BIMManager objects share one static
 * BIMManagerImpl, while settings live in the process-wide SdkContext. Call init first: it reads
 * the JSON configuration, fills the context and starts the worker pools. Most friendship requests
 * are then posted to the request worker with copies of their arguments, whereas group, message and
 * conversation calls enter their service on the caller's thread. Outcomes come back through the
 * completion or progress callback, or as a return value.
 */
#include "bimsdk/bimmanager.h"

#include "bimsdk/bimmanagerimpl.h"
#include "bimsdk/cache/sqlitepool.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/enginetimings.h"
#include "bimsdk/jsontext.h"
#include "bimsdk/network/httpclient.h"
#include "bimsdk/sdkcontext.h"
#include "bimsdk/service/conversationservice.h"
#include "bimsdk/service/faceservice.h"
#include "bimsdk/service/messageservice.h"
#include "bimsdk/service/servicesupport.h"
#include "bimsdk/threadpool.h"
#include "platform/objectstorage/objectstorageclient.h"

#include <json/json.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <future>
#include <iostream>
#include <limits>
#include <vector>

namespace Brevanto {
namespace IM {

namespace {

constexpr char kSdkVersion[] = "3.0.0";
constexpr int kClientType = 4;
// init returns this both for text that does not parse and for JSON that is not an object. It must
// stay distinct from the login failures, which start at 1002.
constexpr int kConfigNotJson = 1001;
// Build defaults of the object-storage key pair; a deployment overrides them in the configuration.
constexpr char kDefaultOssKeyId[] = "Kq7VmZ2rNw8sHc3pXb6dYt1g";
constexpr char kDefaultOssKeySecret[] = "Rb5nQw2kLp9sTd4vXz7cHm3fJy6gNa";

// Becomes true only as the last step of init, so a refused configuration leaves it false and init
// can be called again with a corrected one.
std::atomic<bool> g_initialized{false};

// Looks up one text setting. The fallback is used when the key is absent or its value is not a
// string: the number 5, for example, is not turned into "5". An empty string does count as text
// and is returned, so it overrides the fallback. The configuration must be a JSON object.
std::string configText(const Json::Value &config, const char *key, const std::string &fallback = std::string())
{
    if (!config.isMember(key))
        return fallback;
    const Json::Value &value = config[key];
    if (value.isString())
        return value.asString();
    // Only the key's name may be logged, because this function also reads the storage secret and
    // the database passphrase.
    BIMLOG_WARN("configuration key %s is not text; ignored", key);
    return fallback;
}

// A byte count above 0, given as a number or as decimal text; fallback otherwise (with a warning when one is given).
size_t configBytes(const Json::Value &config, const char *key, size_t fallback);

// The media downloads' ceilings: each kind's and the one for objects of no announced size.
tivora::downloads::Ceilings downloadCeilingsOf(const Json::Value &config)
{
    namespace downloads = tivora::downloads;
    downloads::Ceilings ceilings;
    // The same index selects the setting and the kind, so the order of kCeilingSettings must match
    // the order of kindAt. An entry out of place would give one kind the ceiling of another. Each
    // key falls back separately, so one unusable value does not affect the others.
    for (int kind = 0; kind < downloads::kKindCount; ++kind) {
        const downloads::Setting &setting = downloads::kCeilingSettings[kind];
        ceilings.set(downloads::kindAt(kind),
                     static_cast<std::int64_t>(configBytes(config, setting.engineKey, size_t(setting.defaultBytes))));
    }
    // Objects of unannounced size are not one of the kinds, so their ceiling has its own setting
    // outside the table.
    ceilings.setUnannounced(static_cast<std::int64_t>(configBytes(
        config, downloads::kUnannouncedSetting.engineKey, size_t(downloads::kUnannouncedSetting.defaultBytes))));
    return ceilings;
}

// Reads the value as a number or as text, with 0 standing for every failure on the way, so that a
// single test at the end handles them all. As a result a configured 0 cannot mean "no limit": it
// gives the fallback.
size_t configBytes(const Json::Value &config, const char *key, size_t fallback)
{
    if (!config.isMember(key))
        return fallback;
    const Json::Value &value = config[key];
    unsigned long long bytes = 0;
    // JsonCpp answers false here for negative numbers and for fractions, so -5 and 1.5 leave bytes
    // at 0 and end in the fallback.
    if (value.isUInt64()) {
        bytes = value.asUInt64();
    } else if (value.isString()) {
        const std::string text = value.asString();
        char *end = nullptr;
        // strtoull reports an overflow through errno but does not clear it on success. An error
        // left by an earlier call would otherwise make good text look out of range.
        errno = 0;
        bytes = std::strtoull(text.c_str(), &end, 10);
        // The whole text has to be digits that fit. "1048576" passes with end on the terminator;
        // "10MB" stops at the M and is refused. The minus test is needed because strtoull accepts
        // a sign and wraps: "-1" would become the largest unsigned value.
        if (text.empty() || text[0] == '-' || errno != 0 || !end || *end != '\0')
            bytes = 0;
    }
    // The upper bound matters where size_t has 32 bits: 5000000000 would be cut to 705032704 by
    // the cast below, so the fallback is taken instead.
    if (bytes == 0 || bytes > std::numeric_limits<size_t>::max()) {
        BIMLOG_WARN("configuration key %s is not a byte count above 0; %zu is used", key, fallback);
        return fallback;
    }
    return static_cast<size_t>(bytes);
}

// "host", "host:port" or either with an "http://" or "https://" scheme. The host is kept with its scheme
// (http when none is given); the port defaults to 80.
void parseWebApiHost(const std::string &text, std::string &host, uint16_t &port)
{
    // Both outputs are reset before the text is looked at, so no old value survives. Empty text
    // ends with an empty host, which init reports in the log.
    port = 80;
    host.clear();
    if (text.empty())
        return;
    std::string scheme = "http://";
    std::string rest = text;
    const size_t schemeEnd = rest.find("://");
    if (schemeEnd != std::string::npos) {
        scheme = rest.substr(0, schemeEnd + 3);
        rest = rest.substr(schemeEnd + 3);
    }
    // Closing slashes have to go before the port is read: "8443/" would stop strtol at the slash
    // and be refused as a bad port.
    while (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    // A bracketed IPv6 literal contains colons of its own. The last colon starts a port only when
    // it comes after the closing bracket; without a bracket the last colon is always taken as the
    // port separator.
    const size_t colon = rest.rfind(':');
    const size_t bracket = rest.rfind(']');
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        const std::string digits = rest.substr(colon + 1);
        char *end = nullptr;
        const long value = std::strtol(digits.c_str(), &end, 10);
        // The range test precedes the narrowing to 16 bits, which would turn 70000 into 4464. Port
        // 0, trailing letters and an empty port are refused as well, and the default of 80 stays.
        if (!digits.empty() && end && *end == '\0' && value > 0 && value <= 65535) {
            port = static_cast<uint16_t>(value);
        } else {
            BIMLOG_ERROR("web API host %s has a bad port; using 80", text.c_str());
        }
        rest = rest.substr(0, colon);
    }
    host = scheme + rest;
}

} // namespace

// Built during static initialisation, so the pointer is already set when init runs. It is a static
// member, which means every BIMManager object works on the same services.
std::shared_ptr<BIMManagerImpl> BIMManager::m_manager = std::make_shared<BIMManagerImpl>();

BIMManager::BIMManager() = default;
BIMManager::BIMManager(const BIMManager &) = default;
BIMManager::~BIMManager() = default;

// Assignment has nothing to transfer, since both objects already use the shared m_manager.
BIMManager &BIMManager::operator=(const BIMManager &)
{
    return *this;
}

BIMManager &BIMManager::operator=(BIMManager &&) noexcept
{
    return *this;
}

// Configures the process and starts its workers; returns 0 on success or kConfigNotJson. Both
// refusals happen before the context is touched, so a failed call leaves no half-applied settings.
// A missing web host or network adapter is only logged, and init still succeeds.
int BIMManager::init(const std::string &appId, const std::string &sdkConfig)
{
    // A repeated call succeeds without reading its arguments, so a different application id or
    // configuration passed later has no effect.
    if (g_initialized)
        return 0;

    Json::Value config;
    std::string errors;
    if (!readJson(sdkConfig, config, errors)) {
        BIMLOG_ERROR("BIMManager::init sdkConfig json error %s", errors.c_str());
        return kConfigNotJson;
    }
    // Valid JSON can still be an array or a number, and JsonCpp's isMember, which the helpers
    // above use, requires an object.
    if (!config.isObject()) {
        BIMLOG_ERROR("BIMManager::init sdkConfig json error %s", "configuration is not a JSON object");
        return kConfigNotJson;
    }

    SdkContext &context = SdkContext::instance();
    context.setFileDir(configText(config, "sdk_config_file_dir"));
    configText(config, "sdk_config_log_file_dir");
    configText(config, "sdk_config_java_vm");
    setDatabasePassphrase(configText(config, "sdk_config_db_passphrase", kDefaultDatabasePassphrase));

    tivora::objectstorage::initializeSdk();
    context.setDownloadCeilings(downloadCeilingsOf(config));
    // Endpoint and bucket have no build default: when absent they are passed on as empty text,
    // unlike the two key settings.
    context.setObjectStorage(configText(config, "sdk_config_oss_endpoint"), configText(config, "sdk_config_oss_bucket"),
                             configText(config, "sdk_config_oss_key_id", kDefaultOssKeyId),
                             configText(config, "sdk_config_oss_key_secret", kDefaultOssKeySecret));

    // The setter runs whether or not the key is present; without a usable value it receives the
    // client's own default.
    HttpClient::instance().setMaxAnswerBytes(
        configBytes(config, "sdk_config_web_answer_max_bytes", HttpClient::kDefaultMaxAnswerBytes));

    std::string host;
    uint16_t port = 80;
    parseWebApiHost(configText(config, "sdk_config_web_api_host"), host, port);
    // Not fatal: the remaining setup continues and 0 is returned, so a caller learns of the
    // missing host from this log line or from later requests that fail.
    if (host.empty())
        BIMLOG_ERROR("no web API host configured (sdk_config_web_api_host); web API calls will fail");
    context.setWebHost(host);
    context.setWebPort(port);
    context.setWebPathPrefix("v3");
    context.setLoginStatus(kBIMLoginStatusNotConnected);

    // Built from the same host and port that were just stored separately. Code that changes one of
    // the three context values must change the others too, or requests would disagree about the
    // server.
    const std::string webApiUrl = SdkContext::makeWebApiBaseUrl(host, port);
    BIMLOG_DEBUG(" BIMManager:: init:webApiUrl:%s", webApiUrl.c_str());
    context.setWebApiUrl(webApiUrl);

    context.setAppId(appId);
    context.setClientType(kClientType);
    context.setSdkVersion(kSdkVersion);

    std::vector<AdapterRecord> adapters;
    const int adapterResult = getMacAddress(adapters);
    // Both conditions are needed: the lookup can succeed with an empty list, and front() on an
    // empty vector is undefined. On failure the context simply gets no device id from here.
    if (adapterResult != 0 || adapters.empty())
        BIMLOG_ERROR("get mac address error = %d", adapterResult);
    else
        context.setImei(adapters.front().mac);

    // The workers start after the folder, host and client identity are in the context. The request
    // pool is started with 1, and saveLocalMessage relies on that: with more workers, a record
    // could be stored while an earlier task is still running, and the two would compete for the
    // one database connection.
    ThreadPool::instance().start(1);
    CallbackThreadPool::instance().start(1);
    OssUploadFileThreadPool::instance().start(1);
    OssDownloadFileThreadPool::instance().start(1);

    context.fillResultCodes();
    // Set after everything else, because from here on init returns at once.
    g_initialized = true;
    return 0;
}

int BIMManager::uninit()
{
    return 0;
}

const char *BIMManager::getSDKVersion() const
{
    // Points to a constant with static storage, so the text stays valid for the life of the loaded
    // library and must not be freed. init gives the context the same constant.
    return kSdkVersion;
}

void BIMManager::login(const char *userId, const char *userSig, const BIMCommCallback &callback)
{
    m_manager->userService().login(userId, userSig, callback);
}

void BIMManager::logout(const BIMCommCallback &callback)
{
    m_manager->userService().logout(callback);
}

int BIMManager::getLoginStatus()
{
    // Reads the shared context without asking the server. After init the value is
    // kBIMLoginStatusNotConnected (3) until the login state changes.
    return SdkContext::instance().loginStatus();
}

std::string BIMManager::getLoginUserId()
{
    return std::string();
}

// --- messages ---

const char *BIMManager::sendNewMsg(const char *conversationId, BIMConvType type, const char *msgJson,
                                   const BIMCommCallback &callback)
{
    return m_manager->messageService()->sendNewMsg(conversationId, type, msgJson, callback);
}

const char *BIMManager::resendMsg(const char *msgId, const char *toId, BIMConvType type,
                                  const BIMCommCallback &callback)
{
    // Streaming a null char pointer is undefined, hence the empty-text substitutes. They serve
    // this output only; the service below receives the original pointers, null or not.
    std::cout << "BIMManager::resendMsg:" << (msgId ? msgId : "") << (toId ? toId : "") << std::endl;
    return m_manager->messageService()->resendMsg(msgId, toId, type, callback);
}

void BIMManager::recallMsg(const std::string &recallJson, const BIMCommCallback &callback)
{
    m_manager->messageService()->recallMessage(recallJson, callback);
}

void BIMManager::setMsgReaded(const std::string &readJson, const BIMCommCallback &callback)
{
    m_manager->messageService()->setMessageReaded(readJson, callback);
}

// True means the service reported the record as stored within the time bound. False covers a
// refused store, a time-out and a worker that ended. A time-out does not cancel the queued task,
// so the record may still be stored after false was returned. Do not call this on the request
// worker: it would wait for a task queued behind itself until the bound runs out.
bool BIMManager::saveLocalMessage(int groupFlag, int state, const std::string &record)
{
    // The user's database has one connection, which a store on any other thread would find taken while the
    // request worker stores what the server delivered or a send: the record is stored on that worker, after
    // what it was given before, and the caller waits for it. Only the task holds the promise, so a task that
    // never runs (the worker stopped) breaks it; a worker busy past the bound is not waited for.
    auto stored = std::make_shared<std::promise<bool>>();
    // The future has to be taken before the enqueue, which moves the promise pointer into the task
    // and leaves the local one empty.
    std::future<bool> result = stored->get_future();
    // The task owns copies of the record and of the service pointer because it can run after a
    // time-out has already sent the caller on its way. References to the arguments could dangle by
    // then.
    ThreadPool::instance().enqueue([stored = std::move(stored), service = m_manager->messageService(), groupFlag, state,
                                    record] { stored->set_value(service->saveMessage(groupFlag, state, record)); });
    try {
        // A broken promise also counts as ready. In that case get() throws std::future_error,
        // which the handler below turns into false; a plain time-out skips get() and is logged
        // here.
        if (result.wait_for(engineTimings().localStoreWait) == std::future_status::ready)
            return result.get();
        BIMLOG_ERROR("saveLocalMessage: the request worker did not store the record within %lld ms",
                     static_cast<long long>(engineTimings().localStoreWait.count()));
    } catch (const std::future_error &) {
        BIMLOG_ERROR("saveLocalMessage: the request worker ended before it stored the record");
    }
    return false;
}

bool BIMManager::deleteLocalMessage(const std::string &conversationId, const std::vector<std::string> &msgIds)
{
    return m_manager->messageService()->deleteLocalMessage(conversationId, msgIds);
}

// --- conversations ---

void BIMManager::createConversation(const std::string &conversationId, const std::string &itemId, int itemType,
                                    const BIMCommCallback &callback)
{
    m_manager->conversationService()->createConversation(conversationId, itemId, itemType, callback);
}

void BIMManager::deleteConversation(const std::string &conversationId, const BIMCommCallback &callback)
{
    m_manager->conversationService()->deleteConversation(conversationId, callback);
}

void BIMManager::deleteConversationMessage(const std::string &conversationId, const std::string &msgId,
                                           const std::string &fromId, const std::string &toId, int msgIdx,
                                           const BIMCommCallback &callback)
{
    m_manager->conversationService()->deleteConversationMessage(conversationId, msgId, fromId, toId, msgIdx, callback);
}

void BIMManager::deleteConversationMessage(const std::string &conversationId, const std::vector<std::string> &msgIds,
                                           const BIMCommCallback &callback)
{
    m_manager->conversationService()->deleteConversationMessage(conversationId, msgIds, callback);
}

void BIMManager::getConversationList(const BIMCommCallback &callback)
{
    m_manager->conversationService()->getConversationList(callback);
}

void BIMManager::getConversationMessage(const std::string &conversationId, int count, int64_t beforeTime,
                                        const BIMCommCallback &callback)
{
    // Served by BIMManagerImpl itself and not by the conversation service, as is the variant by
    // type below.
    m_manager->getConversationMessage(conversationId, count, beforeTime, callback);
}

void BIMManager::getConversationMessageByType(const std::string &conversationId, HistoryMessageType type,
                                              int64_t beforeTime, int count, const BIMCommCallback &callback)
{
    // The time comes before the count here, while getConversationMessage takes the count first.
    // Both are integers, so swapped arguments compile without an error.
    m_manager->getConversationMessageByType(conversationId, type, beforeTime, count, callback);
}

void BIMManager::setConversationDraft(const std::string &conversationId, const std::string &draft,
                                      const BIMCommCallback &callback)
{
    m_manager->conversationService()->setConversationDraft(conversationId, draft, callback);
}

void BIMManager::setConversationMessage(const std::string &settingsJson, const BIMCommCallback &callback)
{
    m_manager->conversationService()->setConversationMessage(settingsJson, callback);
}

// --- stickers ---

void BIMManager::addFace(const std::string &faceJson, const BIMCommCallback &callback)
{
    m_manager->faceService()->addFace(faceJson, callback);
}

void BIMManager::deleteFace(const std::string &faceMd5, const BIMCommCallback &callback)
{
    // Stickers are addressed by an MD5 text in this interface, as in setFaceTop and
    // checkFaceExists, and not by the numeric id of BIMFace.
    m_manager->faceService()->deleteFace(faceMd5, callback);
}

void BIMManager::setFaceTop(const std::string &faceMd5, const BIMCommCallback &callback)
{
    m_manager->faceService()->setFaceTop(faceMd5, callback);
}

void BIMManager::getFaceList(const BIMCommCallback &callback)
{
    m_manager->faceService()->getFaceList(callback);
}

bool BIMManager::checkFaceExists(const std::string &faceMd5)
{
    // Answers directly through the return value; there is no completion to wait for.
    return m_manager->faceService()->checkFaceExists(faceMd5);
}

// ---------------------------------------------------------------------------------------------
// Users, friends and groups

namespace {

// Posts a friendship request to the request worker; the task keeps the service alive.
template<typename Body> void postFriendship(FriendshipService &service, Body body)
{
    // shared_from_this needs a service that is already owned by a shared_ptr and throws
    // std::bad_weak_ptr otherwise. The task's call operator is const, so a body passed in cannot
    // be a mutable lambda. Bodies must capture by value, because they run after the posting method
    // may have returned.
    postToRequestWorker([keep = service.shared_from_this(), body = std::move(body)] { body(*keep); });
}

// Answers for approveJoinGroupApply. They are not interchangeable with BIMApproveFriendApply,
// where accepting is 2 and refusing is 3: a friend answer of 2 passed here would refuse the
// applicant.
constexpr int kAcceptGroupApply = 1;
constexpr int kRefuseGroupApply = 2;

} // namespace

int BIMManager::getUsersInfo(const std::list<std::string> &userIds, const BIMCommCallback &callback)
{
    return m_manager->userService().getUsersInfo(userIds, callback);
}

void BIMManager::getFriendsDetailInfo(const std::list<std::string> &userIds, const BIMCommCallback &callback)
{
    // The service method has a different name, getUsersNotifyInfo; search for that one when
    // following this request.
    m_manager->userService().getUsersNotifyInfo(userIds, callback);
}

int BIMManager::getUsersCustomInfo(const std::list<std::string> &userIds, const std::list<std::string> &standardKeys,
                                   const std::list<std::string> &customKeys, const BIMCommCallback &callback)
{
    return m_manager->userService().getUsersCustomInfo(userIds, standardKeys, customKeys, callback);
}

void BIMManager::setSelfInfo(const BIMUserFullInfo &info, const BIMCommCallback &callback)
{
    m_manager->userService().setSelfInfo(info, callback);
}

void BIMManager::setSelfCustomInfo(const std::map<std::string, std::string> &standardItems,
                                   const std::map<std::string, std::string> &customItems,
                                   const BIMCommCallback &callback)
{
    // The user id is read from the context at the moment of the call, so the change applies to
    // whoever the context names then, and the caller cannot choose another user.
    m_manager->userService().setUserCustomeInfo(SdkContext::instance().userId(), standardItems, customItems, callback);
}

void BIMManager::addFriend(const std::string &requestJson, const BIMCommCallback &callback)
{
    // The lambda copies the JSON text and the completion, as the caller's objects may be gone when
    // the worker runs it. Copying the completion duplicates only the user-data pointer, so what it
    // points to must live until the completion has been called.
    postFriendship(m_manager->friendshipService(), [requestJson, callback](FriendshipService &service) {
        service.asyncAddFriend(requestJson, callback);
    });
}

void BIMManager::deleteFriendList(const std::list<std::string> &userIds, int deleteType,
                                  const BIMCommCallback &callback)
{
    postFriendship(m_manager->friendshipService(), [userIds, deleteType, callback](FriendshipService &service) {
        service.asyncDeleteFriendList(userIds, deleteType, callback);
    });
}

void BIMManager::checkFriend(const std::list<std::string> &userIds, int checkType, const BIMCommCallback &callback)
{
    postFriendship(m_manager->friendshipService(), [userIds, checkType, callback](FriendshipService &service) {
        service.checkFriend(userIds, checkType, callback);
    });
}

void BIMManager::getFriendsInfo(const std::list<std::string> &userIds, const BIMCommCallback &callback)
{
    postFriendship(m_manager->friendshipService(),
                   [userIds, callback](FriendshipService &service) { service.getFriendsInfo(userIds, callback); });
}

void BIMManager::updateFriendInfos(const std::string &updateJson, const BIMCommCallback &callback)
{
    postFriendship(m_manager->friendshipService(), [updateJson, callback](FriendshipService &service) {
        service.updateFriendInfos(updateJson, callback);
    });
}

void BIMManager::getFriendList(const BIMCommCallback &callback)
{
    postFriendship(m_manager->friendshipService(),
                   [callback](FriendshipService &service) { service.getFriendList(callback); });
}

std::list<BIMFriendInfo> BIMManager::getFriendList()
{
    // This overload returns the list itself and runs on the caller's thread, while the overload
    // with a completion is queued behind earlier requests. The two can therefore see different
    // states when changes are still waiting on the worker.
    return m_manager->friendshipService().getFriendList();
}

void BIMManager::setFriendInfo(const BIMFriendInfo &, const BIMCommCallback &) {}

void BIMManager::getFriendApplicationList(const BIMCommCallback &callback)
{
    postFriendship(m_manager->friendshipService(),
                   [callback](FriendshipService &service) { service.getFriendApplicationList(callback); });
}

void BIMManager::acceptFriendApplication(const std::string &applicantId, int, const BIMCommCallback &callback)
{
    // Accepting, refusing and ignoring all end in dealFriendApplication and differ only in the
    // status passed: 2, 3 and 0. A change to that method affects all three answers.
    postFriendship(m_manager->friendshipService(), [applicantId, callback](FriendshipService &service) {
        service.dealFriendApplication(applicantId, kBIMApproveFriendApplyAccept, callback);
    });
}

void BIMManager::refuseFriendApplication(const std::string &applicantId, const BIMCommCallback &callback)
{
    postFriendship(m_manager->friendshipService(), [applicantId, callback](FriendshipService &service) {
        service.dealFriendApplication(applicantId, kBIMApproveFriendApplyRefuse, callback);
    });
}

void BIMManager::ignoreFriendApplication(const std::string &applicantId, const BIMCommCallback &callback)
{
    postFriendship(m_manager->friendshipService(), [applicantId, callback](FriendshipService &service) {
        service.dealFriendApplication(applicantId, kBIMApproveFriendApplyIgnore, callback);
    });
}

void BIMManager::deleteFriendApplication(const std::string &applicantId, const BIMCommCallback &callback)
{
    postFriendship(m_manager->friendshipService(), [applicantId, callback](FriendshipService &service) {
        service.deleteFriendApplication(applicantId, callback);
    });
}

void BIMManager::setFriendApplicationRead(const BIMCommCallback &callback)
{
    postFriendship(m_manager->friendshipService(),
                   [callback](FriendshipService &service) { service.setFriendApplicationRead(callback); });
}

void BIMManager::addToBlackList(const std::list<std::string> &userIds, AddFriendBlackType type,
                                const BIMCommCallback &callback)
{
    std::cout << "FriendshipService::addToBlackList" << std::endl;
    // The list is copied into the task, so the caller may alter or destroy its own list as soon as
    // this returns.
    postFriendship(m_manager->friendshipService(), [userIds, type, callback](FriendshipService &service) {
        service.addToBlackList(userIds, type, callback);
    });
}

void BIMManager::deleteFromBlackList(const std::list<std::string> &userIds, AddFriendBlackType type,
                                     const BIMCommCallback &callback)
{
    std::cout << "FriendshipService::deleteFromBlackList" << std::endl;
    postFriendship(m_manager->friendshipService(), [userIds, type, callback](FriendshipService &service) {
        service.deleteFromBlackList(userIds, type, callback);
    });
}

void BIMManager::getBlackList(const BIMCommCallback &callback)
{
    postFriendship(m_manager->friendshipService(),
                   [callback](FriendshipService &service) { service.getBlackList(callback); });
}

void BIMManager::createFriendGroup(const std::list<std::string> &groupNames, const std::list<std::string> &friendIds,
                                   const BIMCommCallback &callback)
{
    // Enters the service on the caller's thread, as getFriendGroups does, while deleting, renaming
    // and changing the members of a friend group are posted. A direct call does not wait for such
    // changes that are still queued.
    m_manager->friendshipService().createFriendGroup(groupNames, friendIds, callback);
}

void BIMManager::getFriendGroups(const std::list<std::string> &friendGroupIds, const BIMCommCallback &callback)
{
    m_manager->friendshipService().getFriendGroups(friendGroupIds, callback);
}

void BIMManager::deleteFriendGroup(const std::list<std::string> &friendGroupIds, const BIMCommCallback &callback)
{
    postFriendship(m_manager->friendshipService(), [friendGroupIds, callback](FriendshipService &service) {
        service.deleteFriendGroup(friendGroupIds, callback);
    });
}

void BIMManager::renameFriendGroup(const std::string &friendGroupId, const std::string &newName,
                                   const BIMCommCallback &callback)
{
    postFriendship(m_manager->friendshipService(), [friendGroupId, newName, callback](FriendshipService &service) {
        service.renameFriendGroup(friendGroupId, newName, callback);
    });
}

void BIMManager::addFriendsToFriendGroup(const std::string &friendGroupId, const std::list<std::string> &friendIds,
                                         const BIMCommCallback &callback)
{
    // Posted to the same worker as renameFriendGroup and deleteFriendGroup, so calls made one
    // after another from one thread are queued in that order.
    postFriendship(m_manager->friendshipService(), [friendGroupId, friendIds, callback](FriendshipService &service) {
        service.addFriendsToFriendGroup(friendGroupId, friendIds, callback);
    });
}

void BIMManager::deleteFriendsFromFriendGroup(const std::string &friendGroupId, const std::list<std::string> &friendIds,
                                              const BIMCommCallback &callback)
{
    postFriendship(m_manager->friendshipService(), [friendGroupId, friendIds, callback](FriendshipService &service) {
        service.deleteFriendsFromFriendGroup(friendGroupId, friendIds, callback);
    });
}

void BIMManager::getRobotFromWeb(bool all, const std::string &userId, const BIMCommCallback &callback)
{
    postFriendship(m_manager->friendshipService(), [all, userId, callback](FriendshipService &service) {
        service.getRobotFromWeb(all, userId, callback);
    });
}

void BIMManager::getRobotsInfo(bool all, const std::vector<std::string> &userIds, const BIMCommCallback &callback)
{
    // The vector is converted to the list the service expects while the capture is built, that is,
    // on the caller's thread before posting. The task then holds its own ids.
    postFriendship(m_manager->friendshipService(), [all, ids = toList(userIds), callback](FriendshipService &service) {
        service.getRobotInfo(all, ids, callback);
    });
}

void BIMManager::createGroup(const std::string &groupJson, const BIMCommCallback &callback)
{
    // Group requests are not posted from here: the service receives references to the caller's
    // arguments, so anything it does after returning must work on copies.
    m_manager->groupService().createGroup(groupJson, callback);
}

void BIMManager::updateGroupInfo(const std::string &groupJson, const BIMCommCallback &callback)
{
    m_manager->groupService().updateGroupInfo(groupJson, callback);
}

void BIMManager::updateGroupRemark(const std::string &groupId, const std::string &remark,
                                   const BIMCommCallback &callback)
{
    // Named alterGroupRemark in the service. The new remark travels as a separate argument,
    // whereas updateGroupInfo takes its changes as one JSON text.
    m_manager->groupService().alterGroupRemark(groupId, remark, callback);
}

void BIMManager::dismissGroup(const std::string &groupId, const BIMCommCallback &callback)
{
    m_manager->groupService().dismissGroup(groupId, callback);
}

void BIMManager::quitGroup(const std::string &groupId, const BIMCommCallback &callback)
{
    m_manager->groupService().quitGroup(groupId, callback);
}

void BIMManager::transferGroupOwner(const std::string &groupId, const std::string &newOwnerId,
                                    const BIMCommCallback &callback)
{
    m_manager->groupService().transferGroupOwner(groupId, newOwnerId, callback);
}

void BIMManager::getGroupsInfo(const std::string &groupIdsJson, const BIMCommCallback &callback)
{
    m_manager->groupService().getGroupsInfo(groupIdsJson, callback);
}

void BIMManager::getJoinedGroupList(const BIMCommCallback &callback)
{
    m_manager->groupService().getJoinedGroupList(callback);
}

void BIMManager::getGroupMemberInfoList(const std::string &groupId, const BIMCommCallback &callback)
{
    m_manager->groupService().getGroupMemberListInfo(groupId, callback);
}

void BIMManager::addUsersToGroup(const std::string &requestJson, const BIMCommCallback &callback)
{
    m_manager->groupService().addUsersToGroup(requestJson, callback);
}

void BIMManager::inviteUserToGroup(const std::string &requestJson, const BIMCommCallback &callback)
{
    m_manager->groupService().inviteUserToGroup(requestJson, callback);
}

void BIMManager::deleteGroupMember(const std::string &requestJson, const BIMCommCallback &callback)
{
    m_manager->groupService().deleteGroupMember(requestJson, callback);
}

void BIMManager::updateGroupMemberInfo(const std::string &requestJson, const BIMCommCallback &callback)
{
    m_manager->groupService().updateGroupMemberInfo(requestJson, callback);
}

void BIMManager::getGroupMemberRole(const std::string &requestJson, const BIMCommCallback &callback)
{
    m_manager->groupService().getGroupMemberRole(requestJson, callback);
}

void BIMManager::searchGroupMembers(int searchType, const std::vector<std::string> &keywords,
                                    const BIMCommCallback &callback)
{
    m_manager->groupService().searchGroupMembers(searchType, keywords, callback);
}

void BIMManager::joinGroup(const std::string &groupId, const std::string &applyAdditional,
                           const BIMCommCallback &callback)
{
    m_manager->groupService().joinGroup(groupId, applyAdditional, callback);
}

void BIMManager::acceptGroupApply(const std::string &groupId, const std::string &userId,
                                  const BIMCommCallback &callback)
{
    // Accepting and refusing share approveJoinGroupApply; only the constant, 1 here and 2 in
    // refuseGroupApply, tells the service which answer was given.
    m_manager->groupService().approveJoinGroupApply(groupId, userId, kAcceptGroupApply, callback);
}

void BIMManager::refuseGroupApply(const std::string &groupId, const std::string &userId, const std::string &,
                                  const BIMCommCallback &callback)
{
    m_manager->groupService().approveJoinGroupApply(groupId, userId, kRefuseGroupApply, callback);
}

void BIMManager::confirmInviteJoinGroupApply(const std::string &requestJson, const BIMCommCallback &callback)
{
    // Confirming an invitation and approving one are separate service methods, both fed with JSON,
    // and neither uses the accept and refuse constants above.
    m_manager->groupService().confirmJoinGroupApply(requestJson, callback);
}

void BIMManager::approveInviteJoinGroupApply(const std::string &requestJson, const BIMCommCallback &callback)
{
    m_manager->groupService().approveInviteJoinGroupApply(requestJson, callback);
}

void BIMManager::getGroupApplyList(const std::string &groupId, const BIMCommCallback &callback)
{
    m_manager->groupService().getApplyJoinGroupList(groupId, callback);
}

void BIMManager::setGroupApplyReaded(const std::string &groupId, const std::string &userId,
                                     const BIMCommCallback &callback)
{
    m_manager->groupService().setGroupApplyReaded(groupId, userId, callback);
}

void BIMManager::shutupGroup(const std::string &, const std::string &, int, const BIMCommCallback &) {}

// --- media ---

const char *BIMManager::sendFile(const std::string &msgJson, BIMConvType type, const TransferProgressCallback &progress,
                                 const void *userData)
{
    // Media sends take a progress function where sendNewMsg takes a completion. It is a plain
    // function pointer that cannot capture anything, so the caller's state has to travel through
    // userData and must outlive the transfer.
    return m_manager->messageService()->sendFile(msgJson, type, progress, userData);
}

const char *BIMManager::sendImageFile(const std::string &msgJson, BIMConvType type,
                                      const TransferProgressCallback &progress, void *userData)
{
    return m_manager->messageService()->sendImageFile(msgJson, type, progress, userData);
}

const char *BIMManager::sendVideoFile(const std::string &msgJson, BIMConvType type,
                                      const TransferProgressCallback &progress, void *userData)
{
    return m_manager->messageService()->sendVideoFile(msgJson, type, progress, userData);
}

const char *BIMManager::resendFileMsg(const char *msgId, const char *toId, BIMConvType type,
                                      const TransferProgressCallback &progress, const void *userData)
{
    return m_manager->messageService()->resendFileMsg(msgId, toId, type, progress, userData);
}

std::string BIMManager::uploadFile(const std::string &localPath, const std::string &name)
{
    // Takes neither progress function nor completion, so the returned string is the only result
    // the caller gets.
    return m_manager->messageService()->uploadFile(localPath, name);
}

bool BIMManager::stopUploadVideo(const std::string &msgId, bool stop)
{
    return m_manager->messageService()->stopUploadVideo(msgId, stop);
}

// --- downloads ---

bool BIMManager::downloadImgFile(const std::string &msgId, const std::string &conversationId,
                                 const TransferProgressCallback &progress, void *userData)
{
    // The picture is identified by message and conversation, and the service finds the rest. The
    // re-download variant takes the same arguments but calls a service method of its own.
    return m_manager->messageService()->downloadImgFile(msgId, conversationId, progress, userData);
}

bool BIMManager::reDownloadImgFile(const std::string &msgId, const std::string &conversationId,
                                   const TransferProgressCallback &progress, void *userData)
{
    return m_manager->messageService()->reDownloadImgFile(msgId, conversationId, progress, userData);
}

bool BIMManager::downloadVideoFile(const std::string &msgId, const std::string &conversationId,
                                   const TransferProgressCallback &progress, void *userData)
{
    return m_manager->messageService()->downloadVideoFile(msgId, conversationId, progress, userData);
}

bool BIMManager::reDownloadVideoFile(const std::string &msgId, const std::string &conversationId,
                                     const TransferProgressCallback &progress, void *userData)
{
    return m_manager->messageService()->reDownloadVideoFile(msgId, conversationId, progress, userData);
}

bool BIMManager::downloadFile_obsolete(const std::string &msgId, const std::string &conversationId,
                                       const TransferProgressCallback &progress, const void *userData)
{
    return m_manager->messageService()->downloadFile_obsolete(msgId, conversationId, progress, userData);
}

bool BIMManager::reDownloadFile(const std::string &msgId, const std::string &conversationId,
                                const TransferProgressCallback &progress, const void *userData)
{
    return m_manager->messageService()->reDownloadFile(msgId, conversationId, progress, userData);
}

void BIMManager::downloadFile(const std::string &objectKey, const std::string &localFolder,
                              const TransferProgressCallback &progress, void *userData)
{
    // Works from an object key and a target folder, without a message. It returns nothing, so the
    // progress function is the caller's only way to learn the outcome.
    m_manager->messageService()->downloadFile(objectKey, localFolder, progress, userData);
}

bool BIMManager::downloadFaceFile(const std::string &msgId, const std::string &conversationId,
                                  const TransferProgressCallback &progress, const void *userData)
{
    // The two overloads are told apart by their number of arguments: this one finds the sticker
    // through a message in a conversation, the other takes its URL directly.
    return m_manager->faceService()->downloadFaceFile(msgId, conversationId, progress, userData);
}

bool BIMManager::downloadFaceFile(const std::string &faceUrl, const TransferProgressCallback &progress, void *userData)
{
    return m_manager->faceService()->downloadFaceFile(faceUrl, progress, userData);
}

// --- forwards ---

const char *BIMManager::forwardMsg(const std::string &msgJson, const BIMCommCallback &callback)
{
    // Takes the message as JSON, while forwardMessage names a message by its id and conversation
    // and lists the targets separately.
    return m_manager->messageService()->forwardMsg(msgJson, callback);
}

const char *BIMManager::forwardMessage(const std::string &msgId, const std::string &conversationId,
                                       const std::string &targets, const BIMCommCallback &callback)
{
    return m_manager->messageService()->forwardMessage(msgId, conversationId, targets, callback);
}

const char *BIMManager::sendForwardVideoMessage(const std::string &msgId, const std::string &conversationId,
                                                const std::string &targets, const TransferProgressCallback &progress,
                                                const void *userData)
{
    // Identifies message and targets as forwardMessage does, but reports through a progress
    // function in place of a completion.
    return m_manager->messageService()->sendForwardVideoMessage(msgId, conversationId, targets, progress, userData);
}

} // namespace IM
} // namespace Brevanto
