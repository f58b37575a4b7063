/*
 * Runs a loopback HTTP or HTTPS server for tests and lets them decide how each path replies. Each
 * request goes through one handler, which records it, looks for a fault laid over the path, works
 * out the answer and then writes it, delays it or cuts the connection. Answers come from
 * responders or from queues kept per path, with built-in replies behind them. The test's thread
 * and the server's threads share these tables, so one mutex guards them. A stop signal wakes
 * handlers that are waiting, so stopping the peer does not have to sit out their delays.
 */
#include "webapipeer.h"

#include "pipelineanswers.h"

#include <json/writer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace tivora::peers {

// The empty indentation makes the writer put the whole envelope on one line. The code here is the
// one inside the JSON and is separate from the HTTP status.
std::string envelopeText(int code, const std::string &error, const Json::Value &data)
{
    Json::Value envelope(Json::objectValue);
    envelope["code"] = code;
    envelope["error"] = error;
    envelope["data"] = data;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, envelope);
}

WebAnswer WebAnswer::envelope(int code, std::string error, Json::Value data)
{
    WebAnswer answer;
    answer.code = code;
    answer.error = std::move(error);
    answer.data = std::move(data);
    return answer;
}

WebAnswer WebAnswer::raw(int status, std::string body, std::string contentType)
{
    WebAnswer answer;
    answer.mode = Mode::Raw;
    answer.status = status;
    answer.body = std::move(body);
    answer.contentType = std::move(contentType);
    return answer;
}

WebAnswer WebAnswer::notJson(std::string body)
{
    return raw(200, std::move(body), "text/html");
}

// 404 gives the heading "404 Not Found"; other numbers are followed by the second phrase. The page
// is HTML, so a client that expects an envelope cannot parse it.
WebAnswer WebAnswer::errorPage(int status)
{
    std::string text = std::to_string(status) + (status == 404 ? " Not Found" : " Internal Server Error");
    return raw(status, "<html><head><title>" + text + "</title></head><body><h1>" + text + "</h1></body></html>",
               "text/html");
}

WebAnswer WebAnswer::redirect(int status, std::string location)
{
    WebAnswer answer;
    answer.mode = Mode::Redirect;
    answer.status = status;
    answer.location = std::move(location);
    return answer;
}

WebAnswer WebAnswer::drop()
{
    WebAnswer answer;
    answer.mode = Mode::Drop;
    return answer;
}

// Built as a raw answer to fill in body and type, then switched to Held. The connection stays open
// part-way only if announcedSize is larger than firstPart, since the server stops asking for bytes
// once the announced length is sent.
WebAnswer WebAnswer::held(std::string firstPart, std::size_t announcedSize, std::string contentType)
{
    WebAnswer answer = raw(200, std::move(firstPart), std::move(contentType));
    answer.mode = Mode::Held;
    answer.announcedSize = announcedSize;
    return answer;
}

WebAnswer WebAnswer::endless(std::string head, std::string filler, std::string contentType)
{
    WebAnswer answer = raw(200, std::move(head), std::move(contentType));
    answer.mode = Mode::Endless;
    answer.filler = std::move(filler);
    return answer;
}

// Works on a copy, so an answer kept by the test for reuse keeps its own delay.
WebAnswer WebAnswer::late(std::chrono::milliseconds wait) const
{
    WebAnswer answer = *this;
    answer.delay = wait;
    return answer;
}

// Leaves kind untouched when the name is unknown, so callers must look at the result before using
// it.
bool WebFault::kindFromName(const std::string &name, Kind &kind)
{
    static const std::map<std::string, Kind> kinds = {{"refuse", Kind::Refuse},
                                                      {"late", Kind::Late},
                                                      {"notjson", Kind::NotJson},
                                                      {"drop", Kind::Drop},
                                                      {"hold", Kind::Hold}};
    const auto found = kinds.find(name);
    if (found == kinds.end())
        return false;
    kind = found->second;
    return true;
}

namespace {

const char *const faultControlPath = "/loopback/fault";

// The reverse of kindFromName(): a new kind needs its name in both places, or the fault listing
// shows it as empty text.
const char *kindName(WebFault::Kind kind)
{
    switch (kind) {
    case WebFault::Kind::Refuse:
        return "refuse";
    case WebFault::Kind::Late:
        return "late";
    case WebFault::Kind::NotJson:
        return "notjson";
    case WebFault::Kind::Drop:
        return "drop";
    case WebFault::Kind::Hold:
        return "hold";
    }
    return "";
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test:
// "/loopback/fault" passes, "/v3/loopback/" does not.
bool isControlPath(const std::string &path)
{
    return path.rfind("/loopback/", 0) == 0;
}

} // namespace

WebApiPeer::WebApiPeer() = default;

WebApiPeer::~WebApiPeer()
{
    stop();
}

// Stops a running server first, so calling start() again restarts the peer. Scripts, faults and
// the request log are kept across the restart.
bool WebApiPeer::start(int preferredPort)
{
    stop();
    m_tls = false;
    return serve(std::make_unique<httplib::Server>(), preferredPort);
}

bool WebApiPeer::startTls(const std::string &certFile, const std::string &keyFile)
{
    stop();
    m_tls = true;
    auto server = std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str());
    // The server is invalid when the certificate or key could not be loaded. Any earlier server
    // has already been stopped by then, so the peer is not serving after this failure.
    if (!server->is_valid())
        return false;
    return serve(std::move(server));
}

bool WebApiPeer::serve(std::unique_ptr<httplib::Server> server, int preferredPort)
{
    // stop() has raised the signal, even on a first start. Left raised, it would make the waits in
    // handle() fail at once and turn delayed answers into dropped connections.
    m_stopSignal.reset();
    auto handler = [this](const httplib::Request &req, httplib::Response &res) { handle(req, res); };
    server->Get(".*", handler).Post(".*", handler).Put(".*", handler).Delete(".*", handler);
    server->Patch(".*", handler).Options(".*", handler);
    return m_runner.start(std::move(server), preferredPort);
}

// The signal must come first: a handler may be asleep in a delay, a hold or the hour-long wait of
// a held body, and it has to wake before the server can finish its work.
void WebApiPeer::stop()
{
    m_stopSignal.stop();
    m_runner.stop();
}

std::string WebApiPeer::baseUrl() const
{
    return (m_tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(m_runner.port());
}

void WebApiPeer::setAnswer(const std::string &path, WebAnswer answer)
{
    std::lock_guard<std::mutex> lock(m_scriptMutex);
    // nextAnswer() asks responders before the script, so one left in place would hide the new
    // answer.
    m_responders.erase(path);
    m_script[path] = {std::move(answer)};
}

// Adds behind what is already scripted: after setAnswer(A) and queueAnswer(B), the path gives A
// once and then B from there on.
void WebApiPeer::queueAnswer(const std::string &path, WebAnswer answer)
{
    std::lock_guard<std::mutex> lock(m_scriptMutex);
    m_responders.erase(path);
    m_script[path].push_back(std::move(answer));
}

void WebApiPeer::setResponder(const std::string &path, Responder responder)
{
    std::lock_guard<std::mutex> lock(m_scriptMutex);
    m_script.erase(path);
    m_responders[path] = std::move(responder);
}

// Hands out a copy, so the caller can wrap it in a new responder and call it without holding the
// lock.
WebApiPeer::Responder WebApiPeer::responder(const std::string &path) const
{
    std::lock_guard<std::mutex> lock(m_scriptMutex);
    const auto found = m_responders.find(path);
    return found == m_responders.end() ? Responder() : found->second;
}

void WebApiPeer::refuseUnknownPaths()
{
    std::lock_guard<std::mutex> lock(m_scriptMutex);
    m_refuseUnknown = true;
}

std::vector<std::string> WebApiPeer::unknownPathsAsked() const
{
    std::lock_guard<std::mutex> lock(m_scriptMutex);
    return m_unknownAsked;
}

// Faults, the message-id counter and the refusal of unknown paths stay as they are.
void WebApiPeer::clearAnswers()
{
    std::lock_guard<std::mutex> lock(m_scriptMutex);
    m_script.clear();
    m_responders.clear();
}

void WebApiPeer::setFault(const std::string &path, WebFault fault)
{
    std::lock_guard<std::mutex> lock(m_scriptMutex);
    m_faults[path] = std::move(fault);
}

void WebApiPeer::clearFault(const std::string &path)
{
    std::lock_guard<std::mutex> lock(m_scriptMutex);
    m_faults.erase(path);
}

void WebApiPeer::clearFaults()
{
    std::lock_guard<std::mutex> lock(m_scriptMutex);
    m_faults.clear();
}

// For example "/v3/user/login:late:3000" splits into the path, "late" and 3000, giving a delay of
// 3000 ms, while "/v3/user/login:refuse:403" sets code 403. Without a number the defaults of
// WebFault stay. Nothing is laid over the path unless the whole text is accepted.
bool WebApiPeer::setFaultFromText(const std::string &text)
{
    // The path may hold no colon; the fault's name and its number follow the last colons.
    const auto first = text.find(':');
    if (first == std::string::npos || first == 0)
        return false;
    const std::string path = text.substr(0, first);
    std::string rest = text.substr(first + 1);
    std::string number;
    const auto second = rest.find(':');
    if (second != std::string::npos) {
        number = rest.substr(second + 1);
        rest.resize(second);
    }
    WebFault fault;
    if (!WebFault::kindFromName(rest, fault.kind))
        return false;
    if (!number.empty()) {
        char *end = nullptr;
        const long value = std::strtol(number.c_str(), &end, 10);
        // A character left after the digits, as in "12x", makes the text malformed, and so does a
        // negative number.
        if (*end != '\0' || value < 0)
            return false;
        if (fault.kind == WebFault::Kind::Refuse)
            fault.code = static_cast<int>(value);
        else
            fault.delay = std::chrono::milliseconds(value);
    }
    setFault(path, std::move(fault));
    return true;
}

// A fault for the exact path wins over "*". Control paths are exempt, so a fault on "*" can still
// be lifted over HTTP.
bool WebApiPeer::takeFault(const std::string &path, WebFault &fault)
{
    if (isControlPath(path))
        return false;
    std::lock_guard<std::mutex> lock(m_scriptMutex);
    auto found = m_faults.find(path);
    if (found == m_faults.end())
        found = m_faults.find("*");
    if (found == m_faults.end())
        return false;
    // Copied before the count is taken down, because the entry may be erased just below.
    fault = found->second;
    // With times 2 the first request leaves 1 and the second removes the entry. The default of -1
    // is not above zero, so it is never counted down.
    if (found->second.times > 0 && --found->second.times == 0)
        m_faults.erase(found);
    return true;
}

// Looks up the path in the same order as takeFault(), but uses up none of the fault's times. A
// fault of another kind on the exact path therefore hides a hold on "*".
bool WebApiPeer::holding(const std::string &path) const
{
    std::lock_guard<std::mutex> lock(m_scriptMutex);
    const auto found = m_faults.find(path);
    if (found != m_faults.end())
        return found->second.kind == WebFault::Kind::Hold;
    const auto every = m_faults.find("*");
    return every != m_faults.end() && every->second.kind == WebFault::Kind::Hold;
}

// A GET lists the faults; other methods change them. The changing branch must not hold the mutex,
// since setFault() and the clearing methods lock it themselves and it is not recursive.
WebAnswer WebApiPeer::faultControl(const HttpRequestRecord &request)
{
    if (request.method == "GET") {
        Json::Value faults(Json::arrayValue);
        std::lock_guard<std::mutex> lock(m_scriptMutex);
        for (const auto &[path, fault] : m_faults) {
            Json::Value entry(Json::objectValue);
            entry["path"] = path;
            entry["fault"] = kindName(fault.kind);
            entry["code"] = fault.code;
            entry["error"] = fault.error;
            entry["delayMs"] = Json::Int64(fault.delay.count());
            entry["times"] = fault.times;
            faults.append(entry);
        }
        return WebAnswer::envelope(0, {}, faults);
    }
    Json::Value body = jsonObjectOf(request.body);
    if (!body["path"].isString() || !body["fault"].isString())
        return WebAnswer::raw(400, envelopeText(400, "want {\"path\": ..., \"fault\": ...}", Json::Value()));
    const std::string path = body["path"].asString();
    const std::string name = body["fault"].asString();
    // "none" is no kind of fault, so it has to be handled before the name is looked up.
    if (name == "none") {
        if (path == "*")
            clearFaults();
        else
            clearFault(path);
        return WebAnswer::envelope();
    }
    WebFault fault;
    if (!WebFault::kindFromName(name, fault.kind))
        return WebAnswer::raw(400, envelopeText(400, "no such fault: " + name, Json::Value()));
    // From here on the fields are optional: one that is missing, of the wrong type or out of range
    // is passed over and the default stays. A times of 0, for instance, leaves the fault in force
    // for every request.
    if (body["code"].isInt())
        fault.code = body["code"].asInt();
    if (body["error"].isString())
        fault.error = body["error"].asString();
    if (body["delayMs"].isInt64() && body["delayMs"].asInt64() >= 0)
        fault.delay = std::chrono::milliseconds(body["delayMs"].asInt64());
    if (body["times"].isInt() && body["times"].asInt() > 0)
        fault.times = body["times"].asInt();
    std::fprintf(stderr, "web API peer: %s now answers with the fault %s\n", path.c_str(), name.c_str());
    setFault(path, std::move(fault));
    return WebAnswer::envelope();
}

// Also restarts the counter, so ids handed out before this call will come again.
void WebApiPeer::serveMessageIds(const std::string &idPath, const std::string &batchPath)
{
    std::lock_guard<std::mutex> lock(m_scriptMutex);
    m_idPath = idPath;
    m_batchPath = batchPath;
    m_nextId = 0;
}

long long WebApiPeer::lastMessageId() const
{
    std::lock_guard<std::mutex> lock(m_scriptMutex);
    return m_nextId;
}

// Sources are tried in this order: the responder, the scripted queue, the message-id reply, the
// 404 for unknown paths, and last an empty success.
WebAnswer WebApiPeer::nextAnswer(const HttpRequestRecord &request)
{
    // Copied out under the lock and called after it is released, so a responder may itself call
    // setAnswer() or setFault() on this peer without a deadlock.
    Responder responder;
    {
        std::lock_guard<std::mutex> lock(m_scriptMutex);
        auto found = m_responders.find(request.path);
        if (found != m_responders.end())
            responder = found->second;
    }
    if (responder)
        return responder(request);
    std::lock_guard<std::mutex> lock(m_scriptMutex);
    const std::string &path = request.path;
    auto it = m_script.find(path);
    if ((it == m_script.end() || it->second.empty()) && !m_idPath.empty() && path == m_idPath) {
        Json::Value answer(Json::objectValue);
        // The counter rises before use, so the first reply has id 900000000001 and time
        // 1700000000001. Both are too large for 32 bits, hence the explicit 64-bit type.
        answer["id"] = Json::Int64(900000000000LL + ++m_nextId);
        answer["time"] = Json::Int64(1700000000000LL + m_nextId);
        return WebAnswer::raw(200, compactJson(answer));
    }
    if ((it == m_script.end() || it->second.empty()) && m_refuseUnknown) {
        m_unknownAsked.push_back(path);
        std::fprintf(stderr, "web API peer: %s is no path of this server: answered 404\n", path.c_str());
        return WebAnswer::raw(404, envelopeText(404, "no such path: " + path, Json::Value(Json::objectValue)));
    }
    if (it == m_script.end() || it->second.empty())
        return WebAnswer::envelope();
    WebAnswer answer = it->second.front();
    // The last answer is never popped, so it repeats: a queue of A, B gives A, B, B.
    if (it->second.size() > 1)
        it->second.pop_front();
    return answer;
}

void WebApiPeer::handle(const httplib::Request &req, httplib::Response &res)
{
    HttpRequestRecord record = recordOf(req);
    // Logged before any fault or delay applies, so a test can wait for a request whose answer is
    // late or never comes.
    m_log.add(record);
    WebAnswer answer;
    bool batch = false;
    {
        std::lock_guard<std::mutex> lock(m_scriptMutex);
        auto it = m_script.find(req.path);
        // A scripted answer for the batch path takes precedence over generated ids.
        batch = !m_batchPath.empty() && req.path == m_batchPath && (it == m_script.end() || it->second.empty());
        if (batch) {
            Json::Value body(Json::objectValue);
            body["code"] = 0;
            body["data"] = Json::Value(Json::arrayValue);
            // Without "num" one id is given; text that is no number counts as 0 and gives an empty
            // list. With num=3 on a fresh counter the ids end in 001 to 003 and the time ends in
            // 003.
            const int count = req.has_param("num") ? std::atoi(req.get_param_value("num").c_str()) : 1;
            for (int i = 0; i < count; ++i)
                body["data"].append(std::to_string(900000000000LL + ++m_nextId));
            body["time"] = Json::Int64(1700000000000LL + m_nextId);
            answer = WebAnswer::raw(200, compactJson(body));
        }
    }
    WebFault fault;
    const bool faulty = !batch && takeFault(record.path, fault);
    if (batch) {
    } else if (record.path == faultControlPath && !responder(faultControlPath)) {
        // Reached only if no responder was set for the control path; a test that sets one takes
        // over the reply.
        answer = faultControl(record);
    } else if (faulty && fault.kind == WebFault::Kind::Refuse) {
        // nextAnswer() is skipped, so no responder runs and no queued answer is used up.
        answer = WebAnswer::envelope(fault.code, fault.error);
    } else {
        // Done as asked, whatever then becomes of the answer.
        answer = nextAnswer(record);
    }
    if (faulty) {
        switch (fault.kind) {
        case WebFault::Kind::Refuse:
            break;
        case WebFault::Kind::Late:
            // The longer wait wins and the two are not added: a scripted 15000 ms with a fault of
            // 12000 ms waits 15000 ms.
            answer.delay = std::max(answer.delay, fault.delay);
            break;
        case WebFault::Kind::NotJson:
            // The content is replaced, but a delay the scripted answer had still applies.
            answer = WebAnswer::notJson().late(answer.delay);
            break;
        case WebFault::Kind::Drop:
            answer = WebAnswer::drop().late(answer.delay);
            break;
        case WebFault::Kind::Hold:
            // Checks again every 100 ms, so lifting the fault from another thread releases the
            // request, which then gets the answer worked out before the hold.
            while (holding(record.path)) {
                if (!m_stopSignal.sleepFor(std::chrono::milliseconds(100))) {
                    dropConnection(req);
                    return;
                }
            }
            break;
        }
    }
    // A false return means the peer is stopping, so the connection is closed instead of answered.
    if (answer.delay.count() > 0 && !m_stopSignal.sleepFor(answer.delay)) {
        dropConnection(req);
        return;
    }
    switch (answer.mode) {
    case WebAnswer::Mode::Envelope:
        // The HTTP status stays 200 even for an error code: a refusal with code 500 shows it only
        // inside the envelope.
        res.status = 200;
        res.set_content(envelopeText(answer.code, answer.error, answer.data), "application/json");
        break;
    case WebAnswer::Mode::Raw:
        res.status = answer.status;
        res.set_content(answer.body, answer.contentType.c_str());
        break;
    case WebAnswer::Mode::Redirect:
        res.status = answer.status;
        res.set_header("Location", answer.location);
        if (!answer.body.empty())
            res.set_content(answer.body, answer.contentType.c_str());
        break;
    case WebAnswer::Mode::Drop:
        dropConnection(req);
        break;
    case WebAnswer::Mode::Endless:
        serveEndlessBody(res, answer.status, answer.contentType, answer.body, answer.filler, m_stopSignal);
        break;
    case WebAnswer::Mode::Held: {
        res.status = 200;
        // The server calls the provider after this method has returned and answer is gone, so the
        // lambda keeps its own copy of the text.
        const std::string first = answer.body;
        res.set_content_provider(answer.announcedSize, answer.contentType.c_str(),
                                 [this, first](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                                     // The first part in two halves, the second a little later: a client that reports
                                     // its progress only now and then (as Qt's access manager does) reports it.
                                     const std::size_t half = first.size() / 2;
                                     // offset is the number of bytes already sent. A part of 10
                                     // bytes goes out as 5, then 5 more after the pause. A single
                                     // byte has a half of 0 and goes out whole in the next branch.
                                     if (offset == 0 && half > 0)
                                         return sink.write(first.data(), half);
                                     if (offset < first.size())
                                         return m_stopSignal.sleepFor(std::chrono::milliseconds(250)) &&
                                                sink.write(first.data() + offset, first.size() - offset);
                                     // The rest never comes: the connection ends when the peer stops.
                                     m_stopSignal.sleepFor(std::chrono::hours(1));
                                     // Tells the server to give up on the body, which ends the
                                     // connection short of the announced length.
                                     return false;
                                 });
        break;
    }
    }
}

} // namespace tivora::peers
