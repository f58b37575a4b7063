// The library's interface: the packets a host program builds or receives, with their payloads, are exported;
// the connection, the codec and the internal packets stay hidden.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#ifndef TIVORASDK_LIBRARY_FILE
#error "TIVORASDK_LIBRARY_FILE must name the built library"
#endif

namespace {

// The classes whose type information the library exports.
std::set<std::string> exportedClasses()
{
    std::set<std::string> classes;
    const std::string command = "nm -DC --defined-only '" + std::string(TIVORASDK_LIBRARY_FILE) + "'";
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return classes;
    char buffer[2048];
    const std::string marker = " typeinfo for ";
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        std::string line(buffer);
        const std::size_t at = line.find(marker);
        if (at == std::string::npos)
            continue;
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
    ASSERT_FALSE(exported.empty()) << "nm listed nothing for " << TIVORASDK_LIBRARY_FILE;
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
    for (const char *name :
         {"AuthPacket", "LogoutPacket", "MessageConfirmPacket", "SyncMsgStatusPackage", "SysNotifyPacket",
          "DeleteFriendApplyPacket", "SetMemberPowerPacket", "UpdateUserSetsInGroupPacket", "TransferGroupOwnerPacket",
          "OutgoingClient", "MessageEnum"})
        EXPECT_EQ(exported.count(name), 0u) << name;
}

} // namespace
