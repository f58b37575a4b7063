#pragma once

// The engine's sticker service: the user's custom stickers, changed on the server first and stored once the
// server agreed, listed from the store, and paged in from the server after login.

#include "bimsdk/bimcommcallback.h"
#include "bimsdk/bimdefine.h"

#include <memory>
#include <string>

namespace Brevanto::IM {

class FaceDao;
class FaceWebApi;

// Posted work holds the service through shared ownership: create it with std::make_shared.
class FaceService : public std::enable_shared_from_this<FaceService>
{
public:
    FaceService();

    // --- requests: posted to the request worker, answered there ---

    // faceJson: a sticker object with the "bim_face_" keys. Answers with the stored sticker.
    void addFace(const std::string &faceJson, const BIMCommCallback &callback);
    // Marks the sticker with this original MD5 removed.
    void deleteFace(const std::string &originalMd5, const BIMCommCallback &callback);
    // Moves the sticker to the front: one above the largest top stored.
    void setFaceTop(const std::string &originalMd5, const BIMCommCallback &callback);
    // The stored stickers, largest top first, as a JSON array; the text null when none is stored.
    void getFaceList(const BIMCommCallback &callback);

    // --- on the caller's thread ---

    // True when a sticker that is not removed has this original MD5.
    bool checkFaceExists(const std::string &originalMd5);
    // Pages the sticker collection in from the stored sequence. False when a page could not be read or
    // stored within the retry limit.
    bool loadFaceFromWeb();

    // --- sticker files: fetched on the download worker into the sticker folder, under the key's path behind
    // the application id; true at once. progress gets the transfer's reports, (0, 100, 100) for a file already
    // present and (0, -1, 0) for a failed fetch, each of these after the media report delay ---

    // The original image of a stored sticker message; its state becomes 8 (on disk) or 7 (fetch failed).
    bool downloadFaceFile(const std::string &msgId, const std::string &conversationId,
                          const TransferProgressCallback &progress, const void *userData);
    // One sticker by its object key.
    bool downloadFaceFile(const std::string &faceUrl, const TransferProgressCallback &progress, void *userData);

private:
    std::shared_ptr<FaceWebApi> m_faceWebApi;
    std::shared_ptr<FaceDao> m_faceDao;
};

} // namespace Brevanto::IM
