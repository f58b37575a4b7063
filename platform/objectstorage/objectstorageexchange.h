#pragma once

// Inside the object-storage client: one signed HTTP exchange with the storage service, the progress count
// that several part threads share, and the multipart upload with its checkpoint.

#include "platform/objectstorage/objectstorageclient.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace tivora {
namespace objectstorage {

// "/" stays, every other byte outside the unreserved set is percent-encoded.
std::string percentEncodePath(const std::string &text);
// The text of the first <tag>…</tag> of an XML document, with the five entities decoded; empty when absent.
std::string xmlElementText(const std::string &xml, const std::string &tag);
std::string xmlEscape(const std::string &text);
// What a failure's text says of a local file: its path's length. The paths are those of a person's files, and the
// texts reach logs.
inline std::string pathLength(const std::string &path)
{
    return "a path of " + std::to_string(path.size()) + " bytes";
}
// Lower-case hexadecimal MD5 of the bytes.
std::string md5Hex(const std::string &bytes);

// The readers of the storage service's answers.
// One header line of an answer: "Name: value" is kept under the lower-case name with both trimmed; a status line
// ("HTTP/...") starts a new answer, so the headers of an interim one are dropped.
void readAnswerHeaderLine(const std::string &line, std::map<std::string, std::string> &headers);
// The failure an answer with a status outside 2xx stands for: its error document's Code, Message and RequestId,
// or what the status says where the document says nothing.
Outcome failureOfAnswer(int status, const std::string &body, const std::string &requestId);
// The upload id of the answer that starts a multipart upload; empty when it names none that can go into a query.
std::string uploadIdOf(const std::string &answer);

// Counts the bytes of one transfer and reports them; its lock serialises the reports of part threads.
class ProgressCounter
{
public:
    // total -1: learnt from the answer (downloads).
    ProgressCounter(TransferProgress progress, std::int64_t total, std::int64_t alreadyDone);

    void setTotalIfUnknown(std::int64_t total);
    void add(std::size_t bytes);
    // The one closing report (0, total, total) of a successful transfer.
    void finish();

private:
    std::mutex m_mutex;
    TransferProgress m_progress;
    std::int64_t m_total;
    std::int64_t m_done;
};

// One request to the storage service, run on the calling thread.
class Exchange
{
public:
    // subresource: the query without "?", its names in ascending order ("partNumber=1&uploadId=x").
    Exchange(const Client &client, std::string method, std::string bucket, std::string key, std::string subresource,
             const TransferControl *control);

    // PUT: length bytes of source from its current position.
    void setUploadBody(std::istream *source, std::int64_t length, ProgressCounter *counter);
    // POST: a small XML body.
    void setXmlBody(std::string body);
    // GET: a successful answer's body goes to the stream the factory opens; maxLength as
    // GetObjectRequest::setMaxLength.
    void setDownloadSink(GetObjectRequest::StreamFactory factory, ProgressCounter *counter, std::int64_t maxLength);

    Outcome run();

    // After run(): the answer's body when no sink took it (error documents, XML answers), and its headers.
    const std::string &answerBody() const { return m_answerBody; }
    std::string answerHeader(const std::string &lowerCaseName) const;

private:
    static std::size_t onRead(char *buffer, std::size_t size, std::size_t count, void *self);
    static std::size_t onWrite(char *data, std::size_t size, std::size_t count, void *self);
    static std::size_t onHeader(char *data, std::size_t size, std::size_t count, void *self);
    bool refused() const;
    void touched();
    // The most the body may bring: the caller's bound, or the configured ceiling.
    std::int64_t bound() const;

    const Client &m_client;
    std::string m_method;
    std::string m_bucket;
    std::string m_key;
    std::string m_subresource;
    const TransferControl *m_control;

    std::istream *m_source = nullptr;
    std::int64_t m_sourceLeft = 0;
    std::string m_xmlBody;
    GetObjectRequest::StreamFactory m_factory;
    std::shared_ptr<std::iostream> m_sink;
    ProgressCounter *m_counter = nullptr;

    void *m_easy = nullptr;
    bool m_sinkFailed = false;
    std::int64_t m_sinkBytes = 0;
    std::int64_t m_maxLength = -1; // the caller's bound; -1: none, the ceiling bounds the body
    std::int64_t m_sinkLimit = -1; // the answer's declared length within the bound, else the bound
    bool m_tooLong = false;
    bool m_answerCut = false; // an error document or XML answer went on past what is kept of it
    bool m_sourceFailed = false;
    std::string m_answerBody;
    std::map<std::string, std::string> m_answerHeaders;
    std::int64_t m_lastActivityMs = 0;
};

// A file uploaded in parts by several threads, continued from its checkpoint.
class MultipartUpload
{
public:
    MultipartUpload(const Client &client, const UploadObjectRequest &request, std::int64_t fileSize,
                    std::int64_t modifiedNs);
    Outcome run();

private:
    bool loadCheckpoint();
    void saveCheckpoint();
    void removeCheckpoint();
    Outcome initiate();
    Outcome uploadMissingParts(ProgressCounter &counter);
    Outcome uploadPart(int partNumber, ProgressCounter &counter, std::string &etag);
    Outcome complete();
    std::int64_t partLength(int partNumber) const;

    const Client &m_client;
    const UploadObjectRequest &m_request;
    std::int64_t m_fileSize;
    int m_partCount;
    std::string m_identity;
    std::string m_checkpointPath;

    std::mutex m_mutex; // the parts and the checkpoint file
    std::string m_uploadId;
    std::map<int, std::string> m_parts; // part number -> ETag
};

} // namespace objectstorage
} // namespace tivora
