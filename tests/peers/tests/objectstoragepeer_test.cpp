#include "objectstoragepeer.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using tivora::peers::ObjectStoragePeer;
using tivora::peers::StorageFault;

namespace {

const std::string kData("hello\0world", 11);
const std::string kDataEtag = "\"838d3870873a75639041ff8940f397db\""; // md5 of the 11 bytes above

class ObjectStoragePeerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(peer.start()); }

    httplib::Client client(std::chrono::milliseconds readTimeout = 5s) const
    {
        httplib::Client c("127.0.0.1", peer.port());
        c.set_read_timeout(readTimeout);
        return c;
    }

    ObjectStoragePeer peer;
};

TEST_F(ObjectStoragePeerTest, StoresAndServesObjectsUnderKeysWithSlashes)
{
    auto c = client();
    httplib::Headers signing{{"Authorization", "AWS4-HMAC-SHA256 Credential=k/20261213/r/s3/aws4_request"},
                             {"x-amz-date", "20261213T190000Z"}};
    auto put = c.Put("/media/2026/12/a%20b.jpg", signing, kData, "image/jpeg");
    ASSERT_TRUE(put);
    EXPECT_EQ(put->status, 200);
    EXPECT_EQ(put->get_header_value("ETag"), kDataEtag);
    EXPECT_EQ(peer.object("media", "2026/12/a b.jpg"), kData);

    auto get = c.Get("/media/2026/12/a%20b.jpg");
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 200);
    EXPECT_EQ(get->body, kData);
    EXPECT_EQ(get->get_header_value("Content-Type"), "image/jpeg");
    EXPECT_EQ(get->get_header_value("ETag"), kDataEtag);

    auto head = c.Head("/media/2026/12/a%20b.jpg");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->get_header_value("Content-Length"), "11");
    EXPECT_EQ(head->get_header_value("ETag"), kDataEtag);
    EXPECT_TRUE(head->body.empty());

    ASSERT_TRUE(peer.waitForRequests(3, 5s));
    auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].path, "/media/2026/12/a b.jpg");
    EXPECT_EQ(requests[0].body, kData);
    EXPECT_EQ(requests[0].header("authorization"), signing.find("Authorization")->second);
    EXPECT_EQ(requests[0].header("X-Amz-Date"), "20261213T190000Z");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[2].method, "HEAD");
}

TEST_F(ObjectStoragePeerTest, MissingObjectsAre404)
{
    peer.putObject("media", "kept", "x");
    auto c = client();
    auto get = c.Get("/media/missing");
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 404);
    EXPECT_NE(get->body.find("NoSuchKey"), std::string::npos);
    auto head = c.Head("/other-bucket/kept");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 404);
    auto kept = c.Get("/media/kept");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->body, "x");
}

struct FaultCase
{
    const char *name;
    StorageFault fault;
    std::chrono::milliseconds clientTimeout;
    int status; // 0: no answer at all
};

class ObjectStoragePeerFaults : public ObjectStoragePeerTest, public ::testing::WithParamInterface<FaultCase>
{};

TEST_P(ObjectStoragePeerFaults, FaultHitsOnlyItsKeyUntilCleared)
{
    const auto &param = GetParam();
    peer.putObject("b", "faulty/key", "stored");
    peer.putObject("b", "healthy", "fine");
    peer.setFault("b", "faulty/key", param.fault);

    auto c = client(param.clientTimeout);
    auto started = std::chrono::steady_clock::now();
    auto res = c.Get("/b/faulty/key");
    if (param.status == 0) {
        EXPECT_FALSE(res);
    } else {
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, param.status);
    }
    if (param.fault.kind == StorageFault::Kind::Slow) {
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::min(param.fault.delay, param.clientTimeout));
    }

    auto other = client().Get("/b/healthy");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->body, "fine");

    peer.clearFault("b", "faulty/key");
    auto after = client().Get("/b/faulty/key");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->body, "stored");
}

INSTANTIATE_TEST_SUITE_P(Kinds, ObjectStoragePeerFaults,
                         ::testing::Values(FaultCase{"ServerError", StorageFault::error(500), 5s, 500},
                                           FaultCase{"Forbidden", StorageFault::error(403), 5s, 403},
                                           FaultCase{"Drop", StorageFault::drop(), 5s, 0},
                                           FaultCase{"SlowButInTime", StorageFault::slow(300ms), 5s, 200},
                                           FaultCase{"SlowerThanTheClient", StorageFault::slow(3s), 200ms, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ObjectStoragePeerTest, FaultAppliesToUploadsToo)
{
    peer.setFault("b", "up", StorageFault::error(503));
    auto res = client().Put("/b/up", "data", "text/plain");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 503);
    EXPECT_FALSE(peer.object("b", "up").has_value());
}

} // namespace
