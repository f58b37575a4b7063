#include "customerservicescript.h"

#include "customerservicepushes.h"

#include <json/reader.h>

#include <memory>

namespace tivora::peers {

namespace {

Json::Value parsed(const std::string &text)
{
    Json::Value value;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors))
        return Json::Value(Json::objectValue);
    return value;
}

Json::Value agent(const std::string &name, int serviceId, const std::string &photo)
{
    Json::Value item(Json::objectValue);
    item["accountName"] = name;
    item["serviceId"] = serviceId;
    item["photo"] = photo;
    return item;
}

std::string photoOf(const std::string &photoBase, std::size_t agent, const std::string &sampleAddress)
{
    return photoBase.empty() ? sampleAddress : photoBase + "/" + agentPhotoKeys().at(agent);
}

WebAnswer loginAnswer(const HttpRequestRecord &request, const std::string &photo)
{
    const SampleAgent &sample = sampleAgent();
    const Json::Value body = parsed(request.body);
    Json::Value reply(Json::objectValue);
    if (!body.isObject() || body["account"].asString() != sample.loginName ||
        body["pwd"].asString() != sample.password) {
        reply["code"] = 0;
        reply["message"] = "账号或密码错误";
        return WebAnswer::raw(200, compactUtf8Json(reply));
    }
    Json::Value data(Json::objectValue);
    data["accountName"] = sample.accountName;
    data["realName"] = sample.realName;
    data["accountNo"] = sample.loginName;
    data["token"] = sample.token;
    data["serviceId"] = sample.serviceId;
    data["photo"] = photo;
    data["roleId"] = sample.roleId;
    data["status"] = sample.status;
    data["userSig"] = sample.userSig;
    reply["code"] = 1;
    reply["message"] = "";
    reply["data"] = data;
    return WebAnswer::raw(200, compactUtf8Json(reply));
}

} // namespace

const SampleAgent &sampleAgent()
{
    static const SampleAgent sample;
    return sample;
}

Json::Value onlineAgents(const std::string &photoBase)
{
    const SampleAgent &sample = sampleAgent();
    Json::Value list(Json::arrayValue);
    list.append(agent(sample.accountName, sample.serviceId, photoOf(photoBase, 0, sample.photo)));
    list.append(agent("客服002", 1235, photoOf(photoBase, 1, "http://127.0.0.1/agent02.png")));
    list.append(agent("Night Desk", 1236, ""));
    return list;
}

std::vector<std::string> agentPhotoKeys()
{
    return {"head/agent01.png", "head/agent02.png"};
}

const std::vector<std::string> &customerServiceCallPaths()
{
    static const std::vector<std::string> paths = {
        "/csAccount/v1/pc/SetOnlineStatus",
        "/csAccount/v1/pc/addCustomer",
        "/customerapi/csAccount/v1/pc/customers",
        "/customerapi/csAccount/v1/pc/customer",
        "/customerapi/csAccount/v1/pc/updateAccount",
        "/customerapi/csAccount/v1/pc/updateAccountName",
        "/customerapi/csAccount/v1/pc/roles",
        "/customerapi/csAccount/v1/pc/addRoles",
        "/customerapi/csAccount/v1/pc/updateRoles",
        "/customerapi/csAccount/v1/pc/getServiceTime",
        "/customerapi/csAccount/v1/pc/addServiceTime",
        "/customerapi/csQuickReply/v1/pc/getNormCategorys",
        "/customerapi/csQuickReply/v1/pc/getCustomCategorys",
        "/customerapi/csQuickReply/v1/pc/addNormCategory",
        "/customerapi/csQuickReply/v1/pc/addCustomCategory",
        "/customerapi/csQuickReply/v1/pc/updateNormCategoryState",
        "/customerapi/csQuickReply/v1/pc/updateCustomCategoryState",
        "/csQuickReply/v1/pc/getNormQuickReplys",
        "/csQuickReply/v1/pc/getCustomQuickReplys",
        "/customerapi/csQuickReply/v1/pc/addNormQuickReplyToCustom",
        "/customerapi/csQuickReply/v1/pc/addNormQuickReply",
        "/customerapi/csQuickReply/v1/pc/addCustomQuickReply",
        "/customerapi/csQuickReply/v1/pc/updateNormQuickReply",
        "/customerapi/csQuickReply/v1/pc/updateCustomQuickReply",
        "/csIMSession/v1/pc/transfer/apply",
        "/csIMSession/v1/pc/transfer/approve",
        "/csIMSession/v1/pc/transfer/execute",
        "/csIMSession/v1/pc/imSession/stop",
        "/csIMSession/v1/pc/imSession/setStatus",
    };
    return paths;
}

void scriptCustomerService(WebApiPeer &web, const std::string &photoBase)
{
    const std::string photo = photoOf(photoBase, 0, sampleAgent().photo);
    web.setResponder("/csAccount/v1/pc/login",
                     [photo](const HttpRequestRecord &request) { return loginAnswer(request, photo); });
    Json::Value online(Json::objectValue);
    online["code"] = 1;
    online["data"] = onlineAgents(photoBase);
    web.setAnswer("/csAccount/v1/pc/onlineCustomer", WebAnswer::raw(200, compactUtf8Json(online)));
    web.setAnswer("/csAccount/v1/pc/loginOut", WebAnswer::raw(200, R"({"code":1})"));
    for (const std::string &path : customerServiceCallPaths())
        web.setAnswer(path, WebAnswer::raw(200, R"({"code":1})"));
}

} // namespace tivora::peers
