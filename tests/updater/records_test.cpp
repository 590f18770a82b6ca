// Firmware records, partition table, running slot and boot-slot switch.
#include "fw_env.h"
#include "fw_records.h"
#include "sim_board.h"

#include <gtest/gtest.h>

using namespace simboard;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

// Each test gets a fresh Board and a loaded environment, and with_env swaps in a different
// environment mid-test.
struct RecordsTest : testing::Test {
    Board board;

    void SetUp() override { ASSERT_EQ(env_load(), 0); }
    void TearDown() override { env_release(); }

    // The old environment is released first. The same entries then go to both copies before
    // reloading, so the outcome does not depend on which copy is read.
    void with_env(const std::vector<std::string>& entries)
    {
        env_release();
        EnvCopy c;
        c.entries = entries;
        board.write_env(0, c);
        board.write_env(1, c);
        ASSERT_EQ(env_load(), 0);
    }
};

}  // namespace

TEST_F(RecordsTest, RecordTextRoundTrips)
{
    // Fields in order are name, size, version and date. ver(43,7,0,80) packs one byte per part
    // into 0x2b070050, and date(2024,12,3) packs year, month and day into 0x07e80c03.
    fw_record r = {"fs2", 0x123456, ver(43, 7, 0, 80), date(2024, 12, 3)};
    ASSERT_EQ(set_firmware_record(&r), 0);
    const std::string text = board.env_map(0)["fs2"];
    // The text form is tab-separated fields with hex version and date, a decimal size (0x123456 is
    // 1193046), and one trailing space.
    EXPECT_EQ(text, "name:fs2\tver:0x2b070050\tsize:1193046\tdate:0x07e80c03 ");
    part_table t;
    ASSERT_EQ(flprog_get_part_table(&t), 0);
    const fw_record& back = t.rec[PART_FS2];
    EXPECT_STREQ(back.name, "fs2");
    EXPECT_EQ(back.size, r.size);
    EXPECT_EQ(back.version, r.version);
    EXPECT_EQ(back.date, r.date);
    // Storing the parsed record again must give identical text.
    ASSERT_EQ(set_firmware_record(&back), 0);
    EXPECT_EQ(board.env_map(0)["fs2"], text);
    // Absent records are all zero; the boot texts are copied whole.
    EXPECT_STREQ(t.rec[PART_KER2].name, "");
    EXPECT_EQ(t.rec[PART_KER2].version, 0u);
    EXPECT_STREQ(t.bootargs, kBootargs);
    EXPECT_STREQ(t.bootcmd, kBootcmd);
}

TEST_F(RecordsTest, MalformedRecordsAndLongTexts)
{
    struct Case {
        const char* text;
        const char* name;
        uint32_t version, size;
    };
    // Missing fields stay zero, and text without any field gives an empty record. A 32-character
    // name voids the whole record, while a 31-character name is kept with its other fields.
    const Case cases[] = {
        {"name:ker1\tver:0x00000002", "ker1", 2, 0},
        {"garbage", "", 0, 0},
        // 32 characters: invalid as a whole; 31 fit.
        {"name:abcdefghijklmnopqrstuvwxyz012345\tver:0x00000002\tsize:5\tdate:0x00000001 ", "", 0, 0},
        {"name:abcdefghijklmnopqrstuvwxyz01234\tver:0x00000002\tsize:5", "abcdefghijklmnopqrstuvwxyz01234", 2, 5},
    };
    for (const Case& c : cases) {
        // r starts uninitialised, so the checks also show that parsing sets name, version and size
        // even when the text is rejected.
        fw_record r;
        parse_firmware_record(c.text, &r);
        EXPECT_STREQ(r.name, c.name) << c.text;
        EXPECT_EQ(r.version, c.version) << c.text;
        EXPECT_EQ(r.size, c.size) << c.text;
    }

    // 512 characters fit; 513 are refused, never cut.
    with_env({"bootargs=" + std::string(512, 'a'), "bootcmd=" + std::string(513, 'b')});
    part_table t;
    CaptureStderr();
    EXPECT_EQ(flprog_get_part_table(&t), -1);
    EXPECT_EQ(GetCapturedStderr(), "bootcmd is too long (513 characters, at most 512)\n");
    EXPECT_EQ(std::string(t.bootargs), std::string(512, 'a'));
    EXPECT_STREQ(t.bootcmd, "");

    // An all-zero record is refused, and no entry with an empty key appears.
    fw_record unnamed = {};
    CaptureStderr();
    EXPECT_EQ(set_firmware_record(&unnamed), -1);
    GetCapturedStderr();
    EXPECT_EQ(board.env_map(0).count(""), 0u);
    // The name ends at its first byte whatever follows; one character is a name.
    fw_record emptied = {"ab", 2, 1, 3};
    emptied.name[0] = '\0';
    CaptureStderr();
    EXPECT_EQ(set_firmware_record(&emptied), -1);
    EXPECT_EQ(GetCapturedStderr(), "set_firmware_record: record has no valid name\n");
    EXPECT_EQ(board.env_map(0).count(""), 0u);
    fw_record single = {"x", 2, 1, 3};
    ASSERT_EQ(set_firmware_record(&single), 0);
    // The fields are name, size, version and date, so this stores version 1 and size 2 under the
    // one-letter key.
    EXPECT_EQ(board.env_map(0)["x"], "name:x\tver:0x00000001\tsize:2\tdate:0x00000003 ");
}

TEST_F(RecordsTest, AllRecordsStoreOnlyTheirOwnNames)
{
    // Only the ker2 slot is named correctly. The fs2 slot holds "fs1", and every other slot is
    // zeroed.
    fw_record table[FW_PART_COUNT] = {};
    snprintf(table[PART_KER2].name, FW_NAME_LEN, "ker2");
    table[PART_KER2].version = 7;
    snprintf(table[PART_FS2].name, FW_NAME_LEN, "fs1");  // wrong place: skipped
    ASSERT_EQ(set_all_firmware_records(table), 0);
    auto env = board.env_map(0);
    EXPECT_EQ(env["ker2"], "name:ker2\tver:0x00000007\tsize:0\tdate:0x00000000 ");
    EXPECT_EQ(env.count("fs2"), 0u);
    // fs1 keeps the value already in the environment, so the misplaced record did not overwrite
    // it.
    EXPECT_EQ(env["fs1"], "name:fs1\tver:0x2b070046\tsize:2097152\tdate:0x07e8010a ");

    char name[FW_NAME_LEN];
    // Index 10 gives "lorawanns", while 11 returns -1.
    EXPECT_EQ(get_record_name(10, name), 0);
    EXPECT_STREQ(name, "lorawanns");
    EXPECT_EQ(get_record_name(11, name), -1);
}

TEST_F(RecordsTest, MtdDevicesComeFromProcMtd)
{
    // "../x" is not a plain mtdN name, so fs1 gets only the "/dev/" prefix. ker1 is not listed at
    // all.
    board.write_file("/proc/mtd",
                     "dev:    size   erasesize  name\n"
                     "mtd0: 00080000 00020000 \"uboot\"\n"
                     "mtd4: 00100000 00020000 \"ker2\"\n"
                     "../x: 00100000 00020000 \"fs1\"\n"
                     "mtd12: 00100000 00020000 \"fs2\"\n");
    mtd_part parts[FW_PART_COUNT];
    ASSERT_EQ(get_mtd_info(parts), 0);
    EXPECT_STREQ(parts[PART_UBOOT].device, "/dev/mtd0");
    EXPECT_STREQ(parts[PART_KER2].device, "/dev/mtd4");
    EXPECT_STREQ(parts[PART_FS2].device, "/dev/mtd12");
    EXPECT_STREQ(parts[PART_FS1].device, "/dev/");  // not a plain MTD device name
    EXPECT_STREQ(parts[PART_KER1].device, "/dev/");  // not listed
    // The partition name comes from the table even when /proc/mtd does not list the partition.
    EXPECT_STREQ(parts[PART_KER1].name, "ker1");

    std::remove(board.path("/proc/mtd").c_str());
    CaptureStderr();
    EXPECT_EQ(get_mtd_info(parts), -1);
    EXPECT_EQ(GetCapturedStderr(), "popen /proc/mtd: No such file or directory\n");
}

TEST_F(RecordsTest, RunningSlotFromTheKernelCommandLine)
{
    struct Case {
        const char* cmdline;
        int slot;
    };
    // The slot follows ubi.mtd=fsN. When both fs1 and fs2 appear the result is 1, and an nfs root
    // without ubi.mtd gives -1.
    const Case cases[] = {
        {"console=ttyAMA0 ubi.mtd=fs1 root=ubi0:rootfs", 1},
        {"ubi.mtd=fs2 root=ubi0:rootfs", 2},
        {"ubi.mtd=fs2 ubi.mtd=fs1", 1},
        {"root=/dev/nfs nfsroot=1.2.3.4:/x", -1},
    };
    for (const Case& c : cases) {
        board.set_cmdline(c.cmdline);
        EXPECT_EQ(get_running_slot(), c.slot) << c.cmdline;
    }
    // A missing /proc/cmdline also gives -1 and reports the errno text.
    std::remove(board.path("/proc/cmdline").c_str());
    CaptureStderr();
    EXPECT_EQ(get_running_slot(), -1);
    EXPECT_EQ(GetCapturedStderr(), "open /proc/cmdline: No such file or directory\n");
}

TEST_F(RecordsTest, ListingsMarkTheCurrentAndNetworkSlots)
{
    // bootargs names fs2 and bootcmd names ker2, so those records are marked current.
    with_env({
        "bootargs=mem=256M ubi.mtd=fs2 root=ubi0:rootfs",
        "bootcmd=nand read 0x82000000 ker2 0x400000",
        "fs1=name:fs1\tver:0x2b070046\tsize:2048\tdate:0x07e8010a ",
        "fs2=name:fs2\tver:0x2b070050\tsize:4096\tdate:0x07e8051a ",
        "ker2=name:ker2\tver:0x00000000\tsize:1024\tdate:0x07e8051a ",
    });
    CaptureStdout();
    print_version_info();
    // Only the fs records are listed, with sizes in K (2048 is 2 K) and dates split out of
    // 0x07e8010a as 2024/1/10.
    EXPECT_EQ(GetCapturedStdout(), "Oberlund update version: 0.1.0.1\n"
                                   "fs1:\n\tversion = 43.7.0.70\n\tsize    = 2 K\n\tdate    = 2024/1/10\n"
                                   "fs2:(current)\n\tversion = 43.7.0.80\n\tsize    = 4 K\n\tdate    = 2024/5/26\n");
    CaptureStdout();
    show_firmware_table();
    // This listing also includes ker2, prints each size in hex beside the K figure, and starts
    // with a different version banner.
    EXPECT_EQ(GetCapturedStdout(),
              "Oberlund update version: 1.0.1 \n"
              "ker2:(current)\n\tversion = 0.0.0.0\n\tsize    = 0x00000400 (1 K)\n\tdate    = 2024/5/26\n"
              "fs1:\n\tversion = 43.7.0.70\n\tsize    = 0x00000800 (2 K)\n\tdate    = 2024/1/10\n"
              "fs2:(current)\n\tversion = 43.7.0.80\n\tsize    = 0x00001000 (4 K)\n\tdate    = 2024/5/26\n");

    // With an nfs root no slot is current, and both fs records are marked (nfs).
    with_env({
        "bootargs=root=/dev/nfs nfsroot=1.2.3.4:/x",
        "fs1=name:fs1\tver:0x00000001\tsize:1\tdate:0x00000000 ",
        "fs2=name:fs2\tver:0x00000001\tsize:1\tdate:0x00000000 ",
    });
    CaptureStdout();
    print_version_info();
    std::string out = GetCapturedStdout();
    EXPECT_NE(out.find("fs1:(nfs)\n"), std::string::npos);
    EXPECT_NE(out.find("fs2:(nfs)\n"), std::string::npos);
}

TEST_F(RecordsTest, ShowSystemInfoPrintsTableMtdAndEnvironment)
{
    CaptureStdout();
    // The /proc/mtd listing follows the table, and the environment follows that, where bootdelay=1
    // appears.
    EXPECT_EQ(show_system_info(), 0);
    std::string out = GetCapturedStdout();
    EXPECT_NE(out.find("\nMore details:\n\nMtd information: \ndev:    size   erasesize  name\nmtd0: "),
              std::string::npos);
    EXPECT_NE(out.find("\nbootdelay=1\n"), std::string::npos);
    // With the environment released, printing it fails and the call returns a negative value.
    env_release();
    CaptureStdout();
    CaptureStderr();
    EXPECT_LT(show_system_info(), 0);
    GetCapturedStdout();
    EXPECT_NE(GetCapturedStderr().find("hs_printenv faild!\n"), std::string::npos);
}

TEST_F(RecordsTest, SwitchingSlotsRewritesTheDigitsAndReboots)
{
    CaptureStdout();
    // Switching to 2 rewrites the slot digit in both bootcmd and bootargs.
    EXPECT_EQ(switch_system(2), 0);
    EXPECT_EQ(GetCapturedStdout(), "\tFilesys will switch to fs2 after reboot!\n");
    auto env = board.env_map(0);
    EXPECT_EQ(env["bootcmd"], "nand read 0x82000000 ker2 0x400000; bootm 0x82000000");
    EXPECT_EQ(env["bootargs"],
              "mem=256M console=ttyAMA0,115200 ubi.mtd=fs2 root=ubi0:rootfs rw rootfstype=ubifs init=/linuxrc");
    // Both environment copies end up identical.
    EXPECT_EQ(board.env_map(1), env);
    // The reboot command runs after a 3-second sleep.
    EXPECT_EQ(board.command_log(), "/sbin/reboot\n");
    EXPECT_EQ(board.sleep_log(), "sleep 3\n");
}

TEST_F(RecordsTest, SlotSwitchEdgeCases)
{
    CaptureStderr();
    // Only 1 and 2 are accepted.
    EXPECT_EQ(switch_system(3), -1);
    EXPECT_EQ(GetCapturedStderr(), "Unknown fs index, please choose 1 or 2\n");

    // No "=fs" digit: the default bootargs gets the slot; the first "ker" with a digit is used.
    with_env({"bootargs=root=/dev/nfs fs=x =fs", "bootcmd=kernel=1 ker1"});
    ASSERT_EQ(set_boot_slot(2), 0);
    auto env = board.env_map(0);
    EXPECT_EQ(env["bootargs"],
              "mem=256M console=ttyAMA0,115200 ubi.mtd=fs2 root=ubi0:rootfs rw rootfstype=ubifs init=/linuxrc");
    EXPECT_EQ(env["bootcmd"], "kernel=1 ker2");

    // No kernel slot: nothing stored, no reboot, no message from switch_system.
    with_env({"bootargs=ubi.mtd=fs1", "bootcmd=bootm"});
    const Bytes before = board.read_bytes("/dev/mtd1");
    CaptureStdout();
    CaptureStderr();
    EXPECT_EQ(switch_system(1), -1);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(GetCapturedStderr(), "Can't find kernel partition!\n");
    // /dev/mtd1, the command log and the sleep log are all unchanged, so nothing was stored and no
    // reboot was started.
    EXPECT_EQ(board.read_bytes("/dev/mtd1"), before);
    EXPECT_EQ(board.command_log(), "");
    EXPECT_EQ(board.sleep_log(), "");
}

TEST_F(RecordsTest, MemorySizeInBootargs)
{
    // The size goes first in bootargs, written as mem=<N>M.
    ASSERT_EQ(set_mem_size(148), 0);
    EXPECT_EQ(board.env_map(0)["bootargs"].substr(0, 9), "mem=148M ");
    // A request of 64 is stored as 128M.
    ASSERT_EQ(set_mem_size(64), 0);
    EXPECT_EQ(board.env_map(0)["bootargs"].substr(0, 9), "mem=128M ");
    // With the existing value mem=2, the rewrite fails with -1 and an error message.
    with_env({"bootargs=console=ttyAMA0 mem=2"});
    CaptureStderr();
    EXPECT_EQ(set_mem_size(256), -1);
    EXPECT_EQ(GetCapturedStderr(), "unknow memory of env!\n");
}
