#pragma once

// Where media files of messages live on disk and how they get there. Object keys and file names come from
// messages, that is from other users: they become local paths only through mediaPathInside, and downloads reach
// their file only through downloadObjectToFile, so a failed transfer never leaves a file that counts as present.

#include "bimsdk/bimdefine.h"
#include "platform/objectstorage/objectstorageclient.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Json {
class Value;
}

namespace Brevanto::IM {

// The part of an object key after the first occurrence of the application id, searched as plain text; the whole
// key when the id does not occur in it (or is empty).
std::string objectKeyTail(const std::string &key, const std::string &appId);

// A "fileName" usable as one file name: not empty, not "." or "..", at most 255 bytes, without "/", "\", ":", "*",
// "<", ">", "|", '"', NUL or control characters ("?" is accepted). The rule is shared with the second SDK
// (platform/filenames/plainfilename.h).
bool isPlainFileName(const std::string &name);

// folder + "/" + relative, joined exactly so (a relative path that begins with "/" gives a doubled "/"), when the
// relative path stays inside the folder: it names a file (not empty, not ending in "/") and holds no ".."
// component, backslash, NUL or control character. Nothing otherwise.
std::optional<std::string> mediaPathInside(const std::string &folder, const std::string &relative);

// Where a media file of a message lies inside its conversation folder: the chat folder under its "fileName" when
// that is one plain name, under the object key's own path otherwise.
std::optional<std::string> mediaPathForName(const std::string &conversationFolder, const std::string &fileName,
                                            const std::string &key);
// Where a thumbnail, big image or sticker lies: under the key's tail (see objectKeyTail).
std::optional<std::string> mediaPathForKey(const std::string &folder, const std::string &key);

// Whether a regular file at path can be read: a file that is already there need not be fetched.
bool isFilePresent(const std::string &path);

// Creates the folders of the path's part before its last "/".
void makeParentFolders(const std::string &path);

// The suite's one download into a file (see platform/objectstorage).
using tivora::objectstorage::downloadObjectToFile;

// Hands the object-storage client's progress (already once per percent, see downloadObjectToFile) to a caller's
// progress function: use &forwardProgress with a pointer to a ProgressTarget that outlives the transfer.
struct ProgressTarget
{
    TransferProgressCallback callback = nullptr;
    void *userData = nullptr;
};
void forwardProgress(std::size_t increment, std::int64_t transferred, std::int64_t total, void *target);

// One object of a media download and what happens when its file is already there.
struct MediaDownloadStep
{
    enum class WhenPresent
    {
        Skip,          // nothing more for this object
        SkipReporting, // report (0, 100, 100), nothing more for this object
        FetchAgain,    // fetch it all the same
        Finish,        // report (0, 100, 100), and the whole download is done
    };

    tivora::downloads::Kind kind = tivora::downloads::Kind::File;
    std::string key;
    std::optional<std::string> path; // none: the message gave no usable local path; the step fails
    bool withProgress = true;        // the transfer's own reports reach the caller
    WhenPresent whenPresent = WhenPresent::Skip;
    // The size the message gives the object; with the kind's ceiling it bounds the download (see
    // tivora::downloads::limitOf). -1: the message names none.
    std::int64_t announcedSize = -1;
};

// The size a message gives a file: a whole number above 0, or its decimal text; -1 for anything else.
std::int64_t announcedSizeOf(const Json::Value &value);

// The steps of one download, run in order on the download worker by runMediaDownload. The engine's own reports
// are (0, 100, 100) for a file already present and (0, -1, 0) for a failure, which ends the download.
struct MediaDownload
{
    TransferProgressCallback progress = nullptr;
    void *userData = nullptr;
    bool delayedReports = true; // the engine's own reports come after the media report delay
    // Called with 8 when every step is done, 7 when one failed; empty: nothing is recorded.
    std::function<void(int state)> recordState;
    // The client that fetches; empty: the context's download client.
    std::shared_ptr<tivora::objectstorage::Client> client;
    // Writes the ERROR line of a failed step; empty: the message downloads' own line.
    std::function<void(const tivora::objectstorage::Outcome &outcome)> logFailure;
    std::vector<MediaDownloadStep> steps;
};

void runMediaDownload(const MediaDownload &download);

// A recordState that posts the message's new state to the request worker (the download worker does not wait).
std::function<void(int state)> messageStateRecorder(const std::string &msgId, const std::string &conversationId,
                                                    int msgType);

} // namespace Brevanto::IM
