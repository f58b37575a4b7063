#pragma once

// The record of one media upload. It serves three roles: the completion record that the upload's progress
// handler reads (it sends msgJson when the upload ends), the retry record that the pipeline keeps after a
// failed upload and hands back to the message service, and the record of an unfinished video upload.

#include "bimsdk/bimdefine.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace Brevanto::IM {

struct FileMessageInfo
{
    FileMessageInfo(int32_t kind, std::string msgJson, uint16_t cmd, int32_t convType,
                    TransferProgressCallback progress, void *userData, int32_t fileIndex)
        : kind(kind)
        , msgJson(std::move(msgJson))
        , cmd(cmd)
        , convType(convType)
        , progress(progress)
        , userData(userData)
        , fileIndex(fileIndex)
    {}

    FileMessageInfo(const FileMessageInfo &other)
        : kind(other.kind)
        , msgJson(other.msgJson)
        , cmd(other.cmd)
        , convType(other.convType)
        , progress(other.progress)
        , userData(other.userData)
        , retryCount(other.retryCount.load())
        , fileIndex(other.fileIndex)
        , resent(other.resent.load())
        , sendAtEnd(other.sendAtEnd)
    {}
    FileMessageInfo &operator=(const FileMessageInfo &) = delete;

    int32_t kind;        // message type of the upload: 4 image, 6 video, 7 file
    std::string msgJson; // the message text to send, or to send again
    uint16_t cmd;        // 1103 or 1104
    int32_t convType;    // the conversation type the caller gave
    TransferProgressCallback progress;
    void *userData;
    std::atomic<int32_t> retryCount{0}; // expiries of the pipeline's timer for this record
    int32_t fileIndex;                  // 2 for a big image, 1 otherwise
    std::atomic<int32_t> resent{0};     // 1 once the pipeline handed the record back

    // Completion role only: whether the end of the upload sends msgJson (an image is sent only when its earlier
    // uploads succeeded), and whether that end has been seen (an empty file reports its end more than once).
    bool sendAtEnd = true;
    bool ended = false;
};

} // namespace Brevanto::IM
