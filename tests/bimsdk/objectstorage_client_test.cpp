// The object-storage client against the loopback storage peer, which checks every signature: puts, gets and
// existence checks with their progress reports, refused signatures, the multipart upload continued from its
// checkpoint, cancelling one transfer, refusing every request of a client, and the stall time-out.

#include "platform/objectstorage/objectstorageclient.h"

#include "objectstoragepeer.h"
#include "tempdir.h"
#include "webapipeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using namespace tivora::objectstorage;
using tivora::peers::ObjectStoragePeer;
using tivora::peers::StorageFault;

namespace {

// Runs the object-storage client over HTTP and compares what it reports with what the peer
// received or stored. The fixture gives each test a fresh peer and temporary directory and builds
// clients that sign with the peer's credentials; faults set for a key or a part number provoke the
// errors, stalls and endless answers. ProgressLog gathers progress callbacks so that their sums
// and the closing report can be checked. Tests that interrupt a running transfer start it with
// std::async and wait until the peer has seen the request before they act.
constexpr char kBucket[] = "media";
constexpr char kKeyId[] = "key-1";
constexpr char kSecret[] = "top-secret";

// The arguments of one progress callback: bytes added by this report, bytes so far and bytes
// expected in all.
struct Step
{
    std::size_t increment;
    std::int64_t transferred;
    std::int64_t total;
};

// Hands out a callback that holds a raw pointer to this object, so the log must outlive each
// transfer it is given to. The mutex lets reports arrive on another thread than the one reading
// them.
class ProgressLog
{
public:
    TransferProgress progress() { return {&ProgressLog::record, this}; }

    // Returns a copy made under the lock, so callers can walk the reports without holding it.
    // closing() goes through here instead of locking for itself.
    std::vector<Step> steps() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_steps;
    }

    // The closing reports (increment 0); a successful transfer has exactly one, as its last report.
    std::vector<Step> closing() const
    {
        std::vector<Step> out;
        for (const Step &step : steps())
            if (step.increment == 0)
                out.push_back(step);
        return out;
    }

private:
    // Static because the callback is a plain function pointer; self is the log that progress()
    // passed along as user data.
    static void record(std::size_t increment, std::int64_t transferred, std::int64_t total, void *self)
    {
        auto *log = static_cast<ProgressLog *>(self);
        std::lock_guard<std::mutex> lock(log->m_mutex);
        log->m_steps.push_back({increment, transferred, total});
    }

    mutable std::mutex m_mutex;
    std::vector<Step> m_steps;
};

// Call it once the transfer has ended. Counting the closing reports is not enough, since a single
// one in the middle would pass, so the last step is checked as well. A failed ASSERT leaves only
// this helper and the calling test goes on.
void expectOneClosingReport(const ProgressLog &log, std::int64_t total)
{
    const auto steps = log.steps();
    ASSERT_FALSE(steps.empty());
    const auto closing = log.closing();
    ASSERT_EQ(closing.size(), 1u);
    EXPECT_EQ(steps.back().increment, 0u);
    EXPECT_EQ(steps.back().transferred, total);
    EXPECT_EQ(steps.back().total, total);
}

// Repeatable test bytes; i = 7 gives (917 + 1) & 0xFF = 150. The i / 7 term stretches the repeat
// length from 256 to 896 bytes. The part sizes used below are not multiples of 896, so parts
// stored in the wrong order show up when the whole object is compared.
std::string pattern(std::size_t size)
{
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    return data;
}

class ObjectStorageClientTest : public ::testing::Test
{
protected:
    // A failed ASSERT here keeps the test body from running, so no test talks to a peer that did
    // not start. The credentials must be the ones client() signs with by default.
    void SetUp() override
    {
        initializeSdk();
        ASSERT_TRUE(peer.start());
        peer.setCredentials(kKeyId, kSecret);
    }

    // Each call builds a separate client for the peer's address at that moment. A client made
    // earlier does not follow a peer that is restarted.
    Client client(ClientConfiguration configuration = {}, const std::string &secret = kSecret) const
    {
        return Client(peer.baseUrl(), kKeyId, secret, configuration);
    }

    // The temporary stream is closed at the end of its statement, so the file is complete when the
    // path is returned. Binary mode keeps newline bytes in the pattern unchanged.
    std::string writeFile(const std::string &name, const std::string &data)
    {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << data;
        return path;
    }

    // Part numbers of the part uploads the peer received.
    std::vector<int> partsSent() const
    {
        // A part sent twice is listed twice, which the check on the number of parts sent relies
        // on.
        std::vector<int> parts;
        for (const auto &request : peer.requests())
            if (request.method == "PUT" && !request.param("partNumber").empty())
                parts.push_back(std::stoi(request.param("partNumber")));
        return parts;
    }

    // Looks only at whether the parameter is present, not at its value: the POST that begins a
    // multipart upload is recognised by having "uploads" at all.
    size_t countRequests(const std::string &method, const std::string &param) const
    {
        size_t n = 0;
        for (const auto &request : peer.requests())
            n += request.method == method && request.params.count(param) ? 1 : 0;
        return n;
    }

    ObjectStoragePeer peer;
    tivora::test::TempDir dir;
};

TEST_F(ObjectStorageClientTest, PutsGetsAndChecksObjectsWithProgressEndingInOneClosingReport)
{
    const std::string data = pattern(300000);
    const Client c = client();

    ProgressLog up;
    // The space and the plus sign in the key must be encoded the same way in the URL and for the
    // signature, or the peer refuses the request or stores the data under another name.
    PutObjectRequest put(kBucket, "Chat/a b+c.bin", std::make_shared<std::istringstream>(data));
    put.setTransferProgress(up.progress());
    const Outcome stored = c.putObject(put);
    ASSERT_TRUE(stored.isSuccess()) << stored.code() << " " << stored.message();
    EXPECT_EQ(peer.object(kBucket, "Chat/a b+c.bin"), data);
    expectOneClosingReport(up, static_cast<std::int64_t>(data.size()));
    // Each report with data must agree with the sum of the increments so far. The closing report
    // adds 0, so the sum ends at 300000 only if no byte was missed or counted twice.
    std::int64_t sum = 0;
    for (const Step &step : up.steps()) {
        sum += static_cast<std::int64_t>(step.increment);
        if (step.increment) {
            EXPECT_EQ(step.transferred, sum);
        }
    }
    EXPECT_EQ(sum, static_cast<std::int64_t>(data.size()));

    EXPECT_TRUE(c.doesObjectExist(kBucket, "Chat/a b+c.bin"));
    EXPECT_FALSE(c.doesObjectExist(kBucket, "Chat/missing"));

    ProgressLog down;
    auto sink = std::make_shared<std::stringstream>();
    GetObjectRequest get(kBucket, "Chat/a b+c.bin");
    // The factory returns a stream the test also holds, so the content can be read after the
    // transfer has finished.
    get.setResponseStreamFactory([sink] { return sink; });
    get.setTransferProgress(down.progress());
    const Outcome fetched = c.getObject(get);
    ASSERT_TRUE(fetched.isSuccess()) << fetched.code();
    EXPECT_EQ(sink->str(), data);
    EXPECT_FALSE(fetched.requestId().empty());
    expectOneClosingReport(down, static_cast<std::int64_t>(data.size()));
}

TEST_F(ObjectStorageClientTest, AMissingObjectFailsWithTheServersCodeAndRequestIdAndOpensNoStream)
{
    bool opened = false;
    GetObjectRequest get(kBucket, "Chat/none");
    // The flag shows whether the client asked for a stream. It must not do so for an error answer,
    // or the error document would end up in the caller's file.
    get.setResponseStreamFactory([&opened] {
        opened = true;
        return std::make_shared<std::stringstream>();
    });
    ProgressLog log;
    get.setTransferProgress(log.progress());
    const Outcome outcome = client().getObject(get);
    EXPECT_FALSE(outcome.isSuccess());
    EXPECT_EQ(outcome.code(), "NoSuchKey");
    EXPECT_EQ(outcome.message(), "the object does not exist");
    EXPECT_EQ(outcome.requestId(), "req-1");
    EXPECT_EQ(outcome.httpStatus(), 404);
    EXPECT_FALSE(opened);
    // A refused download makes no report at all, not even a closing one, so a closing report can
    // be taken as success.
    EXPECT_TRUE(log.steps().empty());
}

TEST_F(ObjectStorageClientTest, HeadObjectFindsAnObjectAndNamesWhyItCannot)
{
    peer.putObject(kBucket, "Chat/here.bin", "abc");
    const Outcome found = client().headObject(kBucket, "Chat/here.bin");
    EXPECT_TRUE(found.isSuccess());
    EXPECT_FALSE(found.requestId().empty());

    // An answer to HEAD has no body, so there is no error document to take the code and message
    // from; the client has to fill in both all the same.
    const Outcome missing = client().headObject(kBucket, "Chat/none");
    EXPECT_FALSE(missing.isSuccess());
    EXPECT_EQ(missing.code(), "NoSuchKey");
    EXPECT_EQ(missing.httpStatus(), 404);
    EXPECT_FALSE(missing.message().empty());

    // The fault is used up by one request, so the 403 further down comes from the signature check
    // and not from this error.
    peer.setFault(kBucket, "Chat/here.bin", StorageFault::error(500).times(1));
    const Outcome broken = client().headObject(kBucket, "Chat/here.bin");
    EXPECT_FALSE(broken.isSuccess());
    EXPECT_EQ(broken.httpStatus(), 500);
    EXPECT_FALSE(broken.code().empty());

    EXPECT_EQ(client({}, "not-the-secret").headObject(kBucket, "Chat/here.bin").httpStatus(), 403);
    const auto heads = peer.requests();
    // One request for each of the four calls above, which also shows that the 500 was not retried.
    ASSERT_EQ(heads.size(), 4u);
    for (const auto &request : heads)
        EXPECT_EQ(request.method, "HEAD");
}

TEST_F(ObjectStorageClientTest, AWrongSecretIsRefusedAndTheSecretNeverTravels)
{
    const Client wrong = client({}, "not-the-secret");
    const Outcome outcome = wrong.putObject(
        PutObjectRequest(kBucket, "Chat/x", std::make_shared<std::istringstream>(std::string("payload"))));
    EXPECT_FALSE(outcome.isSuccess());
    EXPECT_EQ(outcome.code(), "SignatureDoesNotMatch");
    EXPECT_EQ(outcome.httpStatus(), 403);
    EXPECT_FALSE(peer.object(kBucket, "Chat/x"));
    // False covers a refused request as well as a missing object; doesObjectExist does not tell
    // the two apart.
    EXPECT_FALSE(wrong.doesObjectExist(kBucket, "Chat/x"));

    // An accepted request joins the refused ones, so the header checks below cover both kinds.
    ASSERT_TRUE(
        client()
            .putObject(PutObjectRequest(kBucket, "Chat/x", std::make_shared<std::istringstream>(std::string("p"))))
            .isSuccess());
    for (const auto &request : peer.requests()) {
        // rfind with position 0 tests for a prefix: the scheme and the key id travel in the open,
        // followed by a colon.
        EXPECT_EQ(request.header("Authorization").rfind("TIVORA-HMAC-SHA256 key-1:", 0), 0u);
        // Both the right and the wrong secret contain the word "secret", so one search finds
        // either of them.
        for (const auto &header : request.headers)
            EXPECT_EQ(header.second.find("secret"), std::string::npos) << header.first;
    }
}

TEST_F(ObjectStorageClientTest, EmptyObjectsGoUpAndComeDownWithOneClosingReport)
{
    const Client c = client();
    ProgressLog up;
    PutObjectRequest put(kBucket, "empty", std::make_shared<std::istringstream>(std::string()));
    put.setTransferProgress(up.progress());
    ASSERT_TRUE(c.putObject(put).isSuccess());
    EXPECT_EQ(peer.object(kBucket, "empty"), "");
    // With no bytes to send there is no data report, which leaves just the closing one with 0 of
    // 0.
    ASSERT_EQ(up.steps().size(), 1u);
    expectOneClosingReport(up, 0);

    ProgressLog down;
    auto sink = std::make_shared<std::stringstream>();
    // Without data, nothing but the factory call shows that a stream was opened, and a caller that
    // saves to disk needs that call to get its empty file.
    bool opened = false;
    GetObjectRequest get(kBucket, "empty");
    get.setResponseStreamFactory([&] {
        opened = true;
        return sink;
    });
    get.setTransferProgress(down.progress());
    ASSERT_TRUE(c.getObject(get).isSuccess());
    EXPECT_TRUE(opened) << "an empty object still gives a file";
    ASSERT_EQ(down.steps().size(), 1u);
    expectOneClosingReport(down, 0);
}

TEST_F(ObjectStorageClientTest, AMultipartUploadInterruptedAtOnePartContinuesFromItsCheckpoint)
{
    constexpr std::int64_t kPart = 64 * 1024;
    const std::string data = pattern(static_cast<std::size_t>(kPart * 4 + 1000)); // five parts
    const std::string path = writeFile("video.mp4", data);
    const std::string checkpoints = (dir / "checkpoints").string();
    std::filesystem::create_directory(checkpoints);
    const Client c = client();
    // Set without a limit on its uses, this fault also fails any retry of part 3, so the first run
    // cannot complete.
    peer.setPartFault(kBucket, "Chat/video.mp4", 3, StorageFault::error(500));

    UploadObjectRequest first(kBucket, "Chat/video.mp4", path, checkpoints, kPart, 3);
    const Outcome failed = c.resumableUpload(first);
    EXPECT_FALSE(failed.isSuccess());
    EXPECT_EQ(failed.code(), "InternalError");
    EXPECT_FALSE(peer.object(kBucket, "Chat/video.mp4"));
    EXPECT_EQ(countRequests("POST", "uploads"), 1u);
    // The parts that got through are read from the peer rather than assumed, so the test holds
    // however many went up before the failure ended the run.
    std::set<int> doneFirst;
    for (int part : partsSent())
        if (part != 3)
            doneFirst.insert(part);
    size_t checkpointFiles = 0;
    for (const auto &entry : std::filesystem::directory_iterator(checkpoints))
        checkpointFiles += entry.path().extension() == ".upload-checkpoint" ? 1 : 0;
    EXPECT_EQ(checkpointFiles, 1u);

    peer.clearPartFault(kBucket, "Chat/video.mp4", 3);
    // From here on the peer's record describes the second run alone. This has to come after
    // doneFirst is filled, which needs the requests of the first run.
    peer.clearRequests();
    ProgressLog log;
    UploadObjectRequest again(kBucket, "Chat/video.mp4", path, checkpoints, kPart, 3);
    again.setTransferProgress(log.progress());
    const Outcome done = c.resumableUpload(again);
    ASSERT_TRUE(done.isSuccess()) << done.code() << " " << done.message();
    EXPECT_EQ(peer.object(kBucket, "Chat/video.mp4"), data);

    // No new upload was started and only the missing parts went up.
    EXPECT_EQ(countRequests("POST", "uploads"), 0u);
    std::set<int> expected;
    for (int part = 1; part <= 5; ++part)
        if (!doneFirst.count(part))
            expected.insert(part);
    // Comparing sets alone would overlook a part sent twice, hence the comparison of sizes too.
    const std::vector<int> sent = partsSent();
    EXPECT_EQ(std::set<int>(sent.begin(), sent.end()), expected);
    EXPECT_EQ(sent.size(), expected.size());
    EXPECT_EQ(peer.openUploadCount(), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(checkpoints)) << "the checkpoint is removed after success";

    // Progress counts the parts of the first run as done.
    std::int64_t doneBytes = 0;
    // Part 5 is the short one of 1000 bytes. If parts 1 and 2 went up in the first run, doneBytes
    // is 131072, and the first report of the second run must show 131072 plus its own increment.
    for (int part : doneFirst)
        doneBytes += part == 5 ? 1000 : kPart;
    const auto steps = log.steps();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front().transferred, doneBytes + static_cast<std::int64_t>(steps.front().increment));
    expectOneClosingReport(log, static_cast<std::int64_t>(data.size()));
}

TEST_F(ObjectStorageClientTest, AnUploadWhoseCheckpointTheServiceForgotStartsOver)
{
    constexpr std::int64_t kPart = 16 * 1024;
    const std::string data = pattern(kPart * 3);
    const std::string path = writeFile("f.bin", data);
    const Client c = client();
    peer.setPartFault(kBucket, "k", 2, StorageFault::error(500));
    // The failure at part 2 leaves a checkpoint in the directory, and the next upload with the
    // same key, file and part size finds it there.
    ASSERT_FALSE(c.resumableUpload(UploadObjectRequest(kBucket, "k", path, dir.str(), kPart, 1)).isSuccess());
    peer.clearPartFault(kBucket, "k", 2);

    peer.stop(); // the new peer knows nothing of the first upload
    ASSERT_TRUE(peer.start());
    peer.setCredentials(kKeyId, kSecret);
    // A new client is needed because c keeps the address the peer had before its restart.
    const Outcome outcome = client().resumableUpload(UploadObjectRequest(kBucket, "k", path, dir.str(), kPart, 1));
    ASSERT_TRUE(outcome.isSuccess()) << outcome.code();
    EXPECT_EQ(peer.object(kBucket, "k"), data);
}

TEST_F(ObjectStorageClientTest, ACancelledTransferFailsAndOthersGoOn)
{
    const Client c = client();
    auto control = std::make_shared<TransferControl>();
    // Cancelled before it is attached to a request, so the client has to look at the control
    // before it sends anything.
    control->cancel();
    PutObjectRequest early(kBucket, "early", std::make_shared<std::istringstream>(std::string("x")));
    early.setTransferControl(control);
    const Outcome refused = c.putObject(early);
    EXPECT_EQ(refused.code(), kErrorCancelled);
    EXPECT_TRUE(peer.requests().empty()) << "a cancelled transfer sends nothing";

    peer.putObject(kBucket, "slow", "data");
    peer.setFault(kBucket, "slow", StorageFault::slow(10s));
    // The first control stays cancelled, so the second transfer gets one of its own.
    auto running = std::make_shared<TransferControl>();
    GetObjectRequest get(kBucket, "slow");
    get.setTransferControl(running);
    get.setResponseStreamFactory([] { return std::make_shared<std::stringstream>(); });
    // The task uses c and get by reference. Both are declared before the future, whose destructor
    // waits for the task, so they stay alive even if an ASSERT leaves the test early.
    auto pending = std::async(std::launch::async, [&] { return c.getObject(get); });
    // Waiting for the peer to see the request makes sure the cancel meets a transfer under way and
    // not one that is refused before it starts.
    ASSERT_TRUE(peer.waitForRequests(1, 15s));
    const auto cancelledAt = std::chrono::steady_clock::now();
    running->cancel();
    // The peer holds its answer back for 10 s, so a result within 5 s can only come from the
    // cancel.
    ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - cancelledAt, 10s) << "the slow answer was not waited for";
    EXPECT_EQ(pending.get().code(), kErrorCancelled);

    // The same client still works afterwards: cancelling belongs to the control, not to the
    // client.
    EXPECT_TRUE(c.putObject(PutObjectRequest(kBucket, "other", std::make_shared<std::istringstream>(std::string("y"))))
                    .isSuccess());
}

TEST_F(ObjectStorageClientTest, ADisabledClientRefusesEveryRequestUntilEnabled)
{
    Client c = client();
    peer.putObject(kBucket, "slow", "data");
    peer.setFault(kBucket, "slow", StorageFault::slow(10s));
    GetObjectRequest get(kBucket, "slow");
    get.setResponseStreamFactory([] { return std::make_shared<std::stringstream>(); });
    auto pending = std::async(std::launch::async, [&] { return c.getObject(get); });
    ASSERT_TRUE(peer.waitForRequests(1, 15s));

    // Unlike a TransferControl, this acts on the whole client: it ends the download under way and
    // refuses what is started later.
    c.disableRequest();
    ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(pending.get().code(), kErrorCancelled);
    const Outcome refused =
        c.putObject(PutObjectRequest(kBucket, "new", std::make_shared<std::istringstream>(std::string("z"))));
    EXPECT_EQ(refused.code(), "ClientError:100002");
    // The object is there, yet the answer is false because the request was refused. Callers must
    // not read false as proof that an object is missing.
    EXPECT_FALSE(c.doesObjectExist(kBucket, "slow"));

    c.enableRequest();
    EXPECT_TRUE(c.putObject(PutObjectRequest(kBucket, "new", std::make_shared<std::istringstream>(std::string("z"))))
                    .isSuccess());
}

TEST_F(ObjectStorageClientTest, TheRequestTimeOutEndsAStallButNotASlowTransfer)
{
    ClientConfiguration quick;
    quick.requestTimeoutMs = 400;
    const Client c = client(quick);

    peer.putObject(kBucket, "stuck", "data");
    // The peer stays silent for 5 s, far beyond the 400 ms allowed, so the client gives up first.
    peer.setFault(kBucket, "stuck", StorageFault::slow(5s));
    GetObjectRequest get(kBucket, "stuck");
    get.setResponseStreamFactory([] { return std::make_shared<std::stringstream>(); });
    const Outcome stalled = c.getObject(get);
    EXPECT_EQ(stalled.code(), kErrorStalled);

    // Each part waits a little less than the time-out; the whole upload takes longer than it.
    constexpr std::int64_t kPart = 8 * 1024;
    const std::string data = pattern(kPart * 4);
    const std::string path = writeFile("slow.bin", data);
    // Each wait of 250 ms stays under the 400 ms limit, while four in a row come to 1000 ms. A
    // limit on the whole upload would end it during the second part.
    for (int part = 1; part <= 4; ++part)
        peer.setPartFault(kBucket, "moving", part, StorageFault::slow(250ms));
    const auto started = std::chrono::steady_clock::now();
    const Outcome moving = c.resumableUpload(UploadObjectRequest(kBucket, "moving", path, dir.str(), kPart, 1));
    EXPECT_TRUE(moving.isSuccess()) << moving.code();
    // More than 900 ms shows that the waits did add up; if the parts had overlapped, the upload
    // could have finished within the time-out and proved nothing.
    EXPECT_GT(std::chrono::steady_clock::now() - started, 900ms);
    EXPECT_EQ(peer.object(kBucket, "moving"), data);
}

// A download brings no more than its bound: the size its caller learnt elsewhere (a message's), or else the configured
// ceiling, whatever length the answer declares; and never more than the answer itself declared. An endless answer
// ends there, an answer that declares more ends before its stream opens (the engine and the second SDK download
// through downloadObjectToFile, which then leaves no file).
TEST_F(ObjectStorageClientTest, ADownloadEndsAtItsBoundWhateverTheAnswerDeclares)
{
    ClientConfiguration bounded;
    // This ceiling of 262144 bytes applies to the request below, which sets no bound of its own.
    bounded.maxUnannouncedLength = 256 * 1024;
    const Client c = client(bounded);
    peer.putObject(kBucket, "endless", pattern(4096));
    peer.setFault(kBucket, "endless", StorageFault::endless());

    auto sink = std::make_shared<std::stringstream>();
    GetObjectRequest get(kBucket, "endless");
    // The shared sink keeps whatever arrived before the cut, so its size can be compared with the
    // ceiling.
    get.setResponseStreamFactory([sink] { return sink; });
    const auto started = std::chrono::steady_clock::now();
    const Outcome cut = c.getObject(get);
    EXPECT_EQ(cut.code(), kErrorTooLong);
    EXPECT_NE(cut.message().find("the ceiling of 262144 bytes"), std::string::npos) << cut.message();
    EXPECT_LE(sink->str().size(), 256u * 1024) << "no byte past the ceiling was written";
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);

    const std::string path = (dir / "endless.bin").string();
    ProgressLog log;
    const Outcome failed = downloadObjectToFile(c, kBucket, "endless", path, {256 * 1024, {}}, log.progress());
    EXPECT_EQ(failed.code(), kErrorTooLong);
    // Data may have been reported before the cut, but the report that marks success must not
    // follow.
    EXPECT_TRUE(log.closing().empty());
    // This test writes no other file into the directory, so a count of 0 rules out a leftover
    // temporary as well as the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0) << "no file, no temporary";
    peer.clearFault(kBucket, "endless");

    // An object of 512 KiB, its length declared: past the ceiling unless the caller's bound (the size it was
    // announced with, and the slack) covers it; an announced 46 bytes ends it before its stream opens.
    const std::string data = pattern(512 * 1024);
    peer.putObject(kBucket, "long", data);
    struct Case
    {
        const char *name;
        // A negative value stands for no bound, which leaves the client's ceiling in force.
        std::int64_t maxLength;
        const char *passed; // in the failure's message; null: it comes down whole
    };
    // 46 announced bytes give a bound of 46 + 65536 = 65582. The object's 524288 bytes exceed that
    // and the ceiling of 262144, so the first two cases fail. The third succeeds although the
    // object is twice the ceiling, because the caller's own bound replaces the ceiling instead of
    // being capped by it.
    for (const Case &item :
         {Case{"no bound of its own", -1, "the ceiling of 262144 bytes"},
          Case{"announced at 46 bytes", tivora::downloads::boundOfAnnouncedSize(46), "the bound of 65582 bytes"},
          Case{"announced at its size", tivora::downloads::boundOfAnnouncedSize(512 * 1024), nullptr}}) {
        SCOPED_TRACE(item.name);
        bool opened = false;
        GetObjectRequest bounded(kBucket, "long");
        bounded.setMaxLength(item.maxLength);
        auto stream = std::make_shared<std::stringstream>();
        bounded.setResponseStreamFactory([&opened, stream] {
            opened = true;
            return stream;
        });
        const Outcome outcome = c.getObject(bounded);
        if (item.passed) {
            EXPECT_EQ(outcome.code(), kErrorTooLong);
            EXPECT_NE(outcome.message().find(item.passed), std::string::npos) << outcome.message();
            // Naming the declared length shows that the refusal came from the answer's header and
            // not from counting bytes as they arrived.
            EXPECT_NE(outcome.message().find("(the answer declared 524288 bytes)"), std::string::npos)
                << outcome.message();
            EXPECT_FALSE(opened) << "nothing was written";
            EXPECT_NE(
                downloadObjectToFile(c, kBucket, "long", path, {item.maxLength < 0 ? 256 * 1024 : item.maxLength, {}})
                    .code(),
                "");
            // This holds because the refused cases come first: the successful one leaves its file
            // at the same path, and nothing removes it between cases.
            EXPECT_FALSE(std::filesystem::exists(path));
        } else {
            EXPECT_TRUE(outcome.isSuccess()) << outcome.message();
            EXPECT_EQ(stream->str(), data);
            ASSERT_TRUE(downloadObjectToFile(c, kBucket, "long", path, {item.maxLength, {}}).isSuccess());
            std::ifstream file(path, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), data);
        }
    }
}

// An error document is kept up to its bound and read no further: one without end fails by its status at once.
TEST_F(ObjectStorageClientTest, AnEndlessErrorDocumentEndsAtWhatIsKeptOfIt)
{
    tivora::peers::WebApiPeer broken;
    ASSERT_TRUE(broken.start());
    // The code element is complete but the message never closes, so the client must find SlowDown
    // in a document that is cut off and not well-formed. Waiting for the end of the body would
    // never finish.
    tivora::peers::WebAnswer answer =
        tivora::peers::WebAnswer::endless("<Error><Code>SlowDown</Code><Message>", "please wait ", "application/xml");
    answer.status = 503;
    // The path has to match what the client builds for the bucket and key, here /media/object.
    broken.setAnswer(std::string("/") + kBucket + "/object", answer);
    const Client c(broken.baseUrl(), kKeyId, kSecret);
    GetObjectRequest get(kBucket, "object");
    get.setResponseStreamFactory([] { return std::make_shared<std::stringstream>(); });
    const auto started = std::chrono::steady_clock::now();
    const Outcome outcome = c.getObject(get);
    EXPECT_EQ(outcome.code(), "SlowDown");
    EXPECT_EQ(outcome.httpStatus(), 503);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(ObjectStorageClientConfiguration, BuildsPathStyleUrlsKeepingAGivenScheme)
{
    struct Case
    {
        const char *endpoint;
        const char *key;
        const char *url;
    };
    // An endpoint without a scheme gets https, a given scheme is kept, and a trailing slash is not
    // doubled. Slashes in the key stay as separators, while a space becomes %20 and a plus sign
    // %2B, since a bare plus can be read as a space.
    const Case cases[] = {
        {"http://127.0.0.1:9000", "Chat/a.jpg", "http://127.0.0.1:9000/b/Chat/a.jpg"},
        {"storage.example.com", "Chat/a b.jpg", "https://storage.example.com/b/Chat/a%20b.jpg"},
        {"https://storage.example.com/", "10001/HeadPortrait/t+1.png",
         "https://storage.example.com/b/10001/HeadPortrait/t%2B1.png"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Client(c.endpoint, "id", "secret").objectUrl("b", c.key), c.url) << c.endpoint;

    // An empty endpoint can be constructed; the mistake surfaces as the outcome of the first
    // request.
    const Outcome outcome =
        Client("", "id", "secret").putObject(PutObjectRequest("b", "k", std::make_shared<std::istringstream>("x")));
    EXPECT_EQ(outcome.code(), kErrorNotConfigured);
}

} // namespace
