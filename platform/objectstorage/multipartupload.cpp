// The multipart upload: start (POST ?uploads), parts (PUT ?partNumber=&uploadId=) sent by several threads,
// completion (POST ?uploadId= with the parts' ETags). Each finished part is written to the checkpoint file at
// once, so an upload of the same file to the same key that is started again sends only the missing parts.

#include "platform/objectstorage/objectstorageexchange.h"

#include <cctype>
#include <cstdio>
#include <deque>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace tivora {
namespace objectstorage {

namespace {

// First line of a checkpoint file. The identity, the upload id and then one "number etag" line for
// each stored part follow it, and loadCheckpoint refuses a file that starts with anything else.
constexpr char kCheckpointHeader[] = "tivora-upload-checkpoint 1";
// The service no longer knows the upload id of a checkpoint: the upload starts over once.
constexpr char kNoSuchUpload[] = "NoSuchUpload";

// A path that is empty, missing or not a folder gives false, and the upload then runs without a
// checkpoint.
bool isFolder(const std::string &path)
{
    struct stat info
    {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Upload ids and ETags are kept one per line between blanks.
bool isPlainToken(const std::string &text)
{
    if (text.empty())
        return false;
    for (unsigned char c : text) {
        // The bytes are taken as unsigned, so those from 0x80 up pass; as negative chars they
        // would count as below the blank.
        if (c <= ' ' || c == 0x7F)
            return false;
    }
    return true;
}

// Upload ids go into the query and the signature as they are.
bool isUploadId(const std::string &text)
{
    if (text.empty())
        return false;
    for (unsigned char c : text) {
        // Beside letters and digits, these four marks need no percent-encoding in a URL, so the id
        // reads the same in the query and in the signed text.
        if (!std::isalnum(c) && c != '-' && c != '_' && c != '.' && c != '~')
            return false;
    }
    return true;
}

} // namespace

// An id with other characters comes back empty, so the caller has a single check for a missing and
// an unusable id.
std::string uploadIdOf(const std::string &answer)
{
    const std::string uploadId = xmlElementText(answer, "UploadId");
    return isUploadId(uploadId) ? uploadId : std::string();
}

// The part count is rounded up: 20971520 bytes in parts of 8388608 give 29360127 / 8388608 = 3
// parts. The part size must be above zero, which UploadObjectRequest ensures.
MultipartUpload::MultipartUpload(const Client &client, const UploadObjectRequest &request, std::int64_t fileSize,
                                 std::int64_t modifiedNs)
    : m_client(client)
    , m_request(request)
    , m_fileSize(fileSize)
    , m_partCount(static_cast<int>((fileSize + request.partSize() - 1) / request.partSize()))
{
    // A changed file, key or part size makes the checkpoint worthless.
    m_identity =
        md5Hex(request.bucket() + "\n" + request.key() + "\n" + request.filePath() + "\n" + std::to_string(fileSize) +
               "\n" + std::to_string(modifiedNs) + "\n" + std::to_string(request.partSize()));
    // The file name leaves out size, time and part size, unlike the identity. A changed file
    // therefore finds its old checkpoint, refuses it by the identity and later overwrites it.
    if (isFolder(request.checkpointFolder()))
        m_checkpointPath = request.checkpointFolder() + "/" +
                           md5Hex(request.bucket() + "\n" + request.key() + "\n" + request.filePath()) +
                           ".upload-checkpoint";
}

// Part numbers start at 1, and the last part takes what is left. With 20971520 bytes in parts of
// 8388608, part 3 starts at 16777216 and has 4194304 bytes.
std::int64_t MultipartUpload::partLength(int partNumber) const
{
    const std::int64_t offset = static_cast<std::int64_t>(partNumber - 1) * m_request.partSize();
    return std::min(m_request.partSize(), m_fileSize - offset);
}

// Returns true only when the whole file was read and fits this upload. On false, upload id and
// parts are both empty and run must call initiate.
bool MultipartUpload::loadCheckpoint()
{
    m_uploadId.clear();
    m_parts.clear();
    if (m_checkpointPath.empty())
        return false;
    std::ifstream in(m_checkpointPath);
    std::string header;
    std::string identity;
    std::string uploadId;
    // The reads depend on their order, one line each. A file that could not be opened already
    // fails at the first.
    if (!std::getline(in, header) || header != kCheckpointHeader || !std::getline(in, identity) ||
        identity != m_identity || !std::getline(in, uploadId) || !isUploadId(uploadId))
        return false;
    std::map<int, std::string> parts;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        int number = 0;
        std::string etag;
        std::string rest;
        // A line must hold exactly a number in range and an ETag. A blank line, a third field or a
        // number beyond the part count rejects the whole checkpoint.
        if (!(fields >> number >> etag) || (fields >> rest) || number < 1 || number > m_partCount ||
            !isPlainToken(etag))
            return false;
        parts[number] = etag;
    }
    // The members are set only here, so a file refused halfway leaves no parts behind.
    m_uploadId = uploadId;
    m_parts = std::move(parts);
    return true;
}

// Rewrites the whole checkpoint from the members. Callers hold m_mutex, since the workers share
// both m_parts and the temporary file.
void MultipartUpload::saveCheckpoint()
{
    if (m_checkpointPath.empty())
        return;
    const std::string temporary = m_checkpointPath + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << kCheckpointHeader << "\n" << m_identity << "\n" << m_uploadId << "\n";
        for (const auto &part : m_parts)
            out << part.first << " " << part.second << "\n";
        if (!out)
            return; // the upload goes on; only a later continuation is lost
    }
    // The stream was closed at the end of its block, so its buffered text is out before the file
    // takes the checkpoint's name. Until then the previous checkpoint stays in place.
    std::rename(temporary.c_str(), m_checkpointPath.c_str());
}

void MultipartUpload::removeCheckpoint()
{
    if (!m_checkpointPath.empty())
        std::remove(m_checkpointPath.c_str());
}

Outcome MultipartUpload::initiate()
{
    Exchange exchange(m_client, "POST", m_request.bucket(), m_request.key(), "uploads",
                      m_request.transferControl().get());
    Outcome outcome = exchange.run();
    if (!outcome.isSuccess())
        return outcome;
    const std::string uploadId = uploadIdOf(exchange.answerBody());
    if (uploadId.empty())
        return Outcome::failure(kErrorBadAnswer, "the start of the multipart upload named no upload id",
                                outcome.requestId(), outcome.httpStatus());
    std::lock_guard<std::mutex> lock(m_mutex);
    m_uploadId = uploadId;
    m_parts.clear();
    // Saved even without parts, so a later run can go on with this upload id.
    saveCheckpoint();
    return outcome;
}

// Runs on several threads at once. Each call opens the file for itself, so the read positions are
// independent, and m_uploadId stays unchanged while the workers run.
Outcome MultipartUpload::uploadPart(int partNumber, ProgressCounter &counter, std::string &etag)
{
    std::ifstream file(m_request.filePath(), std::ios::binary);
    file.seekg(static_cast<std::streamoff>(partNumber - 1) * m_request.partSize());
    // A failed open makes the seek fail too, so one check covers both.
    if (!file)
        return Outcome::failure(kErrorLocalFile, "cannot read part " + std::to_string(partNumber) +
                                                     " of the file to upload (" + pathLength(m_request.filePath()) +
                                                     ")");
    Exchange exchange(m_client, "PUT", m_request.bucket(), m_request.key(),
                      "partNumber=" + std::to_string(partNumber) + "&uploadId=" + m_uploadId,
                      m_request.transferControl().get());
    exchange.setUploadBody(&file, partLength(partNumber), &counter);
    Outcome outcome = exchange.run();
    if (!outcome.isSuccess())
        return outcome;
    etag = exchange.answerHeader("etag");
    // An ETag that is empty or holds a blank would break the checkpoint's line format, and
    // complete needs one for each part.
    if (!isPlainToken(etag))
        return Outcome::failure(kErrorBadAnswer, "part " + std::to_string(partNumber) + " was stored without an ETag",
                                outcome.requestId(), outcome.httpStatus());
    return outcome;
}

// Shares the missing parts out among the workers and waits for them all. Only the first failure is
// returned, while parts stored before or after it stay in m_parts.
Outcome MultipartUpload::uploadMissingParts(ProgressCounter &counter)
{
    std::deque<int> missing;
    for (int number = 1; number <= m_partCount; ++number) {
        if (!m_parts.count(number))
            missing.push_back(number);
    }
    bool failed = false;
    Outcome firstFailure;
    auto work = [&] {
        for (;;) {
            int number = 0;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // After a failure no new part starts; the ones running finish and are kept.
                if (failed || missing.empty())
                    return;
                number = missing.front();
                missing.pop_front();
            }
            std::string etag;
            // The transfer runs outside the lock, otherwise the parts would go up one after
            // another.
            Outcome outcome = uploadPart(number, counter, etag);
            std::lock_guard<std::mutex> lock(m_mutex);
            if (outcome.isSuccess()) {
                m_parts[number] = etag;
                saveCheckpoint();
            } else if (!failed) {
                failed = true;
                firstFailure = outcome;
            }
        }
    };
    // No more threads than missing parts: 3 configured and 2 missing give 2. With none missing,
    // work returns at once and the result is a success, so run goes straight to complete.
    const std::size_t threadCount =
        std::min<std::size_t>(static_cast<std::size_t>(m_request.threadCount()), missing.size());
    std::vector<std::thread> threads;
    // Counts from 1 because the calling thread is a worker itself.
    for (std::size_t i = 1; i < threadCount; ++i)
        threads.emplace_back(work);
    work();
    // The workers use this method's locals by reference, so they must end before it returns; after
    // that, failed can be read without the lock.
    for (std::thread &thread : threads)
        thread.join();
    return failed ? firstFailure : Outcome::success(200, std::string());
}

Outcome MultipartUpload::complete()
{
    std::string body = "<CompleteMultipartUpload>";
    // The map yields the parts in ascending number, whatever order they finished in. The ETags are
    // escaped because isPlainToken lets quotes and markup characters through.
    for (const auto &part : m_parts)
        body += "<Part><PartNumber>" + std::to_string(part.first) + "</PartNumber><ETag>" + xmlEscape(part.second) +
                "</ETag></Part>";
    body += "</CompleteMultipartUpload>";
    Exchange exchange(m_client, "POST", m_request.bucket(), m_request.key(), "uploadId=" + m_uploadId,
                      m_request.transferControl().get());
    exchange.setXmlBody(body);
    return exchange.run();
}

// Continues from a checkpoint or starts a new upload, sends what is missing and completes it.
// Failures other than the one restart return at once and leave the checkpoint for a later call.
Outcome MultipartUpload::run()
{
    for (int attempt = 0;; ++attempt) {
        if (!loadCheckpoint()) {
            Outcome started = initiate();
            if (!started.isSuccess())
                return started;
        }
        // Bytes of parts already stored count as moved: with parts 1 and 3 of the 20971520-byte
        // example done, progress starts at 12582912.
        std::int64_t done = 0;
        for (const auto &part : m_parts)
            done += partLength(part.first);
        ProgressCounter counter(m_request.transferProgress(), m_fileSize, done);

        Outcome outcome = uploadMissingParts(counter);
        if (outcome.isSuccess())
            outcome = complete();
        if (outcome.isSuccess()) {
            removeCheckpoint();
            counter.finish();
            return outcome;
        }
        if (outcome.code() == kNoSuchUpload && attempt == 0) {
            // Without this, the next round would load the same dead upload id again. A second
            // NoSuchUpload is returned to the caller.
            removeCheckpoint();
            continue;
        }
        return outcome;
    }
}

} // namespace objectstorage
} // namespace tivora
