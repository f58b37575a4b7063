#pragma once

// Shared pieces of the media tests: the pipeline peer with a logged-in pipe, the object-storage peer checking
// signatures as the engine's storage, a user database, the four engine pools, and a recorder of progress reports.

#include "bimsdk/bimdefine.h"
#include "bimsdk/bimmanager.h"
#include "bimsdk/enginetimings.h"
#include "bimsdk/sdkcontext.h"
#include "bimsdk/service/messageservice.h"
#include "bimsdk/threadpool.h"
#include "objectstoragepeer.h"
#include "pipelinetestsupport.h"
#include "servicetestsupport.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mediatest {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char kBucket[] = "chat-media";
constexpr char kKeyId[] = "media-key";
constexpr char kKeySecret[] = "media-secret";

struct ProgressReport
{
    uint32_t increment = 0;
    int64_t transferred = 0;
    int64_t total = 0;
    void *userData = nullptr;
    std::thread::id thread;
    Clock::time_point at;
};

// Records every progress report, from whatever thread makes it.
class ProgressRecorder
{
public:
    static void record(uint32_t increment, int64_t transferred, int64_t total, void *userData)
    {
        auto *self = static_cast<ProgressRecorder *>(userData);
        // Notified with the lock held: a waiter that sees the report may destroy the recorder at once.
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_reports.push_back({increment, transferred, total, userData, std::this_thread::get_id(), Clock::now()});
        self->m_changed.notify_all();
    }

    Brevanto::IM::TransferProgressCallback callback() const { return &ProgressRecorder::record; }
    void *data() { return this; }

    std::vector<ProgressReport> all() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reports;
    }

    // Waits for a report of (0, transferred, total).
    bool waitForEnd(int64_t transferred, int64_t total, std::chrono::milliseconds timeout = 10s) const
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] {
            for (const ProgressReport &r : m_reports)
                if (r.increment == 0 && r.transferred == transferred && r.total == total)
                    return true;
            return false;
        });
    }

    size_t count(uint32_t increment, int64_t transferred, int64_t total) const
    {
        size_t n = 0;
        for (const ProgressReport &r : all())
            n += r.increment == increment && r.transferred == transferred && r.total == total ? 1 : 0;
        return n;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<ProgressReport> m_reports;
};

class MediaTest : public messagestore_test::UserDatabaseTest<pipelinetest::PipelineFixture>
{
protected:
    void shorten(Brevanto::IM::EngineTimings &timings) override
    {
        timings.serverClockTick = std::chrono::hours(1);
        timings.resendSchedule = {300ms, 600ms, 900ms, 1200ms, 1500ms};
        timings.mediaReportDelay = 150ms;
    }

    void SetUp() override
    {
        UserDatabaseTest::SetUp();
        ASSERT_TRUE(storage.start());
        storage.setCredentials(kKeyId, kKeySecret);
        Brevanto::IM::SdkContext &context = Brevanto::IM::SdkContext::instance();
        context.setObjectStorage(storage.baseUrl(), kBucket, kKeyId, kKeySecret);
        context.setAppId("10000");
        Brevanto::IM::CallbackThreadPool::instance().start(1);
        Brevanto::IM::OssUploadFileThreadPool::instance().start(1);
        Brevanto::IM::OssDownloadFileThreadPool::instance().start(1);
        connectAndLogin();
    }

    void TearDown() override
    {
        // Nothing posted may outlive the database and the peers.
        for (int round = 0; round < 2; ++round) {
            servicetest::drain(Brevanto::IM::ThreadPool::instance());
            servicetest::drain(Brevanto::IM::OssUploadFileThreadPool::instance());
            servicetest::drain(Brevanto::IM::OssDownloadFileThreadPool::instance());
        }
        storage.stop();
        UserDatabaseTest::TearDown();
    }

    // Writes a file (folders made) and returns its path.
    std::string writeFile(const std::string &path, const std::string &data)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << data;
        return path;
    }

    static std::string readFile(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string folder() const { return Brevanto::IM::SdkContext::instance().userFolder(); }

    // A one-element message u2 sent to the own user (conversation "0_u1_u2"), stored as received.
    void receive(const std::string &msgId, int type, const Json::Value &content)
    {
        Json::Value record;
        record["msgId"] = msgId;
        record["fromId"] = "u2";
        record["toId"] = "u1";
        record["msgTime"] = Json::Int64(1600000000000LL);
        record["msgRandom"] = 22222222;
        record["msgSequence"] = 5;
        record["msgLifeTime"] = 100;
        Json::Value element;
        element["msgType"] = type;
        element["msgContent"] = content;
        record["msgBody"].append(element);
        bool duplicate = false;
        ASSERT_TRUE(Brevanto::IM::MessageService().saveReceiveMessage(0, record, 5, duplicate));
    }

    // The frames of a command that carry the message id, parsed.
    std::vector<Json::Value> framesOf(std::uint16_t command, const std::string &msgId) const
    {
        std::vector<Json::Value> out;
        for (const auto &frame : peer.frames())
            if (frame.command == command && servicetest::json(frame.body)["msgId"].asString() == msgId)
                out.push_back(servicetest::json(frame.body));
        return out;
    }

    // Waits for the nth frame of the command with the message id.
    std::optional<tivora::peers::PipelineFrame> frameOf(std::uint16_t command, const std::string &msgId, size_t nth = 0,
                                                        std::chrono::milliseconds timeout = 10s)
    {
        std::optional<tivora::peers::PipelineFrame> found;
        servicetest::eventually(
            [&] {
                size_t seen = 0;
                for (const auto &frame : peer.frames())
                    if (frame.command == command && servicetest::json(frame.body)["msgId"].asString() == msgId &&
                        seen++ == nth) {
                        found = frame;
                        return true;
                    }
                return false;
            },
            timeout);
        return found;
    }

    // Requests the storage peer received with this method on this key ("/<bucket>/<key>").
    size_t storageRequests(const std::string &method, const std::string &key) const
    {
        size_t n = 0;
        for (const auto &request : storage.requests())
            n += request.method == method && request.path == "/" + std::string(kBucket) + "/" + key ? 1 : 0;
        return n;
    }

    // Every request so far has run on each engine pool.
    void settle()
    {
        servicetest::drain(Brevanto::IM::ThreadPool::instance());
        servicetest::drain(Brevanto::IM::OssUploadFileThreadPool::instance());
        servicetest::drain(Brevanto::IM::OssDownloadFileThreadPool::instance());
        servicetest::drain(Brevanto::IM::ThreadPool::instance());
    }

    Brevanto::IM::BIMManager manager;
    tivora::peers::ObjectStoragePeer storage;
};

} // namespace mediatest
