/*
 * Answers the customer-service web API from memory. scriptCustomerService makes one ServiceState
 * and gives it to the login and to the responders of scriptServiceState through a shared_ptr, so
 * it lives as long as they do. A responder checks the request body first, then locks the state,
 * reads or changes it and builds a compact JSON reply. The fixed {"code":1} answers are set before
 * the responders, because some paths get both and the responder has to be the later one.
 */
#include "customerservicescript.h"

#include "customerservicepushes.h"

#include "pipelineanswers.h"

#include <json/reader.h>

#include <memory>
#include <mutex>

namespace tivora::peers {

namespace {

// Gives back whatever JSON the text holds, which may also be an array or a number; only text that
// cannot be parsed becomes an empty object. A caller must check isObject() before it looks up a
// name.
Json::Value parsed(const std::string &text)
{
    Json::Value value;
    std::string errors;
    // newCharReader hands its object over to the caller, so the unique_ptr deletes it on both ways
    // out.
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors))
        return Json::Value(Json::objectValue);
    return value;
}

// An entry of the online list, with fewer fields than the member record memberOf builds.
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
    // With a base, agent 1 gets the base followed by "/head/agent02.png". The index is looked up
    // only in that case, and at() throws for one beyond the two keys.
    return photoBase.empty() ? sampleAddress : photoBase + "/" + agentPhotoKeys().at(agent);
}

// What the service keeps of a run, as a deployment would: the agent's online status, the service hours, the agents
// added, and the agent's own quick replies.
struct ServiceState
{
    // The responders hold this around their use of the fields below; the first filling in
    // scriptServiceState runs without it, before the responder that lists the replies is set.
    std::mutex mutex;
    // Set by SetOnlineStatus and read by the login, the member list and the agent's own record, so
    // the three agree.
    int status = sampleAgent().status;
    std::string startTime = "08:00";
    std::string endTime = "18:00";
    std::string content;
    Json::Value addedAgents = Json::Value(Json::arrayValue);
    Json::Value customReplies = Json::Value(Json::arrayValue);
    // Only counts up, so a deleted reply's id is not given out again. The five starting replies
    // take 1 to 5, and the first one added gets 6.
    int nextRelId = 1;
    // Numbers for added agents start well above the fixed agents' 1234 to 1236.
    int nextServiceId = 2001;
};

// A refusal also travels with HTTP status 200; the code in the body tells the two apart, 1 for
// done and 0 for refused. An empty message leaves the field out.
WebAnswer codeAnswer(int code, const std::string &message = {})
{
    Json::Value reply(Json::objectValue);
    reply["code"] = code;
    if (!message.empty())
        reply["message"] = message;
    return WebAnswer::raw(200, compactUtf8Json(reply));
}

WebAnswer dataAnswer(const Json::Value &data)
{
    Json::Value reply(Json::objectValue);
    reply["code"] = 1;
    reply["data"] = data;
    return WebAnswer::raw(200, compactUtf8Json(reply));
}

// The standard library's texts: two in each of five categories (ids 1 to 5); a text's id is its category's times
// ten plus its place.
const std::vector<std::string> &normCategoryNames()
{
    static const std::vector<std::string> names = {"分类一", "分类二", "分类三", "分类四", "分类五"};
    return names;
}

const std::vector<std::string> &normTexts()
{
    static const std::vector<std::string> texts = {"您好，对不起，让您久等了", "我是1024号客服，很高心为您服务"};
    return texts;
}

// Ids count from 1 and the names from 0: category 3 reads index 2, 分类三. at() throws outside 1 to
// 5, so callers loop within the range or ask knownCategory first.
Json::Value categoryOf(int categoryId)
{
    Json::Value category(Json::objectValue);
    category["categoryId"] = categoryId;
    category["categoryName"] = normCategoryNames().at(std::size_t(categoryId - 1));
    category["seqId"] = categoryId;
    return category;
}

bool knownCategory(const Json::Value &id)
{
    // The type test comes first: a missing id is null and stops there, before asInt() is asked to
    // convert a value that has no number.
    return id.isIntegral() && id.asInt() >= 1 && id.asInt() <= int(normCategoryNames().size());
}

// The agent's own text: {"relId", "categoryId", "categoryName", "contentId" (0 for one of the agent's words),
// "replyContent"}.
void addCustomReply(ServiceState &state, int categoryId, int contentId, const std::string &text)
{
    Json::Value reply(Json::objectValue);
    // The number and the list change together, so a responder calls this with the state's mutex
    // held. The category must already be known, as the name is looked up with at().
    reply["relId"] = state.nextRelId++;
    reply["categoryId"] = categoryId;
    reply["categoryName"] = normCategoryNames().at(std::size_t(categoryId - 1));
    reply["contentId"] = contentId;
    reply["replyContent"] = text;
    state.customReplies.append(reply);
}

// accountNo takes the login name and accountName the shown name. Every member is given as
// effective.
Json::Value memberOf(const std::string &accountNo, const std::string &name, const std::string &realName, int serviceId,
                     int status, int roleId, int onlineNum)
{
    Json::Value member(Json::objectValue);
    member["serviceId"] = serviceId;
    member["accountNo"] = accountNo;
    member["accountName"] = name;
    member["realName"] = realName;
    member["status"] = status;
    member["roleId"] = roleId;
    member["onlineNum"] = onlineNum;
    member["effective"] = 1;
    return member;
}

// The lambdas copy the pointer, not the state. Call it once for a state: each call adds the five
// starting replies again.
void scriptServiceState(WebApiPeer &web, const std::shared_ptr<ServiceState> &state)
{
    using Request = const HttpRequestRecord &;
    web.setResponder("/csAccount/v1/pc/SetOnlineStatus", [state](Request request) {
        // Copied by value, since the object it is read from is a temporary that ends with this
        // statement.
        const Json::Value status = jsonObjectOf(request.body)["status"];
        // Accepts 0, 1 and 2. A missing status is null and fails the first test, so the old status
        // stays.
        if (!status.isIntegral() || status.asInt() < 0 || status.asInt() > 2)
            return codeAnswer(0, "未知的状态");
        std::lock_guard<std::mutex> lock(state->mutex);
        state->status = status.asInt();
        return codeAnswer(1);
    });
    web.setResponder("/customerapi/csAccount/v1/pc/getServiceTime", [state](Request) {
        Json::Value time(Json::objectValue);
        // Held until the reply is built, so that the start and end come from the same change.
        std::lock_guard<std::mutex> lock(state->mutex);
        time["startTime"] = state->startTime;
        time["endTime"] = state->endTime;
        time["content"] = state->content;
        return dataAnswer(time);
    });
    web.setResponder("/customerapi/csAccount/v1/pc/addServiceTime", [state](Request request) {
        const Json::Value body = jsonObjectOf(request.body);
        // Both times are checked before either is stored, so a refused request leaves the hours as
        // they were. The content may be empty and then replaces the earlier text.
        if (textOf(body, "startTime").empty() || textOf(body, "endTime").empty())
            return codeAnswer(0, "请填写服务时间");
        std::lock_guard<std::mutex> lock(state->mutex);
        state->startTime = textOf(body, "startTime");
        state->endTime = textOf(body, "endTime");
        state->content = textOf(body, "content");
        return codeAnswer(1);
    });
    web.setResponder("/csAccount/v1/pc/addCustomer", [state](Request request) {
        const Json::Value body = jsonObjectOf(request.body);
        const std::string accountNo = textOf(body, "accountNo");
        if (accountNo.empty() || textOf(body, "accountName").empty())
            return codeAnswer(0, "请填写账号和客服名称");
        // One lock covers the search and the append; otherwise two requests for the same account
        // could both find it free.
        std::lock_guard<std::mutex> lock(state->mutex);
        // The sample agent is not in addedAgents, so his login name is compared on its own.
        bool taken = accountNo == sampleAgent().loginName;
        for (const Json::Value &added : state->addedAgents)
            taken |= added["accountNo"].asString() == accountNo;
        if (taken)
            return codeAnswer(0, "账号已存在");
        // The service number advances only here, after the refusals. A new agent starts with
        // status 0, and a roleId or onlineNum left out becomes 0.
        state->addedAgents.append(memberOf(accountNo, textOf(body, "accountName"), textOf(body, "realName"),
                                           state->nextServiceId++, 0, body["roleId"].asInt(),
                                           body["onlineNum"].asInt()));
        return codeAnswer(1);
    });
    web.setResponder("/customerapi/csAccount/v1/pc/customers", [state](Request) {
        const SampleAgent &sample = sampleAgent();
        Json::Value members(Json::arrayValue);
        std::lock_guard<std::mutex> lock(state->mutex);
        // Takes the status from the state, not from the sample, so that a SetOnlineStatus shows in
        // the list. The two colleagues below keep fixed ones.
        members.append(memberOf(sample.loginName, sample.accountName, sample.realName, sample.serviceId, state->status,
                                sample.roleId, 10));
        members.append(memberOf("agent02", "客服002", "李四", 1235, 1, 1, 10));
        members.append(memberOf("agent03", "Night Desk", "王五", 1236, 0, 1, 5));
        for (const Json::Value &added : state->addedAgents)
            members.append(added);
        return dataAnswer(members);
    });
    // The signed-in agent's own record, by the token his login handed out.
    web.setResponder("/customerapi/csAccount/v1/pc/customer", [state](Request request) {
        const SampleAgent &sample = sampleAgent();
        if (request.header("cstoken") != sample.token)
            return codeAnswer(0, "未登录");
        std::lock_guard<std::mutex> lock(state->mutex);
        return dataAnswer(memberOf(sample.loginName, sample.accountName, sample.realName, sample.serviceId,
                                   state->status, sample.roleId, 10));
    });

    // Quick replies: the standard library is fixed; the agent's own set starts with the first text of each
    // category.
    for (int category = 1; category <= int(normCategoryNames().size()); ++category)
        addCustomReply(*state, category, category * 10 + 1, normTexts().front());
    // Captures nothing, as the categories do not change, and so serves both the standard and the
    // custom path.
    const auto categories = [](Request) {
        Json::Value list(Json::arrayValue);
        for (int category = 1; category <= int(normCategoryNames().size()); ++category)
            list.append(categoryOf(category));
        return dataAnswer(list);
    };
    web.setResponder("/customerapi/csQuickReply/v1/pc/getNormCategorys", categories);
    web.setResponder("/customerapi/csQuickReply/v1/pc/getCustomCategorys", categories);
    web.setResponder("/csQuickReply/v1/pc/getNormQuickReplys", [](Request) {
        Json::Value list(Json::arrayValue);
        for (int category = 1; category <= int(normCategoryNames().size()); ++category) {
            for (std::size_t place = 0; place < normTexts().size(); ++place) {
                Json::Value text = categoryOf(category);
                // Category 3 at place 1 gets 3 * 10 + 1 + 1 = 32. addNormQuickReplyToCustom takes
                // the number apart again, so the two must change together.
                text["contentId"] = category * 10 + int(place) + 1;
                text["replyContent"] = normTexts()[place];
                list.append(text);
            }
        }
        return dataAnswer(list);
    });
    web.setResponder("/csQuickReply/v1/pc/getCustomQuickReplys", [state](Request) {
        std::lock_guard<std::mutex> lock(state->mutex);
        return dataAnswer(state->customReplies);
    });
    web.setResponder("/customerapi/csQuickReply/v1/pc/addNormQuickReplyToCustom", [state](Request request) {
        const Json::Value body = jsonObjectOf(request.body);
        const Json::Value contentId = body["contentId"];
        // 32 gives category 3 and place 2. An id that is no whole number gives 0 for both, which
        // the check below refuses, as it does 30 (place 0) and 33 (place 3).
        const int category = contentId.isIntegral() ? contentId.asInt() / 10 : 0;
        const int place = contentId.isIntegral() ? contentId.asInt() % 10 : 0;
        if (!knownCategory(Json::Value(category)) || place < 1 || place > int(normTexts().size()))
            return codeAnswer(0, "没有这条快捷回复");
        std::lock_guard<std::mutex> lock(state->mutex);
        // A library text the agent has already counts as done and is not added twice: 11 is in the
        // starting set, so asking for it changes nothing. The agent's own words carry 0, which no
        // valid id equals.
        for (const Json::Value &own : state->customReplies)
            if (own["contentId"].asInt() == contentId.asInt())
                return codeAnswer(1);
        // A known categoryId in the request decides where the text is filed, else its library
        // category does: contentId 32 with categoryId 5 puts the second text under 分类五.
        addCustomReply(*state, knownCategory(body["categoryId"]) ? body["categoryId"].asInt() : category,
                       contentId.asInt(), normTexts()[std::size_t(place - 1)]);
        return codeAnswer(1);
    });
    web.setResponder("/customerapi/csQuickReply/v1/pc/addCustomQuickReply", [state](Request request) {
        const Json::Value body = jsonObjectOf(request.body);
        const std::string text = textOf(body, "replyContent");
        if (text.empty() || !knownCategory(body["categoryId"]))
            return codeAnswer(0, "请选择分类并填写内容");
        std::lock_guard<std::mutex> lock(state->mutex);
        addCustomReply(*state, body["categoryId"].asInt(), 0, text);
        return codeAnswer(1);
    });
    // An own text changed (its category and words) or, with the status 0, deleted.
    web.setResponder("/customerapi/csQuickReply/v1/pc/updateCustomQuickReply", [state](Request request) {
        const Json::Value body = jsonObjectOf(request.body);
        const std::string text = textOf(body, "replyContent");
        // A missing status becomes -1 and is refused below, so that it cannot pass for the 0 that
        // deletes.
        const int status = body["status"].isIntegral() ? body["status"].asInt() : -1;
        if (status != 0 && status != 1)
            return codeAnswer(0, "未知的状态");
        // Deleting needs only the relId. A change needs both words and a known category, and the
        // at() further down relies on that.
        if (status == 1 && (text.empty() || !knownCategory(body["categoryId"])))
            return codeAnswer(0, "请选择分类并填写内容");
        std::lock_guard<std::mutex> lock(state->mutex);
        // The new list is built aside and replaces the old one only when the relId was found.
        Json::Value kept(Json::arrayValue);
        bool found = false;
        // A copy of the entry, so an edit reaches the state only through kept.
        for (Json::Value own : state->customReplies) {
            // A relId that is no whole number matches no entry, so everything is kept and the
            // request ends as not found.
            if (!body["relId"].isIntegral() || own["relId"].asInt() != body["relId"].asInt()) {
                kept.append(own);
                continue;
            }
            found = true;
            if (status == 0)
                continue;
            // relId and contentId stay as they are, so a library text the agent has reworded still
            // counts as present when it is added again.
            own["categoryId"] = body["categoryId"].asInt();
            own["categoryName"] = normCategoryNames().at(std::size_t(body["categoryId"].asInt() - 1));
            own["replyContent"] = text;
            kept.append(own);
        }
        if (!found)
            return codeAnswer(0, "没有这条快捷回复");
        state->customReplies = kept;
        return codeAnswer(1);
    });
}

// Works on the photo and status handed in and does not touch the shared state, so it needs no
// lock.
WebAnswer loginAnswer(const HttpRequestRecord &request, const std::string &photo, int status)
{
    const SampleAgent &sample = sampleAgent();
    const Json::Value body = parsed(request.body);
    Json::Value reply(Json::objectValue);
    // isObject() has to come first, since JsonCpp does not allow a lookup by name in an array or a
    // number.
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
    data["status"] = status;
    data["userSig"] = sample.userSig;
    reply["code"] = 1;
    reply["message"] = "";
    reply["data"] = data;
    return WebAnswer::raw(200, compactUtf8Json(reply));
}

} // namespace

// One constant object for the whole run, made at the first call, so references to it stay valid.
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
    // This agent has no photo, with or without a base, so a client also meets an empty address.
    list.append(agent("Night Desk", 1236, ""));
    return list;
}

std::vector<std::string> agentPhotoKeys()
{
    return {"head/agent01.png", "head/agent02.png"};
}

std::string agentPhotoSeed(const std::string &key)
{
    // Without a slash rfind gives npos, and adding 1 wraps it to 0, the start of the key. For
    // "head/agent01.png" the name starts at 5 and the dot is at 12, which leaves seven characters.
    const std::size_t name = key.rfind('/') + 1;
    const std::size_t extension = key.rfind('.');
    // A dot before the name belongs to a folder, not to an extension: "a.b/c" gives "c".
    return key.substr(name, extension == std::string::npos || extension < name ? std::string::npos : extension - name);
}

// Each path here gets the fixed {"code":1}; those that scriptServiceState handles get a responder
// of their own afterwards.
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
    const auto state = std::make_shared<ServiceState>();
    web.setResponder("/csAccount/v1/pc/login", [photo, state](const HttpRequestRecord &request) {
        int status = 0;
        {
            // Only the copy of the status is made under the lock; the reply is built after it is
            // released.
            std::lock_guard<std::mutex> lock(state->mutex);
            status = state->status;
        }
        return loginAnswer(request, photo, status);
    });
    Json::Value online(Json::objectValue);
    online["code"] = 1;
    online["data"] = onlineAgents(photoBase);
    // The list is turned into text once, here, so later changes of status or added agents do not
    // show in it.
    web.setAnswer("/csAccount/v1/pc/onlineCustomer", WebAnswer::raw(200, compactUtf8Json(online)));
    web.setAnswer("/csAccount/v1/pc/loginOut", WebAnswer::raw(200, R"({"code":1})"));
    // Must run before scriptServiceState, whose responders are meant to take the place of the
    // fixed answer on the paths they share.
    for (const std::string &path : customerServiceCallPaths())
        web.setAnswer(path, WebAnswer::raw(200, R"({"code":1})"));
    scriptServiceState(web, state);
}

} // namespace tivora::peers
