// The per-account lock: one holder per name across processes, its folder, and names that could leave it.
#include "platform/instancelock/instancelock.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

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

    // A folder others may write to is not used.
    ::chmod(folder.c_str(), 0777);
    EXPECT_TRUE(InstanceLock::runtimeFolder(error).empty());
    EXPECT_FALSE(error.empty());
    InstanceLock lock;
    EXPECT_EQ(lock.acquire("tivora_abc"), Result::Failed);
    ::unsetenv("TMPDIR");
}

} // namespace
