// Downloads into a file: the object goes through the suite's download file (platform/downloads), which takes the
// target's place only when the whole object arrived.
#include "platform/downloads/downloadfile.h"
#include "platform/objectstorage/objectstorageclient.h"
#include "platform/objectstorage/objectstorageexchange.h"

#include <cstdint>
#include <istream>
#include <streambuf>

namespace tivora {
namespace objectstorage {

namespace {

using tivora::downloads::DownloadFile;

// Passes a download's reports on once per percent, the increments in between summed up, except its closing one,
// which is due only once the file is in place.
struct HeldBackReports
{
    TransferProgress target;
    tivora::downloads::ProgressSteps steps;
    std::uint64_t held = 0;
    bool ended = false;
    std::int64_t total = 0;

    static void report(std::size_t increment, std::int64_t transferred, std::int64_t total, void *self)
    {
        auto *reports = static_cast<HeldBackReports *>(self);
        if (increment == 0 && transferred >= total) {
            reports->ended = true;
            reports->total = total;
            return;
        }
        reports->held += increment;
        if (!reports->steps.due(transferred, total))
            return;
        const std::size_t passed = static_cast<std::size_t>(reports->held);
        reports->held = 0;
        reports->target.handler(passed, transferred, total, reports->target.userData);
    }
};

// The stream the answer's body is written into: the download file's writes, so its bound and its disk's refusals
// end the transfer.
class DownloadFileBuffer : public std::streambuf
{
public:
    explicit DownloadFileBuffer(DownloadFile &file)
        : m_file(file)
    {}

protected:
    std::streamsize xsputn(const char *data, std::streamsize count) override
    {
        return m_file.write(data, static_cast<std::size_t>(count)) ? count : 0;
    }
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return m_file.write(&byte, 1) ? c : traits_type::eof();
    }

private:
    DownloadFile &m_file;
};

class DownloadFileStream : public std::iostream
{
public:
    explicit DownloadFileStream(DownloadFile &file)
        : std::iostream(nullptr)
        , m_buffer(file)
    {
        rdbuf(&m_buffer);
    }

private:
    DownloadFileBuffer m_buffer;
};

const char *codeOf(DownloadFile::Failure failure)
{
    switch (failure) {
    case DownloadFile::Failure::NoRoom:
        return kErrorNoRoom;
    case DownloadFile::Failure::TooLong:
        return kErrorTooLong;
    default:
        return kErrorLocalFile;
    }
}

} // namespace

Outcome downloadObjectToFile(const Client &client, const std::string &bucket, const std::string &key,
                             const std::string &path, const tivora::downloads::Limit &limit, TransferProgress progress)
{
    if (limit.refused())
        return Outcome::failure(kErrorTooLong, "the object " + key + " is refused: " + limit.refusal);
    DownloadFile file(path, limit.maxBytes);
    if (!file.open())
        return Outcome::failure(codeOf(file.failure()), "the object " + key + " is not fetched: " + file.reason());

    HeldBackReports reports;
    reports.target = progress;
    GetObjectRequest request(bucket, key);
    request.setMaxLength(limit.maxBytes);
    if (progress.handler)
        request.setTransferProgress({&HeldBackReports::report, &reports});
    request.setResponseStreamFactory([&file] { return std::make_shared<DownloadFileStream>(file); });
    Outcome outcome = client.getObject(request);
    if (!outcome.isSuccess()) {
        // The file's own refusal names the cause better than the stream's failure.
        if (file.failure() != DownloadFile::Failure::None && outcome.code() == kErrorLocalFile)
            outcome = Outcome::failure(codeOf(file.failure()), "the object " + key + ": " + file.reason(),
                                       outcome.requestId(), outcome.httpStatus());
        file.discard();
        return outcome;
    }
    if (!file.commit())
        return Outcome::failure(kErrorLocalFile, "the object " + key + ": " + file.reason(), outcome.requestId(),
                                outcome.httpStatus());
    if (reports.ended)
        progress.handler(0, reports.total, reports.total, progress.userData);
    return outcome;
}

} // namespace objectstorage
} // namespace tivora
