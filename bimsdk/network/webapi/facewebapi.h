#pragma once

// Web calls of the account's custom stickers. Each call blocks for at most the web API time-out and
// appends the reply to `response`; the caller parses it with an HttpResponse.

#include <string>

namespace Brevanto {
namespace IM {

class FaceWebApi
{
public:
    void addFace(const std::string &body, std::string &response);
    void deleteFace(const std::string &body, std::string &response);
    void setFaceTop(const std::string &body, std::string &response);
    void syncFace(const std::string &body, std::string &response);
};

} // namespace IM
} // namespace Brevanto
