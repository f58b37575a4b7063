/*
 * Runs an in-process object storage peer on the loopback address and checks its HTTP answers
 * against the state it exposes directly. Most tests use a fixture that starts a new peer for each
 * test, send requests through an httplib client, then compare the answer with what the peer
 * stored, logged or counted. Faults and credentials are set on the peer before the request they
 * should affect. Two parameterised suites run one test body over tables of faults and of
 * signatures. Raw sockets stand in for the client where the bytes on the connection matter, and
 * the last test calls the signing function without a peer.
 */
#include "objectstoragepeer.h"
#include "rawsocket.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using tivora::peers::ObjectStoragePeer;
using tivora::peers::StorageFault;

namespace {

// The explicit length keeps the NUL and what follows it. Built from the literal alone, the string
// would end after "hello", and the test would no longer show that bodies are binary-safe.
const std::string kData("hello\0world", 11);
const std::string kDataEtag = "\"838d3870873a75639041ff8940f397db\""; // md5 of the 11 bytes above

// GoogleTest builds a new fixture object for each test, so no objects, faults or logged requests
// carry over. Tests depend on this when they expect the first ids, such as req-1 and upload-1.
class ObjectStoragePeerTest : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test asks for the port of a
    // peer that did not start.
    void SetUp() override { ASSERT_TRUE(peer.start()); }

    // Needs a started peer, because the port is read from it on each call. The timeout limits the
    // wait for an answer; only the fault cases shorten it.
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
    // No credentials are set on the peer in this test, so these values need not be valid. They are
    // there to show that signing headers are accepted and logged unchanged.
    httplib::Headers signing{{"Authorization", "AWS4-HMAC-SHA256 Credential=k/20261213/r/s3/aws4_request"},
                             {"x-amz-date", "20261213T190000Z"}};
    auto put = c.Put("/media/2026/12/a%20b.jpg", signing, kData, "image/jpeg");
    ASSERT_TRUE(put);
    EXPECT_EQ(put->status, 200);
    EXPECT_EQ(put->get_header_value("ETag"), kDataEtag);
    // The %20 in the target arrives as a space in the key, while the slashes after the bucket stay
    // part of the key: bucket "media", key "2026/12/a b.jpg".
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
    // HEAD must announce the size GET would send, 11 bytes with the NUL counted, yet carry no
    // body.
    EXPECT_EQ(head->get_header_value("Content-Length"), "11");
    EXPECT_EQ(head->get_header_value("ETag"), kDataEtag);
    EXPECT_TRUE(head->body.empty());

    // Waits up to 5 s for the log to hold the PUT, GET and HEAD. The size is then asserted, not
    // just expected, because the indexing below would be out of range on a shorter log.
    ASSERT_TRUE(peer.waitForRequests(3, 5s));
    auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].path, "/media/2026/12/a b.jpg");
    EXPECT_EQ(requests[0].body, kData);
    // The lookups use another letter case than the headers were sent with, so they also check that
    // header names match without regard to case.
    EXPECT_EQ(requests[0].header("authorization"), signing.find("Authorization")->second);
    EXPECT_EQ(requests[0].header("X-Amz-Date"), "20261213T190000Z");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[2].method, "HEAD");
}

// A client that sends its requests ahead on one connection (HTTP pipelining, as Qt's picture loader does) never
// gets one object's bytes for another's request: the first is answered, the connection closes, and the client sends
// the rest again.
TEST_F(ObjectStoragePeerTest, RequestsSentAheadOnOneConnectionAreNeverAnsweredWithAnotherObject)
{
    peer.putObject("b", "first.png", "the first object", "image/png");
    peer.putObject("b", "second.png", "the second object", "image/png");
    tivora::peers::test::RawSocket socket;
    ASSERT_EQ(socket.connect(peer.port()), 0);
    // Both requests go out in one send, before any answer is read. The httplib client waits for
    // each answer before its next request, so it could not produce this.
    ASSERT_TRUE(socket.send("GET /b/first.png HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
                            "GET /b/second.png HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    const std::string answered = socket.readToEnd();
    EXPECT_FALSE(socket.timedOut()) << "the connection closes after its answer";
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // "starts with" test.
    ASSERT_EQ(answered.rfind("HTTP/1.1 200", 0), 0u) << answered;
    EXPECT_NE(answered.find("Connection: close"), std::string::npos) << answered;
    EXPECT_EQ(answered.substr(answered.size() - 16), "the first object");
    // The search starts at index 1 to skip the answer's own status line; a further match would be
    // a second answer on the same connection.
    EXPECT_EQ(answered.find("HTTP/1.1", 1), std::string::npos) << "one answer only: " << answered;

    tivora::peers::test::RawSocket again;
    ASSERT_EQ(again.connect(peer.port()), 0);
    ASSERT_TRUE(again.send("GET /b/second.png HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    const std::string second = again.readToEnd();
    EXPECT_EQ(second.substr(second.size() - 17), "the second object");
}

TEST_F(ObjectStoragePeerTest, MissingObjectsAre404)
{
    peer.putObject("media", "kept", "x");
    auto c = client();
    auto get = c.Get("/media/missing");
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 404);
    EXPECT_NE(get->body.find("NoSuchKey"), std::string::npos);
    // The key "kept" exists, but in "media". A 404 here shows that the bucket is part of the
    // lookup. HEAD has no body, so only the status can be checked.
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
    // Read timeout for the faulty request only. Set below a Slow fault's delay, it makes the
    // client give up first.
    std::chrono::milliseconds clientTimeout;
    int status; // 0: no answer at all
};

// GoogleTest finds this operator through the type's namespace and prints the case name in failures
// instead of the raw bytes of the struct.
std::ostream &operator<<(std::ostream &out, const FaultCase &c)
{
    return out << c.name;
}

class ObjectStoragePeerFaults : public ObjectStoragePeerTest, public ::testing::WithParamInterface<FaultCase>
{};

// Goes through three stages: the faulty key misbehaves, another key in the same bucket is served
// as usual, and the faulty key recovers once cleared.
TEST_P(ObjectStoragePeerFaults, FaultHitsOnlyItsKeyUntilCleared)
{
    const auto &param = GetParam();
    peer.putObject("b", "faulty/key", "stored");
    peer.putObject("b", "healthy", "fine");
    peer.setFault("b", "faulty/key", param.fault);

    auto c = client(param.clientTimeout);
    auto started = std::chrono::steady_clock::now();
    auto res = c.Get("/b/faulty/key");
    // An httplib result converts to false when no answer came, whether the peer dropped the
    // connection or the client timed out, so both cases use status 0.
    if (param.status == 0) {
        EXPECT_FALSE(res);
    } else {
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, param.status);
    }
    if (param.fault.kind == StorageFault::Kind::Slow) {
        // The wait ends at whichever comes first. A 300 ms delay with a 5 s timeout must take at
        // least 300 ms; a 3 s delay with a 200 ms timeout at least 200 ms.
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::min(param.fault.delay, param.clientTimeout));
    }

    // A new client with the default 5 s, so the healthy key is not held to the short timeout of
    // the current case.
    auto other = client().Get("/b/healthy");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->body, "fine");

    peer.clearFault("b", "faulty/key");
    // The object was stored before the fault was set and must come back unchanged: a fault alters
    // the answers, not the stored data.
    auto after = client().Get("/b/faulty/key");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->body, "stored");
}

// The lambda turns each case name into part of the test name, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, ObjectStoragePeerFaults,
                         ::testing::Values(FaultCase{"ServerError", StorageFault::error(500), 5s, 500},
                                           FaultCase{"Forbidden", StorageFault::error(403), 5s, 403},
                                           FaultCase{"Drop", StorageFault::drop(), 5s, 0},
                                           FaultCase{"SlowButInTime", StorageFault::slow(300ms), 5s, 200},
                                           FaultCase{"SlowerThanTheClient", StorageFault::slow(3s), 200ms, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

// A longer answer declares its length and brings that many of the object's bytes, repeated.
TEST_F(ObjectStoragePeerTest, ALongerAnswerBringsTheLengthItDeclares)
{
    peer.putObject("b", "k", "stored");
    // The length is deliberately no multiple of the 6 bytes in "stored", so the last repetition
    // has to be cut short.
    peer.setFault("b", "k", StorageFault::longer(200003));
    auto res = client().Get("/b/k");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Length"), "200003");
    ASSERT_EQ(res->body.size(), 200003u);
    EXPECT_EQ(res->body.substr(0, 12), "storedstored");
    // 33333 whole copies fill 199998 bytes, and the 5 that remain are "store".
    EXPECT_EQ(res->body.substr(199998), "store");
}

TEST_F(ObjectStoragePeerTest, FaultAppliesToUploadsToo)
{
    peer.setFault("b", "up", StorageFault::error(503));
    auto res = client().Put("/b/up", "data", "text/plain");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 503);
    // The failed upload must leave nothing behind, so the fault has to take effect before the body
    // is stored.
    EXPECT_FALSE(peer.object("b", "up").has_value());
}

TEST_F(ObjectStoragePeerTest, AFaultLimitedInTimesHitsThatManyRequestsOnly)
{
    peer.putObject("b", "k", "v");
    peer.setFault("b", "k", StorageFault::error(500).times(2));
    auto c = client();
    EXPECT_EQ(c.Get("/b/k")->status, 500);
    EXPECT_EQ(c.Get("/b/k")->status, 500);
    EXPECT_EQ(c.Get("/b/k")->status, 200);
}

TEST_F(ObjectStoragePeerTest, AnswersCarryARequestIdAlsoInsideErrorDocuments)
{
    auto c = client();
    auto first = c.Get("/b/missing");
    auto second = c.Get("/b/missing");
    ASSERT_TRUE(first && second);
    // Ids count up per request, and failed requests get one as well. The two calls run one after
    // the other, which fixes their order.
    EXPECT_EQ(first->get_header_value("x-request-id"), "req-1");
    EXPECT_EQ(second->get_header_value("x-request-id"), "req-2");
    EXPECT_NE(second->body.find("<Code>NoSuchKey</Code>"), std::string::npos);
    EXPECT_NE(second->body.find("<RequestId>req-2</RequestId>"), std::string::npos);
}

// The multipart steps: start, parts in any order, completion that lists the parts with their ETags.
TEST_F(ObjectStoragePeerTest, AssemblesAMultipartUploadFromItsListedParts)
{
    auto c = client();
    auto started = c.Post("/media/big?uploads", "", "application/xml");
    ASSERT_TRUE(started);
    EXPECT_EQ(started->status, 200);
    EXPECT_NE(started->body.find("<UploadId>upload-1</UploadId>"), std::string::npos);
    EXPECT_EQ(peer.openUploadCount(), 1u);

    // Part 2 is sent before part 1, so joining the parts in order of arrival would give
    // "-worldhello" and fail the check below.
    auto second = c.Put("/media/big?partNumber=2&uploadId=upload-1", "-world", "application/octet-stream");
    auto first = c.Put("/media/big?partNumber=1&uploadId=upload-1", "hello", "application/octet-stream");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->get_header_value("ETag"), "\"5d41402abc4b2a76b9719d911017c592\""); // md5("hello")
    // Until the upload is completed, its parts are not visible as an object.
    EXPECT_FALSE(peer.object("media", "big"));

    // Part 1 exists, but the listed ETag is not the one its upload returned. The refusal must
    // leave the upload open, since the next completion uses the same id.
    const std::string wrongEtag = "<CompleteMultipartUpload><Part><PartNumber>1</PartNumber><ETag>\"x\"</ETag></Part>"
                                  "</CompleteMultipartUpload>";
    auto refused = c.Post("/media/big?uploadId=upload-1", wrongEtag, "application/xml");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    EXPECT_NE(refused->body.find("InvalidPart"), std::string::npos);

    const std::string listed = "<CompleteMultipartUpload><Part><PartNumber>1</PartNumber><ETag>" +
                               first->get_header_value("ETag") +
                               "</ETag></Part><Part><PartNumber>2</PartNumber><ETag>" +
                               second->get_header_value("ETag") + "</ETag></Part></CompleteMultipartUpload>";
    auto completed = c.Post("/media/big?uploadId=upload-1", listed, "application/xml");
    ASSERT_TRUE(completed);
    EXPECT_EQ(completed->status, 200);
    EXPECT_EQ(peer.object("media", "big"), "hello-world");
    EXPECT_EQ(peer.openUploadCount(), 0u);

    // Completion ends the upload id, so a late part is refused, not added to the finished object.
    auto gone = c.Put("/media/big?partNumber=3&uploadId=upload-1", "late", "application/octet-stream");
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status, 404);
    EXPECT_NE(gone->body.find("NoSuchUpload"), std::string::npos);
}

TEST_F(ObjectStoragePeerTest, APartFaultHitsOnlyThatPartOfThatKey)
{
    // The fault is tied to bucket, key and part number, not to an upload id, so it can be set
    // before the upload starts.
    peer.setPartFault("media", "big", 2, StorageFault::error(500));
    auto c = client();
    ASSERT_TRUE(c.Post("/media/big?uploads", "", "application/xml"));
    EXPECT_EQ(c.Put("/media/big?partNumber=1&uploadId=upload-1", "a", "application/octet-stream")->status, 200);
    EXPECT_EQ(c.Put("/media/big?partNumber=2&uploadId=upload-1", "b", "application/octet-stream")->status, 500);
    EXPECT_EQ(c.Put("/media/big?partNumber=3&uploadId=upload-1", "c", "application/octet-stream")->status, 200);
    EXPECT_EQ(c.Put("/media/other", "d", "application/octet-stream")->status, 200);
    peer.clearPartFault("media", "big", 2);
    // The earlier failure did not end the upload: the same part can be sent again under the same
    // id.
    EXPECT_EQ(c.Put("/media/big?partNumber=2&uploadId=upload-1", "b", "application/octet-stream")->status, 200);
}

// Signatures written by hand: HMAC-SHA256 with the secret "top-secret" over method, content type, date and
// resource, in base64.
struct SignatureCase
{
    const char *name;
    const char *method;
    const char *target;
    const char *authorization; // empty: not signed
    int status;
    // Error code expected in the answer's body; empty when the request should succeed, and then
    // the body is not checked.
    const char *code;
};

std::ostream &operator<<(std::ostream &out, const SignatureCase &c)
{
    return out << c.name;
}

class ObjectStoragePeerSignatures : public ObjectStoragePeerTest, public ::testing::WithParamInterface<SignatureCase>
{};

TEST_P(ObjectStoragePeerSignatures, AreCheckedOnceCredentialsAreSet)
{
    const SignatureCase &c = GetParam();
    peer.setCredentials("key-1", "top-secret");
    // Stored directly on the peer and not over HTTP, so this step needs no signature even though
    // credentials are now set.
    peer.putObject("media", "Chat/a b.txt", "stored");
    auto http = client();
    // The date is one of the signed values, so it has to stay fixed: any other text would
    // invalidate the signatures in the table.
    httplib::Headers headers{{"Date", "Sat, 12 Dec 2026 19:00:00 GMT"}};
    if (*c.authorization)
        headers.emplace("Authorization", c.authorization);
    // Any method other than "PUT" is sent as a GET. The content type of the PUT is signed too, so
    // changing it here would break the SignedPut case.
    httplib::Result res = std::string(c.method) == "PUT"
                              ? http.Put(c.target, headers, "new", "application/octet-stream")
                              : http.Get(c.target, headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    if (*c.code) {
        EXPECT_NE(res->body.find(std::string("<Code>") + c.code + "</Code>"), std::string::npos) << res->body;
    }
}

// Each refused case differs from SignedGet in one thing. Reusing the PUT's signature shows that a
// signature is bound to its request, key-2 keeps a matching signature but names an unknown id, and
// the last sends no Authorization header.
INSTANTIATE_TEST_SUITE_P(
    Cases, ObjectStoragePeerSignatures,
    ::testing::Values(SignatureCase{"SignedPut", "PUT", "/media/Chat/a%20b.txt",
                                    "TIVORA-HMAC-SHA256 key-1:Zp7aD11k15fp6xbhYpb0uGXUDxYWmOj0EzkAyZFkb5c=", 200, ""},
                      SignatureCase{"SignedGet", "GET", "/media/Chat/a%20b.txt",
                                    "TIVORA-HMAC-SHA256 key-1:0Okm2rtgYBLxQPRms9Lf/DJipXyJuEBu6cCqABSeI7M=", 200, ""},
                      SignatureCase{"GetWithThePutsSignature", "GET", "/media/Chat/a%20b.txt",
                                    "TIVORA-HMAC-SHA256 key-1:Zp7aD11k15fp6xbhYpb0uGXUDxYWmOj0EzkAyZFkb5c=", 403,
                                    "SignatureDoesNotMatch"},
                      SignatureCase{"OtherKeyId", "GET", "/media/Chat/a%20b.txt",
                                    "TIVORA-HMAC-SHA256 key-2:0Okm2rtgYBLxQPRms9Lf/DJipXyJuEBu6cCqABSeI7M=", 403,
                                    "InvalidAccessKeyId"},
                      SignatureCase{"NotSigned", "GET", "/media/Chat/a%20b.txt", "", 403, "AccessDenied"}),
    [](const auto &info) { return std::string(info.param.name); });

// Needs no fixture, as the function works on its arguments alone. The part number and upload id
// belong to the signed resource, so a signature for part 2 does not fit another part.
TEST(ObjectStorageSignature, SignsTheSubresourcesOfAPart)
{
    EXPECT_EQ(tivora::peers::storageSignature("top-secret", "PUT", "application/octet-stream",
                                              "Sat, 12 Dec 2026 19:00:00 GMT",
                                              "/media/big?partNumber=2&uploadId=upload-1"),
              "NXJTEk897XFLUfcYd4Xd+XYvqRcpQbAVlUeCMQievEI=");
}

} // namespace
