// Boot-slot switching in both directions and the longest package path.
#include "fw_env.h"
#include "fw_records.h"
#include "sim_board.h"

#include <gtest/gtest.h>

using namespace simboard;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Fixture giving each test a fresh simulated board; the environment functions under test read and
// write that board's two environment copies.
struct SlotTest : testing::Test {
    Board board;

    // Releases the loaded environment after every test, also when an assertion ended the test
    // early.
    void TearDown() override { env_release(); }

    // Both environment copies with the given boot texts, loaded.
    void boot_texts(const std::string& bootargs, const std::string& bootcmd)
    {
        EnvCopy c;
        c.entries = Board::default_env();
        // Replaces the first two default entries whole with the boot texts; every other default
        // entry stays as it was.
        c.entries[0] = "bootargs=" + bootargs;
        c.entries[1] = "bootcmd=" + bootcmd;
        board.write_env(0, c);
        board.write_env(1, c);
        // Both copies are written before loading, so the loaded environment holds the given pair
        // whichever copy is read; a failed load returns only from this helper, not from the
        // calling test.
        ASSERT_EQ(env_load(), 0);
    }
};

// The two slots' boot arguments differ only in the ubi.mtd token, e.g. slot 2 gives ubi.mtd=fs2.
std::string args_of(int slot)
{
    return "mem=256M console=ttyAMA0,115200 ubi.mtd=fs" + std::to_string(slot) +
           " root=ubi0:rootfs rw rootfstype=ubifs init=/linuxrc";
}

std::string cmd_of(int slot)
{
    // Only the kernel partition name changes with the slot, e.g. slot 2 reads from ker2.
    return "nand read 0x82000000 ker" + std::to_string(slot) + " 0x400000; bootm 0x82000000";
}

}  // namespace

TEST_F(SlotTest, SwitchingSetsTheChosenSlotWhicheverIsRunning)
{
    struct Case {
        int from, to;
    };
    // The last two cases switch to the slot already named, so the store must still leave the
    // chosen pair in place.
    const Case cases[] = {{1, 2}, {2, 1}, {1, 1}, {2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        boot_texts(args_of(c.from), cmd_of(c.from));
        ASSERT_EQ(set_boot_slot(c.to), 0);
        // Both copies are checked because a switch must leave the same pair in each.
        for (int copy = 0; copy < 2; ++copy) {
            auto env = board.env_map(copy);
            EXPECT_EQ(env["bootargs"], args_of(c.to));
            EXPECT_EQ(env["bootcmd"], cmd_of(c.to));
        }
        // Releases before the next case writes and loads fresh copies; TearDown covers the last
        // case.
        env_release();
    }
}

TEST_F(SlotTest, SwitchingBackToSlotOneReboots)
{
    boot_texts(args_of(2), cmd_of(2));
    CaptureStdout();
    EXPECT_EQ(switch_system(1), 0);
    // switch_system reports the target file system on standard output.
    EXPECT_EQ(GetCapturedStdout(), "\tFilesys will switch to fs1 after reboot!\n");
    EXPECT_EQ(board.env_map(0)["bootargs"], args_of(1));
    EXPECT_EQ(board.env_map(0)["bootcmd"], cmd_of(1));
    // Exactly one command, the reboot, is run.
    EXPECT_EQ(board.command_log(), "/sbin/reboot\n");
}

// bootargs and bootcmd reach flash in one store: the two copies then switch
// the pair at once. A store whose first copy fails leaves the old pair.
TEST_F(SlotTest, BothBootTextsGoToFlashInOneStore)
{
    boot_texts(args_of(1), cmd_of(1));
    // "count" makes the board number each flash operation into /ops.log.
    board.write_file("/power", "count\n");
    ASSERT_EQ(set_boot_slot(2), 0);
    // Four steps in all: one 524288-byte erase and write for each copy, mtd2 before mtd1; storing
    // the two variables separately would double this.
    EXPECT_EQ(board.read_file("/ops.log"), "1 erase /dev/mtd2 0 524288\n2 write /dev/mtd2 0 524288\n"
                                           "3 erase /dev/mtd1 0 524288\n4 write /dev/mtd1 0 524288\n");
    for (int copy = 0; copy < 2; ++copy) {
        auto env = board.env_map(copy);
        EXPECT_EQ(env["bootargs"], args_of(2));
        EXPECT_EQ(env["bootcmd"], cmd_of(2));
    }
    env_release();

    boot_texts(args_of(1), cmd_of(1));
    // The erase of the first copy fails, so neither copy gets the new pair.
    board.set_fail("env2", "erase");
    testing::internal::CaptureStderr();
    EXPECT_EQ(set_boot_slot(2), -1);
    // Captured standard error is dropped; only the return value and the copies matter here.
    testing::internal::GetCapturedStderr();
    for (int copy = 0; copy < 2; ++copy) {
        auto env = board.env_map(copy);
        EXPECT_EQ(env["bootargs"], args_of(1));
        EXPECT_EQ(env["bootcmd"], cmd_of(1));
    }
}

// The package path holds 127 characters: a path of exactly 127 is used
// whole, one of 128 is refused before anything runs.
TEST(PackagePath, LongestPathIsUsedAndOneMoreIsRefused)
{
    Board b;
    const std::string dir = "/dev/shm/";
    // "/dev/shm/" is 9 characters and ".bin" is 4, so 114 'p's give 127 characters and 115 give
    // 128.
    const std::string at127 = dir + std::string(127 - dir.size() - 4, 'p') + ".bin";
    const std::string at128 = dir + std::string(128 - dir.size() - 4, 'p') + ".bin";
    ASSERT_EQ(at127.size(), 127u);
    ASSERT_EQ(at128.size(), 128u);
    // A package with a single image is enough for the listing.
    const Bytes pkg = make_package({{0, pattern(3000, 1), ver(0, 1, 0, 1), date(2024, 5, 26)}});
    b.write_bytes(at127, pkg);
    b.write_bytes(at128, pkg);

    // The program runs as its own process, its files under the board folder named by
    // UPDATE_SIM_ROOT.
    RunResult r = run({UPDATE_SIM_PROGRAM, "-l", at127}, {"UPDATE_SIM_ROOT=" + b.root()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("List upfw " + at127 + " infomation.\n"), std::string::npos) << r.out;

    r = run({UPDATE_SIM_PROGRAM, "-l", at128}, {"UPDATE_SIM_ROOT=" + b.root()});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("Error: package path longer than 127 characters\n"), std::string::npos) << r.err;
    // Nothing was listed, so the refusal came before the listing began.
    EXPECT_EQ(r.out.find("List upfw"), std::string::npos) << r.out;
}
