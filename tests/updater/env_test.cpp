// Boot-loader environment store on the simulated MTD devices.
#include "fw_env.h"
#include "sim_board.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <set>

using namespace simboard;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// env_choose_copy returns 0 or 1, the index of the copy to load. It decides from each copy's CRC
// result and flag byte under one of two flag schemes.
TEST(EnvCopyChoice, BothFlagSchemes)
{
    struct Case {
        bool crc1, crc2;
        int f1, f2;
        env_flag_scheme scheme;
        int copy;
    };
    // With both CRCs good the incremental scheme picks the larger counter, with 0 counted as after
    // 255. So 7,8 and 255,0 give copy 1, while 0,255 and 8,7 give copy 0. Equal counters give copy
    // 0. A lone good CRC decides whatever the counters, and with no good CRC copy 0 is returned.
    const Case cases[] = {
        {true, true, 7, 8, ENV_FLAGS_INCREMENTAL, 1},
        {true, true, 255, 0, ENV_FLAGS_INCREMENTAL, 1},
        {true, true, 0, 255, ENV_FLAGS_INCREMENTAL, 0},
        {true, true, 9, 9, ENV_FLAGS_INCREMENTAL, 0},
        {true, true, 8, 7, ENV_FLAGS_INCREMENTAL, 0},
        {false, true, 9, 1, ENV_FLAGS_INCREMENTAL, 1},
        {true, false, 1, 9, ENV_FLAGS_INCREMENTAL, 0},
        {false, false, 1, 9, ENV_FLAGS_INCREMENTAL, 0},
        {true, true, 1, 0, ENV_FLAGS_BOOLEAN, 0},
        {true, true, 0, 1, ENV_FLAGS_BOOLEAN, 1},
        {true, true, 1, 1, ENV_FLAGS_BOOLEAN, 0},
        {true, true, 0xFF, 5, ENV_FLAGS_BOOLEAN, 0},
        {true, true, 5, 0xFF, ENV_FLAGS_BOOLEAN, 1},
        {true, true, 5, 6, ENV_FLAGS_BOOLEAN, 0},
        {false, true, 1, 0, ENV_FLAGS_BOOLEAN, 1},
    };
    // In the boolean rows a 1 beats a 0 and 0xFF beats 5, in either position. Ties such as 1,1 and
    // unmatched pairs such as 5,6 give copy 0, and a bad CRC on copy 1 sends the choice to copy 2.
    for (const Case& c : cases)
        EXPECT_EQ(env_choose_copy(c.crc1, c.crc2, static_cast<uint8_t>(c.f1), static_cast<uint8_t>(c.f2), c.scheme),
                  c.copy)
            << c.crc1 << c.crc2 << " flags " << c.f1 << "," << c.f2 << " scheme " << c.scheme;
}

namespace {

// Each test gets a fresh Board. TearDown releases the environment, so a test that stops at a
// failed ASSERT still leaves nothing loaded for the next test.
struct EnvTest : testing::Test {
    Board board;

    void TearDown() override { env_release(); }

    // Two copies that differ in the variable "which".
    void copies(uint8_t f1, uint8_t f2, bool crc1 = true, bool crc2 = true)
    {
        // Copy 1 holds which=1 and copy 2 holds which=2, so looking up "which" after a load tells
        // which copy was chosen. A false crc argument writes that copy with a failing checksum.
        EnvCopy a, b;
        a.entries = {"which=1", "bootdelay=1"};
        b.entries = {"which=2", "bootdelay=1"};
        a.flag = f1;
        b.flag = f2;
        a.crc_ok = crc1;
        b.crc_ok = crc2;
        board.write_env(0, a);
        board.write_env(1, b);
    }

    static std::string value(const char* name)
    {
        const char* v = env_get_value(name);
        return v ? v : "<none>";
    }
};

}  // namespace

TEST_F(EnvTest, LoadChoosesTheNewerGoodCopy)
{
    struct Case {
        int f1, f2;
        bool crc1, crc2;
        const char* which;
    };
    // Same pairs as the incremental rows of the choice table, now run through a real load. A
    // result of "2" means the second copy was loaded.
    const Case cases[] = {
        {7, 8, true, true, "2"},    {255, 0, true, true, "2"}, {0, 255, true, true, "1"},
        {9, 9, true, true, "1"},    {9, 3, false, true, "2"},  {3, 9, true, false, "1"},
    };
    for (const Case& c : cases) {
        copies(static_cast<uint8_t>(c.f1), static_cast<uint8_t>(c.f2), c.crc1, c.crc2);
        ASSERT_EQ(env_load(), 0);
        EXPECT_EQ(value("which"), c.which) << c.f1 << "," << c.f2;
        // The board's default geometry uses incremental counters; the NOR test below gets the
        // boolean scheme.
        EXPECT_EQ(env_scheme(), ENV_FLAGS_INCREMENTAL);
        // Released inside the loop so that the next copies() call is read by a fresh load.
        env_release();
    }
}

TEST_F(EnvTest, WriteGoesToTheOtherCopyFirstAndBumpsTheFlags)
{
    // Copy 1's bad CRC makes copy 2 current at counter 9, even though copy 1 holds 3.
    copies(3, 9, false, true);  // copy 2 is current
    ASSERT_EQ(env_load(), 0);
    ASSERT_EQ(env_set_value("x", "y"), 0);
    EnvCopy c1 = board.read_env(0), c2 = board.read_env(1);
    EXPECT_TRUE(c1.crc_ok);
    EXPECT_TRUE(c2.crc_ok);
    // The non-current copy is written first with 9 + 1 = 10, then the current one with 11. Both
    // end good, and the current copy stays the newest.
    EXPECT_EQ(c1.flag, 10);
    EXPECT_EQ(c2.flag, 11);
    const std::vector<std::string> want = {"which=2", "bootdelay=1", "x=y"};
    // The new entry is appended after the existing ones. Both copies carry the current copy's
    // entries, so which=2 now appears in copy 1 too.
    EXPECT_EQ(c1.entries, want);
    EXPECT_EQ(c2.entries, want);
    // The other half of each 512 KiB erase block keeps its contents.
    Bytes img = board.read_bytes("/dev/mtd1");
    // Offset 0x40000 is the first byte after the 256 KiB copy, and 0x7FFFF is the last byte of the
    // erase block. Both must still read as erased 0xFF.
    EXPECT_EQ(img[0x40000], 0xFF);
    EXPECT_EQ(img[0x7FFFF], 0xFF);

    // Flag wrap: from 255 in the current copy the other gets 0 and the current 1.
    env_release();
    // Copy 1 is the only good copy, with counter 255.
    copies(255, 0, true, false);
    ASSERT_EQ(env_load(), 0);
    ASSERT_EQ(env_set_value("x", "z"), 0);
    EXPECT_EQ(board.read_env(1).flag, 0);
    EXPECT_EQ(board.read_env(0).flag, 1);
    env_release();
    // Both copies are now good with counters 1 and 0. Since 1 is newer, the reload takes copy 1's
    // entries.
    ASSERT_EQ(env_load(), 0);
    EXPECT_EQ(value("x"), "z");
    EXPECT_EQ(value("which"), "1");
}

// A store counts only when, read back, the copy the boot loader will choose
// holds the change; a copy that cannot be written first leaves the current
// one alone.
TEST_F(EnvTest, StoreSucceedsOnlyWhenTheChosenCopyHoldsTheChange)
{
    struct Case {
        const char* what;
        const char* part;  // the failing copy; copy 1 (env1) is current
        const char* fail;
        int result;
        const char* err;
    };
    // A failure on the other copy, which is written first, returns -1 with the extra error line. A
    // failure on the current copy still returns 0, because the other copy already holds the change
    // with the higher counter.
    const Case cases[] = {
        {"other copy cannot be erased", "env2", "erase", -1,
         "MTD erase error on /dev/mtd2: Input/output error\nError: can't write fw_env to flash\n"},
        {"other copy cannot be written", "env2", "write 0", -1,
         "Write error on /dev/mtd2: Input/output error\nError: can't write fw_env to flash\n"},
        {"current copy cannot be erased", "env1", "erase", 0, "MTD erase error on /dev/mtd1: Input/output error\n"},
        {"current copy cannot be written", "env1", "write 0", 0, "Write error on /dev/mtd1: Input/output error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Copy 1 (counter 9) is current, and copy 2 (counter 3) is the one written first.
        copies(9, 3);
        // Snapshot of the current copy's whole device, compared byte for byte when the store
        // fails.
        const Bytes current = board.read_bytes("/dev/mtd1");
        ASSERT_EQ(env_load(), 0);
        board.set_fail(c.part, c.fail);
        CaptureStderr();
        EXPECT_EQ(env_set_value("x", "y"), c.result);
        EXPECT_EQ(GetCapturedStderr(), c.err);
        if (c.result < 0) {
            EXPECT_TRUE(board.read_bytes("/dev/mtd1") == current) << "the only good copy was touched";
        } else {
            // Copy 2 reads back good with counter 10, above copy 1's 9, so the loader now chooses
            // it.
            EnvCopy other = board.read_env(1);
            EXPECT_TRUE(other.crc_ok);
            EXPECT_EQ(other.flag, 10);
        }
        // The next store, on a healthy board, goes first to the copy that is
        // not chosen, with the counter one above the chosen copy's.
        board.set_fail(c.part, "");
        ASSERT_EQ(env_set_value("z", "1"), 0);
        const EnvCopy e1 = board.read_env(0), e2 = board.read_env(1);
        // After a failed store copy 1 is still chosen at 9, so copy 2 gets 10 and copy 1 gets 11.
        // After a successful store copy 2 is chosen at 10, so copy 1 gets 11 and copy 2 gets 12.
        EXPECT_EQ(c.result < 0 ? e2.flag : e1.flag, c.result < 0 ? 10 : 11);
        EXPECT_EQ(c.result < 0 ? e1.flag : e2.flag, c.result < 0 ? 11 : 12);
        env_release();
        // The reload shows that the second store reached the copy the loader chooses.
        ASSERT_EQ(env_load(), 0);
        EXPECT_EQ(value("z"), "1");
        env_release();
    }
}

// A close that fails after the copies are written is reported, and the
// store's result is what the read-back finds, as for every other outcome.
TEST_F(EnvTest, FailedCloseAfterTheWritesIsDecidedByTheReadBack)
{
    struct Case {
        const char* what;
        const char* part;  // copy 1 (env1) is current
        const char* fail;
        int result;
        int flag1, flag2;  // the copies' counters afterwards (from 9 and 3); -1 erased
        const char* err;
    };
    // Close failures alone change nothing: counters end at 11 and 10 as on a healthy board, and
    // the store returns 0. When the write also fails, the failing copy reads back erased. That
    // does no harm for the current copy, whose replacement has counter 10. For the other copy it
    // leaves only the untouched counter-9 copy, so the store fails.
    const Case cases[] = {
        {"current copy's close fails", "env1", "close", 0, 11, 10, "I/O error on /dev/mtd1: Input/output error\n"},
        {"other copy's close fails", "env2", "close", 0, 11, 10, "I/O error on /dev/mtd2: Input/output error\n"},
        {"current copy fails to be written and closed", "env1", "write 0\nclose", 0, -1, 10,
         "Write error on /dev/mtd1: Input/output error\nI/O error on /dev/mtd1: Input/output error\n"},
        {"other copy fails to be written and closed", "env2", "write 0\nclose", -1, 9, -1,
         "Write error on /dev/mtd2: Input/output error\nI/O error on /dev/mtd2: Input/output error\n"
         "Error: can't write fw_env to flash\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        copies(9, 3);
        ASSERT_EQ(env_load(), 0);
        board.set_fail(c.part, c.fail);
        CaptureStderr();
        EXPECT_EQ(env_set_value("x", "y"), c.result);
        EXPECT_EQ(GetCapturedStderr(), c.err);
        // The failure setting is cleared first so that reading the images back is not affected by
        // it.
        board.set_fail(c.part, "");
        const EnvCopy e[2] = {board.read_env(0), board.read_env(1)};
        const int flags[2] = {c.flag1, c.flag2};
        for (int i = 0; i < 2; ++i) {
            // A copy expected at -1 must read back with a failing CRC; every other copy must be
            // good with the expected counter.
            EXPECT_EQ(e[i].crc_ok, flags[i] >= 0) << "copy " << i + 1;
            if (flags[i] >= 0) {
                EXPECT_EQ(e[i].flag, flags[i]) << "copy " << i + 1;
            }
        }
        env_release();
        ASSERT_EQ(env_load(), 0);
        // A successful store must survive a reload; a failed one must leave no trace of x.
        EXPECT_EQ(value("x"), c.result == 0 ? "y" : "<none>");
        env_release();
    }
}

TEST_F(EnvTest, StoreWhoseReadBackHoldsNoGoodCopyFails)
{
    copies(9, 3);
    ASSERT_EQ(env_load(), 0);
    // Both copies read back with one bit changed in their data area.
    board.set_fail("env1", "flip 100");
    // Both writes succeed, but the read-back finds neither copy with a good CRC. The store
    // therefore fails even though no write error occurred.
    board.set_fail("env2", "flip 100");
    CaptureStderr();
    EXPECT_EQ(env_set_value("x", "y"), -1);
    EXPECT_EQ(GetCapturedStderr(), "Environment read back from flash does not hold the change\n"
                                   "Error: can't write fw_env to flash\n");
}

TEST_F(EnvTest, BothCopiesBadUseTheDefaultEnvironment)
{
    // Both checksums fail, so the load falls back to the default environment with a warning and
    // still returns 0.
    copies(1, 2, false, false);
    CaptureStderr();
    ASSERT_EQ(env_load(), 0);
    EXPECT_EQ(GetCapturedStderr(), "Warning: Bad CRC, using default environment\n");
    EXPECT_EQ(value("bootdelay"), "5");
    EXPECT_EQ(value("baudrate"), "115200");
    EXPECT_EQ(value("which"), "<none>");
    // The first store writes the default entries plus the new one to both copies, which makes both
    // good.
    ASSERT_EQ(env_set_value("sn", "ABC"), 0);
    for (int i = 0; i < 2; ++i) {
        EnvCopy c = board.read_env(i);
        EXPECT_TRUE(c.crc_ok);
        ASSERT_EQ(c.entries.size(), 4u);
        // rfind with position 0 only tests whether the entry starts with this text.
        EXPECT_EQ(c.entries[0].rfind("bootcmd=bootp; setenv bootargs root=/dev/nfs", 0), 0u);
        EXPECT_EQ(c.entries[1], "bootdelay=5");
        EXPECT_EQ(c.entries[3], "sn=ABC");
    }
}

TEST_F(EnvTest, SetReplacesLooksUpExactNamesAndPrints)
{
    EnvCopy c;
    c.entries = {"bootcmdx=1", "bootcmd=run a", "a=1", "b=2"};
    board.write_env(0, c);
    board.write_env(1, c);
    ASSERT_EQ(env_load(), 0);
    // Lookups match whole names. "boot" finds nothing even though two entries start with it, and
    // "bootcmd" skips the earlier "bootcmdx".
    EXPECT_EQ(value("boot"), "<none>");
    EXPECT_EQ(value("bootcmd"), "run a");
    EXPECT_EQ(value("bootcmdx"), "1");
    // Replacing removes the old entry and appends the new one at the end, which is why a=3 follows
    // b=2 below.
    ASSERT_EQ(env_set_value("a", "3"), 0);
    // An empty value is stored as "empty=" and reads back as an empty string, not as missing.
    ASSERT_EQ(env_set_value("empty", ""), 0);
    const std::vector<std::string> want = {"bootcmdx=1", "bootcmd=run a", "b=2", "a=3", "empty="};
    EXPECT_EQ(board.read_env(0).entries, want);
    EXPECT_EQ(value("empty"), "");
    CaptureStdout();
    // Printing lists entries in their stored order, one per line.
    EXPECT_EQ(hs_printenv(), 0);
    EXPECT_EQ(GetCapturedStdout(), "bootcmdx=1\nbootcmd=run a\nb=2\na=3\nempty=\n");
}

TEST_F(EnvTest, OverflowLeavesTheEnvironmentUnchanged)
{
    EnvCopy c;
    // The big entry fills the data area up to its last 40 bytes, leaving little room after keep.
    c.entries = {"big=" + std::string(ENV_DATA_SIZE - 40, 'v'), "keep=12345678"};
    board.write_env(0, c);
    board.write_env(1, c);
    const Bytes before = board.read_bytes("/dev/mtd1");
    ASSERT_EQ(env_load(), 0);
    // 40 - 18 ("keep=12345678" and the NULs) leaves 21 bytes of room.
    CaptureStderr();
    // The 30-character value does not fit, so the set fails. The in-memory entry keeps the old
    // value, and the device is not written.
    EXPECT_EQ(env_set_value("keep", "123456789012345678901234567890"), -1);
    EXPECT_EQ(GetCapturedStderr(), "Error: environment overflow, \"keep\" deleted\n");
    EXPECT_EQ(value("keep"), "12345678");
    EXPECT_EQ(board.read_bytes("/dev/mtd1"), before);
    // A later store does not make anything half-done permanent.
    ASSERT_EQ(env_set_value("z", "1"), 0);
    // Reloaded to show that the failed set left nothing in memory that the later store could have
    // written out.
    env_release();
    ASSERT_EQ(env_load(), 0);
    EXPECT_EQ(value("keep"), "12345678");
    // Room is now 17 bytes, plus the 14 that the old entry frees: a 24-character
    // value fits exactly (4 + 24 + 3), a 25-character one does not.
    CaptureStderr();
    // 4 + 25 + 3 is one byte over the room, so this fails, while the 24-character value just below
    // fits exactly.
    EXPECT_EQ(env_set_value("keep", std::string(25, 'k').c_str()), -1);
    GetCapturedStderr();
    ASSERT_EQ(env_set_value("keep", std::string(24, 'k').c_str()), 0);
    EXPECT_EQ(value("keep"), std::string(24, 'k'));
}

TEST_F(EnvTest, UnterminatedAndUnloadedEnvironmentsFailCleanly)
{
    Bytes img = board.read_bytes("/dev/mtd1");
    // Fills the whole data area after the 5-byte header with 'a', so no entry ends in a NUL.
    std::fill(img.begin() + 5, img.begin() + 0x40000, 'a');
    // A valid checksum over the unterminated data makes the copy load as good. The checksum is
    // stored little-endian in bytes 0 to 3, with the flag byte at offset 4.
    uint32_t crc = zcrc(img.data() + 5, ENV_DATA_SIZE);
    for (int i = 0; i < 4; ++i)
        img[i] = static_cast<unsigned char>(crc >> (8 * i));
    img[4] = 50;
    board.write_bytes("/dev/mtd1", img);
    ASSERT_EQ(env_load(), 0);
    CaptureStderr();
    // Each of the three calls reports the missing terminator once, hence three identical lines.
    // The refused set leaves errno at EINVAL.
    EXPECT_EQ(env_get_value("a"), nullptr);
    errno = 0;
    EXPECT_EQ(env_set_value("a", "b"), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(hs_printenv(), -1);
    EXPECT_EQ(GetCapturedStderr(), "## Error: environment not terminated\n"
                                       "## Error: environment not terminated\n"
                                       "## Error: environment not terminated\n");

    // After release, every call reports that nothing is loaded, one line per call.
    env_release();
    CaptureStderr();
    EXPECT_EQ(env_get_value("bootdelay"), nullptr);
    EXPECT_EQ(env_set_value("a", "b"), -1);
    EXPECT_EQ(hs_printenv(), -1);
    EXPECT_EQ(GetCapturedStderr(), "## Error: environment not loaded\n"
                                   "## Error: environment not loaded\n"
                                   "## Error: environment not loaded\n");
}

TEST_F(EnvTest, LookUpAndPrintWalkUpToTheUnterminatedEntry)
{
    // Two good entries, then one that runs to the end of the data area.
    Bytes img = board.read_bytes("/dev/mtd1");
    // Same layout as above, but with the two entries "a=1" and "b=2" placed at the start of the
    // data area.
    std::fill(img.begin() + 5, img.begin() + 0x40000, 'x');
    const std::string head("a=1\0b=2\0", 8);
    std::copy(head.begin(), head.end(), img.begin() + 5);
    uint32_t crc = zcrc(img.data() + 5, ENV_DATA_SIZE);
    for (int i = 0; i < 4; ++i)
        img[i] = static_cast<unsigned char>(crc >> (8 * i));
    img[4] = 50;
    board.write_bytes("/dev/mtd1", img);
    ASSERT_EQ(env_load(), 0);

    CaptureStderr();
    // Lookups that find their name before the unterminated tail succeed without any message.
    EXPECT_EQ(value("a"), "1");
    EXPECT_EQ(value("b"), "2");
    EXPECT_EQ(GetCapturedStderr(), "");
    CaptureStderr();
    // A name that is absent makes the lookup walk into the tail, which it then reports.
    EXPECT_EQ(env_get_value("c"), nullptr);
    EXPECT_EQ(GetCapturedStderr(), "## Error: environment not terminated\n");

    CaptureStdout();
    CaptureStderr();
    // Printing writes the entries that come before the tail, then reports the tail and returns -1.
    EXPECT_EQ(hs_printenv(), -1);
    EXPECT_EQ(GetCapturedStdout(), "a=1\nb=2\n");
    EXPECT_EQ(GetCapturedStderr(), "## Error: environment not terminated\n");

    // A change is still refused: the end of the list cannot be found.
    CaptureStderr();
    errno = 0;
    EXPECT_EQ(env_set_value("a", "3"), -1);
    EXPECT_EQ(errno, EINVAL);
    GetCapturedStderr();
    // The refused change leaves the device image unchanged.
    EXPECT_EQ(board.read_bytes("/dev/mtd1"), img);
}

TEST_F(EnvTest, LoadFailures)
{
    // The copy's only erase block is bad.
    board.set_bad_blocks("env2", {0});
    CaptureStderr();
    EXPECT_EQ(env_load(), -1);
    EXPECT_EQ(GetCapturedStderr(), "Too few good blocks within range\n");
    board.set_bad_blocks("env2", {});

    // A NOR copy paired with a copy of the default type is refused as a mismatch.
    board.set_geometry("env2", "type=nor erasesize=0x10000 writesize=1");
    CaptureStderr();
    EXPECT_EQ(env_load(), -1);
    EXPECT_EQ(GetCapturedStderr(), "Incompatible flash types!\n");

    // With the device removed, the load stops when opening it, so only the access error is
    // printed.
    std::remove(board.path("/dev/mtd2").c_str());
    CaptureStderr();
    EXPECT_EQ(env_load(), -1);
    EXPECT_EQ(GetCapturedStderr(), "Cannot access MTD device /dev/mtd2: No such file or directory\n");
}

TEST_F(EnvTest, ReadingTheCurrentCopyAgainFailsWithMinusOne)
{
    // Loaded from copy 1; its only erase block then goes bad.
    copies(9, 3);
    ASSERT_EQ(env_load(), 0);
    // copies(9, 3) makes copy 1, index 0, the current copy.
    ASSERT_EQ(env_current_copy(), 0);
    // env_flash_access with O_RDONLY reads the current copy again. It works once, then fails after
    // that copy's block goes bad.
    ASSERT_EQ(env_flash_access(O_RDONLY), 0);
    board.set_bad_blocks("env1", {0});
    CaptureStderr();
    EXPECT_EQ(env_flash_access(O_RDONLY), -1);
    EXPECT_EQ(GetCapturedStderr(), "Too few good blocks within range\n");
}

TEST_F(EnvTest, NorCopiesUseActiveAndObsoleteMarks)
{
    // With both copies on NOR, the flags are read as boolean marks rather than counters.
    board.set_geometry("env1", "type=nor erasesize=0x10000 writesize=1");
    board.set_geometry("env2", "type=nor erasesize=0x10000 writesize=1");
    copies(1, 0);
    ASSERT_EQ(env_load(), 0);
    EXPECT_EQ(env_scheme(), ENV_FLAGS_BOOLEAN);
    EXPECT_EQ(value("which"), "1");
    // The store writes the other copy as the active one and marks the old copy obsolete. The
    // reload therefore chooses copy 2, with the same entries.
    ASSERT_EQ(env_set_value("x", "y"), 0);
    EnvCopy c1 = board.read_env(0), c2 = board.read_env(1);
    EXPECT_EQ(c1.entries, c2.entries);
    EXPECT_TRUE(c1.crc_ok);
    EXPECT_TRUE(c2.crc_ok);
    EXPECT_EQ(c2.flag, ENV_FLAG_ACTIVE);
    EXPECT_EQ(c1.flag, ENV_FLAG_OBSOLETE);
    env_release();
    ASSERT_EQ(env_load(), 0);
    EXPECT_EQ(env_current_copy(), 1);
    EXPECT_EQ(value("x"), "y");
}

TEST_F(EnvTest, LowerGrainPrintAndCheckedSet)
{
    // env_open loads the environment for the lower-level calls, which take argument vectors as
    // command-line tools do.
    ASSERT_EQ(env_open(), 0);
    char p0[] = "printenv", n[] = "-n", bd[] = "bootdelay", nope[] = "nope";
    char* a1[] = {p0, n, bd};
    CaptureStdout();
    // With -n, only the value of the single named variable is printed.
    EXPECT_EQ(env_print_variables(3, a1), 0);
    EXPECT_EQ(GetCapturedStdout(), "1\n");
    char* a2[] = {p0, bd, nope};
    CaptureStdout();
    CaptureStderr();
    // Defined names are still printed, but one undefined name makes the call return -1.
    EXPECT_EQ(env_print_variables(3, a2), -1);
    EXPECT_EQ(GetCapturedStdout(), "bootdelay=1\n");
    EXPECT_EQ(GetCapturedStderr(), "## Error: \"nope\" not defined\n");
    char* a3[] = {p0, n, bd, nope};
    CaptureStderr();
    // -n with more than one name is rejected with an error message.
    EXPECT_EQ(env_print_variables(4, a3), -1);
    EXPECT_FALSE(GetCapturedStderr().empty());

    char s0[] = "setenv", eth[] = "ethaddr", v1[] = "a", v2[] = "b", name[] = "note";
    char* s1[] = {s0, eth, v1};
    CaptureStderr();
    errno = 0;
    // ethaddr cannot be overwritten; the refusal sets errno to EROFS.
    EXPECT_EQ(env_set_checked(3, s1), -1);
    EXPECT_EQ(errno, EROFS);
    EXPECT_EQ(GetCapturedStderr(), "Can't overwrite \"ethaddr\"\n");
    char* s2[] = {s0, name, v1, v2};
    // Values after the name are joined with single spaces.
    EXPECT_EQ(env_set_checked(4, s2), 0);
    EXPECT_STREQ(env_get("note"), "a b");
    EXPECT_EQ(env_set("note", "c"), 0);
    // env_close writes the changes, as shown by env_load_and_get then reading "c" back.
    EXPECT_EQ(env_close(), 0);
    EXPECT_STREQ(env_load_and_get("note"), "c");
}

namespace {

// Splits text into lines without their newline. A trailing newline adds no empty line, and a last
// line without one is kept. The multiset ignores order but keeps duplicates.
std::multiset<std::string> lines(const std::string& text)
{
    std::multiset<std::string> s;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        s.insert(text.substr(pos, nl - pos));
        pos = nl == std::string::npos ? text.size() : nl + 1;
    }
    return s;
}

}  // namespace

TEST_F(EnvTest, InteroperatesWithTheSystemEnvironmentTools)
{
    ASSERT_EQ(env_load(), 0);
    ASSERT_EQ(env_set_value("serverip", "10.0.0.2"), 0);
    ASSERT_EQ(env_set_value("bootdelay", "3"), 0);
    // Both copies hold the same entries after the stores, so copy 1's list is what the tool should
    // print.
    std::vector<std::string> want = board.read_env(0).entries;
    env_release();

    // The system tools are run with the board's configuration file and a minimal PATH.
    RunResult r = run({"/usr/bin/fw_printenv", "-c", board.fw_env_config()}, {"PATH=/usr/bin:/bin"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Compared as multisets because the tool's print order is not checked.
    EXPECT_EQ(lines(r.out), std::multiset<std::string>(want.begin(), want.end()));

    r = run({"/usr/bin/fw_setenv", "-c", board.fw_env_config(), "ipaddr", "10.0.0.9"}, {"PATH=/usr/bin:/bin"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run({"/usr/bin/fw_setenv", "-c", board.fw_env_config(), "bootdelay", "7"}, {"PATH=/usr/bin:/bin"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The library reloads after the tools' writes. It must see the new and the changed variables
    // alongside its own earlier one.
    ASSERT_EQ(env_load(), 0);
    EXPECT_EQ(value("ipaddr"), "10.0.0.9");
    EXPECT_EQ(value("bootdelay"), "7");
    EXPECT_EQ(value("serverip"), "10.0.0.2");
}

TEST_F(EnvTest, ReadsAnImageMadeByTheImageTool)
{
    const std::string txt = board.root() + "/env.txt", bin = board.root() + "/env.bin";
    board.write_file("/env.txt", "bootargs=console=ttyS0\nsn=XYZ\n");
    // -r writes the redundant layout, which carries the flag byte after the checksum. -s sets the
    // 0x40000-byte size of one copy.
    RunResult r = run({"/usr/bin/mkenvimage", "-r", "-s", "0x40000", "-o", bin, txt}, {"PATH=/usr/bin:/bin"});
    ASSERT_EQ(r.status, 0) << r.err;
    Bytes env = board.read_bytes("/env.bin");
    ASSERT_EQ(env.size(), 0x40000u);
    Bytes img = board.read_bytes("/dev/mtd1");
    // Overwrites only the start of copy 1's device, leaving the rest of the erase block as it was.
    std::copy(env.begin(), env.end(), img.begin());
    board.write_bytes("/dev/mtd1", img);
    EnvCopy other;
    // Copy 2 is written with a bad CRC, so the load has to use the tool's image in copy 1.
    other.crc_ok = false;
    board.write_env(1, other);
    ASSERT_EQ(env_load(), 0);
    EXPECT_EQ(value("sn"), "XYZ");
    EXPECT_EQ(value("bootargs"), "console=ttyS0");
}
