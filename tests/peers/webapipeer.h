#pragma once

// Loopback stand-in for the web API: records every request and answers each path from a
// script the test sets, with the {"code","error","data"} envelope unless told otherwise.

#include "httprecord.h"

#include <json/value.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tivora::peers {

struct WebAnswer
{
    enum class Mode
    {
        Envelope, // 200 with {"code":code,"error":error,"data":data}
        Raw,      // status, contentType and body exactly as given
        Drop,     // close the connection without any answer
        Redirect, // status (301/302) with a Location header, and body when one is set
        Held,     // 200 announcing announcedSize bytes, sends body and then nothing until the peer stops
        Endless,  // status in chunks without a length: body, then filler again and again until the client goes away
    };

    Mode mode = Mode::Envelope;
    int code = 0;
    std::string error;
    Json::Value data = Json::Value(Json::objectValue);
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::string location;
    std::chrono::milliseconds delay{0}; // wait this long before answering (or dropping)
    std::size_t announcedSize = 0;      // Held: the Content-Length sent
    std::string filler;                 // Endless: what follows body, for ever

    static WebAnswer envelope(int code = 0, std::string error = {}, Json::Value data = Json::Value(Json::objectValue));
    static WebAnswer raw(int status, std::string body, std::string contentType = "application/json");
    static WebAnswer notJson(std::string body = "<html><body>gateway busy</body></html>");
    static WebAnswer errorPage(int status);
    static WebAnswer redirect(int status, std::string location);
    static WebAnswer drop();
    // A reply held open part-way: the first bytes of a body of announcedSize, the second half of them a quarter
    // second after the first, then silence while the peer runs.
    static WebAnswer held(std::string firstPart, std::size_t announcedSize,
                          std::string contentType = "application/octet-stream");
    // An answer that never ends, as a hostile server would send one: head (say the start of a JSON list), then
    // filler as fast as the client reads it (with the status 200 unless changed).
    static WebAnswer endless(std::string head, std::string filler, std::string contentType = "application/json");
    // The same answer, sent only after `delay`.
    WebAnswer late(std::chrono::milliseconds delay) const;
};

// A fault laid over one path of a peer, whatever the path would answer: the way a deployment's server or a proxy in
// front of it fails. Refuse answers without doing the request; every other kind lets the peer do it first (its
// world changes as asked) and then fails the answer, so the client cannot know what the server holds.
struct WebFault
{
    enum class Kind
    {
        Refuse,  // the envelope {code, error}, the request not done
        Late,    // done, answered after `delay`
        NotJson, // done, answered 200 with an HTML page
        Drop,    // done, the connection closed without an answer
        Hold,    // done, no answer until the fault is cleared or the peer stops
    };
    Kind kind = Kind::Refuse;
    int code = 500;
    std::string error = "服务器繁忙";
    std::chrono::milliseconds delay{12000};
    int times = -1; // how many requests it takes before it is gone; -1 for every one

    // "refuse", "late", "notjson", "drop", "hold"; false for any other name.
    static bool kindFromName(const std::string &name, Kind &kind);
};

class WebApiPeer
{
public:
    WebApiPeer();
    ~WebApiPeer();
    WebApiPeer(const WebApiPeer &) = delete;
    WebApiPeer &operator=(const WebApiPeer &) = delete;

    // Binds 127.0.0.1 on a free port (the preferred one when it is free) and serves on a thread of its own; false
    // when binding failed.
    bool start(int preferredPort = 0);
    // The same over TLS with the given PEM certificate chain and key; baseUrl() then names https.
    bool startTls(const std::string &certFile, const std::string &keyFile);
    void stop();
    int port() const { return m_runner.port(); }
    std::string baseUrl() const; // "http://127.0.0.1:<port>"

    // Replaces whatever was scripted for `path` with this one answer, given every time.
    void setAnswer(const std::string &path, WebAnswer answer);
    // Queues an answer for `path`: answers are given in order and the last one stays.
    void queueAnswer(const std::string &path, WebAnswer answer);
    void clearAnswers();
    // Answers `path` with what the function computes from each request (on the peer's thread). A scripted
    // answer set later for the path replaces it, and this replaces any scripted answer.
    using Responder = std::function<WebAnswer(const HttpRequestRecord &request)>;
    void setResponder(const std::string &path, Responder responder);
    // The responder set for `path`, empty when none is (so that a skill can extend what another one answers).
    Responder responder(const std::string &path) const;
    // Answers every path nothing is scripted for as a deployment's server does: HTTP 404 with an envelope naming
    // the path (code 404), instead of the empty success a test's peer gives. The paths answered so are kept.
    void refuseUnknownPaths();
    std::vector<std::string> unknownPathsAsked() const;

    // Serves the message-id service: an unscripted GET of idPath answers {"id": <rising>, "time": <rising>},
    // one of batchPath {"code": 0, "time": <rising>, "data": ["<id>", ...]} with "num" ids. Scripted answers
    // for these paths (null ids, "0", non-JSON, drops, late answers) come first.
    void serveMessageIds(const std::string &idPath, const std::string &batchPath);
    // The last id handed out (0 before the first).
    long long lastMessageId() const;

    // Lays a fault over `path` ("*" for every path but the control paths under /loopback/). The peer also takes
    // faults at its control path: POST /loopback/fault with {"path": ..., "fault": "refuse"|"late"|"notjson"|"drop"|
    // "hold"|"none", "code", "error", "delayMs", "times"} ("none" lifts the fault of the path, "*" with "none" every
    // fault); GET /loopback/fault lists the faults in force.
    void setFault(const std::string &path, WebFault fault);
    void clearFault(const std::string &path);
    void clearFaults();
    // Reads "<path>:<fault>[:<delayMs or code>]" as the launcher's --fault option gives it; false when malformed.
    bool setFaultFromText(const std::string &text);

    std::vector<HttpRequestRecord> requests() const { return m_log.all(); }
    std::size_t requestCount() const { return m_log.size(); }
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const
    {
        return m_log.waitFor(count, timeout);
    }
    void clearRequests() { m_log.clear(); }

private:
    WebAnswer nextAnswer(const HttpRequestRecord &request);
    // The fault for this request, taking one of its times; false when none is laid over its path.
    bool takeFault(const std::string &path, WebFault &fault);
    bool holding(const std::string &path) const;
    WebAnswer faultControl(const HttpRequestRecord &request);
    void handle(const httplib::Request &req, httplib::Response &res);

    HttpServerRunner m_runner;
    RequestLog m_log;
    StopSignal m_stopSignal;
    mutable std::mutex m_scriptMutex;
    std::map<std::string, std::deque<WebAnswer>> m_script;
    std::map<std::string, Responder> m_responders;
    std::map<std::string, WebFault> m_faults;
    bool serve(std::unique_ptr<httplib::Server> server, int preferredPort = 0);

    bool m_tls = false;
    bool m_refuseUnknown = false;
    std::vector<std::string> m_unknownAsked;
    std::string m_idPath;
    std::string m_batchPath;
    long long m_nextId = 0;
};

// The envelope text the peer writes for an answer, compact.
std::string envelopeText(int code, const std::string &error, const Json::Value &data);

} // namespace tivora::peers
