#pragma once

// The user's custom stickers (im_face) and their sync sequence ("syncCustomEmoji" in im_sync_item).

#include <list>
#include <string>

namespace Brevanto::IM {

/// One custom sticker: the row record of im_face.
struct FaceRecord
{
    int faceId = 0; ///< the server's id of the sticker
    std::string faceName;
    std::string thumbUrl;
    std::string originalUrl;
    std::string thumbMd5;
    std::string originalMd5; ///< the sticker's identity for every lookup
    int width = 0;
    int height = 0;
    long long top = 0; ///< ordering key: larger values come first
    int delFlag = 0;   ///< 0 present, 1 removed (the row stays)
    int type = 0;
};

class FaceDao
{
public:
    bool saveFace(const FaceRecord &face);
    bool saveFaceList(const std::list<FaceRecord> &faces);
    bool getFace(const std::string &originalMd5, FaceRecord &face);
    std::list<FaceRecord> getFaceList();
    bool getFaceMaxTop(long long &top);
    bool setFaceTop(const std::string &originalMd5, long long top);
    bool deleteFace(const std::string &originalMd5);
    bool checkFaceExists(const std::string &originalMd5);
    bool getLastSyncSequence(long long &sequence);
    bool setLastSyncSequence(long long sequence);
};

} // namespace Brevanto::IM
