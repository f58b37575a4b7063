/*
 * Starts the launcher as a separate process and checks from outside what it promises: one line of
 * JSON on standard output that names the peers' ports and the sample accounts, and a normal exit
 * when it is told to stop. A test constructs a Launcher, checks that it runs, reads that line, and
 * then talks over loopback HTTP or raw sockets to the ports found in it. The line has to be read
 * before a peer can be asked, since the ports are not known in advance. The child belongs to its
 * Launcher object, whose destructor kills and collects a process that the test has not waited for.
 */
#include "program_paths.h"
#include "rawsocket.h"
#include "upgradepackages.h"

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using tivora::peers::test::bytes;
using tivora::peers::test::RawSocket;

extern char **environ;

namespace {

// The launcher as a child process with pipes on its standard input and output.
class Launcher
{
public:
    // Leaves m_pid at -1 when the pipes or the spawn fail, so a test asks running() before it
    // reads or signals. The arguments are taken by value because argv needs writable char pointers
    // into strings that live until posix_spawn returns.
    explicit Launcher(std::vector<std::string> arguments = {})
    {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // These actions run in the child in the order they are added: first its standard input and
        // output are tied to the pipes, then the ends that belong to the parent are closed.
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // If the child kept its own copy of this write end, its standard input would never reach
        // end of file, and stopping it by closeStdin() would hang.
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string program = tivora::test::besideProgram(TIVORA_PEERS_LAUNCHER);
        std::vector<char *> argv{program.data()};
        for (std::string &argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // posix_spawn returns an error number and may leave m_pid undefined on failure; setting it
        // back to -1 keeps the destructor from killing a process that is not the launcher.
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        // The child's ends are closed in the parent as well, so that readLine() sees end of file
        // when the launcher dies early instead of waiting for its whole time-out.
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_stdin = in[1];
        m_stdout = out[0];
    }

    // After wait() m_pid is -1 and the kill is skipped. When an assertion ends a test early, this
    // is what keeps the launcher from living on with its ports taken; waitpid then removes the
    // zombie.
    ~Launcher()
    {
        closeStdin();
        if (m_stdout >= 0)
            ::close(m_stdout);
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    bool running() const { return m_pid > 0; }

    // The first line of output, or empty when none came within the time-out.
    std::string readLine(std::chrono::milliseconds timeout)
    {
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + timeout;
        char c = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            // The time-out covers the whole line, not one character: poll gets only what is left
            // until the deadline.
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{m_stdout, POLLIN, 0};
            // poll gives 0 on a time-out and a negative number on an error, read gives 0 at end of
            // file. In these cases the characters gathered so far are dropped, so a line without
            // its newline counts as no line.
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0 || ::read(m_stdout, &c, 1) != 1)
                break;
            if (c == '\n')
                return line;
            line += c;
        }
        return {};
    }

    // Can be called twice, which happens when a test closes the input and the destructor runs
    // later. Without the -1 the second close could hit a descriptor that was opened in between.
    void closeStdin()
    {
        if (m_stdin >= 0)
            ::close(m_stdin);
        m_stdin = -1;
    }

    // Needs a running child: kill with -1 would address all processes the user may signal.
    void signal(int number) { ::kill(m_pid, number); }

    // Exit status once the process ended; blocks (the test's own time-out guards a hang).
    int wait()
    {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        // This is the raw status of waitpid, not the exit code; take it apart with WIFEXITED and
        // WEXITSTATUS.
        return status;
    }

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
};

enum class StopBy
{
    ClosingStdin,
    Sigterm,
    Sigint
};

// GoogleTest finds this function by argument-dependent lookup and prints the name in its messages
// instead of the raw value, so it has to stay in the namespace of StopBy.
void PrintTo(StopBy stop, std::ostream *os)
{
    switch (stop) {
    case StopBy::ClosingStdin:
        *os << "ClosingStdin";
        break;
    case StopBy::Sigterm:
        *os << "Sigterm";
        break;
    case StopBy::Sigint:
        *os << "Sigint";
        break;
    }
}

// Carries the stop parameter and nothing else; the launcher is started in the test body, so a
// process is not shared between the ways of stopping.
class LauncherTest : public ::testing::TestWithParam<StopBy>
{};

// The JSON line the launcher prints; null when none came.
Json::Value portsOf(Launcher &launcher)
{
    // A time-out gives an empty line, which fails to parse below and so ends as null, like output
    // that is not JSON.
    const std::string line = launcher.readLine(30s);
    Json::Value ports;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(line.data(), line.data() + line.size(), &ports, &errors))
        return Json::Value();
    return ports;
}

Json::Value postJson(int port, const std::string &path, const Json::Value &body)
{
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(5s);
    Json::StreamWriterBuilder writer;
    const auto result = client.Post(path.c_str(), Json::writeString(writer, body), "application/json");
    Json::Value answer;
    // An empty result means that the request itself failed, for example on a read time-out. An
    // answer with an HTTP error status still counts as one, and its body is parsed.
    if (!result)
        return answer;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    reader->parse(result->body.data(), result->body.data() + result->body.size(), &answer, &errors);
    return answer;
}

// The object storage takes the port it is given when that is free (the photo addresses of a run before stay valid),
// and any free port when it is taken.
TEST(LauncherStorage, TheObjectStorageKeepsTheGivenPortWhenItIsFree)
{
    // A port that was free a moment ago.
    int freePort = 0;
    {
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port in `address` is still 0, which lets bind choose a free one; getsockname then
        // tells which. The probe is closed before the launcher starts, or the port would still be
        // taken.
        if (::bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
            ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            freePort = ntohs(address.sin_port);
        ::close(probe);
    }
    ASSERT_GT(freePort, 0);
    Launcher launcher({"--object-storage-port=" + std::to_string(freePort)});
    ASSERT_TRUE(launcher.running());
    const Json::Value ports = portsOf(launcher);
    EXPECT_EQ(ports["objectstorage"].asInt(), freePort) << ports;

    // The first launcher must still be alive here: it holds the port, which forces the second one
    // to choose another.
    Launcher second({"--object-storage-port=" + std::to_string(freePort)});
    ASSERT_TRUE(second.running());
    const Json::Value taken = portsOf(second);
    EXPECT_GT(taken["objectstorage"].asInt(), 0) << taken;
    EXPECT_NE(taken["objectstorage"].asInt(), freePort) << taken;
}

// The printed sample agent passes the customer-service login, and the engine's web login then accepts the agent
// with the userSig that login handed out, and nobody with another.
TEST(LauncherAgent, TheSampleAgentsEngineLoginIsAcceptedWithTheCustomerServiceUserSig)
{
    Launcher launcher;
    ASSERT_TRUE(launcher.running());
    const Json::Value ports = portsOf(launcher);
    ASSERT_TRUE(ports.isObject());
    Json::Value credentials(Json::objectValue);
    credentials["account"] = ports["agent"]["loginName"];
    credentials["pwd"] = ports["agent"]["password"];
    const Json::Value agent = postJson(ports["customerservice"].asInt(), "/csAccount/v1/pc/login", credentials);
    // The customer-service login reports success with code 1, the web login below with code 0.
    ASSERT_EQ(agent["code"].asInt(), 1) << agent;
    // The agent's photo is served by the object-storage peer.
    const std::string photo = agent["data"]["photo"].asString();
    const std::string storageBase = "http://127.0.0.1:" + std::to_string(ports["objectstorage"].asInt());
    // rfind from position 0 asks whether the address begins with the storage's base: it gives 0 if
    // so and npos otherwise. What follows the base is then the path to fetch.
    ASSERT_EQ(photo.rfind(storageBase, 0), 0u) << photo;
    httplib::Client storage("127.0.0.1", ports["objectstorage"].asInt());
    const auto picture = storage.Get(photo.substr(storageBase.size()).c_str());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200) << photo;
    // The login answer has serviceId as a number, while the web login is given userId as a string.
    const std::string userId = std::to_string(agent["data"]["serviceId"].asInt64());
    const std::string userSig = agent["data"]["userSig"].asString();
    ASSERT_FALSE(userSig.empty());

    Json::Value login(Json::objectValue);
    login["userId"] = userId;
    login["userSig"] = userSig;
    const Json::Value accepted = postJson(ports["webapi"].asInt(), "/v3/user/login", login);
    EXPECT_EQ(accepted["code"].asInt(), 0) << accepted;
    EXPECT_EQ(accepted["data"]["pipelinePort"].asInt(), ports["pipeline"].asInt()) << accepted;

    // Two wrong pairs are refused with 1001: the agent with a userSig one character too long, and
    // the account with the agent's userSig. The account with its own is accepted, so a userSig
    // counts only for its own user.
    login["userSig"] = userSig + "x";
    EXPECT_EQ(postJson(ports["webapi"].asInt(), "/v3/user/login", login)["code"].asInt(), 1001);
    login["userId"] = ports["account"]["userId"];
    login["userSig"] = userSig;
    EXPECT_EQ(postJson(ports["webapi"].asInt(), "/v3/user/login", login)["code"].asInt(), 1001);
    login["userSig"] = ports["account"]["userSig"];
    EXPECT_EQ(postJson(ports["webapi"].asInt(), "/v3/user/login", login)["code"].asInt(), 0);
}

TEST_P(LauncherTest, PrintsListeningPortsAndStopsCleanly)
{
    Launcher launcher;
    ASSERT_TRUE(launcher.running());
    const std::string line = launcher.readLine(30s);
    Json::Value ports;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    ASSERT_TRUE(reader->parse(line.data(), line.data() + line.size(), &ports, &errors)) << line;
    ASSERT_TRUE(ports.isObject()) << line;
    // The nine are the five ports of the loop below, customerservice, agent, account and
    // upgradePublicKey. A member added to the launcher's output has to be counted here.
    EXPECT_EQ(ports.size(), 9u) << line;
    // The public half of the key the peers' upgrade packages are signed with.
    EXPECT_EQ(ports["upgradePublicKey"].asString(), tivora::peers::testUpgradePublicKey()) << line;
    EXPECT_EQ(ports["upgradePublicKey"].asString().size(), 44u) << line;
    // patronDesk's customer-service peer and its sample agent.
    EXPECT_GT(ports["customerservice"].asInt(), 0) << line;
    EXPECT_EQ(ports["agent"]["loginName"].asString(), "agent01") << line;
    EXPECT_TRUE(ports["agent"]["password"].isString()) << line;
    // The one account the peers accept, for a client to log in with.
    EXPECT_TRUE(ports["account"]["userId"].isString()) << line;
    EXPECT_TRUE(ports["account"]["userSig"].isString()) << line;
    for (const char *name : {"webapi", "pipeline", "objectstorage", "im", "qr"}) {
        // Asked before asInt, which would turn a missing member into 0 and throw on a string.
        ASSERT_TRUE(ports[name].isInt()) << name;
        EXPECT_GT(ports[name].asInt(), 0) << name;
        EXPECT_LT(ports[name].asInt(), 65536) << name;
    }

    // The ports really belong to the peers: the web API peer serves the world and refuses a path it does not serve.
    httplib::Client web("127.0.0.1", ports["webapi"].asInt());
    auto envelope = web.Get("/any");
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->status, 404);
    EXPECT_EQ(envelope->body, R"({"code":404,"data":{},"error":"no such path: /any"})");
    httplib::Client storage("127.0.0.1", ports["objectstorage"].asInt());
    auto missing = storage.Get("/bucket/key");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    RawSocket pipe;
    EXPECT_EQ(pipe.connect(ports["pipeline"].asInt()), 0);
    RawSocket qr;
    EXPECT_EQ(qr.connect(ports["qr"].asInt()), 0);
    // The second SDK's message-id service answers beside the web API.
    auto id = web.Get("/msgid");
    ASSERT_TRUE(id);
    EXPECT_NE(id->body.find("\"id\""), std::string::npos) << id->body;
    RawSocket im;
    ASSERT_EQ(im.connect(ports["im"].asInt()), 0);
    // The im peer is expected to send the same twelve bytes back.
    ASSERT_TRUE(im.send(bytes({0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x31, 0x04, 0x00, 0x00, 0xFF, 0xFE})));
    EXPECT_EQ(im.readExactly(12), bytes({0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x31, 0x04, 0x00, 0x00, 0xFF, 0xFE}));

    switch (GetParam()) {
    case StopBy::ClosingStdin:
        launcher.closeStdin();
        break;
    case StopBy::Sigterm:
        launcher.signal(SIGTERM);
        break;
    case StopBy::Sigint:
        launcher.signal(SIGINT);
        break;
    }
    const int status = launcher.wait();
    // False for a process that a signal ended, so the launcher has to catch SIGTERM and SIGINT and
    // leave by a normal exit.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The lambda names the three instances. GoogleTest accepts letters, digits and underscores there
// and needs the names to differ.
INSTANTIATE_TEST_SUITE_P(Stop, LauncherTest, ::testing::Values(StopBy::ClosingStdin, StopBy::Sigterm, StopBy::Sigint),
                         [](const auto &info) {
                             switch (info.param) {
                             case StopBy::ClosingStdin:
                                 return std::string("ClosingStdin");
                             case StopBy::Sigterm:
                                 return std::string("Sigterm");
                             case StopBy::Sigint:
                                 break;
                             }
                             return std::string("Sigint");
                         });

} // namespace
