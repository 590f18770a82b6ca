// The whole program on the simulated board: update_sim runs as a process with
// a clean environment and a fresh board folder per case.
#include "sim_board.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

using namespace simboard;

namespace {

// Block size used to slice partition contents; the boot loader image is exactly one such block,
// 131072 bytes, the size its stored record shows.
constexpr uint32_t kBlock = 128 * 1024;

// Runs the updater as a separate process with the program path as argv[0] and an environment
// holding only UPDATE_SIM_ROOT, so nothing from the test's own environment reaches it.
RunResult update(const Board& b, const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {UPDATE_SIM_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, {"UPDATE_SIM_ROOT=" + b.root()});
}

struct Log {
    std::string code, message;
};

// The result log is a 512-byte record: the code text starts at offset 0 and the message at offset
// 256, each read up to its first zero byte. Any other size, such as the 5-byte text some tests
// leave before a run, yields a "<size N>" code so a stale log fails with a readable value.
Log result_log(const Board& b)
{
    Bytes raw = b.read_bytes("/mnt/nand/upfw.log");
    if (raw.size() != 512)
        return {"<size " + std::to_string(raw.size()) + ">", ""};
    Log l;
    l.code = std::string(reinterpret_cast<const char*>(raw.data()));
    l.message = std::string(reinterpret_cast<const char*>(raw.data() + 256));
    return l;
}

// The environment as the system's own reader sees it.
std::map<std::string, std::string> printenv(const Board& b)
{
    // Reads the environment with fw_printenv and the board's config file rather than the updater's
    // own reader, with only PATH set.
    RunResult r = run({"/usr/bin/fw_printenv", "-c", b.fw_env_config()}, {"PATH=/usr/bin:/bin"});
    std::map<std::string, std::string> m;
    size_t pos = 0;
    // Only the first '=' separates name and value, so a value holding '=' stays whole; lines
    // without '=' are skipped, and a last line with no newline is still taken.
    while (pos < r.out.size()) {
        size_t nl = r.out.find('\n', pos);
        std::string line = r.out.substr(pos, nl - pos);
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            m[line.substr(0, eq)] = line.substr(eq + 1);
        pos = nl == std::string::npos ? r.out.size() : nl + 1;
    }
    return m;
}

// Partition contents with the bad blocks left out.
Bytes good_bytes(const Board& b, const std::string& part, const std::vector<uint32_t>& bad = {})
{
    // Keeps every 128 KiB block whose index is not in bad; e.g. bad = {0} drops the first block,
    // so data written past a bad first block lines up at offset 0.
    Bytes all = b.read_bytes(b.mtd(part)), good;
    for (size_t blk = 0; blk * kBlock < all.size(); ++blk)
        if (std::find(bad.begin(), bad.end(), blk) == bad.end())
            good.insert(good.end(), all.begin() + blk * kBlock, all.begin() + (blk + 1) * kBlock);
    return good;
}

bool starts_with(const Bytes& data, const Bytes& prefix)
{
    // Partitions are larger than the images, so only the leading bytes are compared.
    return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

size_t count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // The search restarts one character after each match, so overlapping matches count: "aa"
    // occurs twice in "aaa".
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        ++n;
    return n;
}

// Contents of each image in a healthy install: boot loader one block, kernel 200 KiB, file system
// 300 KiB, tool image 4 KiB.
struct Install {
    Bytes bld = pattern(kBlock, 11);
    Bytes ker = pattern(200 * 1024, 12);
    Bytes fs = pattern(300 * 1024, 13);
    Bytes tool = pattern(4096, 14);

    // bad_fs_crc marks the file-system image's CRC bad, with_kernel false leaves the kernel out,
    // and bld_version sets the boot loader's version for the write-or-skip choice; the kernel,
    // when present, is the last image in the package.
    Bytes package(bool bad_fs_crc = false, bool with_kernel = true, uint32_t bld_version = ver(43, 2, 5, 29)) const
    {
        // Built apart so that its bad_crc flag can be set before it joins the list.
        Image fsimg(UPFW_SLOT_FS_INDEX, fs, ver(43, 7, 0, 80), date(2024, 5, 26));
        fsimg.bad_crc = bad_fs_crc;
        std::vector<Image> images = {
            {1, bld, bld_version, date(2024, 5, 26)},
            fsimg,
            {4, tool, ver(0, 0, 1, 0), date(2024, 5, 26)},
            {5, pattern(kBlock, 15), ver(43, 2, 4, 29), date(2024, 5, 26)},  // other memory class
        };
        if (with_kernel)
            images.push_back({2, ker, ver(43, 2, 0, 14), date(2024, 5, 26)});
        return make_package(images);
    }
    // Used in package() above; member functions see members declared later in the class.
    static constexpr int UPFW_SLOT_FS_INDEX = 3;
};

}  // namespace

TEST(UpdateSim, InstallsIntoTheInactiveSlot)
{
    Board b;
    Install in;
    b.write_bytes("/dev/shm/updateFM.bin", in.package());
    // Text left by an earlier run; the run must replace it with a fresh 512-byte record.
    b.write_file("/mnt/nand/upfw.log", "1038\n");  // an earlier run's log
    RunResult r = update(b, {"-u"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // rfind equal to find means at most one occurrence; with the next check, exactly one.
    EXPECT_EQ(r.err.rfind("Has update, update again!"), r.err.find("Has update, update again!"));
    EXPECT_NE(r.err.find("Has update, update again!"), std::string::npos);
    Log log = result_log(b);
    EXPECT_EQ(log.code, "0\n");
    EXPECT_EQ(log.message, "update success!\n");
    EXPECT_NE(r.out.find("Begin update /dev/shm/updateFM.bin \n"), std::string::npos);

    // New images land in ker2, fs2 and the uboot partition; the tool image becomes a plain file
    // under /mnt/nand/tlq2.
    EXPECT_TRUE(starts_with(b.read_bytes(b.mtd("ker2")), in.ker));
    EXPECT_TRUE(starts_with(b.read_bytes(b.mtd("fs2")), in.fs));
    EXPECT_TRUE(starts_with(b.read_bytes(b.mtd("uboot")), in.bld));
    EXPECT_EQ(b.read_bytes("/mnt/nand/tlq2/TLQ_config.bin"), in.tool);
    // The running slot is untouched; boot loader, kernel, file system in that order; no reboot.
    EXPECT_EQ(b.read_bytes(b.mtd("ker1")), Bytes(1024 * 1024, 0xFF));
    EXPECT_EQ(b.command_log(), "/usr/sbin/flash_erase /dev/mtd0 0 0\n"
                               "/usr/sbin/flash_erase /dev/mtd4 0 0\n"
                               "/usr/sbin/flash_erase /dev/mtd6 0 0\n");

    auto env = printenv(b);
    EXPECT_EQ(env["bootargs"],
              "mem=256M console=ttyAMA0,115200 ubi.mtd=fs2 root=ubi0:rootfs rw rootfstype=ubifs init=/linuxrc");
    EXPECT_EQ(env["bootcmd"], "nand read 0x82000000 ker2 0x400000; bootm 0x82000000");
    // Record fields trace from the package: ver(43, 2, 0, 14) gives 0x2b02000e (43 = 0x2b, 14 =
    // 0x0e), 200 * 1024 gives 204800, and date(2024, 5, 26) gives 0x07e8051a (2024 = 0x7e8, 26 =
    // 0x1a).
    EXPECT_EQ(env["ker2"], "name:ker2\tver:0x2b02000e\tsize:204800\tdate:0x07e8051a ");
    EXPECT_EQ(env["fs2"], "name:fs2\tver:0x2b070050\tsize:307200\tdate:0x07e8051a ");
    EXPECT_EQ(env["uboot"], "name:uboot\tver:0x2b02051d\tsize:131072\tdate:0x07e8051a ");
    // The running slot's record keeps its earlier value, not the package's 0x2b070050 file-system
    // version.
    EXPECT_EQ(env["fs1"], "name:fs1\tver:0x2b070046\tsize:2097152\tdate:0x07e8010a ");
}

namespace {

// Number of the step of a healthy install that is the `kind` step on `path`.
long step_of(const Install& in, const std::string& kind, const std::string& path)
{
    // Runs a healthy install on a throwaway board with "count" so every operation is numbered into
    // the ops log, and returns the number of the first matching one; 0, with a test failure, if
    // none matches.
    Board b;
    b.write_bytes("/dev/shm/updateFM.bin", in.package());
    b.write_file("/power", "count\n");
    EXPECT_EQ(update(b, {"-u"}).status, 0);
    for (const Op& op : read_ops(b))
        if (op.kind == kind && op.path == path)
            return op.n;
    ADD_FAILURE() << "no step " << kind << " " << path;
    return 0;
}

}  // namespace

TEST(UpdateSim, FailuresGiveTheirCodesAndLogs)
{
    // The tool image's folder sync, after its rename.
    const long folder_sync = step_of(Install(), "fsync", "/mnt/nand/tlq2");
    // folder_sync is found once up front on a healthy run and fed to the last case, so exactly
    // that fsync fails.
    struct Case {
        const char* what;
        std::function<void(Board&)> setup;
        int variant;  // 1: bad fs CRC, 2: no kernel
        int status;
        const char* code;
        const char* message;
        const char* erased;  // expected command log
        const char* err = "";  // expected on standard error
    };
    // Exit status is the low byte of the logged code: -2 gives 254, -10 gives 246, and 1038
    // (0x40e) gives 14; the hex in each ErrCode message equals its decimal code, e.g. 2561 =
    // 0xa01. Cases that stop before any flash command expect an empty erase log.
    const Case cases[] = {
        {"read-back flips a bit", [](Board& b) { b.set_fail("fs2", "flip 1000"); }, 0, 14, "1038\n",
         "ErrCode(0x0000040e) \n",
         "/usr/sbin/flash_erase /dev/mtd0 0 0\n/usr/sbin/flash_erase /dev/mtd4 0 0\n"
         "/usr/sbin/flash_erase /dev/mtd6 0 0\n"},
        {"kernel erase fails", [](Board& b) { b.set_fail("ker2", "erase"); }, 0, 1, "2561\n",
         "ErrCode(0x00000a01) \n", "/usr/sbin/flash_erase /dev/mtd0 0 0\n/usr/sbin/flash_erase /dev/mtd4 0 0\n"},
        {"package CRC", nullptr, 1, 254, "-2\n", "verify update firmware faild!\n", ""},
        {"running fs2, bootargs fs1", [](Board& b) { b.set_cmdline("ubi.mtd=fs2"); }, 0, 246, "-10\n",
         "update filesys partition faild!\n", ""},
        {"fs2 too small", [](Board& b) { b.set_bad_blocks("fs2", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}); },
         0, 7, "3079\n", "ErrCode(0x00000c07) \n",
         "/usr/sbin/flash_erase /dev/mtd0 0 0\n/usr/sbin/flash_erase /dev/mtd4 0 0\n"},
        {"kernel read-back stops the update", [](Board& b) { b.set_fail("ker2", "flip 7"); }, 0, 14, "526\n",
         "ErrCode(0x0000020e) \n", "/usr/sbin/flash_erase /dev/mtd0 0 0\n/usr/sbin/flash_erase /dev/mtd4 0 0\n"},
        {"no kernel", nullptr, 2, 247, "-9\n", "update kernel partition faild!\n", ""},
        {"network root", [](Board& b) { b.set_cmdline("root=/dev/nfs"); }, 0, 246, "-10\n",
         "update filesys partition faild!\n", ""},
        {"tool image folder sync fails",
         [&](Board& b) { b.write_file("/power", "fail " + std::to_string(folder_sync) + "\n"); }, 0, 255, "-1\n",
         "update faild!\n", "", "fsync output folder: Input/output error\nRead tool failed!!!!: Input/output error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board b;
        Install in;
        if (c.setup)
            c.setup(b);
        // Taken after the faults are set up, so the snapshot holds the state the run starts from.
        const Bytes fs2_before = b.read_bytes(b.mtd("fs2"));
        b.write_bytes("/dev/shm/updateFM.bin", in.package(c.variant == 1, c.variant != 2));
        // The long option with an explicit path, where other tests rely on -u and its default
        // package path.
        RunResult r = update(b, {"--upfw", "/dev/shm/updateFM.bin"});
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        Log log = result_log(b);
        EXPECT_EQ(log.code, c.code);
        EXPECT_EQ(log.message, c.message);
        EXPECT_EQ(b.command_log(), c.erased);
        // An empty expected text is found at position 0, so cases without one pass this check.
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // The boot variables still name the running system.
        auto env = printenv(b);
        // Every failure, wherever it stops, must leave the boot variables at the board's defaults.
        EXPECT_EQ(env["bootargs"], kBootargs);
        EXPECT_EQ(env["bootcmd"], kBootcmd);
        // fs2 is compared only when no erase of mtd6 was logged; a case that reached that erase
        // has changed it.
        if (std::string(c.erased).find("mtd6") == std::string::npos) {
            EXPECT_EQ(b.read_bytes(b.mtd("fs2")), fs2_before);
        }
    }
}

// The tool image's folder is checked before anything is written: a link
// planted at the folder, or a folder someone else owns, ends the update with
// -1, and the file the link points at stays as it was.
TEST(UpdateSim, ToolImageFolderMustBeRootsOwnFolder)
{
    struct Case {
        const char* what;
        bool link;
        const char* err;
    };
    const Case cases[] = {
        {"link at the folder", true,
         "/mnt/nand/tlq2 is a symbolic link, not a folder\nRead tool failed!!!!: Too many levels of symbolic links\n"},
        {"folder of another user", false,
         "/mnt/nand/tlq2 is not owned by root\nRead tool failed!!!!: Operation not permitted\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Giving a folder to another user needs root, so the second case runs only as root.
        if (!c.link && getuid() != 0)
            continue;  // only root can give a folder away
        Board b;
        Install in;
        b.write_bytes("/dev/shm/updateFM.bin", in.package());
        // A 0600 file outside the tool folder, the one a followed link would overwrite.
        std::filesystem::create_directories(b.path("/tmp/elsewhere"));
        b.write_file("/tmp/elsewhere/TLQ_config.bin", "secret");
        chmod(b.path("/tmp/elsewhere/TLQ_config.bin").c_str(), 0600);
        if (c.link) {
            // The tool folder path becomes a link to that other folder.
            ASSERT_EQ(symlink(b.path("/tmp/elsewhere").c_str(), b.path("/mnt/nand/tlq2").c_str()), 0);
        } else {
            // Moves the real folder into place, then hands it to uid 1.
            std::filesystem::rename(b.path("/tmp/elsewhere"), b.path("/mnt/nand/tlq2"));
            ASSERT_EQ(chown(b.path("/mnt/nand/tlq2").c_str(), 1, 1), 0);
        }
        // With a link, the file behind it is at risk; otherwise the file inside the foreign
        // folder.
        const std::string victim = c.link ? "/tmp/elsewhere/TLQ_config.bin" : "/mnt/nand/tlq2/TLQ_config.bin";
        RunResult r = update(b, {"-u"});
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        Log log = result_log(b);
        EXPECT_EQ(log.code, "-1\n");
        EXPECT_EQ(log.message, "update faild!\n");
        // Unchanged content and mode show the file was neither written nor re-permissioned.
        EXPECT_EQ(b.read_file(victim), "secret");
        struct stat st;
        ASSERT_EQ(stat(b.path(victim).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        // No flash command ran, so the check came before any partition was written.
        EXPECT_EQ(b.command_log(), "");
        EXPECT_EQ(printenv(b)["bootargs"], kBootargs);
    }
}

// Whatever an interrupted or foreign run left at the tool image's temporary
// name never blocks an install: it is removed without following a link, or,
// a folder with something in it, stepped around. Only when every temporary
// name is taken so does the tool image fail, naming each, and the install
// with it, before any partition is written.
TEST(UpdateSim, LeftoverAtTheToolImagesTemporaryNameNeverBlocks)
{
    // The install tries this temporary name and then .1, .2 and .3 after it, four names in all, as
    // the checks below use.
    const std::string dir = "/mnt/nand/tlq2", tmp = dir + "/TLQ_config.bin.tmp";
    const std::string busy = ": Directory not empty\n";
    // A folder holding a file cannot be removed, so it keeps its name taken.
    auto full_folder = [&](Board& b, const std::string& at) {
        std::filesystem::create_directories(b.path(at));
        b.write_file(at + "/keep", "kept");
    };
    struct Case {
        const char* what;
        std::function<void(Board&)> leave;
        std::string err;  // lines about the leftovers
        std::vector<std::string> kept;  // leftovers still there afterwards
    };
    // Removable leftovers, links included, vanish silently; only a non-empty folder is reported
    // and kept, and the install moves on to the next name.
    const Case cases[] = {
        {"file", [&](Board& b) { b.write_file(tmp, "half of a copy"); }, "", {}},
        {"link to a file",
         [&](Board& b) { ASSERT_EQ(symlink(b.path("/tmp/target").c_str(), b.path(tmp).c_str()), 0); }, "", {}},
        {"link to a folder", [&](Board& b) { ASSERT_EQ(symlink(b.path("/tmp").c_str(), b.path(tmp).c_str()), 0); },
         "", {}},
        {"dangling link", [&](Board& b) { ASSERT_EQ(symlink("/no/such", b.path(tmp).c_str()), 0); }, "", {}},
        {"FIFO", [&](Board& b) { ASSERT_EQ(mkfifo(b.path(tmp).c_str(), 0600), 0); }, "", {}},
        {"empty folder", [&](Board& b) { std::filesystem::create_directories(b.path(tmp)); }, "", {}},
        {"folder with a file in it", [&](Board& b) { full_folder(b, tmp); }, "Cannot clear " + tmp + busy, {tmp}},
        {"full folder, then a file at the next name",
         [&](Board& b) {
             full_folder(b, tmp);
             b.write_file(tmp + ".1", "half of a copy");
         },
         "Cannot clear " + tmp + busy, {tmp}},
        {"full folders at the first three names",
         [&](Board& b) {
             for (const char* n : {"", ".1", ".2"})
                 full_folder(b, tmp + n);
         },
         "Cannot clear " + tmp + busy + "Cannot clear " + tmp + ".1" + busy + "Cannot clear " + tmp + ".2" + busy,
         {tmp, tmp + ".1", tmp + ".2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board b;
        Install in;
        b.write_bytes("/dev/shm/updateFM.bin", in.package());
        // The file a planted link points at; it must keep its content.
        b.write_file("/tmp/target", "not the tool image's");
        std::filesystem::create_directories(b.path(dir));
        // An old tool image is in place so the install has one to replace.
        b.write_file(dir + "/TLQ_config.bin", "old");
        c.leave(b);
        RunResult r = update(b, {"-u"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(result_log(b).message, "update success!\n");
        // Standard error must end with the lines about kept leftovers followed by the success
        // line.
        const std::string tail = c.err + "update success!\n";
        EXPECT_TRUE(r.err.size() >= tail.size() && r.err.compare(r.err.size() - tail.size(), tail.size(), tail) == 0)
            << r.err;
        // One "Cannot clear" line per kept leftover, none for removed ones.
        EXPECT_EQ(count(r.err, "Cannot clear"), c.kept.size()) << r.err;
        EXPECT_EQ(b.read_bytes(dir + "/TLQ_config.bin"), in.tool);
        EXPECT_EQ(b.read_file("/tmp/target"), "not the tool image's");
        // The link to /tmp was removed, not followed: /tmp is still a folder.
        EXPECT_TRUE(std::filesystem::is_directory(b.path("/tmp")));
        for (const std::string& k : c.kept)
            EXPECT_EQ(b.read_file(k + "/keep"), "kept") << k;
        // Every name not kept, .3 included, must be gone; symlink_status makes a leftover link
        // count as present even when it dangles.
        for (const char* n : {"", ".1", ".2", ".3"}) {
            const std::string t = tmp + n;
            if (std::find(c.kept.begin(), c.kept.end(), t) == c.kept.end()) {
                EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(b.path(t)))) << t;
            }
        }
    }

    // Every temporary name holds a folder with something in it.
    Board b;
    Install in;
    b.write_bytes("/dev/shm/updateFM.bin", in.package());
    std::filesystem::create_directories(b.path(dir));
    b.write_file(dir + "/TLQ_config.bin", "old");
    std::string err;
    // All four names are blocked, so each gets a line before the tool image gives up.
    for (const char* n : {"", ".1", ".2", ".3"}) {
        full_folder(b, tmp + n);
        err += "Cannot clear " + tmp + n + busy;
    }
    RunResult r = update(b, {"-u"});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find(err + "Read tool failed!!!!: Directory not empty\n"), std::string::npos) << r.err;
    EXPECT_EQ(result_log(b).code, "-1\n");
    EXPECT_EQ(result_log(b).message, "update faild!\n");
    // The old tool image is kept and no partition was written.
    EXPECT_EQ(b.read_file(dir + "/TLQ_config.bin"), "old");
    EXPECT_EQ(b.command_log(), "");
    EXPECT_EQ(printenv(b)["bootargs"], kBootargs);
}

TEST(UpdateSim, BootTextsAndBootLoaderPlan)
{
    struct Case {
        const char* bootargs;
        uint32_t bld_version;
        const char* stored;
        bool boot_loader_written;
    };
    const Case cases[] = {
        // A static address between two tokens disappears with its leading blank.
        {"mem=256M ubi.mtd=fs1 ip=10.0.0.5:10.0.0.1:255.0.0.0 root=ubi0:rootfs", ver(43, 2, 5, 20),
         "mem=256M ubi.mtd=fs2 root=ubi0:rootfs", true},
        // A trailing address token stays; an older boot loader is not written.
        {"mem=256M ubi.mtd=fs1 ip=dhcp", ver(43, 2, 5, 19), "mem=256M ubi.mtd=fs2 ip=dhcp", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bootargs);
        Board b;
        EnvCopy env;
        env.entries = Board::default_env();
        // Only bootargs is replaced; bootcmd keeps the default.
        env.entries[0] = std::string("bootargs=") + c.bootargs;
        b.write_env(0, env);
        b.write_env(1, env);
        Install in;
        b.write_bytes("/dev/shm/updateFM.bin", in.package(false, true, c.bld_version));
        RunResult r = update(b, {"-u"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(printenv(b)["bootargs"], c.stored);
        // The trailing blank keeps a longer device name starting with /dev/mtd0 from matching.
        EXPECT_EQ(b.command_log().find("/dev/mtd0 ") != std::string::npos, c.boot_loader_written);
    }
}

TEST(UpdateSim, OverlongBootTextEndsTheUpdateBeforeAnyFlashWrite)
{
    Board b;
    EnvCopy env;
    env.entries = Board::default_env();
    // kBootargs, a blank and enough 'q's make exactly 513 characters, one more than the 512 the
    // --bootargs option stores.
    std::string args = std::string(kBootargs) + " ";
    args += std::string(513 - args.size(), 'q');
    env.entries[0] = "bootargs=" + args;
    b.write_env(0, env);
    b.write_env(1, env);
    Install in;
    b.write_bytes("/dev/shm/updateFM.bin", in.package());
    RunResult r = update(b, {"-u"});
    // 252 is the low byte of the logged -4.
    EXPECT_EQ(r.status, 252) << r.out << r.err;
    Log log = result_log(b);
    EXPECT_EQ(log.code, "-4\n");
    EXPECT_EQ(log.message, "update ptb partition faild!\n");
    EXPECT_NE(r.err.find("flprog_get_part_table faild!\n"), std::string::npos);
    // No flash command ran, and the stored bootargs is still the overlong text.
    EXPECT_EQ(b.command_log(), "");
    EXPECT_EQ(printenv(b)["bootargs"], args);
}

TEST(UpdateSim, BadBlockInTheKernelPartitionIsSkipped)
{
    Board b;
    Install in;
    // Block 0 of ker2 is bad, so the kernel image starts one block later.
    b.set_bad_blocks("ker2", {0});
    b.write_bytes("/dev/shm/updateFM.bin", in.package());
    RunResult r = update(b, {"-u"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Once while writing, once while reading back; never per page.
    EXPECT_EQ(count(r.err, "Bad block at 0, 1 block(s) from 0 will be skipped\n"), 2u);
    EXPECT_EQ(count(r.err, "Bad block"), 2u);
    // Dropping block 0 lines the written data up with the image; the record's size stays the
    // image's 204800 bytes.
    EXPECT_TRUE(starts_with(good_bytes(b, "ker2", {0}), in.ker));
    EXPECT_EQ(printenv(b)["ker2"], "name:ker2\tver:0x2b02000e\tsize:204800\tdate:0x07e8051a ");
}

TEST(UpdateSim, VariableEditsWhileParsing)
{
    Board b;
    // One run with many setters, several values past their limits.
    RunResult r = update(b, {"--delay", "300", "--sn", std::string(40, 's'), "--bootargs", std::string(600, 'a'),
                             "--eth0_mac", "00:aa:bb:cc:dd:ee", "--wifi0_mask", "255.255.0.0", "--auto_boot", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto env = printenv(b);
    // 300 is stored as 44, i.e. 300 - 256, the value cut to one byte.
    EXPECT_EQ(env["bootdelay"], "44");
    // sn is cut to 32 characters and bootargs to 512.
    EXPECT_EQ(env["sn"], std::string(32, 's'));
    EXPECT_EQ(env["bootargs"], std::string(512, 'a'));
    EXPECT_EQ(env["ethaddr"], "00:aa:bb:cc:dd:ee");
    EXPECT_EQ(env["wifinm"], "255.255.0.0");
    // Setting variables alone writes no result log.
    EXPECT_FALSE(b.exists("/mnt/nand/upfw.log"));

    // -D takes hex: 0x10 is stored as 16; --pri_file sets bootfile, cut to 32 characters.
    r = update(b, {"-D", "0x10", "--pri_file", std::string(40, 'f')});
    ASSERT_EQ(r.status, 0) << r.err;
    env = printenv(b);
    EXPECT_EQ(env["bootdelay"], "16");
    EXPECT_EQ(env["bootfile"], std::string(32, 'f'));
}

TEST(UpdateSim, EachNetworkOptionSetsItsOwnVariable)
{
    // Given in the reverse of the option table's order, so that an option
    // that also set the next row's variable would overwrite a value already given.
    const struct {
        const char* option;
        const char* variable;
        const char* value;
    } rows[] = {
        {"--wifi0_gw", "wifigw", "10.9.0.1"},       {"--wifi0_mask", "wifinm", "255.255.255.0"},
        {"--wifi0_ip", "wifiip", "10.9.0.7"},       {"--wifi0_mac", "wifimac", "00:11:22:33:44:55"},
        {"--eth0_gw", "gateway", "10.1.0.1"},       {"--eth0_mask", "netmask", "255.255.0.0"},
        {"--eth0_ip", "ipaddr", "10.1.0.7"},        {"--eth0_mac", "ethaddr", "00:aa:bb:cc:dd:ee"},
        {"--serverip", "serverip", "10.0.0.9"},
    };
    std::vector<std::string> args;
    for (const auto& row : rows) {
        args.push_back(row.option);
        args.push_back(row.value);
    }
    Board b;
    RunResult r = update(b, args);
    ASSERT_EQ(r.status, 0) << r.err;
    auto env = printenv(b);
    // Each variable must hold its own row's value.
    for (const auto& row : rows)
        EXPECT_EQ(env[row.variable], row.value) << row.option;
}

TEST(UpdateSim, CommandLineErrors)
{
    {
        Board b;
        // Slot 3 is refused before any command runs.
        RunResult r = update(b, {"--system", "3"});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, "Unknown fs index, please choose 1 or 2\nswitch system faild.\n");
        // rfind(..., 0) == 0 tests that usage starts standard output.
        EXPECT_EQ(r.out.rfind("Usage:\n  update [OPTION] upfw_file \n  Writes to the specified MTD device.\n\n", 0), 0u);
        EXPECT_EQ(b.command_log(), "");
    }
    {
        // A setter that fails (the environment is nearly full) does not stop the later options.
        Board b;
        EnvCopy c;
        c.entries = Board::default_env();
        // "fill=" plus its value comes to 700 bytes less than 0x40000, which leaves room for the
        // short ipaddr and sn but not for a 500-character bootcmd.
        c.entries.push_back("fill=" + std::string(0x40000 - 5 - 700, 'x'));
        b.write_env(0, c);
        b.write_env(1, c);
        RunResult r = update(b, {"--bootcmd", std::string(500, 'c'), "--eth0_ip", "10.1.2.3", "-N", "SN1"});
        // One failed setter makes the exit 255 though the other options were applied.
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.err.find("update bootcmd failed. \n"), std::string::npos);
        // The failed option's help line is printed.
        EXPECT_NE(r.out.find("--bootcmd [str]\tUpdate Oberlund uboot bootcmd \n"), std::string::npos);
        auto env = printenv(b);
        EXPECT_EQ(env["ipaddr"], "10.1.2.3");
        EXPECT_EQ(env["sn"], "SN1");
        EXPECT_EQ(env["bootcmd"], kBootcmd);
    }
    {
        // An unknown option stops parsing at once.
        Board b;
        RunResult r = update(b, {"--bogus", "--sn", "X"});
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.err.find("Error: Unknow option\n"), std::string::npos);
        // sn was never stored.
        EXPECT_EQ(printenv(b).count("sn"), 0u);
    }
    {
        // A path that would have to be cut is refused.
        Board b;
        // "/dev/shm/" plus 120 'p's is 129 characters, over the 127 limit.
        RunResult r = update(b, {"-l", "/dev/shm/" + std::string(120, 'p')});
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.err.find("Error: package path longer than 127 characters\n"), std::string::npos);
        EXPECT_EQ(r.out.find("List upfw"), std::string::npos);
    }
    {
        // Without a loaded environment every edit fails cleanly.
        Board b;
        // With /dev/mtd2 gone the environment cannot be loaded, and the setter reports it.
        std::remove(b.path("/dev/mtd2").c_str());
        RunResult r = update(b, {"--sn", "X"});
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.err.find("## Error: environment not loaded\nupdate sn faild.\n"), std::string::npos);
    }
    {
        // The simulated board needs its folder.
        RunResult r = run({UPDATE_SIM_PROGRAM, "--help"}, {});
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.out, "");
    }
}

TEST(UpdateSim, HelpUsageAndShow)
{
    Board b;
    RunResult r = update(b, {"--help"});
    EXPECT_EQ(r.status, 0);
    // Help opens with the version line and then the usage.
    EXPECT_EQ(r.out.rfind("Oberlund update version: 0.1.0.1\nUsage:\n", 0), 0u);
    EXPECT_NE(r.out.find("\n-v --version\toutput version information and exit\n"), std::string::npos);
    EXPECT_NE(r.out.find("\n   --show\tShow Oberlund uboot information \n"), std::string::npos);
    EXPECT_NE(r.out.find("\n-S --system [id]\tSwitch Oberlund System\n"), std::string::npos);
    EXPECT_NE(r.out.find("\n   --wifi0_gw [ip]\tUpdate Oberlund uboot wifi0 gw \n\n"), std::string::npos);
    // The tab count pins the help text, so an added or lost tabbed line shows here.
    EXPECT_EQ(count(r.out, "\t"), 25u);
    // Help writes no result log.
    EXPECT_FALSE(b.exists("/mnt/nand/upfw.log"));

    r = update(b, {"--show"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Mtd information: \ndev:"), std::string::npos);
    EXPECT_NE(r.out.find("\nbootdelay=1\n"), std::string::npos);
}

TEST(UpdateSim, SwitchSystemReboots)
{
    Board b;
    RunResult r = update(b, {"-S", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The switch ends in a single reboot, with one 3-second sleep logged.
    EXPECT_EQ(b.command_log(), "/sbin/reboot\n");
    EXPECT_EQ(b.sleep_log(), "sleep 3\n");
    auto env = printenv(b);
    // Both boot texts now name the second slot.
    EXPECT_NE(env["bootargs"].find("ubi.mtd=fs2"), std::string::npos);
    EXPECT_NE(env["bootcmd"].find(" ker2 "), std::string::npos);
}

TEST(UpdateSim, CheckListAndAnalyseInOrder)
{
    Board b;
    Install in;
    Bytes pkg = make_package({{0, pattern(3000, 1), ver(0, 1, 0, 1), date(2024, 5, 26)},
                              {3, in.fs, ver(43, 7, 0, 80), date(2024, 5, 26)}});
    b.write_bytes("/dev/shm/p.bin", pkg);
    // With -l and -a together, positions in standard output show check, listing and analysis ran
    // in that order.
    RunResult r = update(b, {"-l", "-a", "/dev/shm/p.bin"});
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t check = r.out.find("==date:2024, 5, 26==\n"), list = r.out.find("List upfw /dev/shm/p.bin infomation.\n"),
                 analyse = r.out.find("Analysis image /dev/shm/p.bin \n");
    ASSERT_NE(check, std::string::npos);
    ASSERT_NE(list, std::string::npos);
    ASSERT_NE(analyse, std::string::npos);
    EXPECT_LT(check, list);
    EXPECT_LT(list, analyse);
    // Analysis extracts image 0 to /dev/shm/update.
    EXPECT_EQ(b.read_bytes("/dev/shm/update"), pattern(3000, 1));
    EXPECT_FALSE(b.exists("/mnt/nand/upfw.log"));
    EXPECT_EQ(b.command_log(), "");

    // A refused package logs the rule's code and message.
    b.write_file("/tmp/sensor_type", "imx327\n");
    b.write_bytes("/dev/shm/p.bin", make_package({{3, in.fs, ver(43, 7, 0, 64), date(2024, 5, 26)}}));
    r = update(b, {"-a", "/dev/shm/p.bin"});
    // 240 is the low byte of -16.
    EXPECT_EQ(r.status, 240);
    Log log = result_log(b);
    EXPECT_EQ(log.code, "-16\n");
    EXPECT_EQ(log.message, "imx327 Sensor version must >= 7.0.65\n");

    // The listing of a missing package fails without a log.
    std::remove(b.path("/mnt/nand/upfw.log").c_str());
    // The log was removed just before, so any log written by the failing listing would show.
    r = update(b, {"-l", "/dev/shm/none.bin"});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("List upfw /dev/shm/none.bin infomation failed!\n"), std::string::npos);
    EXPECT_FALSE(b.exists("/mnt/nand/upfw.log"));
}

TEST(UpdateSim, ProductCodeFromTheEeprom)
{
    Install in;
    // A package holding only a file-system image, enough for analysis.
    const Bytes pkg = make_package({{3, in.fs, ver(43, 7, 0, 80), date(2024, 5, 26)}});
    {
        // No EEPROM: the built-in default is used and never stored.
        Board b;
        b.write_bytes("/dev/shm/updateFM.bin", pkg);
        RunResult r = update(b, {"-a"});
        ASSERT_EQ(r.status, 0) << r.err;
        // Without an EEPROM the product code prints as 32 zeros.
        EXPECT_NE(r.out.find("$$$$$$ product=00000000000000000000000000000000 "), std::string::npos);
        EXPECT_EQ(printenv(b).count("chipinfo"), 0u);
    }
    {
        // An answering EEPROM: its code is stored, with the engine code of the installed library.
        Board b;
        b.write_bytes("/dev/shm/updateFM.bin", pkg);
        std::string p(32, 'A');
        p[19] = '4';
        p[26] = '0';
        p[27] = '0';
        // The EEPROM reads as 256 bytes of 0xFF with the 32-character code at its start.
        Bytes regs(256, 0xFF);
        std::copy(p.begin(), p.end(), regs.begin());
        b.write_bytes("/dev/i2c-3", regs);
        // The library file's presence, even empty, changes the stored code.
        b.write_file("/opt/app/libs/libzorlpr.so", "");
        RunResult r = update(b, {"-a"});
        ASSERT_EQ(r.status, 0) << r.err;
        // The stored code equals the EEPROM's, with characters 26 and 27 changed from "00" to
        // "1C".
        p[26] = '1';
        p[27] = 'C';
        EXPECT_EQ(printenv(b)["chipinfo"], p);
    }
}
