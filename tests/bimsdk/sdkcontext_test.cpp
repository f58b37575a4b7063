// The engine context: web API addresses, result codes, folders, group sets and the file-name cache.

#include "bimsdk/sdkcontext.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/stat.h>
#include <sys/types.h>

using namespace Brevanto::IM;
namespace fs = std::filesystem;

TEST(SdkContextUrl, BaseUrlOmitsPort80)
{
    EXPECT_EQ(SdkContext::makeWebApiBaseUrl("http://h", 80), "http://h/");
    EXPECT_EQ(SdkContext::makeWebApiBaseUrl("http://h", 8080), "http://h:8080/");
}

TEST(SdkContextUrl, QueryKeysComeInOrderAndEmptyBeforeLogin)
{
    SdkContext &context = SdkContext::instance();
    context.setWebApiUrl("http://h/");
    context.setAppId("10000");
    EXPECT_EQ(context.buildWebApiUrl("v3/user/login", 1600000000),
              "http://h/v3/user/login?appId=10000&identifier=&userSig=&random=1600000000&contentType=json");

    context.setUserId("u1");
    context.setUserSig("sig");
    EXPECT_EQ(context.buildWebApiUrl("v3/common/syncCheck", 7),
              "http://h/v3/common/syncCheck?appId=10000&identifier=u1&userSig=sig&random=7&contentType=json");
}

TEST(SdkContextUrl, QueryValuesArePercentEncoded)
{
    SdkContext &context = SdkContext::instance();
    context.setWebApiUrl("http://h/");
    context.setAppId("1&x=2");
    context.setUserId("a b#c");
    context.setUserSig("s+/=?&%");
    EXPECT_EQ(
        context.buildWebApiUrl("v3/p", 1),
        "http://h/v3/p?appId=1%26x%3D2&identifier=a%20b%23c&userSig=s%2B%2F%3D%3F%26%25&random=1&contentType=json");
    EXPECT_EQ(SdkContext::percentEncode("AZaz09-_.~\xE4"), "AZaz09-_.~%E4");
}

TEST(SdkContextResultCodes, KnownCodesMapAndUnknownCodesPassThrough)
{
    SdkContext &context = SdkContext::instance();
    context.fillResultCodes();
    const std::pair<int, int> cases[] = {{0, 0},        {23001, 2002}, {23002, 1001}, {23003, 2000},
                                         {23004, 2003}, {5, 5},        {-1, -1},      {40001, 40001}};
    for (const auto &c : cases)
        EXPECT_EQ(context.mapResultCode(c.first), c.second) << "server code " << c.first;
    EXPECT_EQ(context.mapResultCode(5), 5) << "an unknown code stays unknown on a second look";
}

// Every level made is the user's alone whatever the umask: none, or one that takes the owner's own bits.
TEST(SdkContextFolders, MakeDirsCreatesMissingLevelsOwnerOnly)
{
    for (const mode_t mask : {mode_t(0), mode_t(0277)}) {
        SCOPED_TRACE(mask);
        tivora::test::TempDir dir;
        const std::string deep = (dir / "a" / "b" / "c").string();
        const mode_t previous = ::umask(mask);
        EXPECT_TRUE(SdkContext::makeDirs(deep));
        ::umask(previous);
        for (const fs::path &level : {dir / "a", dir / "a" / "b", dir / "a" / "b" / "c"}) {
            EXPECT_TRUE(fs::is_directory(level)) << level;
            EXPECT_EQ(fs::status(level).permissions(), fs::perms::owner_all) << level;
        }
        EXPECT_TRUE(SdkContext::makeDirs(deep)) << "an existing path is fine";

        // A path that cannot be made answers false.
        std::ofstream((dir / "file").string()) << "x";
        EXPECT_FALSE(SdkContext::makeDirs((dir / "file" / "sub").string()));
        EXPECT_FALSE(fs::exists(dir / "file" / "sub"));
    }
}

TEST(SdkContextFolders, UserFoldersUseForwardSlashes)
{
    tivora::test::TempDir dir;
    SdkContext &context = SdkContext::instance();
    context.setFileDir(dir.str() + "/data");
    context.setUserId("u1");
    const mode_t previous = ::umask(0);
    context.makeUserFolders();
    ::umask(previous);
    const std::string files = dir.str() + "/data/u1/Files";
    EXPECT_EQ(context.userFolder(), dir.str() + "/data/u1");
    // At umask 000 too, each folder made is the user's alone, the data folder above the user's included.
    for (const std::string &made : {dir.str() + "/data", dir.str() + "/data/u1", files})
        EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all) << made;
    const std::pair<std::string, std::string> folders[] = {{context.fileFolder(), "File"},
                                                           {context.imageFolder(), "Image"},
                                                           {context.faceFolder(), "Face"},
                                                           {context.tempFolder(), "Temp"},
                                                           {context.headFolder(), "Head"},
                                                           {context.videoFolder(), "Video"},
                                                           {context.screenshotFolder(), "Screenshot"},
                                                           {context.voiceFolder(), "Voice"}};
    for (const auto &folder : folders) {
        EXPECT_EQ(folder.first, files + "/" + folder.second);
        EXPECT_TRUE(fs::is_directory(folder.first)) << folder.first;
        EXPECT_EQ(fs::status(folder.first).permissions(), fs::perms::owner_all) << folder.first;
    }

    // A root written with backslashes yields folder paths written with "/".
    context.setFileDir(dir.str() + "\\sub");
    context.makeUserFolders();
    EXPECT_EQ(context.userFolder(), dir.str() + "/sub/u1");
    EXPECT_EQ(context.imageFolder(), dir.str() + "/sub/u1/Files/Image");
}

TEST(SdkContextFolders, FindFilesListsRecursivelyAndSkipsHiddenFolders)
{
    tivora::test::TempDir dir;
    fs::create_directories(dir / "sub" / "deeper");
    fs::create_directories(dir / ".hidden");
    std::ofstream((dir / "a.txt").string()) << "a";
    std::ofstream((dir / "sub" / "b.txt").string()) << "b";
    std::ofstream((dir / ".hidden" / "c.txt").string()) << "c";
    std::vector<std::string> files, folders;
    SdkContext::findFiles(dir.str(), files, folders);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{dir.str() + "/a.txt", dir.str() + "/sub/b.txt"}));
    // A folder comes after the folders inside it.
    EXPECT_EQ(folders, (std::vector<std::string>{dir.str() + "/sub/deeper", dir.str() + "/sub"}));
}

TEST(SdkContextSets, GroupSetsAnswerWhetherTheIdWasKnown)
{
    SdkContext &context = SdkContext::instance();
    EXPECT_FALSE(context.markGroupStored("g1"));
    EXPECT_TRUE(context.markGroupStored("g1"));
    EXPECT_FALSE(context.markGroupMembersStored("g1")) << "the two sets are separate";
    EXPECT_TRUE(context.markGroupMembersStored("g1"));
}

TEST(SdkContextSets, FileNameCacheKeepsAnExistingEntry)
{
    SdkContext &context = SdkContext::instance();
    EXPECT_TRUE(context.fileNamesOf("/f").empty());
    context.storeFileNames("/f", {"a", "b"});
    context.storeFileNames("/f", {"z"});
    EXPECT_EQ(context.fileNamesOf("/f"), (std::set<std::string>{"a", "b"}));
    context.rememberFileName("/f", "c");
    context.rememberFileName("/g", "d");
    EXPECT_EQ(context.fileNamesOf("/f"), (std::set<std::string>{"a", "b", "c"}));
    EXPECT_EQ(context.fileNamesOf("/g"), (std::set<std::string>{"d"}));
}

TEST(SdkContextRoutines, TextAndClock)
{
    EXPECT_EQ(SdkContext::toLower("AbC-Ä1"), "abc-Ä1");
    EXPECT_EQ(SdkContext::ansiToUtf8(std::string("ab\0cd", 5)), "ab");
    EXPECT_EQ(SdkContext::utf8ToAnsi("名字"), "名字");
    const int64_t now = SdkContext::currentTimeMs();
    EXPECT_GT(now, 1600000000000LL);
}

// The time of the user's own messages: the pong's whole second plus the milliseconds since the pong came, held
// where a later pong or a received message would put it back, and never before a message received from the server.
TEST(SdkContextClock, OwnMessageTimesCountMillisecondsSinceThePongAndNeverRunBack)
{
    SdkContext &context = SdkContext::instance();
    // A server a day ahead of this machine, so that the local time before the first pong holds nothing back.
    const int64_t local = SdkContext::currentTimeMs() / 1000;
    const int64_t server = local + 86400;
    context.applyPong(server, local);
    const int64_t atPong = context.messageTimeMs();
    EXPECT_GE(atPong, server * 1000);
    EXPECT_LT(atPong, server * 1000 + 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const int64_t later = context.messageTimeMs();
    EXPECT_GE(later, atPong + 30) << "milliseconds, not the counter's steps";
    EXPECT_EQ(context.serverTimeMs(), server * 1000) << "message ids and the send rate keep the counter's steps";

    // A pong set back 30 s and one of the same second: the time holds.
    context.applyPong(server - 30, local);
    EXPECT_GE(context.messageTimeMs(), later);
    context.applyPong(server, local);
    const int64_t held = context.messageTimeMs();
    EXPECT_GE(held, later);

    // A message the server dated a second ahead of this clock: what the user sends next is dated after it.
    context.noteReceivedTime(held + 1000);
    EXPECT_GE(context.messageTimeMs(), held + 1001);
    context.noteReceivedTime(held); // older: changes nothing
    EXPECT_GE(context.messageTimeMs(), held + 1001);
    // A date a minute ahead comes from a wrong clock and is not followed.
    context.noteReceivedTime(held + 60000);
    EXPECT_LT(context.messageTimeMs(), held + 60000);

    // Set by hand, the clock stands still as the counter has it.
    context.setPongServerTime(server + 100);
    context.setDuration(3);
    EXPECT_EQ(context.messageTimeMs(), (server + 103) * 1000);
}
