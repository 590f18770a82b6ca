// Package format, CRC-32, MD5 and the package operations.
#include "md5.h"
#include "sim_board.h"
#include "upfw_package.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <errno.h>
#include <fcntl.h>

#include <filesystem>
#include <functional>

using namespace simboard;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// crc32_update takes a running CRC, starting from 0, and returns the new one; 0xCBF43926 is the
// well-known CRC-32 of the nine digits, and an empty buffer leaves 0 unchanged.
TEST(Crc32, MatchesZlibForAnyLengthAlignmentAndSplit)
{
    const char* check = "123456789";
    EXPECT_EQ(crc32_update(0, check, 9), 0xCBF43926u);
    EXPECT_EQ(crc32_update(0, check, 0), 0u);
    EXPECT_EQ(upfw_crc32(0, check, 9), 0xCBF43926u);

    Bytes data = pattern(4099, 7);
    // Start offsets 1, 2, 3 and 5 put the data off word alignment, and the lengths range from none
    // through a few bytes up to 4090, each compared with zlib's value.
    for (size_t start : {0, 1, 2, 3, 5})
        for (size_t len : {0, 1, 3, 4, 7, 64, 1000, 4090}) {
            SCOPED_TRACE(testing::Message() << "start " << start << " len " << len);
            EXPECT_EQ(crc32_update(0, data.data() + start, len), zcrc(data.data() + start, len));
        }
    // Feeding in chunks gives the one-call value.
    uint32_t c = 0;
    // 4099 bytes in steps of 333 give twelve full chunks and a last one of 103 bytes, so the
    // running value must carry across uneven calls.
    for (size_t pos = 0; pos < data.size(); pos += 333)
        c = crc32_update(c, data.data() + pos, std::min<size_t>(333, data.size() - pos));
    EXPECT_EQ(c, zcrc(data));
    // The raw form is the register update without the complements.
    EXPECT_EQ(~crc32_update_raw(~0u, data.data(), 100), zcrc(data.data(), 100));
}

// Each text is hashed in one call and again one byte per md5_update, so buffering across the
// 64-byte block edge is exercised; the 80-character text spans two blocks.
TEST(Md5, KnownDigestsInOneCallAndInChunks)
{
    struct Case {
        std::string text;
        const char* hex;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // Each snprintf writes two hex digits and a NUL into a 3-byte slot, and the last NUL ends the
    // 32-character string at s[32].
    auto hex = [](const unsigned char d[16]) {
        char s[33];
        for (int i = 0; i < 16; ++i)
            snprintf(s + 2 * i, 3, "%02x", d[i]);
        return std::string(s);
    };
    for (const Case& c : cases) {
        unsigned char d[16];
        md5_buffer(c.text.data(), c.text.size(), d);
        EXPECT_EQ(hex(d), c.hex) << c.text;
        md5_context ctx;
        md5_init(&ctx);
        for (char ch : c.text)
            md5_update(&ctx, &ch, 1);
        md5_final(&ctx, d);
        EXPECT_EQ(hex(d), c.hex) << c.text;
    }
}

namespace {

// Each test starts on a fresh board; pkg is a logical path that board.path maps into the board's
// folder.
struct PackageTest : testing::Test {
    Board board;
    const char* pkg = "/dev/shm/updateFM.bin";

    void put(const Bytes& b) { board.write_bytes(pkg, b); }

    Bytes standard()
    {
        // Four entries of 3000, 4096, 6144 and 2048 bytes, each with its own version and date.
        return make_package({
            {UPFW_SLOT_CMD, pattern(3000, 1), ver(0, 1, 0, 1), date(2024, 5, 26)},
            {UPFW_SLOT_KER, pattern(4096, 2), ver(43, 2, 0, 14), date(2024, 5, 26)},
            {UPFW_SLOT_FS, pattern(6144, 3), ver(43, 7, 0, 80), date(2024, 5, 27)},
            {UPFW_SLOT_TOOL, pattern(2048, 4), ver(0, 0, 1, 0), date(2024, 5, 28)},
        });
    }
};

}  // namespace

TEST_F(PackageTest, ShortPackageIsRefusedByEveryOperation)
{
    // 2047 bytes is one short of the 2048-byte header, so every operation must reject the file by
    // its size.
    put(Bytes(2047, 0));
    const std::string msg = std::string("Bad size: \"") + pkg + "\" is no valid image\n";
    upfw_header h;
    struct Op {
        const char* what;
        std::function<int()> call;
    };
    const Op ops[] = {
        {"header", [&] { return image_get_header_info(pkg, &h); }},
        {"list", [&] { return list_package(pkg); }},
        {"verify", [&] { return check_img_crc(pkg); }},
        {"analyse", [&] { return analyse_package(pkg, 0); }},
    };
    // Standard output is captured only to keep it out of the log; the checks are the -1 return and
    // the error text.
    for (const Op& op : ops) {
        CaptureStderr();
        CaptureStdout();
        EXPECT_EQ(op.call(), -1) << op.what;
        GetCapturedStdout();
        EXPECT_NE(GetCapturedStderr().find(msg), std::string::npos) << op.what;
    }
    // The refused analysis must not leave the update tool behind.
    EXPECT_FALSE(board.exists(UPFW_TOOL_PATH));
}

TEST_F(PackageTest, NullAndMissingPaths)
{
    CaptureStderr();
    // A null path makes list and verify print "Please input datafile" and makes extract print
    // "Please check outfile"; a missing package fails at open with the errno text.
    EXPECT_EQ(list_package(nullptr), -1);
    EXPECT_EQ(check_img_crc(nullptr), -1);
    EXPECT_EQ(extract_package_entry(0, nullptr, 0, 1), -1);
    EXPECT_EQ(list_package("/dev/shm/none.bin"), -1);
    EXPECT_EQ(GetCapturedStderr(), "Please input datafile\nPlease input datafile\nPlease check outfile\n"
                                   "open output imager: No such file or directory\n");
}

TEST_F(PackageTest, ListShowsEveryNamedEntry)
{
    std::vector<Image> imgs = {
        {UPFW_SLOT_KER, pattern(5000, 2), ver(43, 2, 0, 14), date(2024, 5, 26)},
        {UPFW_SLOT_BLD2, {}, ver(43, 2, 4, 29), 0},  // named, no image
    };
    Bytes p = make_package(imgs);
    put(p);
    CaptureStdout();
    ASSERT_EQ(list_package(pkg), 0);
    char crc[16];
    // The CRC is expected in upper-case hex, as the listing prints it.
    snprintf(crc, sizeof(crc), "0x%08X", zcrc(imgs[0].data));
    // 5000 bytes show as 4 K, the size divided by 1024 and rounded down; ker's data starts at
    // 0x800, right after the header, and the bld2 slot, which has a name but no data, prints only
    // its version.
    EXPECT_EQ(GetCapturedStdout(), std::string("Image info: \n"
                                               "ker: \n"
                                               "offset  = 0x00000800\n"
                                               "size    = 4 K\n"
                                               "addr    = 0x00000000\n"
                                               "flag    = 0x00000000\n"
                                               "date    = 2024/5/26\n"
                                               "crc32   = ") +
                                       crc +
                                       "\n"
                                       "version = 43.2.0.14\n"
                                       "bld2: \n"
                                       "version = 43.2.4.29\n");
}

TEST_F(PackageTest, VerifierStopsAtTheFirstBadEntry)
{
    // A healthy package verifies, and the fs entry's 6144 bytes are shown as 0x00001800 and as 6
    // K.
    Bytes p = standard();
    put(p);
    CaptureStdout();
    EXPECT_EQ(check_img_crc(pkg), 0);
    std::string out = GetCapturedStdout();
    EXPECT_NE(out.find("size    = 0x00001800 (6 K)\n"), std::string::npos);

    // One byte of the fs image changed: cmd and ker pass and are shown, tool is never reached.
    const uint32_t fs_off = le32(p.data() + 80 * UPFW_SLOT_FS);
    // Flipping one bit in the fs data breaks only that entry's CRC.
    p[fs_off + 100] ^= 0x40;
    put(p);
    CaptureStdout();
    CaptureStderr();
    EXPECT_EQ(check_img_crc(pkg), -1);
    out = GetCapturedStdout();
    EXPECT_EQ(GetCapturedStderr(), "check_img_crc fs failed\n");
    EXPECT_NE(out.find("cmd: \n"), std::string::npos);
    EXPECT_NE(out.find("ker: \n"), std::string::npos);
    EXPECT_NE(out.find("fs: \n"), std::string::npos);
    // Checking stops at the first failed entry, so the tool entry is never shown.
    EXPECT_EQ(out.find("tool: \n"), std::string::npos);
}

TEST_F(PackageTest, VerifierRefusesAnEntryPastTheEnd)
{
    Bytes p = standard();
    p.resize(p.size() - 10);  // the tool image loses its last bytes
    put(p);
    CaptureStdout();
    CaptureStderr();
    EXPECT_EQ(check_img_crc(pkg), -1);
    GetCapturedStdout();
    // The error names the read that came up short.
    EXPECT_NE(GetCapturedStderr().find("read output imager"), std::string::npos);
}

TEST_F(PackageTest, ExtractCopiesExactlyAndRemovesAShortResult)
{
    Bytes p = standard();
    put(p);
    // extract_package_entry reads from a descriptor, so the test opens the package itself; offset
    // and size come from the fs record at +0 and +4.
    int fd = open(board.path(pkg).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const uint32_t off = le32(p.data() + 80 * UPFW_SLOT_FS), size = le32(p.data() + 80 * UPFW_SLOT_FS + 4);
    board.write_bytes("/dev/shm/out.bin", Bytes(10000, 0x55));  // longer old file is truncated
    EXPECT_EQ(extract_package_entry(fd, "/dev/shm/out.bin", off, size), 0);
    EXPECT_EQ(board.read_bytes("/dev/shm/out.bin"), Bytes(p.begin() + off, p.begin() + off + size));

    CaptureStderr();
    // Asking for the whole package's length from the fs offset runs past the end, so the call
    // returns -1 and no partial cut.bin is left.
    EXPECT_EQ(extract_package_entry(fd, "/dev/shm/cut.bin", off, static_cast<uint32_t>(p.size())), -1);
    EXPECT_NE(GetCapturedStderr().find("read input imager"), std::string::npos);
    EXPECT_FALSE(board.exists("/dev/shm/cut.bin"));
    close(fd);
}

TEST_F(PackageTest, AnalysisExtractsTheToolSafely)
{
    Bytes p = standard();
    put(p);
    // A link planted in the shared folder must be replaced, not followed.
    board.write_file("/tmp/victim", "keep");
    // The tool path is made a link to a file outside the shared folder before the analysis runs.
    ASSERT_EQ(symlink(board.path("/tmp/victim").c_str(), board.path(UPFW_TOOL_PATH).c_str()), 0);
    CaptureStdout();
    // The tool written is the cmd entry's 3000 bytes, as a regular file with mode 0755, and the
    // link's target keeps its text.
    ASSERT_EQ(analyse_package(pkg, 0), 0);
    EXPECT_EQ(GetCapturedStdout(), std::string("==============name ") + pkg + "=\nCreate file: /dev/shm/update \n");
    EXPECT_EQ(board.read_file("/tmp/victim"), "keep");
    struct stat st;
    ASSERT_EQ(lstat(board.path(UPFW_TOOL_PATH).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(board.read_bytes(UPFW_TOOL_PATH), pattern(3000, 1));
}

// Each failure while the update tool is written names its cause and the file.
TEST_F(PackageTest, AnalysisFailuresNameTheirCause)
{
    // The 3000 bytes split into writes of 1024, 1024 and 952, which puts the last write at step 4
    // and the chmod at step 5.
    put(make_package({{UPFW_SLOT_CMD, pattern(3000, 1)}}));
    // The steps: create the file, three writes of at most 1024 bytes, make it executable.
    struct Case {
        int step;
        const char* err;
    };
    const Case cases[] = {
        {1, "open output imager: Input/output error\nwrite /dev/shm/update faild\n"},
        {2, "write output imager: Input/output error\nwrite /dev/shm/update faild\n"},
        {4, "write output imager: Input/output error\nwrite /dev/shm/update faild\n"},
        {5, "chmod /dev/shm/update: Input/output error\nwrite /dev/shm/update faild\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // "fail N" in the board's /power file makes its Nth counted file operation fail with EIO.
        board.write_file("/power", "fail " + std::to_string(c.step) + "\n");
        CaptureStdout();
        CaptureStderr();
        EXPECT_EQ(analyse_package(pkg, 0), -1);
        GetCapturedStdout();
        EXPECT_EQ(GetCapturedStderr(), c.err);
        // Whichever step failed, no partial tool file remains.
        EXPECT_FALSE(board.exists(UPFW_TOOL_PATH));
    }
    std::remove(board.path("/power").c_str());
}

TEST_F(PackageTest, AnalysisRefusesADamagedToolAndIgnoresPackagesWithout)
{
    Image bad(UPFW_SLOT_CMD, pattern(3000, 1));
    // The entry's stored CRC is wrong, so the check fails before anything is extracted.
    bad.bad_crc = true;
    Bytes p = make_package({bad});
    put(p);
    CaptureStdout();
    CaptureStderr();
    EXPECT_EQ(analyse_package(pkg, 0), -1);
    GetCapturedStdout();
    EXPECT_EQ(GetCapturedStderr(), "check_img_crc cmd failed\n");
    EXPECT_FALSE(board.exists(UPFW_TOOL_PATH));

    // A tool entry running past the end of the file is not extracted either.
    p = make_package({{UPFW_SLOT_CMD, pattern(3000, 1)}});
    // One byte short of the cmd data, so the entry runs past the end of the file.
    p.resize(p.size() - 1);
    put(p);
    CaptureStdout();
    CaptureStderr();
    EXPECT_EQ(analyse_package(pkg, 0), -1);
    GetCapturedStdout();
    GetCapturedStderr();
    EXPECT_FALSE(board.exists(UPFW_TOOL_PATH));

    // A package with no cmd entry has nothing to extract, so the analysis succeeds and creates no
    // tool.
    put(make_package({{UPFW_SLOT_KER, pattern(2048, 2)}}));
    CaptureStdout();
    EXPECT_EQ(analyse_package(pkg, 0), 0);
    GetCapturedStdout();
    EXPECT_FALSE(board.exists(UPFW_TOOL_PATH));
}

// The helper that writes a package entry to a file replaces the file only
// when the new one is complete; every failure names its cause on standard
// error, keeps the old file and leaves no temporary file behind.
TEST_F(PackageTest, EntryFileIsReplacedWholeOrNotAtAll)
{
    // One tool entry of 3000 bytes at offset 2048; each case tries to copy it over a target that
    // already holds "old".
    const Bytes p = make_package({{UPFW_SLOT_TOOL, pattern(3000, 4)}});
    put(p);
    const std::string dir = "/mnt/nand/tlq2", file = dir + "/TLQ_config.bin";
    struct Case {
        const char* what;
        std::function<void()> setup;
        const char* out;
        uint32_t size;
        const char* err;
    };
    // In the case where the package ends early, the file holds 2048 + 3000 bytes, so a 4000-byte
    // entry at 2048 ends 1000 bytes past the end of the file.
    const Case cases[] = {
        {"no path", nullptr, nullptr, 3000, "Please check outfile\n"},
        {"a folder name", nullptr, "/mnt/nand/tlq2/", 3000, "Please check outfile\n"},
        {"missing folder", nullptr, "/mnt/none/TLQ_config.bin", 3000,
         "open folder /mnt/none: No such file or directory\n"},
        {"folder is a link",
         [&] {
             // The real folder moves aside and a link takes its name, so the target's folder is
             // reached through a link, which the helper refuses.
             std::filesystem::rename(board.path(dir), board.path("/mnt/nand/real"));
             ASSERT_EQ(symlink(board.path("/mnt/nand/real").c_str(), board.path(dir).c_str()), 0);
         },
         file.c_str(), 3000, "/mnt/nand/tlq2 is a symbolic link, not a folder\n"},
        {"temporary file cannot be created", [&] { board.write_file("/power", "fail 1\n"); }, file.c_str(), 3000,
         "open output imager: Input/output error\n"},
        {"package ends early", nullptr, file.c_str(), 4000,
         "read input imager: package ends 1000 bytes before the entry does\n"},
        {"write fails", [&] { board.write_file("/power", "fail 2\n"); }, file.c_str(), 3000,
         "write output imager: Input/output error\n"},
        // create, three writes of at most 1024 bytes, the file's sync, the rename
        {"file sync fails", [&] { board.write_file("/power", "fail 5\n"); }, file.c_str(), 3000,
         "fsync output imager: Input/output error\n"},
        {"rename fails", [&] { board.write_file("/power", "fail 6\n"); }, file.c_str(), 3000,
         "rename output imager: Input/output error\n"},
    };
    // Giving the folder to another user needs chown rights, so this case runs only as root.
    if (getuid() == 0) {
        // Only root can give the folder away; run as root, the folder must be root's.
        SCOPED_TRACE("folder owned by another user");
        std::filesystem::create_directories(board.path(dir));
        board.write_file(file, "old");
        // The folder goes to uid 1, and the helper refuses it on its owner while the old file
        // stays unchanged.
        ASSERT_EQ(chown(board.path(dir).c_str(), 1, 1), 0);
        int fd = open(board.path(pkg).c_str(), O_RDONLY);
        CaptureStderr();
        EXPECT_EQ(extract_package_entry(fd, file.c_str(), 2048, 3000), -1);
        EXPECT_EQ(GetCapturedStderr(), "/mnt/nand/tlq2 is not owned by root\n");
        close(fd);
        EXPECT_TRUE(board.read_file(file) == "old") << "the old file was lost or changed";
        std::filesystem::remove_all(board.path(dir));
    }
    // Every case starts from the same folder and old file; afterwards the fault file, the folder
    // and any moved-aside real folder are removed so the next case starts clean.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directories(board.path(dir));
        board.write_file(file, "old");
        if (c.setup)
            c.setup();
        int fd = open(board.path(pkg).c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        CaptureStderr();
        EXPECT_EQ(extract_package_entry(fd, c.out, 2048, c.size), -1);
        EXPECT_EQ(GetCapturedStderr(), c.err);
        close(fd);
        std::remove(board.path("/power").c_str());
        // On every failure the old contents stay and no .tmp is left beside the target.
        EXPECT_TRUE(board.read_file(file) == "old") << "the old file was lost or changed";
        EXPECT_FALSE(board.exists(file + ".tmp"));
        std::filesystem::remove_all(board.path("/mnt/nand/tlq2"));
        std::filesystem::remove_all(board.path("/mnt/nand/real"));
    }

    // A temporary file left by an interrupted run is replaced, the old file too.
    std::filesystem::create_directories(board.path(dir));
    board.write_file(file, "old");
    // A leftover .tmp from an interrupted run must not stop the copy; it is replaced and then
    // renamed away.
    board.write_file(file + ".tmp", "half of an earlier copy");
    int fd = open(board.path(pkg).c_str(), O_RDONLY);
    EXPECT_EQ(extract_package_entry(fd, file.c_str(), 2048, 3000), 0);
    close(fd);
    EXPECT_TRUE(board.read_bytes(file) == pattern(3000, 4));
    EXPECT_FALSE(board.exists(file + ".tmp"));
}

// A failed folder sync after the rename fails the copy: the rename is not
// undone, so the new file may be in place, but nothing stands in for the
// sync (no read-back, no sync of everything).
TEST_F(PackageTest, FailedFolderSyncAfterTheRenameFailsTheCopy)
{
    const Bytes p = make_package({{UPFW_SLOT_TOOL, pattern(3000, 4)}});
    put(p);
    const std::string file = "/mnt/nand/tlq2/TLQ_config.bin";
    std::filesystem::create_directories(board.path("/mnt/nand/tlq2"));
    board.write_file(file, "old");
    // create, three writes, the file's sync, the rename, the folder's sync
    board.write_file("/power", "count\nfail 7\n");
    // With "count" in /power the board logs each operation to /ops.log with its number, and step 7
    // is the folder's sync after the rename.
    int fd = open(board.path(pkg).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    CaptureStderr();
    errno = 0;
    EXPECT_EQ(extract_package_entry(fd, file.c_str(), 2048, 3000), -1);
    // The call returns with errno still holding the EIO from the failed sync.
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(GetCapturedStderr(), "fsync output folder: Input/output error\n");
    close(fd);
    std::remove(board.path("/power").c_str());
    // The rename has already happened, so the new data is in place even though the call failed.
    EXPECT_TRUE(board.read_bytes(file) == pattern(3000, 4));
    EXPECT_FALSE(board.exists(file + ".tmp"));
    const std::string ops = board.read_file("/ops.log");
    EXPECT_NE(ops.find("6 rename /mnt/nand/tlq2/TLQ_config.bin 0 0\n7 fsync /mnt/nand/tlq2 0 0\n"), std::string::npos)
        << ops;
    // No eighth operation: nothing runs after the failed sync.
    EXPECT_EQ(ops.find("\n8 "), std::string::npos) << ops;
}

TEST_F(PackageTest, DirectoriesAreMadeAlongThePath)
{
    // The call returns 0 whether it creates the folders or finds them already there.
    EXPECT_EQ(make_dir_path("/mnt/nand/tlq2/a/b"), 0);
    EXPECT_EQ(is_directory("/mnt/nand/tlq2/a/b"), 1);
    EXPECT_EQ(make_dir_path("/mnt/nand/tlq2/a/b"), 0);  // already there
    // Each new folder's parent is synced; a failed sync names the new folder.
    board.write_file("/power", "count\nfail 4\n");
    CaptureStderr();
    errno = 0;
    // The operations are mkdir c, sync of its parent, mkdir d, then sync of c; the fourth one
    // fails, so d exists but the call returns -1 with errno EIO.
    EXPECT_EQ(make_dir_path("/mnt/nand/c/d"), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(GetCapturedStderr(), "Cannot sync /mnt/nand/c after making /mnt/nand/c/d: Input/output error\n");
    EXPECT_EQ(board.read_file("/ops.log"),
              "1 mkdir /mnt/nand/c 0 0\n2 fsync /mnt/nand 0 0\n3 mkdir /mnt/nand/c/d 0 0\n"
              "4 fsync /mnt/nand/c 0 0\n");
    std::remove(board.path("/power").c_str());
    board.write_file("/mnt/nand/file", "x");
    // A plain file in the middle of the path makes the call fail.
    EXPECT_EQ(make_dir_path("/mnt/nand/file/sub"), -1);
    EXPECT_EQ(is_directory("/mnt/nand/file"), 0);
    // is_directory answers 0 for a null path, a missing path and anything that is not a folder.
    EXPECT_EQ(is_directory(nullptr), 0);
    EXPECT_EQ(is_directory("/no/such"), 0);
    // A final symbolic link is not followed.
    ASSERT_EQ(symlink(board.path("/mnt/nand/tlq2").c_str(), board.path("/mnt/link").c_str()), 0);
    EXPECT_EQ(is_directory("/mnt/link"), 0);
}

TEST_F(PackageTest, BuilderPadsImagesAndWritesAVerifiablePackage)
{
    const std::string src = board.root() + "/src";
    std::filesystem::create_directories(src);
    auto put_src = [&](const char* name, size_t n, uint32_t seed) {
        Bytes b = pattern(n, seed);
        FILE* f = fopen((src + "/" + name).c_str(), "wb");
        fwrite(b.data(), 1, b.size(), f);
        fclose(f);
    };
    put_src("bld.bin", 1000, 1);
    put_src("ker.bin", 5000, 2);
    put_src("ubifs.bin", 4096, 3);
    const std::string out = board.root() + "/upfw.bin";
    // The builder works in the build tree: relative paths, which the board leaves alone.
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
    // The builder takes relative paths; the old working folder is restored before rc is asserted,
    // so a failed build does not leave the process in the board's folder.
    ASSERT_EQ(chdir(board.root().c_str()), 0);
    CaptureStdout();
    const int rc = build_package_from("src", "upfw.bin");
    EXPECT_EQ(GetCapturedStdout(), "Copy data to image!!!\n");
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_EQ(rc, 0);

    FILE* f = fopen(out.c_str(), "rb");
    ASSERT_TRUE(f);
    // A 1 MiB buffer holds the whole package, and it is cut to the bytes actually read.
    Bytes p(1 << 20);
    p.resize(fread(p.data(), 1, p.size(), f));
    fclose(f);
    // The header is 2048 bytes, bld is padded to one 131072-byte block, ker's 5000 bytes are
    // padded to 6144, and ubifs's 4096 bytes stay as they are.
    ASSERT_EQ(p.size(), 2048u + 131072 + 6144 + 4096);
    EXPECT_EQ(le32(p.data() + 480), 2u);
    // The slots without data still carry fixed versions; date and CRC are checked only where there
    // is data.
    const uint32_t sizes[6] = {0, 131072, 6144, 4096, 0, 0};
    const uint32_t versions[6] = {ver(0, 1, 0, 1), ver(43, 2, 5, 29), ver(43, 2, 0, 14),
                                  ver(43, 7, 0, 80), ver(0, 0, 1, 0), ver(43, 2, 4, 29)};
    for (int i = 0; i < 6; ++i) {
        // Each 80-byte record holds the offset at +0, size at +4, version at +8, date at +20, the
        // name string at +24 and the CRC at +76.
        const unsigned char* e = p.data() + 80 * i;
        SCOPED_TRACE(kSlotNames[i]);
        EXPECT_STREQ(reinterpret_cast<const char*>(e + 24), kSlotNames[i]);
        EXPECT_EQ(le32(e + 4), sizes[i]);
        EXPECT_EQ(le32(e + 8), versions[i]);
        if (sizes[i]) {
            EXPECT_EQ(le32(e + 20), date(2024, 5, 26));
            EXPECT_EQ(le32(e + 76), zcrc(p.data() + le32(e), sizes[i]));
        }
    }
    // The padding is 0xFF and the source images were padded in place.
    const uint32_t bld = le32(p.data() + 80);
    // The last source byte is kept, and the 0xFF fill runs from byte 1000 to the end of the block.
    EXPECT_EQ(p[bld + 999], pattern(1000, 1)[999]);
    EXPECT_EQ(p[bld + 1000], 0xFF);
    EXPECT_EQ(p[bld + 131071], 0xFF);
    // The ker source file itself grew from 5000 to 6144 bytes.
    EXPECT_EQ(std::filesystem::file_size(src + "/ker.bin"), 6144u);
}
