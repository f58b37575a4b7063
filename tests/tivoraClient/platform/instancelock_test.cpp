// The per-account lock: one holder per name across processes, its folder (and what another account may plant in
// its place), and names that could leave it.
#include "platform/instancelock/instancelock.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using tivora::platform::InstanceLock;
using Result = tivora::platform::InstanceLock::Result;

namespace {

class InstanceLockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("XDG_RUNTIME_DIR", runtime.str().c_str(), 1);
        ::chmod(runtime.str().c_str(), 0700);
    }
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }

    tivora::test::TempDir runtime;
};

TEST_F(InstanceLockTest, OneHolderPerNameUntilItReleases)
{
    InstanceLock first;
    ASSERT_EQ(first.acquire("tivora_abc"), Result::Acquired);
    EXPECT_TRUE(std::filesystem::exists(runtime / "tivora_abc.lock"));
    EXPECT_EQ(first.acquire("tivora_abc"), Result::HeldHere);
    EXPECT_EQ(first.acquire("tivora_other"), Result::HeldHere);

    InstanceLock second; // another holder, as another process would be
    EXPECT_EQ(second.acquire("tivora_abc"), Result::HeldElsewhere);
    EXPECT_EQ(second.acquire("tivora_def"), Result::Acquired);

    // A child process sees the name held, and holds it once the holder let go.
    auto childResult = [] {
        const pid_t child = ::fork();
        if (child == 0) {
            InstanceLock lock;
            std::_Exit(static_cast<int>(lock.acquire("tivora_abc")));
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return static_cast<Result>(WEXITSTATUS(status));
    };
    EXPECT_EQ(childResult(), Result::HeldElsewhere);
    first.release();
    first.release(); // harmless
    EXPECT_FALSE(first.isHeld());
    EXPECT_EQ(childResult(), Result::Acquired);
}

TEST_F(InstanceLockTest, NamesThatAreNotPlainAreRefused)
{
    for (const char *name : {"", "../escape", "a/b", ".hidden", "tivora_1 2", "x\n"}) {
        InstanceLock lock;
        EXPECT_EQ(lock.acquire(name), Result::Failed) << name;
        EXPECT_FALSE(lock.isHeld());
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(runtime.path()), {}), 0);
}

TEST_F(InstanceLockTest, WithoutRuntimeFolderAPrivateFolderOfTheTemporaryFolderServes)
{
    tivora::test::TempDir temp;
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", temp.str().c_str(), 1);
    std::string error;
    const std::string folder = InstanceLock::runtimeFolder(error);
    ASSERT_EQ(folder, temp.str() + "/tivora-runtime-" + std::to_string(::getuid())) << error;
    struct stat info = {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ::unsetenv("TMPDIR");
}

// What another account (or a mistake) may have left at the temporary folder's name before the user's first login:
// none of it refuses the login, and none of it is written into. The user's data folder serves instead.
TEST_F(InstanceLockTest, APlantedTemporaryFolderDoesNotBlockTheLogin)
{
    struct Planted
    {
        const char *name;
        std::function<bool(const std::string &path, const std::string &aside)> plant;
    };
    const uid_t otherUser = ::getuid() + 4242;
    const std::vector<Planted> cases = {
        {"a folder others may write to",
         [](const std::string &path, const std::string &) {
             return ::mkdir(path.c_str(), 0777) == 0 && ::chmod(path.c_str(), 0777) == 0;
         }},
        {"a folder of another user",
         [otherUser](const std::string &path, const std::string &) {
             return ::mkdir(path.c_str(), 0700) == 0 && ::chown(path.c_str(), otherUser, otherUser) == 0;
         }},
        {"a link to a private folder",
         [](const std::string &path, const std::string &aside) {
             return ::mkdir(aside.c_str(), 0700) == 0 && ::symlink(aside.c_str(), path.c_str()) == 0;
         }},
        {"a file",
         [](const std::string &path, const std::string &) {
             std::FILE *file = std::fopen(path.c_str(), "w");
             return file && std::fclose(file) == 0;
         }},
    };
    for (const Planted &planted : cases) {
        SCOPED_TRACE(planted.name);
        tivora::test::TempDir temp;
        tivora::test::TempDir data;
        ::unsetenv("XDG_RUNTIME_DIR");
        ::setenv("TMPDIR", temp.str().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (data.str() + "/share").c_str(), 1);
        const std::string path = temp.str() + "/tivora-runtime-" + std::to_string(::getuid());
        const std::string aside = temp.str() + "/aside";
        if (!planted.plant(path, aside)) {
            // Only root can give a folder to another user.
            EXPECT_NE(::getuid(), 0u) << std::strerror(errno);
            ::unsetenv("TMPDIR");
            continue;
        }

        std::string error;
        const std::string own = data.str() + "/share/tivora-runtime";
        EXPECT_EQ(InstanceLock::runtimeFolder(error), own) << error;
        struct stat info = {};
        ASSERT_EQ(::lstat(own.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0700u);

        InstanceLock first;
        ASSERT_EQ(first.acquire("tivora_abc"), Result::Acquired) << first.error();
        InstanceLock second;
        EXPECT_EQ(second.acquire("tivora_abc"), Result::HeldElsewhere);
        EXPECT_TRUE(std::filesystem::exists(own + "/tivora_abc.lock"));
        EXPECT_FALSE(std::filesystem::exists(aside + "/tivora_abc.lock"));
        EXPECT_FALSE(std::filesystem::exists(path + "/tivora_abc.lock"));
        // The next case's folders are made in the usual temporary folder.
        ::unsetenv("TMPDIR");
    }
    ::unsetenv("XDG_DATA_HOME");
}

} // namespace
