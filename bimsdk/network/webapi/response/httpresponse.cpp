/*
 * Turns a stored reply body into code and error and, for profile replies, into records. The
 * derived parse runs the base parse first and reads "data" from the m_root it left, so a false
 * from the base ends both. Values of the wrong type surface as JsonCpp exceptions, which are
 * caught here and become false.
 */
#include "bimsdk/network/webapi/response/httpresponse.h"

#include "bimsdk/enginelog.h"
#include "bimsdk/jsontext.h"

#include <exception>

namespace Brevanto {
namespace IM {

bool HttpResponse::parseMessage()
{
    if (m_body.empty())
        return false;
    try {
        Json::Value root;
        if (!readJson(m_body, root))
            return false;
        // The root is replaced before code and error are read, so if one of those reads throws,
        // getRoot shows the new reply while getCode and getError still show the previous one.
        m_root = root;
        // Read through a const reference so that a null root stays null (an empty envelope).
        const Json::Value &envelope = m_root;
        // Both values go into locals first, so m_error and m_code change together or not at all:
        // with {"error":"e","code":"x"} asInt throws and neither is touched. An absent member
        // reads as "" or 0.
        std::string error = envelope["error"].asString();
        const int code = envelope["code"].asInt();
        m_error = std::move(error);
        m_code = code;
        return true;
    } catch (const std::exception &e) {
        BIMLOG_ERROR("HttpResponse::parseMessage error %s", e.what());
        return false;
    }
}

bool GetUserProfileResponse::parseMessage()
{
    if (!HttpResponse::parseMessage())
        return false;
    const Json::Value &root = m_root;
    // After a successful base parse the root is null or an object, so this lookup outside the try
    // does not throw.
    const Json::Value data = root["data"];
    if (data.empty())
        return true;
    try {
        for (Json::ArrayIndex i = 0; i < data.size(); ++i) {
            const Json::Value &item = data[i];
            UserProfileRecord record;
            record.userSex = item["userSex"].asString();
            record.role = item["role"].asString();
            record.userPhoto = item["userPhoto"].asString();
            record.level = item["level"].asString();
            record.birthday = item["birthday"].asString();
            record.location = item["location"].asString();
            record.userId = item["userId"].asString();
            record.userType = item["userType"].asInt();
            record.userName = item["userName"].asString();
            record.msgSettings = item["msgSettings"].asString();
            record.selfSignature = item["selfSignature"].asString();
            record.forbiddenFlag = item["forbiddenFlag"].asInt();
            record.adminForbidType = item["adminForbidType"].asString();
            record.friendAllowType = item["friendAllowType"].asInt();
            record.remark = item["remark"].asString();
            const Json::Value &items = item["customItem"];
            // emplace keeps the first value of a repeated key. A missing "customItem" has size 0
            // and gives an empty map.
            for (Json::ArrayIndex j = 0; j < items.size(); ++j)
                record.customItem.emplace(items[j]["key"].asString(), items[j]["value"].asString());
            m_userProfiles.push_back(std::move(record));
        }
    } catch (const std::exception &e) {
        BIMLOG_ERROR("GetUserProfileResponse::parseMessage error %s", e.what());
        return false;
    }
    return true;
}

} // namespace IM
} // namespace Brevanto
