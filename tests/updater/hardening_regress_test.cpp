// Faults found by fuzzing and files planted by someone else: a released or
// unloaded environment, a short environment device, and symbolic links at
// the paths `update` writes.
#include "cmdline.h"
#include "fw_env.h"
#include "platform.h"
#include "sim_board.h"
#include "upfw_package.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

using namespace simboard;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Every accessor of an environment that is not there answers "nothing".
void ExpectNothingLoaded()
{
    CaptureStderr();
    EXPECT_EQ(env_current_flag(), 0);
    EXPECT_EQ(env_get_value("bootdelay"), nullptr);
    EXPECT_EQ(env_set_value("bootdelay", "3"), -1);
    EXPECT_EQ(hs_printenv(), -1);
    EXPECT_EQ(env_flash_access(O_RDWR), -1);
    EXPECT_EQ(env_flash_access(O_RDONLY), -1);
    GetCapturedStderr();
}

}  // namespace

TEST(EnvAbsent, ReleasedOrFailedLoadLeavesNoPointers)
{
    Board board;
    ASSERT_EQ(env_load(), 0);
    EXPECT_NE(env_get_value("bootdelay"), nullptr);
    const Bytes before = board.read_bytes("/dev/mtd1");
    env_release();
    ExpectNothingLoaded();
    // Nothing was written to flash by the refused calls.
    EXPECT_EQ(board.read_bytes("/dev/mtd1"), before);

    // A load that fails at the second copy leaves the same state.
    std::filesystem::remove(board.path("/dev/mtd2"));
    CaptureStderr();
    EXPECT_EQ(env_load(), -1);
    GetCapturedStderr();
    ExpectNothingLoaded();
}

TEST(EnvAbsent, ShortDeviceReportsAShortRead)
{
    Board board;
    // One byte less than a copy: the read of the copy comes back short.
    std::filesystem::resize_file(board.path("/dev/mtd1"), ENV_TOTAL_SIZE - 1);
    errno = ENOENT;  // a stale error from earlier must not be reported
    CaptureStderr();
    EXPECT_EQ(env_load(), -1);
    const std::string err = GetCapturedStderr();
    EXPECT_NE(err.find("Read error on /dev/mtd1: short read"), std::string::npos) << err;
    EXPECT_EQ(err.find("No such file"), std::string::npos) << err;
    ExpectNothingLoaded();
}

namespace {

struct PlantedLink : testing::Test {
    Board board;
    std::string victim;

    void SetUp() override
    {
        victim = board.path("/tmp/victim");
        board.write_file("/tmp/victim", "precious");
    }
    void plant(const std::string& logical)
    {
        ASSERT_EQ(symlink(victim.c_str(), board.path(logical).c_str()), 0);
    }
    void expect_regular_file(const std::string& logical)
    {
        struct stat st;
        ASSERT_EQ(lstat(board.path(logical).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_TRUE(board.read_file("/tmp/victim") == "precious") << "the link's target was written";
    }
};

}  // namespace

TEST_F(PlantedLink, ResultLogIsWrittenBesideIt)
{
    plant("/mnt/nand/upfw.log");
    CaptureStderr();
    EXPECT_EQ(write_update_log(1038, "failed\n"), 256);
    GetCapturedStderr();
    expect_regular_file("/mnt/nand/upfw.log");
    const Bytes log = board.read_bytes("/mnt/nand/upfw.log");
    ASSERT_EQ(log.size(), 512u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(log.data())), "1038\n");
}

TEST_F(PlantedLink, ExtractedEntryReplacesIt)
{
    board.write_bytes("/dev/shm/updateFM.bin", make_package({Image(4, pattern(3000, 5))}));
    std::filesystem::create_directories(board.path("/mnt/nand/tlq2"));
    plant("/mnt/nand/tlq2/TLQ_config.bin");
    int fd = plat_open("/dev/shm/updateFM.bin", O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(extract_package_entry(fd, "/mnt/nand/tlq2/TLQ_config.bin", 2048, 3000), 0);
    plat_close(fd);
    expect_regular_file("/mnt/nand/tlq2/TLQ_config.bin");
    EXPECT_TRUE(board.read_bytes("/mnt/nand/tlq2/TLQ_config.bin") == pattern(3000, 5));
}
