// Downloads into a file: the object goes into a unique file beside its target, which takes the target's place
// only when the whole object arrived.
#include "platform/objectstorage/objectstorageclient.h"
#include "platform/objectstorage/objectstorageexchange.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace tivora {
namespace objectstorage {

namespace {

// Passes a download's reports on, except its closing one, which is due only once the file is in place.
struct HeldBackEnd
{
    TransferProgress target;
    bool ended = false;
    std::int64_t total = 0;

    static void report(std::size_t increment, std::int64_t transferred, std::int64_t total, void *self)
    {
        auto *held = static_cast<HeldBackEnd *>(self);
        if (increment == 0 && transferred >= total) {
            held->ended = true;
            held->total = total;
            return;
        }
        held->target.handler(increment, transferred, total, held->target.userData);
    }
};

} // namespace

std::int64_t boundOfAnnouncedSize(std::int64_t declaredSize)
{
    if (declaredSize <= 0)
        return -1;
    // 64 KiB and 1/64 of the size on top; no overflow for any size a message can name.
    constexpr std::int64_t kSlack = 64 * 1024;
    const std::int64_t slack = kSlack + declaredSize / 64;
    return declaredSize > INT64_MAX - slack ? INT64_MAX : declaredSize + slack;
}

Outcome downloadObjectToFile(const Client &client, const std::string &bucket, const std::string &key,
                             const std::string &path, TransferProgress progress, std::int64_t maxLength)
{
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return Outcome::failure(kErrorLocalFile, "cannot create a file beside the target (" + pathLength(path) +
                                                     "): " + std::strerror(errno));
    ::close(fd);

    HeldBackEnd held{progress};
    GetObjectRequest request(bucket, key);
    request.setMaxLength(maxLength);
    if (progress.handler)
        request.setTransferProgress({&HeldBackEnd::report, &held});
    request.setResponseStreamFactory([temporary] {
        return std::make_shared<std::fstream>(temporary,
                                              std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
    });
    Outcome outcome = client.getObject(request);
    if (!outcome.isSuccess()) {
        std::remove(temporary.c_str());
        return outcome;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        std::remove(temporary.c_str());
        return Outcome::failure(kErrorLocalFile,
                                "cannot move the download into its target (" + pathLength(path) + "): " + reason,
                                outcome.requestId(), outcome.httpStatus());
    }
    if (held.ended)
        progress.handler(0, held.total, held.total, progress.userData);
    return outcome;
}

} // namespace objectstorage
} // namespace tivora
