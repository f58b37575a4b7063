// Starts the loopback peers on 127.0.0.1 for manual runs, prints their ports as one JSON
// line and serves until SIGINT or SIGTERM arrives or standard input closes.
//
//   tivora_peers_launcher [--object-storage-port=<port>] [--text-in-names=<text>] [--friends=<count>]
//                         [--fault=<peer>:<path>:<fault>[:<number>]]...
//
// The object-storage peer takes the given port when it is free: the photo addresses a client stored in an earlier
// run stay valid, as a deployment's do. --text-in-names appends the text to every name of the world the peers serve
// (users, remarks, groups), to try the pages against a server whose names hold markup. --friends gives the account
// that many more friends, to try an account whose friend list is very large. --fault lays a fault over a path of the
// web API peer ("webapi") or the customer-service peer ("customerservice"): refuse (the number is the code), late
// (the number is the delay in ms, 12000 by default), notjson, drop or hold; "*" as the path means every path. The
// peers also take faults while they run, at POST /loopback/fault (see WebApiPeer::setFault).

#include "customerservicescript.h"
#include "deskcustomer.h"
#include "impeer.h"
#include "loginskill.h"
#include "loopbackworld.h"
#include "objectstoragepeer.h"
#include "pipelinepeer.h"
#include "qrpeer.h"
#include "upgradepackages.h"
#include "webapipeer.h"

#include <json/value.h>
#include <json/writer.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

int main(int argc, char **argv)
{
    int storagePort = 0;
    std::string textInNames;
    int seededFriends = 0;
    const std::string storagePortOption = "--object-storage-port=";
    const std::string textInNamesOption = "--text-in-names=";
    const std::string friendsOption = "--friends=";
    const std::string faultOption = "--fault=";
    std::vector<std::string> faults;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind(storagePortOption, 0) == 0)
            storagePort = std::atoi(argument.c_str() + storagePortOption.size());
        else if (argument.rfind(textInNamesOption, 0) == 0)
            textInNames = argument.substr(textInNamesOption.size());
        else if (argument.rfind(friendsOption, 0) == 0)
            seededFriends = std::atoi(argument.c_str() + friendsOption.size());
        else if (argument.rfind(faultOption, 0) == 0)
            faults.push_back(argument.substr(faultOption.size()));
    }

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
    // The second SDK's QR-code login server.
    tivora::peers::QrPeer qr;
    if (!webApi.start() || !pipeline.start() || !objectStorage.start(storagePort) || !im.start() ||
        !customerService.start() || !qr.start()) {
        std::cerr << "tivora_peers_launcher: could not listen on 127.0.0.1\n";
        return 1;
    }

    // A client started against these peers logs in end to end: the QR code is scanned and confirmed by the
    // skill's phone, the engine's web login names the pipeline peer, which answers the login and heartbeats.
    // Friends, groups and conversations to log into, and a friend who answers (the deployment's bucket).
    const tivora::peers::LoginSkill loginSkill;
    const std::unique_ptr<tivora::peers::WorldSkill> serving = tivora::peers::serveLoopbackWorld(
        loginSkill, webApi, pipeline, objectStorage, "tivora",
        tivora::peers::withSeededFriends(
            tivora::peers::withTextInNames(tivora::peers::loopbackWorld(loginSkill.account()), textInNames),
            seededFriends));
    const tivora::peers::WorldSkill &world = *serving;

    // The sample agent signs in to the engine with the userSig the customer-service login hands out; the agents'
    // photos lie in the deployment's bucket.
    tivora::peers::scriptCustomerService(customerService, objectStorage.baseUrl() + "/tivora");
    // The second SDK's message-id service on the web API peer ("/msgid", "/msgid/multi") and its QR-code login.
    webApi.serveMessageIds("/msgid", "/msgid/multi");
    tivora::peers::answerLoginQRCode(qr, "tivora://login/loopback");
    tivora::peers::answerAutoLoginApply(qr, 0);
    loginSkill.acceptEngineLogin(std::to_string(tivora::peers::sampleAgent().serviceId),
                                 tivora::peers::sampleAgent().userSig);
    // A customer who writes to the agent when asked through the customer-service peer.
    tivora::peers::DeskCustomerSkill customer;
    customer.apply(webApi, customerService, pipeline, objectStorage, "tivora");

    for (const std::string &fault : faults) {
        const auto colon = fault.find(':');
        const std::string peer = fault.substr(0, colon);
        tivora::peers::WebApiPeer *target = peer == "webapi"            ? &webApi
                                            : peer == "customerservice" ? &customerService
                                                                        : nullptr;
        if (colon == std::string::npos || !target || !target->setFaultFromText(fault.substr(colon + 1))) {
            std::cerr << "tivora_peers_launcher: --fault=" << fault
                      << " is not <webapi|customerservice>:<path>:<refuse|late|notjson|drop|hold>[:<number>]\n";
            return 2;
        }
    }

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
    ports["qr"] = qr.port();
    Json::Value agent(Json::objectValue);
    agent["loginName"] = tivora::peers::sampleAgent().loginName;
    agent["password"] = tivora::peers::sampleAgent().password;
    agent["customer"] = tivora::peers::deskCustomer().userName;
    agent["customers"] = Json::Value(Json::arrayValue);
    for (const tivora::peers::DeskCustomer &customer : tivora::peers::deskCustomers())
        agent["customers"].append(customer.userId + " " + customer.userName);
    ports["agent"] = agent;
    // The key the deployment's upgrade packages are signed with.
    ports["upgradePublicKey"] = tivora::peers::testUpgradePublicKey();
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
    qr.stop();
    customerService.stop();
    im.stop();
    objectStorage.stop();
    pipeline.stop();
    webApi.stop();
    return 0;
}
