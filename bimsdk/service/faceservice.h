#pragma once

// The engine's sticker service: the user's custom stickers, changed on the server first and stored once the
// server agreed, listed from the store, and paged in from the server after login.

#include "bimsdk/bimcommcallback.h"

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

private:
    std::shared_ptr<FaceWebApi> m_faceWebApi;
    std::shared_ptr<FaceDao> m_faceDao;
};

} // namespace Brevanto::IM
