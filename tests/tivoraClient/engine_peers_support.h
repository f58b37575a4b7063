#pragma once

// What the client fixtures that log the real engine in share: the web API and pipeline peers on loopback with the
// login road scripted, the engine's configuration, and the logout and stop at the end of a test.

#include "loginroadscript.h"
#include "pipelineanswers.h"
#include "pipelinepeer.h"
#include "webapipeer.h"

#include "bimsdk/bimmanager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <string>
#include <vector>

namespace tivora::test {

// Starts both peers; the pipeline accepts logins and the web API's login road leads to it.
inline bool startLoginPeers(tivora::peers::WebApiPeer &web, tivora::peers::PipelinePeer &pipe)
{
    if (!web.start() || !pipe.start())
        return false;
    tivora::peers::answerLogins(pipe, 0);
    tivora::peers::scriptLoginRoad(web, "127.0.0.1", pipe.port());
    return true;
}

// Initialises the engine against the web API peer with its files in fileDir and any further members; 0 on success.
inline int initEngineAgainst(Brevanto::IM::BIMManager &engine, const tivora::peers::WebApiPeer &web,
                             const QString &fileDir, QJsonObject config = QJsonObject())
{
    config.insert(QStringLiteral("sdk_config_file_dir"), fileDir);
    config.insert(QStringLiteral("sdk_config_web_api_host"), QStringLiteral("127.0.0.1:%1").arg(web.port()));
    return engine.init("10000", QJsonDocument(config).toJson(QJsonDocument::Compact).toStdString());
}

// Logs the engine out, lets the pipeline see the client go, and stops both peers.
inline void logoutAndStopPeers(Brevanto::IM::BIMManager &engine, tivora::peers::WebApiPeer &web,
                               tivora::peers::PipelinePeer &pipe)
{
    engine.logout(Brevanto::IM::BIMCommCallback());
    if (pipe.openConnectionCount() > 0)
        pipe.waitForDisconnect(static_cast<int>(pipe.connectionCount()), std::chrono::seconds(2));
    pipe.stop();
    web.stop();
}

// The bodies of the frames of one command the pipeline peer received from the engine, parsed, in order.
inline std::vector<QJsonObject> writtenBodies(const tivora::peers::PipelinePeer &pipe, std::uint16_t command)
{
    std::vector<QJsonObject> bodies;
    for (const auto &frame : pipe.frames())
        if (frame.command == command)
            bodies.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(frame.body)).object());
    return bodies;
}

// The number of requests the web API peer received on path.
inline std::size_t requestsTo(const tivora::peers::WebApiPeer &web, const std::string &path)
{
    std::size_t count = 0;
    for (const auto &request : web.requests())
        count += request.path == path ? 1 : 0;
    return count;
}

} // namespace tivora::test
