/*
 * Forwards JSON bodies written by the caller to the sticker endpoints and logs each exchange; the
 * methods return nothing, so the transport's code reaches the log but not the caller, who has only
 * `response` to tell success from failure.
 */
#include "bimsdk/network/webapi/facewebapi.h"

#include "bimsdk/enginelog.h"
#include "bimsdk/network/webapi/webapicall.h"

namespace Brevanto {
namespace IM {

void FaceWebApi::addFace(const std::string &body, std::string &response)
{
    std::string url;
    const int code = webapi::post("v3/emojis/addAccountEmojis", body, response, url);
    BIMLOG_DEBUG("FaceWebApi::addFace code = %d, request url = %s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
}

void FaceWebApi::deleteFace(const std::string &body, std::string &response)
{
    std::string url;
    const int code = webapi::post("v3/emojis/delAccountEmojis", body, response, url);
    BIMLOG_DEBUG("FaceWebApi::deleteFace code = %d, request url = %s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
}

// Adds nothing to the body, so whatever marks the sticker to be moved to the top must already be
// in it.
void FaceWebApi::setFaceTop(const std::string &body, std::string &response)
{
    std::string url;
    const int code = webapi::post("v3/emojis/updAccountEmojis", body, response, url);
    BIMLOG_DEBUG("FaceWebApi::setFaceTop code = %d, request url = %s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
}

// Makes one request and remembers no position; a caller that wants a further part of the list must
// pass a new body.
void FaceWebApi::syncFace(const std::string &body, std::string &response)
{
    std::string url;
    const int code = webapi::post("v3/emojis/syncEmojisList", body, response, url);
    BIMLOG_DEBUG("FaceWebApi::synFace code = %d, request url = %s, %s", code, url.c_str(),
                 webapi::exchangeText(body, response).c_str());
}

} // namespace IM
} // namespace Brevanto
