#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/mutex.h"
#include "support/testsupport.h"

namespace {

// Every test gets its own runtime folder, so parallel runs do not meet.
struct MutexTest : ::testing::Test {
    testsupport::TempDir runtime{"mbrun"};
    testsupport::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path.c_str()};
};

TEST_F(MutexTest, ExistsWhileAnotherHoldIsOpenInThisProcess)
{
    bool existed = true;
    PlatMutex* first = PlatOpenMutex("ZPVM Mutex", &existed);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(existed);

    PlatMutex* second = PlatOpenMutex("ZPVM Mutex", &existed);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(existed);

    // Other names are other mutexes, however close their spelling.
    for (const char* other : {"ZPVM_Mutex", "ZPVM%20Mutex", "zpvm mutex", "ZPVM Mutex ", ""}) {
        PlatMutex* m = PlatOpenMutex(other, &existed);
        ASSERT_NE(m, nullptr) << other;
        EXPECT_FALSE(existed) << other;
        PlatCloseMutex(m);
    }

    PlatCloseMutex(first);
    PlatMutex* third = PlatOpenMutex("ZPVM Mutex", &existed);
    EXPECT_TRUE(existed);  // the second hold is still open
    PlatCloseMutex(second);
    PlatCloseMutex(third);

    PlatMutex* again = PlatOpenMutex("ZPVM Mutex", &existed);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(existed);  // the lock file stays behind but nobody holds it
    PlatCloseMutex(again);
    EXPECT_TRUE(std::filesystem::exists(runtime.path + "/Marbleby/ZPVM%20Mutex.mutex"));
}

TEST_F(MutexTest, RuntimeFolderIsPrivate)
{
    std::string folder = PlatRuntimeFolder();
    ASSERT_EQ(folder, runtime.path + "/Marbleby");
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A runtime folder others may write into is not used.
    ASSERT_EQ(chmod(runtime.path.c_str(), 0777), 0);
    std::string fallback = "/tmp/Marbleby-" + std::to_string(getuid());
    EXPECT_EQ(PlatRuntimeFolder(), fallback);
}

TEST_F(MutexTest, UnsafeLockFolderIsRefused)
{
    // Someone else's link in place of our folder: no mutex rather than a lock
    // file where the link points.
    testsupport::TempDir elsewhere("mbelse");
    std::filesystem::create_symlink(elsewhere.path, runtime.path + "/Marbleby");
    EXPECT_EQ(PlatRuntimeFolder(), "");
    bool existed = true;
    EXPECT_EQ(PlatOpenMutex("ZPVM Mutex", &existed), nullptr);
    EXPECT_FALSE(existed);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path));
}

}  // namespace
