// Writes a package image page by page into a NAND partition, skipping bad
// erase blocks, and verifies it by reading the same pages back.
#include "nand_write.h"

#include "fw_records.h"
#include "platform.h"
#include "upfw_package.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// nand_flash_write_file copies item->size bytes starting at item->offset of the package file onto
// the NAND device the item names, and verify_flash_image reads the same pages back, checks their
// CRC-32 and records size, version and date in the partition's firmware record. Both open the
// device through open_device and walk it page by page with skip_bad_blocks, so they visit the same
// good blocks in the same order. Writing checks that the image fits into the good blocks before
// erasing the whole partition, then writes each page in full. Failures return small positive codes
// and success 0.
constexpr int kBlockAlign = 1;  // erase unit = erase-block size x this factor
// The largest page accepted_geometry allows; page_buffer and the verify buffer are sized to it.
constexpr size_t kMaxPage = 2048;

// Allocated on the first write that passes the checks and kept for later calls.
unsigned char* page_buffer = nullptr;

bool accepted_geometry(const plat_mtd_info& mi)
{
    // Only these four pairs of spare-area and page size pass; any other device is refused.
    return (mi.oobsize == 16 && mi.writesize == 512) || (mi.oobsize == 8 && mi.writesize == 256) ||
           (mi.oobsize == 64 && mi.writesize == 2048) || (mi.oobsize == 128 && mi.writesize == 2048);
}

// Opens the device and checks its geometry; returns the descriptor or, negated, the code.
int open_device(const update_item* item, plat_mtd_info* mi)
{
    // Errors come back negated, e.g. -3 for a failed geometry query, and callers return -fd as the
    // positive code.
    int fd = plat_open(item->device, O_RDWR, 0);
    if (fd < 0) {
        perror("open flash");
        return -2;
    }
    if (plat_mtd_getinfo(fd, mi) < 0) {
        perror("MEMGETINFO");
        plat_close(fd);
        return -3;
    }
    if (!accepted_geometry(*mi)) {
        printf("Unknown flash (not normal NAND)\n");
        plat_close(fd);
        return -4;
    }
    return fd;
}

// Moves *pos past bad blocks when it has entered a block not yet examined.
// Returns 0, or 8 when the bad-block query fails.
int skip_bad_blocks(int fd, const plat_mtd_info& mi, uint32_t* pos, int64_t* blockstart)
{
    const uint32_t unit = mi.erasesize * kBlockAlign;
    // Runs only when pos has entered a block other than *blockstart; a good block ends it, a bad
    // one moves pos to the next block. With erase size 0x20000, pos 0x20800 after block 0x20000
    // was checked queries nothing; pos 0x40000 queries that block and, if bad, becomes 0x60000.
    while (*pos < mi.size && *blockstart != static_cast<int64_t>(*pos - *pos % unit)) {
        *blockstart = *pos - *pos % unit;
        int bad = plat_mtd_getbadblock(fd, *blockstart);
        if (bad < 0) {
            perror("ioctl get bad block");
            return 8;
        }
        if (bad == 0)
            break;
        fprintf(stderr, "Bad block at %x, %u block(s) from %x will be skipped\n", static_cast<unsigned>(*blockstart),
                static_cast<unsigned>(kBlockAlign), static_cast<unsigned>(*blockstart));
        *pos = static_cast<uint32_t>(*blockstart) + unit;
    }
    return 0;
}

void print_fit_failure(const update_item* item, const plat_mtd_info& mi)
{
    printf("Image %d bytes, NAND page %d bytes, OOB area %u bytes, device size %u bytes\n",
           static_cast<int>(item->size), static_cast<int>(mi.writesize), mi.oobsize, mi.size);
    printf("Input file does not fit into device!\n");
}

}  // namespace

void* alloc_zeroed(size_t size) { return calloc(1, size); }

int drop_page_cache(void)
{
    int fd = plat_open("/proc/sys/vm/drop_caches", O_WRONLY, 0);
    // Writing "3" asks the kernel to drop the page cache and reclaimable slab objects; sync runs
    // only when that succeeded.
    bool ok = fd >= 0 && plat_write(fd, "3", 1) == 1;
    if (fd >= 0 && plat_close(fd) < 0)
        ok = false;
    if (!ok) {
        fprintf(stderr, "clean memory failed!\n");
        return -1;
    }
    plat_sync();
    return 0;
}

int nand_flash_write_file(const char* path, const update_item* item)
{
    plat_mtd_info mi;
    int fd = open_device(item, &mi);
    if (fd < 0)
        return -fd;
    int ifd = plat_open(path, O_RDONLY, 0);
    if (ifd < 0) {
        printf("open input file.\n");
        plat_close(fd);
        return 5;
    }
    int rc = 0;
    const uint32_t page = mi.writesize;
    const uint32_t unit = mi.erasesize * kBlockAlign;
    // The first failing check sets rc and every later step tests rc, so nothing after it runs.
    if (plat_lseek(ifd, item->offset, SEEK_SET) < 0) {
        printf("File I/O error on input file.\n");
        rc = 9;
    } else if (!item->pad && item->size % page != 0) {
        printf("file is not page aligned.\n");
        rc = 6;
    } else if (static_cast<uint64_t>(item->size / page) * page > mi.size) {
        print_fit_failure(item, mi);
        rc = 7;
    }
    if (rc == 0) {
        // The good blocks must hold every page, the last partial one included,
        // before anything is erased: a half-written boot loader does not boot.
        uint64_t good = 0;
        // Only whole erase units inside the device count; 1024 blocks of 128 KiB with 3 bad leave
        // 1021 x 128 KiB.
        for (uint64_t off = 0; unit > 0 && off + unit <= mi.size; off += unit) {
            int bad = plat_mtd_getbadblock(fd, static_cast<int64_t>(off));
            if (bad < 0) {
                perror("ioctl get bad block");
                rc = 8;
                break;
            }
            if (bad == 0)
                good += unit;
        }
        // Rounds up to whole pages: 5000 bytes on 2048-byte pages need 6144.
        const uint64_t needed = (static_cast<uint64_t>(item->size) + page - 1) / page * page;
        if (rc == 0 && needed > good) {
            print_fit_failure(item, mi);
            rc = 7;
        }
    }
    if (rc == 0 && !page_buffer) {
        page_buffer = static_cast<unsigned char*>(alloc_zeroed(kMaxPage));
        if (!page_buffer) {
            printf("Cannot allocate page buffer\n");
            rc = 10;
        }
    }
    if (rc == 0) {
        // The external flash_erase tool takes start 0 and count 0 as the whole device; stdout is
        // flushed first so earlier output comes before the tool's.
        const char* argv[] = {"/usr/sbin/flash_erase", item->device, "0", "0", nullptr};
        fflush(stdout);
        if (plat_run(argv) != 0) {
            printf("Fail on erase mtd device!\n");
            rc = 1;
        }
    }
    uint32_t left = item->size;
    if (rc == 0) {
        uint32_t pos = 0;
        int64_t blockstart = -1;
        while (left > 0 && pos < mi.size) {
            rc = skip_bad_blocks(fd, mi, &pos, &blockstart);
            if (rc != 0 || pos >= mi.size)
                break;
            // Zeroing first keeps a short chunk from carrying bytes of the previous page.
            memset(page_buffer, 0, kMaxPage);
            uint32_t chunk = page;
            // Only with pad is a final chunk shorter than a page: 5000 bytes give chunks 2048,
            // 2048 and 904, the last followed by 1144 bytes of 0xFF.
            if (item->pad && left < page) {
                chunk = left;
                memset(page_buffer + chunk, 0xFF, page - chunk);
            }
            ssize_t r = plat_read(ifd, page_buffer, chunk);
            // End of input before size bytes leaves rc 0 but left above 0, so code 11 is returned
            // below.
            if (r == 0) {
                printf("read file return 0 size!\n");
                break;
            }
            if (r != static_cast<ssize_t>(chunk)) {
                printf("File I/O error on input file.\n");
                rc = 9;
                break;
            }
            // The whole page is written whatever the chunk size.
            if (plat_lseek(fd, pos, SEEK_SET) < 0 || plat_write(fd, page_buffer, page) != static_cast<ssize_t>(page)) {
                printf("Pwrite file to mtd fail.\n");
                rc = 10;
                break;
            }
            left -= chunk;
            pos += page;
        }
    }
    plat_close(ifd);
    plat_close(fd);
    if (rc != 0)
        return rc;
    // Also reached when bad blocks used up the device before every byte was written.
    if (left > 0) {
        printf("Data was only partially written due to error\n");
        return 11;
    }
    plat_sync();
    return 0;
}

int verify_flash_image(const update_item* item, uint32_t crc, part_table* table)
{
    plat_mtd_info mi;
    int fd = open_device(item, &mi);
    if (fd < 0)
        return -fd;
    unsigned char buf[kMaxPage];
    const uint32_t page = mi.writesize;
    uint32_t left = item->size, pos = 0, c = 0;
    int64_t blockstart = -1;
    int rc = 0;
    // The same bad-block walk as the writer, so exactly the written pages are read.
    while (left > 0 && pos < mi.size) {
        rc = skip_bad_blocks(fd, mi, &pos, &blockstart);
        if (rc != 0 || pos >= mi.size)
            break;
        if (plat_lseek(fd, pos, SEEK_SET) < 0 || plat_read(fd, buf, page) != static_cast<ssize_t>(page)) {
            perror("pread mtd");
            rc = 12;
            break;
        }
        // Only the image's own bytes count, not the fill of its last page.
        uint32_t used = left < page ? left : page;
        c = crc32_update(c, buf, used);
        left -= used;
        pos += page;
    }
    plat_close(fd);
    if (rc != 0)
        return rc;
    if (left > 0) {
        printf("Data was only partially read due to error\n");
        return 13;
    }
    printf("image_length = 0x%08x\n", item->size);
    printf("image_crc = 0x%08x, 0x%08x\n", c, crc);
    // A mismatch returns before the firmware record is touched, so only a verified image updates
    // it.
    if (c != crc) {
        printf("Check flash data crc failed. \n");
        return 14;
    }
    // The item name must equal a fixed partition name; the caller's table keeps the new values
    // even when storing fails.
    for (int i = 0; i < FW_PART_COUNT; ++i) {
        if (strncmp(fw_part_names[i], item->name, sizeof(item->name)) != 0)
            continue;
        fw_record& rec = table->rec[i];
        // A record never stored has an empty name and gets the partition name so
        // set_firmware_record accepts it.
        if (rec.name[0] == '\0')
            snprintf(rec.name, sizeof(rec.name), "%s", fw_part_names[i]);
        rec.size = item->size;
        rec.version = item->version;
        rec.date = item->date;
        if (set_firmware_record(&rec) != 0) {
            printf("set firmware info  faild!\n");
            return 17;
        }
        return 0;
    }
    // The flash is already written but no record changes.
    printf("Not valid image, has write img,but no update env!\n");
    return 15;
}
