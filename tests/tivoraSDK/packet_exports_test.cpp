// The library's interface: the packets a host program builds or receives, with their payloads, are exported;
// the connection, the codec and the internal packets stay hidden.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "program_paths.h"

#ifndef TIVORASDK_LIBRARY_FILE
#error "TIVORASDK_LIBRARY_FILE must name the built library"
#endif

namespace {

// The names of what the library exports (nm's demangled text of each defined symbol).
std::set<std::string> exportedSymbols()
{
    // Stays empty if nm can't be run, so a caller that looks for a symbol fails instead of passing
    // unnoticed.
    std::set<std::string> symbols;
    // -D reads the dynamic symbol table, which is what a host program can link against, and -C
    // gives readable C++ names. The quotes keep a path with blanks in one piece.
    const std::string command = "nm -DC --defined-only '" + tivora::test::besideProgram(TIVORASDK_LIBRARY_FILE) + "'";
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return symbols;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        // A line reads "address type name", so the name starts after the second blank. The rest is
        // kept whole because a demangled name has blanks of its own, as in "f(int, int)". In a
        // line without a blank, npos + 1 wraps to 0, the second search finds nothing either, and
        // the line is skipped.
        const std::size_t at = line.find(' ', line.find(' ') + 1);
        if (at != std::string::npos)
            symbols.insert(line.substr(at + 1));
    }
    ::pclose(pipe);
    return symbols;
}

// Matches at the start of a symbol: rfind with position 0 can't find the prefix further in. This
// lets a test name a function without spelling out its parameter types.
bool exportsSymbolStartingWith(const std::set<std::string> &symbols, const std::string &prefix)
{
    for (const std::string &symbol : symbols)
        if (symbol.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// The classes whose type information the library exports.
std::set<std::string> exportedClasses()
{
    std::set<std::string> classes;
    const std::string command = "nm -DC --defined-only '" + tivora::test::besideProgram(TIVORASDK_LIBRARY_FILE) + "'";
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return classes;
    char buffer[2048];
    // The blank in front separates the marker from nm's type letter. The related "typeinfo name
    // for" entries do not match, so a class is taken from its type information proper.
    const std::string marker = " typeinfo for ";
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        std::string line(buffer);
        const std::size_t at = line.find(marker);
        if (at == std::string::npos)
            continue;
        // What follows the marker is the qualified class name, with its namespace where it has
        // one, so the tests have to write tivoraSDK::VideoUtil in full.
        std::string name = line.substr(at + marker.size());
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
            name.pop_back();
        classes.insert(name);
    }
    ::pclose(pipe);
    return classes;
}

TEST(PacketExports, ExportedPacketsAndPayloadsOnly)
{
    const std::set<std::string> exported = exportedClasses();
    // Without this stop an empty listing would satisfy all the checks for hidden classes below,
    // since each of them expects a count of 0.
    ASSERT_FALSE(exported.empty()) << "nm listed nothing for " << tivora::test::besideProgram(TIVORASDK_LIBRARY_FILE);
    for (const char *name : {"BasePacket",
                             "MessagePacket",
                             "GetMessageRequestPacket",
                             "GetMessageResponsePacket",
                             "UpdateUserPacket",
                             "UpdateFriendSetPacket",
                             "AddFriendRequestPacket",
                             "AddFriendResponsePacket",
                             "AddFriendAcceptedRequestPacket",
                             "AddFriendAcceptedResponsePacket",
                             "DeleteFriendPacket",
                             "UpdateFriendRelationPacket",
                             "CreateGroupRequestPacket",
                             "CreateGroupResponsePacket",
                             "UpdateGroupPacket",
                             "JoinGroupPacket",
                             "JoinGroupResponsePacket",
                             "JoinGroupAcceptedPacket",
                             "InviteJoinGroupPacket",
                             "ExitGroupPacket",
                             "DismissGroupPacket"})
        EXPECT_EQ(exported.count(name), 1u) << name;
    // These must stay hidden. If one turns up here, its class has become part of the interface
    // that host programs can link to.
    for (const char *name :
         {"AuthPacket", "LogoutPacket", "MessageConfirmPacket", "SyncMsgStatusPackage", "SysNotifyPacket",
          "DeleteFriendApplyPacket", "SetMemberPowerPacket", "UpdateUserSetsInGroupPacket", "TransferGroupOwnerPacket",
          "OutgoingClient", "MessageEnum"})
        EXPECT_EQ(exported.count(name), 0u) << name;
}

// What a host reaches of the connection, the id service and the utilities is exported; the receive queue, which
// only the library itself drives, is not.
TEST(PacketExports, ServicesAHostReaches)
{
    const std::set<std::string> exported = exportedClasses();
    for (const char *name :
         {"TivoraIMService", "HttpSyncRequest", "tivoraSDK::VideoUtil", "MessageSendQueue", "TivoraQRCodeService",
          "RequestNewQRCodeTask", "tivoraSDK::HttpFileDownloadTask", "tivoraSDK::NetworkServiceComponent",
          "RequestChatHistoryTask", "RequestChatMsgTask", "RequestFriendTask", "RequestGroupNoticeTask"})
        EXPECT_EQ(exported.count(name), 1u) << name;
    EXPECT_EQ(exported.count("MessageReceivedQueue"), 0u);
    // Functions have no type information, so they are looked up among the symbols. The "(" at the
    // end of each prefix closes the name: "getNextMsgId(" is not satisfied by
    // getNextMsgIdByFriend, while the parameter list stays open.
    const std::set<std::string> symbols = exportedSymbols();
    for (const char *prefix : {"tivoraSDK::ImageUtil::compressImg(", "tivoraSDK::ImageUtil::getFullPhotoUrl(",
                               "Tivora::IM::Client::getNextMsgId(", "Tivora::IM::sendRequestPacket(",
                               "Tivora::IM::TivoraMessageManager::getOfflineMessageRequest("})
        EXPECT_TRUE(exportsSymbolStartingWith(symbols, prefix)) << prefix;
}

} // namespace
