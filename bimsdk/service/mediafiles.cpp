/*
 * Turns object keys and file names from messages into local paths and runs the downloads that fill
 * them. A path is built from a relative part that must pass mediaPathInside; a rejected one
 * arrives as an empty optional and fails its step in runMediaDownload. That function takes the
 * steps in order on the calling thread, skips or fetches each file, and stops at the first
 * failure. Progress passes through forwardProgress to the caller's function, and the final state
 * goes to recordState, which messageStateRecorder can build so that the database write happens on
 * the thread pool.
 */
#include "bimsdk/service/mediafiles.h"

#include "bimsdk/cache/dao/messagedao.h"
#include "bimsdk/cache/dao/messagerecord.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/enginetimings.h"
#include "bimsdk/jsontext.h"
#include "bimsdk/logtext.h"
#include "bimsdk/sdkcontext.h"
#include "bimsdk/service/upgradeservice.h"
#include "bimsdk/threadpool.h"
#include "platform/filenames/plainfilename.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace Brevanto::IM {

namespace objectstorage = tivora::objectstorage;

std::string objectKeyTail(const std::string &key, const std::string &appId)
{
    if (appId.empty())
        return key;
    const auto found = key.find(appId);
    // With id "app1", the key "x/app1/img/a.jpg" gives "/img/a.jpg". The leading slash stays.
    return found == std::string::npos ? key : key.substr(found + appId.size());
}

bool isPlainFileName(const std::string &name)
{
    return tivora::filenames::isPlainFileName(name);
}

std::optional<std::string> mediaPathInside(const std::string &folder, const std::string &relative)
{
    // The empty test must come before back(), which is undefined on an empty string.
    if (folder.empty() || relative.empty() || relative.back() == '/')
        return std::nullopt;
    // Unsigned, so UTF-8 bytes above 0x7F do not turn negative and fall under the 0x20 test.
    for (unsigned char c : relative) {
        if (c < 0x20 || c == 0x7F || c == '\\')
            return std::nullopt;
    }
    // Checks whole components: "a/../b" yields "a" and then "..", and is refused, while "a..b" is
    // one component and passes. min turns a missing slash into the end of the text, which also
    // ends the loop.
    for (size_t start = 0; start <= relative.size();) {
        const size_t end = std::min(relative.find('/', start), relative.size());
        if (relative.compare(start, end - start, "..") == 0 && end - start == 2)
            return std::nullopt;
        start = end + 1;
    }
    std::string path = folder + "/" + relative;
    // A second check on the joined path, in addition to the component test above.
    if (!isPathInsideFolder(path, folder))
        return std::nullopt;
    return path;
}

std::optional<std::string> mediaPathForName(const std::string &conversationFolder, const std::string &fileName,
                                            const std::string &key)
{
    if (isPlainFileName(fileName))
        return mediaPathInside(conversationFolder, SdkContext::instance().chatObjectPrefix() + "/" + fileName);
    return mediaPathInside(conversationFolder, key);
}

std::optional<std::string> mediaPathForKey(const std::string &folder, const std::string &key)
{
    return mediaPathInside(folder, objectKeyTail(key, SdkContext::instance().appId()));
}

bool isFilePresent(const std::string &path)
{
    struct stat info
    {};
    // A folder or an unreadable file counts as absent, so the caller goes on to fetch.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

void makeParentFolders(const std::string &path)
{
    const auto slash = path.rfind('/');
    // Without a slash, or with the only one at position 0, there is no folder to create.
    if (slash != std::string::npos && slash > 0)
        SdkContext::makeDirs(path.substr(0, slash));
}

std::int64_t announcedSizeOf(const Json::Value &value)
{
    // 2048 gives 2048, 0 and negatives give -1. A whole number beyond the signed range becomes the
    // largest int64, so it still counts as an announced size and does not wrap to a negative one.
    if (value.isIntegral()) {
        if (value.isInt64()) {
            const std::int64_t size = value.asInt64();
            return size > 0 ? size : -1;
        }
        return value.isUInt64() ? std::numeric_limits<std::int64_t>::max() : -1;
    }
    if (value.isDouble())
        return tivora::downloads::announcedSizeOfNumber(value.asDouble());
    if (value.isString())
        return tivora::downloads::announcedSizeOfText(value.asString());
    return -1;
}

void forwardProgress(std::size_t increment, std::int64_t transferred, std::int64_t total, void *target)
{
    auto *to = static_cast<ProgressTarget *>(target);
    if (!to || !to->callback)
        return;
    // The callback takes 32 bits, so a step of 5000000000 bytes is passed as 4294967295 instead of
    // wrapping. transferred and total keep their full width.
    const std::size_t passed = std::min<std::size_t>(increment, UINT32_MAX);
    to->callback(static_cast<uint32_t>(passed), transferred, total, to->userData);
}

namespace {

void report(const MediaDownload &download, int64_t transferred, int64_t total)
{
    if (!download.progress)
        return;
    // Blocks the thread that runs the download, so later steps wait too.
    if (download.delayedReports)
        std::this_thread::sleep_for(engineTimings().mediaReportDelay);
    download.progress(0, transferred, total, download.userData);
}

void finish(const MediaDownload &download, int state)
{
    if (download.recordState)
        download.recordState(state);
}

} // namespace

// Each run that returns calls finish once: on the first failure, on a present file marked Finish,
// or after the last step. An empty step list therefore counts as downloaded.
void runMediaDownload(const MediaDownload &download)
{
    const SdkContext &context = SdkContext::instance();
    // The shared pointer is held for the whole run, so the client stays alive between steps.
    const std::shared_ptr<objectstorage::Client> client =
        download.client ? download.client : context.ossDownloadClient();
    const tivora::downloads::Ceilings ceilings = context.downloadCeilings();
    const auto fail = [&download](const objectstorage::Outcome &outcome) {
        if (download.logFailure)
            download.logFailure(outcome);
        else
            BIMLOG_ERROR("getObject fail code : %s message : %s, requestId: %s", outcome.code().c_str(),
                         outcome.message().c_str(), outcome.requestId().c_str());
        report(download, -1, 0);
        finish(download, kMsgStateDownloadFailed);
    };
    for (const MediaDownloadStep &step : download.steps) {
        if (!step.path) {
            // The key comes from a message: quoted and escaped, it cannot forge a log line.
            fail(objectstorage::Outcome::failure("InvalidLocalPath",
                                                 "the key or file name gives no path inside its folder: " +
                                                     writeCompactJsonEscaped(Json::Value(step.key))));
            return;
        }
        // The converted path is for the file system; log lines use the original one.
        const std::string path = SdkContext::utf8ToAnsi(*step.path);
        makeParentFolders(path);
        if (isFilePresent(path)) {
            BIMLOG_INFO("file %s exist", describePath(*step.path).c_str());
            switch (step.whenPresent) {
            case MediaDownloadStep::WhenPresent::Skip:
                continue;
            case MediaDownloadStep::WhenPresent::SkipReporting:
                report(download, 100, 100);
                continue;
            case MediaDownloadStep::WhenPresent::Finish:
                report(download, 100, 100);
                finish(download, kMsgStateDownloaded);
                return;
            case MediaDownloadStep::WhenPresent::FetchAgain:
                // Leaves only the switch and falls through to the transfer, while continue above
                // moves on to the next step.
                break;
            }
        }
        // Tested only when something must be fetched, so a download whose files are all present
        // succeeds without storage.
        if (!client) {
            fail(objectstorage::Outcome::failure(objectstorage::kErrorNotConfigured, "no object storage is set up"));
            return;
        }
        // Lives on the stack and is passed by address, which works because the transfer ends
        // before this iteration does.
        ProgressTarget target{download.progress, download.userData};
        tivora::objectstorage::TransferProgress progress;
        if (step.withProgress && download.progress)
            progress = {&forwardProgress, &target};
        const auto outcome =
            downloadObjectToFile(*client, context.bucketName(), step.key, path,
                                 tivora::downloads::limitOf(step.kind, step.announcedSize, ceilings), progress);
        if (!outcome.isSuccess()) {
            fail(outcome);
            return;
        }
    }
    finish(download, kMsgStateDownloaded);
}

std::function<void(int state)> messageStateRecorder(const std::string &msgId, const std::string &conversationId,
                                                    int msgType)
{
    // Everything is captured by value, since the state arrives after the caller's strings may be
    // gone.
    return [msgId, conversationId, msgType](int state) {
        ThreadPool::instance().enqueue([msgId, conversationId, msgType, state] {
            if (!MessageDao().updateMessageState(msgId, conversationId, static_cast<uint8_t>(msgType), state))
                BIMLOG_ERROR("download state %d of message %s not stored", state, msgId.c_str());
        });
    };
}

} // namespace Brevanto::IM
