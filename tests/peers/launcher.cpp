// Starts the loopback peers on 127.0.0.1 for manual runs, prints their ports as one JSON
// line and serves until SIGINT or SIGTERM arrives or standard input closes.

#include "customerservicescript.h"
#include "impeer.h"
#include "loginroadscript.h"
#include "loginskill.h"
#include "loopbackworld.h"
#include "objectstoragepeer.h"
#include "pipelineanswers.h"
#include "pipelinepeer.h"
#include "webapipeer.h"

#include <json/value.h>
#include <json/writer.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <thread>

#include <unistd.h>

int main()
{
    // Block the stop signals before any thread starts, so every thread inherits the mask
    // and only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    tivora::peers::WebApiPeer webApi;
    tivora::peers::PipelinePeer pipeline;
    tivora::peers::ObjectStoragePeer objectStorage;
    tivora::peers::ImPeer im;
    // patronDesk's customer-service web API, with its sample agent.
    tivora::peers::WebApiPeer customerService;
    if (!webApi.start() || !pipeline.start() || !objectStorage.start() || !im.start() || !customerService.start()) {
        std::cerr << "tivora_peers_launcher: could not listen on 127.0.0.1\n";
        return 1;
    }

    // A client started against these peers logs in end to end: the QR code is scanned and confirmed by the
    // skill's phone, the engine's web login names the pipeline peer, which answers the login and heartbeats.
    const tivora::peers::LoginSkill loginSkill;
    tivora::peers::scriptLoginRoad(webApi, "127.0.0.1", pipeline.port());
    loginSkill.apply(webApi, "127.0.0.1", pipeline.port());
    tivora::peers::answerLogins(pipeline, 0);
    tivora::peers::answerHeartbeats(pipeline, tivora::peers::systemServerClock());
    // Friends, groups and conversations to log into, and a friend who answers (the deployment's bucket).
    tivora::peers::WorldSkill world(tivora::peers::loopbackWorld(loginSkill.account()), loginSkill);
    world.apply(webApi, pipeline, objectStorage, "tivora");

    // The sample agent signs in to the engine with the userSig the customer-service login hands out.
    tivora::peers::scriptCustomerService(customerService);
    loginSkill.acceptEngineLogin(std::to_string(tivora::peers::sampleAgent().serviceId),
                                 tivora::peers::sampleAgent().userSig);

    Json::Value ports(Json::objectValue);
    ports["webapi"] = webApi.port();
    ports["pipeline"] = pipeline.port();
    ports["objectstorage"] = objectStorage.port();
    ports["im"] = im.port();
    Json::Value account(Json::objectValue);
    account["userId"] = loginSkill.account().userId;
    account["userName"] = loginSkill.account().userName;
    account["userSig"] = loginSkill.account().userSig;
    for (const tivora::peers::WorldUser &user : world.world().friends) {
        if (user.userId == world.world().answeringFriendId) {
            account["answeringFriend"] = user.userName;
            account["answeringFriendId"] = user.userId;
        }
    }
    ports["account"] = account;
    ports["customerservice"] = customerService.port();
    Json::Value agent(Json::objectValue);
    agent["loginName"] = tivora::peers::sampleAgent().loginName;
    agent["password"] = tivora::peers::sampleAgent().password;
    ports["agent"] = agent;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    std::cout << Json::writeString(writer, ports) << std::endl;

    // End of standard input counts as a stop request.
    std::thread([] {
        char buffer[256];
        while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
        }
        ::kill(::getpid(), SIGTERM);
    }).detach();

    int received = 0;
    sigwait(&stopSignals, &received);
    im.stop();
    objectStorage.stop();
    pipeline.stop();
    webApi.stop();
    return 0;
}
