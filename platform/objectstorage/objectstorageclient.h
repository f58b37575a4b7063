#pragma once

// Object-storage client: path-style requests (<endpoint>/<bucket>/<key>) over libcurl, signed with the
// access key pair. It puts objects from a stream, uploads large files in parts that a repeated upload
// continues from its checkpoint, gets objects into a stream, checks whether an object exists, and can
// refuse every request of the client or cancel one transfer.
//
// Transfers block the calling thread until their outcome is known. A transfer ends with an error when no
// byte moves for the configured request time-out; a slow but moving transfer may take as long as it needs. A
// download ends with kErrorTooLong as soon as its answer declares or brings more than its bound (the size the caller
// learnt elsewhere, a message's, or else the configured ceiling), or brings more than the length the answer itself
// declared: what went into its stream is never more than that. The storage's answer alone never widens the bound.

#include "platform/downloads/downloadrule.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

namespace tivora {
namespace objectstorage {

// Global set-up of the transport (runs once per process; later calls do nothing).
void initializeSdk();
bool isSdkInitialized();

// Error codes of failures found on the client's side; server failures carry the server's code
// ("NoSuchKey", "AccessDenied", ...).
extern const char *const kErrorTransport;     // the connection failed or broke off
extern const char *const kErrorCancelled;     // the client refuses requests, or the transfer was cancelled
extern const char *const kErrorStalled;       // no byte moved for the request time-out
extern const char *const kErrorLocalFile;     // a local file or stream could not be read or written
extern const char *const kErrorNotConfigured; // no endpoint or key pair
extern const char *const kErrorBadAnswer;     // the server's answer could not be read
extern const char *const kErrorEmptyKey;      // no object key: the request would address the bucket itself
extern const char *const kErrorTooLong;       // a download passed its bound or its own declared length
extern const char *const kErrorNoRoom;        // the disk does not hold a download's bound and the reserve

struct ClientConfiguration
{
    long connectTimeoutMs = 5000;
    // Longest time a request may go without moving a byte.
    long requestTimeoutMs = 30000;
    // Used when the endpoint names no scheme of its own.
    std::string scheme = "https";
    static constexpr std::int64_t kDefaultMaxUnannouncedLength = std::int64_t(64) << 20;
    // The most a download may bring when its caller names no bound of its own (a file whose message gives no size),
    // whatever length the storage's answer declares.
    std::int64_t maxUnannouncedLength = kDefaultMaxUnannouncedLength;
};

// (bytes in this step, bytes moved so far, bytes in all, user data). A transfer that succeeds ends with
// exactly one call (0, total, total); the steps before it all have an increment above 0.
using ProgressHandler = void (*)(std::size_t increment, std::int64_t transferred, std::int64_t total, void *userData);

struct TransferProgress
{
    ProgressHandler handler = nullptr;
    void *userData = nullptr;
};

// Cancels one transfer from any thread: a running transfer aborts, one that has not started yet fails at
// once. Either fails with kErrorCancelled.
class TransferControl
{
public:
    void cancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }

private:
    std::atomic<bool> m_cancelled{false};
};

class Outcome
{
public:
    Outcome() = default;
    static Outcome success(int httpStatus, std::string requestId);
    static Outcome failure(std::string code, std::string message, std::string requestId = {}, int httpStatus = 0);

    bool isSuccess() const { return m_success; }
    const std::string &code() const { return m_code; }
    const std::string &message() const { return m_message; }
    const std::string &requestId() const { return m_requestId; }
    // 0 when no answer arrived.
    int httpStatus() const { return m_httpStatus; }

private:
    bool m_success = false;
    std::string m_code;
    std::string m_message;
    std::string m_requestId;
    int m_httpStatus = 0;
};

// What every transfer request may carry: a progress handler and the control that cancels it.
class TransferRequest
{
public:
    void setTransferProgress(TransferProgress progress) { m_progress = progress; }
    const TransferProgress &transferProgress() const { return m_progress; }
    void setTransferControl(std::shared_ptr<TransferControl> control) { m_control = std::move(control); }
    const std::shared_ptr<TransferControl> &transferControl() const { return m_control; }

private:
    TransferProgress m_progress;
    std::shared_ptr<TransferControl> m_control;
};

class PutObjectRequest : public TransferRequest
{
public:
    // content is read from its current position to its end.
    PutObjectRequest(std::string bucket, std::string key, std::shared_ptr<std::istream> content);

    const std::string &bucket() const { return m_bucket; }
    const std::string &key() const { return m_key; }
    const std::shared_ptr<std::istream> &content() const { return m_content; }

private:
    std::string m_bucket;
    std::string m_key;
    std::shared_ptr<std::istream> m_content;
};

// A file uploaded in parts by several threads. The parts done so far are kept in a checkpoint file in the
// checkpoint folder (when the folder exists), so an upload of the same file to the same key that is
// started again sends only the missing parts. A file of at most one part goes up in one request.
class UploadObjectRequest : public TransferRequest
{
public:
    static constexpr std::int64_t kDefaultPartSize = 8 * 1024 * 1024;
    static constexpr int kDefaultThreadCount = 3;

    UploadObjectRequest(std::string bucket, std::string key, std::string filePath, std::string checkpointFolder,
                        std::int64_t partSize = kDefaultPartSize, int threadCount = kDefaultThreadCount);

    const std::string &bucket() const { return m_bucket; }
    const std::string &key() const { return m_key; }
    const std::string &filePath() const { return m_filePath; }
    const std::string &checkpointFolder() const { return m_checkpointFolder; }
    std::int64_t partSize() const { return m_partSize; }
    int threadCount() const { return m_threadCount; }

private:
    std::string m_bucket;
    std::string m_key;
    std::string m_filePath;
    std::string m_checkpointFolder;
    std::int64_t m_partSize;
    int m_threadCount;
};

class GetObjectRequest : public TransferRequest
{
public:
    // Opens the stream the object's body is written into; called once, only for a successful answer.
    using StreamFactory = std::function<std::shared_ptr<std::iostream>()>;

    GetObjectRequest(std::string bucket, std::string key);

    const std::string &bucket() const { return m_bucket; }
    const std::string &key() const { return m_key; }
    void setResponseStreamFactory(StreamFactory factory) { m_factory = std::move(factory); }
    const StreamFactory &responseStreamFactory() const { return m_factory; }
    // The most bytes the caller takes (see tivora::downloads::limitOf); -1, the default: the configured ceiling. An
    // answer that declares more fails before its stream is opened.
    void setMaxLength(std::int64_t maxLength) { m_maxLength = maxLength; }
    std::int64_t maxLength() const { return m_maxLength; }

private:
    std::string m_bucket;
    std::string m_key;
    StreamFactory m_factory;
    std::int64_t m_maxLength = -1;
};

class Client
{
public:
    Client(std::string endpoint, std::string accessKeyId, std::string accessKeySecret,
           ClientConfiguration configuration = ClientConfiguration());

    const std::string &endpoint() const { return m_endpoint; }
    const std::string &accessKeyId() const { return m_accessKeyId; }
    const ClientConfiguration &configuration() const { return m_configuration; }
    // True when endpoint and both key parts are set.
    bool isConfigured() const;

    Outcome putObject(const PutObjectRequest &request) const;
    Outcome resumableUpload(const UploadObjectRequest &request) const;
    Outcome getObject(const GetObjectRequest &request) const;
    // Reads the object's metadata; a failure carries the service's code ("NoSuchKey" for a missing object) and
    // message.
    Outcome headObject(const std::string &bucket, const std::string &key) const;
    // True when the object's metadata can be read.
    bool doesObjectExist(const std::string &bucket, const std::string &key) const;

    // From any thread: every request of this client, running or new, fails with kErrorCancelled until
    // enableRequest.
    void disableRequest() { m_disabled.store(true); }
    void enableRequest() { m_disabled.store(false); }
    bool isRequestEnabled() const { return !m_disabled.load(); }

    // "<scheme>://<host>/<bucket>/<key>" with the key percent-encoded except for its "/".
    std::string objectUrl(const std::string &bucket, const std::string &key) const;

private:
    friend class Exchange;
    friend class MultipartUpload;

    std::string m_endpoint;
    std::string m_accessKeyId;
    std::string m_accessKeySecret;
    ClientConfiguration m_configuration;
    std::atomic<bool> m_disabled{false};
};

// The suite's one download of an object into a file (see platform/downloads): refused before any request when the
// limit refuses it (kErrorTooLong) or the disk does not hold its bound and the reserve (kErrorNoRoom); the object goes
// into a new file of mode 0600 beside path, bounded by the limit, which takes path's place only when the whole object
// arrived. A failed fetch leaves whatever was at path untouched and no file of its own. Progress is reported once per
// percent (see tivora::downloads::ProgressSteps); the closing report (0, total, total) comes once the file is in
// place. The parent folder must exist.
Outcome downloadObjectToFile(const Client &client, const std::string &bucket, const std::string &key,
                             const std::string &path, const tivora::downloads::Limit &limit,
                             TransferProgress progress = {});

// The signature of one request: base64 of HMAC-SHA256 over
// method "\n" content type "\n" date "\n" "/<bucket>/<key>" followed by the sorted sub-resources
// ("?partNumber=1&uploadId=x", "?uploads"). The Authorization header carries
// "TIVORA-HMAC-SHA256 <key id>:<signature>".
std::string signatureOf(const std::string &secret, const std::string &method, const std::string &contentType,
                        const std::string &date, const std::string &canonicalResource);

} // namespace objectstorage
} // namespace tivora
