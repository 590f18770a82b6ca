// NAND image writer and read-back on the simulated MTD devices.
#include "fw_env.h"
#include "fw_records.h"
#include "nand_write.h"
#include "sim_board.h"
#include "upfw_package.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace simboard;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

constexpr uint32_t kBlock = 128 * 1024;

// Each test gets a fresh board with the environment loaded, because the writer and verifier both
// use it: a passing verify stores the partition's firmware record there, and a failing one leaves
// it out.
struct NandTest : testing::Test {
    Board board;
    const char* pkg = "/dev/shm/updateFM.bin";
    // Kept so verify can pass the CRC of the unpadded image as the expected value; each call to
    // item_for replaces it.
    Bytes image;
    // Read once in SetUp and handed to every verify_flash_image call.
    part_table table;

    void SetUp() override
    {
        // Both must succeed before a test body runs; TearDown releases the environment so no
        // loaded state reaches the next fixture.
        ASSERT_EQ(env_load(), 0);
        ASSERT_EQ(flprog_get_part_table(&table), 0);
    }
    void TearDown() override { env_release(); }

    // A package whose kernel entry is `n` bytes; returns the item for partition `part`.
    update_item item_for(const std::string& part, size_t n, uint32_t seed = 5)
    {
        image = pattern(n, seed);
        // The package holds a single entry in the kernel slot, so its data starts right after the
        // 2048-byte header, which is why offset is set to 2048 below.
        board.write_bytes(pkg, make_package({{UPFW_SLOT_KER, image, ver(43, 2, 0, 15), date(2024, 6, 1)}}));
        update_item it = {};
        snprintf(it.device, sizeof(it.device), "%s", board.mtd(part).c_str());
        snprintf(it.name, sizeof(it.name), "%s", part.c_str());
        it.offset = 2048;
        it.size = static_cast<uint32_t>(n);
        it.version = ver(43, 2, 0, 15);
        it.date = date(2024, 6, 1);
        // With pad set, a size that is not a whole number of pages is filled out with 0xFF to the
        // next page; with it clear the writer refuses the image with code 6.
        it.pad = 1;
        return it;
    }

    int write(const update_item& it, std::string* out = nullptr, std::string* err = nullptr)
    {
        // Both streams are captured on every call so the writer's messages stay out of the test
        // log; the caller receives them only when it passes a pointer.
        CaptureStdout();
        CaptureStderr();
        int rc = nand_flash_write_file(pkg, &it);
        std::string o = GetCapturedStdout(), e = GetCapturedStderr();
        if (out)
            *out = o;
        if (err)
            *err = e;
        return rc;
    }

    int verify(const update_item& it, std::string* out = nullptr, std::string* err = nullptr)
    {
        CaptureStdout();
        CaptureStderr();
        // The expected CRC covers only the image's own bytes, so the 0xFF fill in its last page
        // does not take part in the check.
        int rc = verify_flash_image(&it, zcrc(image), &table);
        std::string o = GetCapturedStdout(), e = GetCapturedStderr();
        if (out)
            *out = o;
        if (err)
            *err = e;
        return rc;
    }
};

}  // namespace

TEST_F(NandTest, WritesAroundBadBlocksAndReadsTheSameBack)
{
    // With blocks 0 and 2 bad, image block 0 lands in flash block 1, image block 1 in block 3, and
    // the 3000-byte tail in block 4.
    board.set_bad_blocks("ker2", {0, 2});
    update_item it = item_for("ker2", 2 * kBlock + 3000);
    std::string out, err;
    ASSERT_EQ(write(it, &out, &err), 0) << out;
    EXPECT_EQ(err, "Bad block at 0, 1 block(s) from 0 will be skipped\n"
                   "Bad block at 40000, 1 block(s) from 40000 will be skipped\n");
    // The whole partition is erased by one command before writing, and no other tool is run.
    EXPECT_EQ(board.command_log(), "/usr/sbin/flash_erase " + board.mtd("ker2") + " 0 0\n");
    const Bytes flash = board.read_bytes(board.mtd("ker2"));
    // The skipped bad block keeps the erased value.
    EXPECT_EQ(Bytes(flash.begin(), flash.begin() + kBlock), Bytes(kBlock, 0xFF));
    EXPECT_EQ(Bytes(flash.begin() + kBlock, flash.begin() + 2 * kBlock), Bytes(image.begin(), image.begin() + kBlock));
    EXPECT_EQ(Bytes(flash.begin() + 3 * kBlock, flash.begin() + 4 * kBlock),
              Bytes(image.begin() + kBlock, image.begin() + 2 * kBlock));
    // The last partial page is padded with 0xFF.
    const size_t tail = 4 * kBlock;
    EXPECT_EQ(Bytes(flash.begin() + tail, flash.begin() + tail + 3000), Bytes(image.begin() + 2 * kBlock, image.end()));
    // 3000 bytes take two 2048-byte pages, so 4096 - 3000 = 1096 fill bytes follow the tail.
    EXPECT_EQ(Bytes(flash.begin() + tail + 3000, flash.begin() + tail + 4096), Bytes(1096, 0xFF));

    // The read-back skips the same bad blocks, so the same two lines reach standard error; a
    // matching CRC stores the record, where ver(43, 2, 0, 15) packs to 0x2b02000f and date(2024,
    // 6, 1) to 0x07e80601.
    ASSERT_EQ(verify(it, &out, &err), 0) << out;
    char crc[64];
    snprintf(crc, sizeof(crc), "image_crc = 0x%08x, 0x%08x\n", zcrc(image), zcrc(image));
    // 0x40bb8 = 265144 = 2 * 131072 + 3000, the unpadded image length, which is also the size
    // stored in the record.
    EXPECT_EQ(out, "image_length = 0x00040bb8\n" + std::string(crc));
    EXPECT_EQ(err, "Bad block at 0, 1 block(s) from 0 will be skipped\n"
                   "Bad block at 40000, 1 block(s) from 40000 will be skipped\n");
    // The partition's firmware record is stored, with the fixed name when it was absent.
    EXPECT_EQ(board.env_map(0)["ker2"], "name:ker2\tver:0x2b02000f\tsize:265144\tdate:0x07e80601 ");
}

TEST_F(NandTest, GeometriesAndOpenFailures)
{
    struct Case {
        const char* geometry;
        int code;
    };
    // Only the page and OOB sizes differ: 2048/128 and 512/16 (with 16 KiB erase blocks) are
    // written and verified, while 4096/128 and 2048/16 are refused with code 4.
    const Case cases[] = {
        {"writesize=2048 oobsize=128", 0},
        {"writesize=4096 oobsize=128", 4},
        {"writesize=512 oobsize=16 erasesize=16384", 0},
        {"writesize=2048 oobsize=16", 4},
    };
    for (const Case& c : cases) {
        board.set_geometry("ker2", c.geometry);
        update_item it = item_for("ker2", 4096);
        std::string out;
        EXPECT_EQ(write(it, &out), c.code) << c.geometry;
        if (c.code == 4)
            EXPECT_EQ(out, "Unknown flash (not normal NAND)\n");
        else
            EXPECT_EQ(verify(it), 0) << c.geometry;
    }
    update_item it = item_for("ker2", 4096);
    // A folder cannot be opened as flash, so the writer and the verifier both return 2, and the
    // writer's message starts with the open prefix.
    snprintf(it.device, sizeof(it.device), "/dev/");
    std::string err;
    EXPECT_EQ(write(it, nullptr, &err), 2);
    EXPECT_EQ(err.rfind("open flash: ", 0), 0u);
    EXPECT_EQ(verify(it), 2);
}

TEST_F(NandTest, DeviceFailuresGiveTheirCodes)
{
    struct Case {
        const char* fail;
        int write_code;
        const char* text;
    };
    // Each injected device fault maps to its own return code; stdout and stderr are searched
    // together because some messages go to one stream and some to the other.
    const Case cases[] = {
        {"getinfo", 3, "MEMGETINFO: "},
        {"badblock", 8, "ioctl get bad block: "},
        {"erase", 1, "Fail on erase mtd device!\n"},
        {"write 0x1000", 10, "Pwrite file to mtd fail.\n"},
    };
    for (const Case& c : cases) {
        board.set_fail("ker2", c.fail);
        update_item it = item_for("ker2", 8192);
        std::string out, err;
        EXPECT_EQ(write(it, &out, &err), c.write_code) << c.fail;
        EXPECT_NE((out + err).find(c.text), std::string::npos) << c.fail << ": " << out << err;
    }
    board.set_fail("ker2", "");
}

TEST_F(NandTest, ImageThatCannotFitIsRefusedBeforeTheErase)
{
    // 8 blocks, 7 bad: one good block cannot hold a block and a page.
    board.set_bad_blocks("ker2", {0, 1, 2, 3, 4, 5, 6});
    board.write_bytes(board.mtd("ker2"), pattern(8 * kBlock, 9));  // old contents must survive
    // 131073 bytes need a full block plus one more page, which is more than the single good block
    // holds, so the writer returns 7 without running an erase.
    update_item it = item_for("ker2", kBlock + 1);
    std::string out;
    EXPECT_EQ(write(it, &out), 7);
    EXPECT_EQ(out, "Image 131073 bytes, NAND page 2048 bytes, OOB area 64 bytes, device size 1048576 bytes\n"
                   "Input file does not fit into device!\n");
    EXPECT_EQ(board.command_log(), "");
    EXPECT_EQ(board.read_bytes(board.mtd("ker2")), pattern(8 * kBlock, 9));

    // Larger than the whole partition.
    board.set_bad_blocks("ker2", {});
    // Eight blocks and a page exceed the 1 MiB partition even with no bad blocks.
    it = item_for("ker2", 8 * kBlock + 2048);
    EXPECT_EQ(write(it, &out), 7);
    EXPECT_EQ(board.command_log(), "");
    // Exactly the good blocks: fits.
    board.write_bytes(board.mtd("ker2"), Bytes(8 * kBlock, 0xFF));
    it = item_for("ker2", 8 * kBlock);
    EXPECT_EQ(write(it, &out), 0) << out;
    EXPECT_EQ(verify(it), 0);
}

TEST_F(NandTest, ShortPackageAndUnalignedImages)
{
    update_item it = item_for("ker2", 8192);
    // Reading 10000 bytes from offset 2048 runs off the end of the 8192-byte entry, so the writer
    // stops with code 11 after part of the data is already on flash.
    it.size = 10000;  // the package ends first
    std::string out;
    EXPECT_EQ(write(it, &out), 11);
    EXPECT_EQ(out, "read file return 0 size!\nData was only partially written due to error\n");

    it = item_for("ker2", 3000);
    // 3000 is not a multiple of the 2048-byte page and padding is off.
    it.pad = 0;
    EXPECT_EQ(write(it, &out), 6);
    EXPECT_EQ(out, "file is not page aligned.\n");
}

TEST_F(NandTest, ReadBackFailures)
{
    update_item it = item_for("fs2", 6000);
    ASSERT_EQ(write(it), 0);
    // Byte 5000 lies inside the 6000-byte image, so the read-back CRC differs, verify returns 14,
    // and no fs2 record is stored.
    board.set_fail("fs2", "flip 5000");
    std::string out;
    EXPECT_EQ(verify(it, &out), 14);
    EXPECT_NE(out.find("Check flash data crc failed. \n"), std::string::npos);
    EXPECT_EQ(board.env_map(0).count("fs2"), 0u);
    // A flipped bit past the image's bytes (in the fill of its last page) does not count.
    board.set_fail("fs2", "flip 6100");
    // 6000 bytes take three pages, ending at 6144, so byte 6100 is fill and outside the CRC.
    EXPECT_EQ(verify(it), 0);

    board.set_fail("fs2", "");
    // Only the name changes and the data is intact, yet verify returns 15 for a partition named
    // rootfs.
    snprintf(it.name, sizeof(it.name), "rootfs");
    EXPECT_EQ(verify(it, &out), 15);
    EXPECT_NE(out.find("Not valid image, has write img,but no update env!\n"), std::string::npos);

    // The partition ends before the image: every block but the first is bad.
    it = item_for("fs2", 2 * kBlock);
    // No write comes first; with only block 0 of fs2's sixteen good, the read-back runs out of
    // good blocks after 131072 bytes and returns 13.
    board.set_bad_blocks("fs2", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    EXPECT_EQ(verify(it, &out), 13);
    EXPECT_NE(out.find("Data was only partially read due to error\n"), std::string::npos);
}

TEST_F(NandTest, PageCacheIsDroppedThroughProc)
{
    // Dropping the page cache writes 3 to the proc file.
    EXPECT_EQ(drop_page_cache(), 0);
    EXPECT_EQ(board.read_file("/proc/sys/vm/drop_caches"), "3");
    // With the file and its folder gone the write cannot be made, so the call returns -1 and
    // prints one line.
    std::remove(board.path("/proc/sys/vm/drop_caches").c_str());
    std::filesystem::remove(board.path("/proc/sys/vm"));
    CaptureStderr();
    EXPECT_EQ(drop_page_cache(), -1);
    EXPECT_EQ(GetCapturedStderr(), "clean memory failed!\n");
}
