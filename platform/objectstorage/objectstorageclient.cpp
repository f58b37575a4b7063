/*
 * Turns each client call into signed HTTP exchanges and reports the result as an Outcome. Put, get
 * and head run one Exchange each, built from the request's bucket, key and control, while a file
 * larger than one part is handed to MultipartUpload. Transfers that report progress share a
 * ProgressCounter with their exchange, and it is finished only after success, so a failed transfer
 * makes no closing report. The client's methods here only read its endpoint, keys and
 * configuration.
 */
#include "platform/objectstorage/objectstorageclient.h"

#include "platform/objectstorage/objectstorageexchange.h"

#include <curl/curl.h>

#include <fstream>
#include <istream>
#include <mutex>
#include <sys/stat.h>

namespace tivora {
namespace objectstorage {

namespace {
std::once_flag g_initOnce;
// Kept beside the once flag because a once flag cannot be queried. It turns true only after
// curl_global_init has returned, and other threads may read it at any time.
std::atomic<bool> g_initialized{false};
} // namespace

const char *const kErrorTransport = "ClientError:100001";
const char *const kErrorCancelled = "ClientError:100002";
const char *const kErrorStalled = "ClientError:100003";
const char *const kErrorLocalFile = "ClientError:100004";
const char *const kErrorNotConfigured = "ClientError:100005";
const char *const kErrorBadAnswer = "ClientError:100006";
const char *const kErrorEmptyKey = "ClientError:100007";
const char *const kErrorTooLong = "ClientError:100008";
const char *const kErrorNoRoom = "ClientError:100009";

void initializeSdk()
{
    // Callers that arrive during the first call wait for it to end, so none goes on with the
    // set-up half done.
    std::call_once(g_initOnce, [] {
        curl_global_init(CURL_GLOBAL_ALL);
        g_initialized = true;
    });
}

bool isSdkInitialized()
{
    return g_initialized;
}

Outcome Outcome::success(int httpStatus, std::string requestId)
{
    Outcome outcome;
    outcome.m_success = true;
    outcome.m_httpStatus = httpStatus;
    outcome.m_requestId = std::move(requestId);
    return outcome;
}

// A default Outcome already counts as failed, so only the details are filled in here. The status
// stays 0 unless the caller passes one.
Outcome Outcome::failure(std::string code, std::string message, std::string requestId, int httpStatus)
{
    Outcome outcome;
    outcome.m_code = std::move(code);
    outcome.m_message = std::move(message);
    outcome.m_requestId = std::move(requestId);
    outcome.m_httpStatus = httpStatus;
    return outcome;
}

PutObjectRequest::PutObjectRequest(std::string bucket, std::string key, std::shared_ptr<std::istream> content)
    : m_bucket(std::move(bucket))
    , m_key(std::move(key))
    , m_content(std::move(content))
{}

// A part size or thread count of zero or less is replaced here. MultipartUpload relies on this, as
// it divides by the part size.
UploadObjectRequest::UploadObjectRequest(std::string bucket, std::string key, std::string filePath,
                                         std::string checkpointFolder, std::int64_t partSize, int threadCount)
    : m_bucket(std::move(bucket))
    , m_key(std::move(key))
    , m_filePath(std::move(filePath))
    , m_checkpointFolder(std::move(checkpointFolder))
    , m_partSize(partSize > 0 ? partSize : kDefaultPartSize)
    , m_threadCount(threadCount > 0 ? threadCount : 1)
{}

GetObjectRequest::GetObjectRequest(std::string bucket, std::string key)
    : m_bucket(std::move(bucket))
    , m_key(std::move(key))
{}

Client::Client(std::string endpoint, std::string accessKeyId, std::string accessKeySecret,
               ClientConfiguration configuration)
    : m_endpoint(std::move(endpoint))
    , m_accessKeyId(std::move(accessKeyId))
    , m_accessKeySecret(std::move(accessKeySecret))
    , m_configuration(std::move(configuration))
{}

bool Client::isConfigured() const
{
    return !m_endpoint.empty() && !m_accessKeyId.empty() && !m_accessKeySecret.empty();
}

std::string Client::objectUrl(const std::string &bucket, const std::string &key) const
{
    std::string base = m_endpoint;
    if (base.find("://") == std::string::npos)
        base = m_configuration.scheme + "://" + base;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + "/" + percentEncodePath(bucket) + "/" + percentEncodePath(key);
}

// Sends the stream from its current position, so the length is measured first by seeking to the
// end and back. At position 100 of 1000 bytes, 900 are sent. The stream must therefore be
// seekable.
Outcome Client::putObject(const PutObjectRequest &request) const
{
    const std::shared_ptr<std::istream> &content = request.content();
    if (!content || !*content)
        return Outcome::failure(kErrorLocalFile, "the content stream of " + request.key() + " cannot be read");
    const std::streampos start = content->tellg();
    content->seekg(0, std::ios::end);
    const std::streampos end = content->tellg();
    content->seekg(start);
    // tellg gives -1 on failure, which these comparisons catch for both positions; the stream's
    // state covers a failed seek back.
    if (start < 0 || end < start || !*content)
        return Outcome::failure(kErrorLocalFile, "the content stream of " + request.key() + " cannot be measured");

    const std::int64_t length = static_cast<std::int64_t>(end - start);
    ProgressCounter counter(request.transferProgress(), length, 0);
    Exchange exchange(*this, "PUT", request.bucket(), request.key(), std::string(), request.transferControl().get());
    exchange.setUploadBody(content.get(), length, &counter);
    Outcome outcome = exchange.run();
    if (outcome.isSuccess())
        counter.finish();
    return outcome;
}

// Chooses the way by file size. A folder or another path that is not a regular file is refused
// before any request.
Outcome Client::resumableUpload(const UploadObjectRequest &request) const
{
    struct stat info
    {};
    if (::stat(request.filePath().c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return Outcome::failure(kErrorLocalFile,
                                "cannot read the file to upload (" + pathLength(request.filePath()) + ")");
    // A file of exactly one part, or an empty one, takes this branch, so MultipartUpload starts
    // with at least two parts.
    if (static_cast<std::int64_t>(info.st_size) <= request.partSize()) {
        auto stream = std::make_shared<std::ifstream>(request.filePath(), std::ios::binary);
        if (!*stream)
            return Outcome::failure(kErrorLocalFile,
                                    "cannot open the file to upload (" + pathLength(request.filePath()) + ")");
        PutObjectRequest put(request.bucket(), request.key(), stream);
        // The inner request carries the caller's handler and control, so progress and cancelling
        // work the same on both ways.
        put.setTransferProgress(request.transferProgress());
        put.setTransferControl(request.transferControl());
        return putObject(put);
    }
    // Size and time go into the checkpoint's identity. The time is in nanoseconds, 5 s and 20 ns
    // giving 5000000020, so two writes within one second can still be told apart.
    MultipartUpload upload(*this, request, static_cast<std::int64_t>(info.st_size),
                           static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec);
    return upload.run();
}

Outcome Client::getObject(const GetObjectRequest &request) const
{
    // The total is passed as -1 because the length is not known before the answer arrives.
    ProgressCounter counter(request.transferProgress(), -1, 0);
    Exchange exchange(*this, "GET", request.bucket(), request.key(), std::string(), request.transferControl().get());
    exchange.setDownloadSink(request.responseStreamFactory(), &counter, request.maxLength());
    Outcome outcome = exchange.run();
    if (outcome.isSuccess())
        counter.finish();
    return outcome;
}

Outcome Client::headObject(const std::string &bucket, const std::string &key) const
{
    // No control is passed, so a single metadata request cannot be cancelled by itself.
    Exchange exchange(*this, "HEAD", bucket, key, std::string(), nullptr);
    return exchange.run();
}

// False covers every failure, a broken connection or a refused access as well as a missing object.
// A caller that must tell them apart needs the code from headObject.
bool Client::doesObjectExist(const std::string &bucket, const std::string &key) const
{
    return headObject(bucket, key).isSuccess();
}

} // namespace objectstorage
} // namespace tivora
