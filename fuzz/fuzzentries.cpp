/*
 * Turns raw input bytes into calls on the engine's parsers and handlers. Two entries go through
 * one process-wide harness, built on first use with a temporary folder, a local web peer, a user
 * database and four single-worker pools; the pools are drained after each input, so its tasks do
 * not run into the next one. The other entries need at most a user id in the shared context and
 * call the readers directly. Standard exceptions thrown while reading JSON values are mostly
 * absorbed as rejected input, whereas a failed setup aborts the process.
 */
#include "fuzzentries.h"

#include "bimsdk/cache/localdatabase.h"
#include "bimsdk/cache/sqlitepool.h"
#include "bimsdk/enginetimings.h"
#include "bimsdk/jsontext.h"
#include "bimsdk/network/pipelineclient.h"
#include "bimsdk/network/pipelineframe.h"
#include "bimsdk/network/protocolmanager.h"
#include "bimsdk/network/webapi/response/httpresponse.h"
#include "bimsdk/sdkcontext.h"
#include "bimsdk/service/messagerecord.h"
#include "bimsdk/service/messageservice.h"
#include "bimsdk/service/offlinemessages.h"
#include "bimsdk/service/upgradeservice.h"
#include "bimsdk/service/userservice.h"
#include "bimsdk/service/webanswers.h"
#include "bimsdk/threadpool.h"
#include "platform/objectstorage/objectstorageexchange.h"
#include "pooldrain.h"
#include "tempdir.h"
#include "webapipeer.h"

#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tivora::fuzz {

namespace {

using namespace Brevanto::IM;
using namespace std::chrono_literals;

// Aborting makes a broken setup stop the run at once; returning would let inputs pass without
// having exercised the engine.
[[noreturn]] void giveUp(const char *what)
{
    std::fprintf(stderr, "fuzz harness: %s\n", what);
    std::abort();
}

// Owns what the logged-in entries share. Setup happens once in the constructor, and state the
// engine keeps in its singletons carries over from one input to the next.
class Harness
{
public:
    static Harness &instance()
    {
        static Harness harness;
        return harness;
    }

    // The order matters: queued tasks may still use the database and the web peer, so the pools
    // are drained first, then the database pools are closed, and the peer stops last.
    ~Harness()
    {
        settle();
        SqlitePool::closeAll();
        m_web.stop();
    }

    // Runs the input's work and waits for what it queued; a forced logout closes the user's database, which
    // is opened again for the next input.
    template<typename Work> void run(Work &&work)
    {
        // Checked before the work, not after it, because the previous input may have closed the
        // pool. The work can then count on an open database.
        if (!userPoolOpen())
            openUserDatabase();
        work();
        settle();
        m_web.clearRequests();
    }

    const std::vector<int> &commands() const { return m_commands; }

private:
    Harness()
    {
        if (m_dir.str().empty())
            giveUp("no temporary folder");
        if (!m_web.start())
            giveUp("the web API peer could not bind 127.0.0.1");

        // Zero delays and no retries keep a single input short; the timeouts bound a request that
        // gets no answer.
        EngineTimings &timings = engineTimings();
        timings.recallNoticeDelay = 0ms;
        timings.webApiTimeout = 5000ms;
        timings.conversationWebTimeout = 5000ms;
        timings.webRetryLimit = 0;
        timings.webRetryDelay = 0ms;

        SdkContext &context = SdkContext::instance();
        context.setFileDir(m_dir.str());
        context.setUserId("u1");
        context.setWebHost("http://127.0.0.1");
        // The port is read from the running peer, so the peer has to be started before the base
        // URL is built from host and port.
        context.setWebPort(static_cast<std::uint16_t>(m_web.port()));
        context.setWebApiUrl(SdkContext::makeWebApiBaseUrl(context.webHost(), context.webPort()));
        context.setAppId("10000");
        context.setUserSig("sig");
        context.setClientType(4);
        context.setPongServerTime(1700000000);
        context.setDuration(0);
        if (!context.makeUserFolders())
            giveUp("the user's folders could not be made");

        // A pool that has not been started runs tasks on the posting thread, so starting all four
        // here gives the inputs real queueing. These function-local statics also finish
        // construction inside this constructor, so they are destroyed after the harness, whose
        // destructor still drains them.
        ThreadPool::instance().start(1);
        CallbackThreadPool::instance().start(1);
        OssUploadFileThreadPool::instance().start(1);
        OssDownloadFileThreadPool::instance().start(1);
        // The pipeline client exists before the first input, so that it outlives this harness at exit.
        PipelineClient::getInstance();
        m_commands = ProtocolManager::instance().commands();
        // pushBody takes a remainder by the size of this list, so an empty list would mean a
        // division by zero.
        if (m_commands.empty())
            giveUp("the dispatcher knows no command");
        openUserDatabase();
    }

    // The registry's mutex is held while looking, since worker threads can reach the same
    // registry. One pool of any kind counts as open.
    static bool userPoolOpen()
    {
        SqlitePool::Registry &registry = SqlitePool::registry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        return !registry.pools.empty();
    }

    // Runs both at setup and after an input has closed the database. The steps are ordered: the
    // local database is made, its upgrade runs if needed, and only then is the pool created that
    // later work uses.
    static void openUserDatabase()
    {
        if (!initLocalDatabase())
            giveUp("the user's database could not be made");
        // Caught only to print the reason before aborting; carrying on would run inputs against a
        // database that is not fully upgraded.
        try {
            Upgradeservice upgrade;
            if (upgrade.needUpgrade())
                upgrade.doUpgrade();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "fuzz harness: upgrade failed: %s\n", e.what());
            std::abort();
        }
        SqlitePool::createUserPool();
    }

    // Request worker, download worker, request worker again (a download's completion queues work there), then
    // the callback worker, which only reports.
    static void settle()
    {
        servicetest::drain(ThreadPool::instance());
        servicetest::drain(OssDownloadFileThreadPool::instance());
        servicetest::drain(ThreadPool::instance());
        servicetest::drain(CallbackThreadPool::instance());
    }

    // Declared first and therefore destroyed last, so the folder outlives the peer and the
    // destructor's closing of the database.
    tivora::test::TempDir m_dir;
    tivora::peers::WebApiPeer m_web;
    std::vector<int> m_commands;
};

// The decoders need only the signed-in user's id, which conversation ids are made of.
void signInForDecoders()
{
    // The static initialiser runs once, even with several threads. A user id that is already set,
    // for instance by the harness, is kept.
    static const bool signedIn = [] {
        SdkContext &context = SdkContext::instance();
        if (context.userId().empty())
            context.setUserId("u1");
        return true;
    }();
    (void)signedIn;
}

} // namespace

void pipelineStream(const std::uint8_t *data, std::size_t size)
{
    Harness &harness = Harness::instance();
    harness.run([&] {
        // A new reader for each input, so the bytes of an unfinished frame at the end of one input
        // cannot join the start of the next.
        PipelineFrameReader reader;
        reader.feed(reinterpret_cast<const char *>(data), size,
                    [](char *frame, int length) { PipelineClient::recvDataCallback(frame, length); });
    });
}

void pushBody(const std::uint8_t *data, std::size_t size)
{
    // Exactly two bytes pass this check and give an empty body, which is then left to the JSON
    // reader.
    if (size < 2)
        return;
    Harness &harness = Harness::instance();
    const std::vector<int> &commands = harness.commands();
    // Bytes 01 02 give 1 * 256 + 2 = 258. If 258 is not a known command and the list has 10
    // entries, 258 % 10 = 8 picks the entry at index 8.
    const int picked = (data[0] << 8) | data[1];
    // The binary search requires the command list in ascending order; in an unsorted list a known
    // command could be missed and replaced by another.
    const int command = std::binary_search(commands.begin(), commands.end(), picked)
                            ? picked
                            : commands[static_cast<std::size_t>(picked) % commands.size()];
    const char *body = reinterpret_cast<const char *>(data + 2);
    Json::Value json;
    std::string errors;
    // Parsing comes before the run, so input that is not JSON costs neither a task drain nor a
    // database check.
    if (!readJson(body, body + (size - 2), json, errors))
        return;
    // The handler gets the same content twice, as a value and as text. The text is written anew
    // from the parsed value, so it need not match the input's bytes.
    const std::string text = writeCompactJson(json);
    harness.run([&] {
        // The network thread's frame handler catches what a handler throws; so does this entry.
        try {
            ProtocolManager::instance().proto_run(command, text, json);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "push %d: %s\n", command, e.what());
        }
    });
}

void pipelineDecode(const std::uint8_t *data, std::size_t size)
{
    signInForDecoders();
    PipelineFrameReader reader;
    reader.feed(reinterpret_cast<const char *>(data), size, [](char *frame, int length) {
        const std::uint16_t command = frameCommand(frame);
        const char *body = frame + kFrameHeaderLength;
        const char *bodyEnd = frame + length;
        // The frame length includes the header, so the header is subtracted before the four-byte
        // read: a pong with a three-byte body is skipped, one with four bytes is read.
        if (command == PipelineCommand::kPong) {
            if (length - kFrameHeaderLength >= 4)
                (void)readBigEndian32(body);
            return;
        }
        Json::Value json;
        std::string errors;
        if (!readJson(body, bodyEnd, json, errors))
            return;
        // The frame handler catches what reading a push throws; so does this entry.
        try {
            (void)writeCompactJson(json);
            if (!ProtocolManager::isNewMessageCommand(command))
                return;
            // The command is not used to choose the item type; each new-message body is read as
            // both, with a fresh row list each time.
            for (const int itemType : {0, 1}) {
                std::vector<MessageRecord> rows;
                MessageService::receivedRecords(itemType, json, rows);
            }
        } catch (const std::exception &) {
        }
    });
}

void offlinePage(const std::uint8_t *data, std::size_t size)
{
    signInForDecoders();
    HttpResponse response;
    response.setBody(std::string(reinterpret_cast<const char *>(data), size));
    if (!response.parseMessage() || response.getCode() != 0)
        return;
    // The loader ends on what reading a page throws; so does this entry.
    try {
        // Looked up inside the try block because jsoncpp throws when a key is asked of a value
        // that is neither an object nor null. A missing key reads as null, which converts to 0 or
        // false.
        const Json::Value &page = response.getRoot()["data"];
        (void)page["maxSequence"].asInt64();
        (void)page["maxSyncId"].asInt64();
        (void)page["isCompleted"].asBool();
        // Each message is copied because the page is const and removing the local file paths
        // changes the message. Both conversation kinds are then read from that same changed copy.
        for (Json::Value message : page["dataList"]) {
            removeLocalFilePaths(message);
            bool thumbnail = false;
            (void)offlineMessageRecords(0, std::string(), message, thumbnail);
            (void)offlineMessageRecords(1, "g1", message, thumbnail);
        }
    } catch (const std::exception &) {
    }
}

void webAnswer(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return;
    signInForDecoders();
    // The order is part of the input format: a first byte of 17 gives 17 % 14 = 3, the friends
    // reader. Inserting or moving an entry changes which reader the kept inputs reach, and so does
    // a new count for bytes at or above the old one.
    enum Reader
    {
        kLogin,
        kSyncCheck,
        kApplications,
        kFriends,
        kBlackList,
        kCustomItems,
        kFriendRemarks,
        kJoinedGroups,
        kGroupInfos,
        kGroupRemarks,
        kConversations,
        kConversationSettings,
        kUserProfiles,
        kStickers,
        kReaders
    };
    const int reader = data[0] % kReaders;
    const std::string body(reinterpret_cast<const char *>(data) + 1, size - 1);
    // Profiles have a response type of their own that does the parsing, so they are handled before
    // the generic response is made. This branch lies outside the try block below, so an exception
    // from it leaves the entry.
    if (reader == kUserProfiles) {
        GetUserProfileResponse response;
        response.setBody(body);
        if (!response.parseMessage() || response.getCode() != 0)
            return;
        std::list<ExtendItemRecord> items;
        for (const UserProfileRecord &profile : response.getUserProfiles()) {
            (void)userRowOf(profile, profile.remark);
            appendUserItems(profile, items);
        }
        return;
    }
    HttpResponse response;
    response.setBody(body);
    if (!response.parseMessage() || response.getCode() != 0)
        return;
    // The loaders end on what reading an answer throws; so does this entry.
    try {
        const Json::Value &root = response.getRoot();
        const Json::Value &answer = root["data"];
        const Json::Value &dataList = answer["dataList"];
        // Cases that break go on to the shared paging fields after the switch; cases that return
        // have handed over the whole answer or root and skip them.
        switch (reader) {
        case kLogin:
            (void)webanswers::pipelineAddressesOf(answer);
            return;
        case kSyncCheck:
            (void)webanswers::syncSequencesOf(answer);
            return;
        case kApplications:
            for (const Json::Value &entry : dataList)
                (void)webanswers::applicationOf(entry);
            break;
        case kFriends:
            (void)webanswers::FriendPage(dataList);
            break;
        case kBlackList:
            (void)webanswers::BlackListPage(dataList);
            break;
        case kCustomItems: {
            std::list<ExtendItemRecord> items;
            webanswers::appendCustomItemsOf(answer, items);
            return;
        }
        case kFriendRemarks:
            (void)webanswers::friendRemarksOf(root);
            return;
        case kJoinedGroups:
            (void)webanswers::JoinedGroupPage(dataList);
            break;
        case kGroupInfos: {
            webanswers::GroupInfoPage page;
            // The own id equals the one signInForDecoders sets, so a member entry with the id "u1"
            // exercises the path that takes the own role from the member list.
            webanswers::readGroupInfos(answer, "u1", page);
            return;
        }
        case kGroupRemarks:
            (void)webanswers::groupRemarksOf(dataList);
            break;
        case kConversations:
            for (const Json::Value &entry : dataList)
                (void)webanswers::conversationOf(entry);
            break;
        case kConversationSettings:
            (void)webanswers::settingsPageOf(answer);
            return;
        case kStickers:
            for (const Json::Value &sticker : dataList)
                (void)webanswers::faceOfServerSticker(sticker);
            break;
        }
        // What every paged loader reads of its page.
        (void)answer["maxSequence"].asInt64();
        (void)answer["isCompleted"].asBool();
    } catch (const std::exception &) {
    }
}

void objectStorageAnswer(const std::uint8_t *data, std::size_t size)
{
    namespace storage = tivora::objectstorage;
    const std::string input(reinterpret_cast<const char *>(data), size);
    // For "A: 1\r\nB: 2\r\n\r\nxy" the separator is found at 10, so the head is the first 10
    // characters and the body starts at 14 with "xy". Without a separator the whole input is the
    // head and the body is empty.
    const std::size_t blank = input.find("\r\n\r\n");
    const std::string head = input.substr(0, blank);
    const std::string body = blank == std::string::npos ? std::string() : input.substr(blank + 4);
    // The transfer hands the headers over one line at a time, each with its line break.
    std::map<std::string, std::string> headers;
    for (std::size_t start = 0; start < head.size();) {
        const std::size_t end = head.find('\n', start);
        // Each step moves past the line break or to the end of the head, so the loop ends. With
        // the head above, the pieces are "A: 1\r\n" and then "B: 2", the last one without a break
        // because the separator was cut off.
        const std::size_t next = end == std::string::npos ? head.size() : end + 1;
        storage::readAnswerHeaderLine(head.substr(start, next - start), headers);
        start = next;
    }
    // The map lookup uses the lower-case spelling, so it finds the header only if the line reader
    // stored the name that way. An absent id is passed on as an empty string, and the same body is
    // then read both as a 404 failure and as an upload start.
    const auto requestId = headers.find("x-request-id");
    (void)storage::failureOfAnswer(404, body, requestId == headers.end() ? std::string() : requestId->second);
    (void)storage::uploadIdOf(body);
}

} // namespace tivora::fuzz
