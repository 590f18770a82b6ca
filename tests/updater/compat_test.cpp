// Compatibility checks of a package against the simulated camera.
#include "compat.h"
#include "fw_env.h"
#include "sim_board.h"
#include "upfw_package.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

using namespace simboard;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

TEST(VersionOrder, MajorAndBuildOnly)
{
    EXPECT_TRUE(version_before(ver(43, 7, 9, 64), 7, 65));
    EXPECT_FALSE(version_before(ver(0, 7, 0, 65), 7, 65));
    EXPECT_TRUE(version_before(ver(99, 6, 0, 99), 7, 0));
    EXPECT_FALSE(version_before(ver(0, 8, 0, 0), 7, 99));
    EXPECT_TRUE(version_equal(ver(1, 7, 3, 75), 7, 75));
    EXPECT_FALSE(version_equal(ver(1, 7, 3, 76), 7, 75));
}

namespace {

// Installed fs1 record: series 43, dated 2020-01-01 unless a case changes it.
const char* const kOldFs1 = "fs1=name:fs1\tver:0x2b070046\tsize:2097152\tdate:0x07e40101 ";

// One rule probe. what names it in the trace, and version and date go into the package's
// file-system slot. setup runs on the board after the defaults, and result and message are the
// expected return code and buffer text.
struct Case {
    const char* what;
    uint32_t version;
    uint32_t date;
    std::function<void(Board&)> setup;
    int result;
    const char* message;  // the buffer's text
};

// Builds the 32-character chipinfo value used by chip(). Every position is 'A' except those
// listed, so {{11, 'K'}} gives eleven 'A', then 'K', then twenty more 'A'.
std::string product(std::initializer_list<std::pair<int, char>> at)
{
    std::string p(32, 'A');
    for (auto& [i, c] : at)
        p[i] = c;
    return p;
}

// Both environment copies get identical entries, so the outcome does not depend on which copy the
// loader chooses. bootargs, bootcmd and the fs1 record come first, and the extras follow in the
// given order.
void env_with(Board& b, std::vector<std::string> extra, const char* fs1 = kOldFs1)
{
    EnvCopy c;
    c.entries = {std::string("bootargs=") + kBootargs, std::string("bootcmd=") + kBootcmd, fs1};
    c.entries.insert(c.entries.end(), extra.begin(), extra.end());
    b.write_env(0, c);
    b.write_env(1, c);
}

// chip rewrites the whole environment with a chipinfo entry and the default fs1 record. sensor
// replaces the default sensor file. Each captures its argument by value into the returned setup.
auto chip(const std::string& p) { return [p](Board& b) { env_with(b, {"chipinfo=" + p}); }; }
auto sensor(const char* text) { return [text](Board& b) { b.write_file("/tmp/sensor_type", text); }; }

}  // namespace

TEST(Compatibility, RulesInTheirOrder)
{
    // Default package date, later than the 2020 date of kOldFs1. The downgrade rule therefore
    // stays quiet unless a case installs a newer fs1 or fs2 record.
    const uint32_t d = date(2024, 5, 26);
    const Case cases[] = {
        {"plain", ver(43, 7, 0, 50), d, nullptr, 0, ""},
        {"imx327 old", ver(43, 7, 0, 64), d, sensor("imx327\n"), -16, "imx327 Sensor version must >= 7.0.65\n"},
        {"imx327 ok", ver(43, 7, 0, 65), d, sensor("imx327\n"), 0, ""},
        {"minor ignored", ver(43, 7, 9, 64), d, sensor("imx327\n"), -16, "imx327 Sensor version must >= 7.0.65\n"},
        {"imx334", ver(43, 7, 0, 65), d, sensor("imx334\n"), -16, "imx334 Sensor version must >= 7.0.66 \n\n"},
        {"lvds not imx385", ver(43, 7, 0, 71), d, sensor("imx385_lvds\n"), 0, ""},
        {"lvds old", ver(43, 7, 0, 70), d, sensor("imx385_lvds\n"), -16, "imx385_lvds Sensor version must >= 7.0.71\n"},
        {"prefix picks first", ver(43, 7, 0, 64), d, sensor("imx3\n"), -16, "imx327 Sensor version must >= 7.0.65\n"},
        {"unknown sensor", ver(43, 7, 0, 10), d, sensor("gc2053\n"), 0, ""},
        // An empty text is the start of every name: the first rule decides.
        {"empty sensor", ver(43, 7, 0, 64), d, sensor(""), -16, "imx327 Sensor version must >= 7.0.65\n"},
        {"no sensor file", ver(43, 7, 0, 64), d, [](Board& b) { std::remove(b.path("/tmp/sensor_type").c_str()); },
         -16, "imx327 Sensor version must >= 7.0.65\n"},
        {"no sensor file, new enough", ver(43, 7, 0, 65), d,
         [](Board& b) { std::remove(b.path("/tmp/sensor_type").c_str()); }, 0, ""},
        {"downgrade", ver(43, 7, 0, 90), date(2024, 1, 9),
         [](Board& b) { env_with(b, {}, "fs1=name:fs1\tver:0x2b070046\tsize:1\tdate:0x07e8010a "); }, -16,
         "The time of update_firmware[2024.1.9] < cur_firmware[2024.1.10]\n"},
        {"downgrade of running fs2", ver(43, 7, 0, 90), date(2024, 1, 9),
         [](Board& b) {
             // The board now runs from fs2, whose record is newer than the package. The default
             // fs1 record is older, so only the running partition's date can make this case fail.
             env_with(b, {"fs2=name:fs2\tver:0x2b070046\tsize:1\tdate:0x07e8010a "});
             b.set_cmdline("ubi.mtd=fs2");
         },
         -16, "The time of update_firmware[2024.1.9] < cur_firmware[2024.1.10]\n"},
        {"marker link ignored", ver(43, 7, 0, 90), date(2024, 1, 9),
         [](Board& b) {
             env_with(b, {}, "fs1=name:fs1\tver:0x2b070046\tsize:1\tdate:0x07e8010a ");
             // A symbolic link at /tmp/updbg pointing to an ordinary file does not lift the
             // downgrade rule, unlike the root-owned marker in the test below.
             b.write_file("/tmp/real", "");
             symlink(b.path("/tmp/real").c_str(), b.path("/tmp/updbg").c_str());
         },
         -16, "The time of update_firmware[2024.1.9] < cur_firmware[2024.1.10]\n"},
        {"series", ver(44, 7, 0, 90), d, nullptr, -15, "CPU not match firmware, update exit.\n"},
        {"series of fs2", ver(44, 7, 0, 90), d,
         [](Board& b) { env_with(b, {"fs2=name:fs2\tver:0x2c070046\tsize:1\tdate:0x00000000 "}); }, 0, ""},
        {"flash chip 03-31", ver(43, 7, 0, 77), date(2021, 3, 31), [](Board& b) { env_with(b, {"flashtype=MX35LF1G24AD"}); },
         -15, "new flash, date[2021, 3, 31], version must >= XX.7.0.77-r7"},
        {"flash chip 04-01", ver(43, 7, 0, 77), date(2021, 4, 1), [](Board& b) { env_with(b, {"flashtype=MX35LF1G24AD"}); },
         0, ""},
        {"flash chip old", ver(43, 7, 0, 76), d, [](Board& b) { env_with(b, {"flashtype=MX35LF1G24AD"}); }, -15,
         "new flash, date[2024, 5, 26], version must >= XX.7.0.77-r7"},
        {"new phy", ver(43, 7, 0, 57), d, [](Board& b) { b.write_file("/dev/mem", "phyid 0x1c\n"); }, -16,
         "PHY_8211  version must >= 7.0.58\n"},
        {"phy not ready", ver(43, 7, 0, 57), d, [](Board& b) { b.write_file("/dev/mem", "busy forever\n"); }, -16,
         "PHY_8211  version must >= 7.0.58\n"},
        {"old phy", ver(43, 7, 0, 57), d, [](Board& b) { b.write_file("/dev/mem", "phyid 0x4d\n"); }, 0, ""},
        {"codec", ver(43, 7, 0, 57), d, [](Board& b) { b.write_file("/tmp/codec_type", "codec_external_8822"); }, -16,
         "external codec 8822  version must >= 7.0.58\n"},
        {"codec newline", ver(43, 7, 0, 57), d,
         [](Board& b) { b.write_file("/tmp/codec_type", "codec_external_8822\n"); }, 0, ""},
        {"codec empty", ver(43, 7, 0, 57), d, [](Board& b) { b.write_file("/tmp/codec_type", ""); }, -16,
         "external codec 8822  version must >= 7.0.58\n"},
        {"GroupA", ver(43, 7, 0, 65), d, chip(product({{11, 'K'}})), -16, "GroupA, version must >= XX.7.0.66\n"},
        {"GroupD", ver(43, 7, 0, 72), d, chip(product({{11, 'S'}})), -16,
         "GroupD can not support version < XX.7.0.73\n"},
        {"ModelG", ver(43, 7, 0, 69), d, chip(product({{3, '5'}, {4, '3'}, {6, '7'}, {7, '4'}})), -16,
         "ModelG can not support version < XX.7.0.70\n"},
        {"AF lens 75", ver(43, 7, 0, 75), d, chip(product({{16, 'W'}})), -16,
         "AF lens(12X/23X/30X/36X/42X) can not use version 75\n"},
        {"AF lens 74", ver(43, 7, 0, 74), d, chip(product({{16, 'W'}})), 0, ""},
        {"AF lens 76", ver(43, 7, 0, 76), d, chip(product({{16, 'W'}})), 0, ""},
        {"GroupI", ver(43, 7, 0, 77), d, chip(product({{16, 'X'}})), -16, "GroupI(20X) version must >= 78 \n\n"},
        {"GroupJ 11-30", ver(43, 7, 0, 79), date(2021, 11, 30), chip(product({{13, '6'}})), -16,
         "GroupJ V3.1(GD+(-5)), date[2021, 11, 30], version must >= XX.7.0.79-r7"},
        {"GroupJ 12-01", ver(43, 7, 0, 79), date(2021, 12, 1), chip(product({{13, '6'}})), 0, ""},
        {"engine refused", ver(43, 7, 0, 90), d, chip(product({{19, '4'}, {26, '2'}, {27, 'A'}})), -1,
         "Firmware Update AI Failed!\n"},
        {"code unreadable", ver(43, 7, 0, 90), d,
         [](Board& b) {
             // Every byte of this register device reads 'Q', and neither environment copy can be
             // erased. Under this setup the check returns -19 with the chipinfo message.
             Bytes regs(256, 'Q');
             b.write_bytes("/dev/i2c-3", regs);
             b.set_fail("env1", "erase");
             b.set_fail("env2", "erase");
         },
         -19, "Can't read chipinfo.\n"},
    };
    // Each case gets a fresh Board, so no file or environment change carries over from one case
    // into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board b;
        env_with(b, {});
        // A sensor without a rule of its own, unless the case says otherwise.
        b.write_file("/tmp/sensor_type", "gc2053\n");
        // Setups run after the defaults. A setup that calls env_with replaces the default
        // environment, and a sensor setup replaces the gc2053 file.
        if (c.setup)
            c.setup(b);
        // Writes a single-slot package of 2048 pattern bytes carrying the case's version and date.
        // It is written after setup so no setup can overwrite it.
        b.write_bytes("/dev/shm/updateFM.bin", make_package({{UPFW_SLOT_FS, pattern(2048, 1), c.version, c.date}}));
        // Loaded after the setup so the check sees the case's chipinfo, flashtype and fs records.
        ASSERT_EQ(env_load(), 0);
        char msg[COMPAT_MSG_LEN];
        CaptureStdout();
        CaptureStderr();
        EXPECT_EQ(check_update_compatibility("/dev/shm/updateFM.bin", msg), c.result);
        std::string out = GetCapturedStdout(), err = GetCapturedStderr();
        // Success cases expect the buffer to hold the empty string.
        EXPECT_EQ(std::string(msg), c.message);
        if (c.result != 0) {
            // Reported with the system error printer.
            EXPECT_NE(err.find(std::string(c.message) + ": "), std::string::npos) << err;
        }
        // Releases the loaded environment so the next iteration's env_load reads the new board.
        env_release();
    }
}

TEST(Compatibility, RootOwnedDebugMarkerLiftsTheDowngradeRule)
{
    Board b;
    env_with(b, {}, "fs1=name:fs1\tver:0x2b070046\tsize:1\tdate:0x07e8010a ");
    // Same installed record and package as the "downgrade" case; only the marker file under
    // /mnt/nand2 differs.
    b.write_file("/mnt/nand2/updbg", "");
    b.write_bytes("/dev/shm/updateFM.bin", make_package({{UPFW_SLOT_FS, pattern(2048, 1), ver(43, 7, 0, 90),
                                                          date(2024, 1, 9)}}));
    ASSERT_EQ(env_load(), 0);
    char msg[COMPAT_MSG_LEN];
    CaptureStdout();
    CaptureStderr();
    int rc = check_update_compatibility("/dev/shm/updateFM.bin", msg);
    // Output is captured only to keep it off the console; its text is not checked here.
    GetCapturedStdout();
    GetCapturedStderr();
    // The marker counts only when root owns it, so the result depends on who runs the test.
    EXPECT_EQ(rc, getuid() == 0 ? 0 : -16);
    env_release();
}

TEST(Compatibility, UnreadablePackage)
{
    Board b;
    // The environment loads from the fresh board's default images even though no package file
    // exists.
    ASSERT_EQ(env_load(), 0);
    char msg[COMPAT_MSG_LEN];
    CaptureStderr();
    // A missing file returns -1. stderr holds the buffer text followed by the ENOENT description,
    // in the form the system error printer writes.
    EXPECT_EQ(check_update_compatibility("/dev/shm/none.bin", msg), -1);
    EXPECT_EQ(GetCapturedStderr(), "open output imager!\n: No such file or directory\n");
    EXPECT_STREQ(msg, "open output imager!\n");
    // A 100-byte file of zeros opens but fails at the read step. It also returns -1, with a
    // different buffer text.
    b.write_bytes("/dev/shm/short.bin", Bytes(100, 0));
    CaptureStderr();
    EXPECT_EQ(check_update_compatibility("/dev/shm/short.bin", msg), -1);
    GetCapturedStderr();
    EXPECT_STREQ(msg, "read output imager\n");
    env_release();
}
