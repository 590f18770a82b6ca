// Boot-loader environment store (redundant layout).
#include "fw_env.h"

#include "platform.h"
#include "upfw_package.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

// Two redundant copies, one per MTD device. dev_current is the copy the loaded image came from,
// and writes treat it as current. dev_io is read by env_read_blocks and env_write_blocks for the
// device name and geometry, so it is set before each of their calls.
env_device envdevices[2];
int dev_current = 0;
int dev_io = 0;  // device of the copy being read or written
// env_load sets this from the flash type: NOR uses active/obsolete flags, and NAND uses a counter
// that goes up on each write.
env_flag_scheme flag_scheme = ENV_FLAGS_NONE;
// True only after env_load succeeds; env_release clears it, and every reader and writer checks it
// through not_loaded.
bool env_loaded = false;

// The loaded image and its parts.
struct {
    // One ENV_TOTAL_SIZE buffer: 4 CRC bytes at offset 0, the flag byte at offset 4, and the data
    // from offset 5.
    unsigned char* image;
    unsigned char* crc;  // 4 bytes, little-endian
    unsigned char* flags;
    char* data;
} environment = {};

// Default environment used when no copy has a good CRC (180 bytes).
const char default_environment[180] =
    "bootcmd=bootp; setenv bootargs root=/dev/nfs nfsroot=${serverip}:${rootpath} "
    "ip=${ipaddr}:${serverip}:${gatewayip}:${netmask}:${hostname}::off; bootm\0"
    "bootdelay=5\0"
    "baudrate=115200\0";

// Points the parts at an image; no image (released or not loaded) leaves
// every pointer null.
void point_at(unsigned char* image)
{
    environment.image = image;
    environment.crc = image;
    environment.flags = image ? image + 4 : nullptr;
    environment.data = image ? reinterpret_cast<char*>(image + 5) : nullptr;
}

uint32_t stored_crc(const unsigned char* p)
{
    // The CRC is read little-endian regardless of host order: stored bytes 01 02 03 04 give
    // 0x04030201.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void store_crc(unsigned char* p, uint32_t crc)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(crc >> (8 * i));
}

// The CRC covers only the data from offset 5. The flag byte is outside it, so changing the flag
// alone leaves the copy's CRC valid.
bool image_crc_ok(const unsigned char* image)
{
    return crc32_update(0, image + 5, ENV_DATA_SIZE) == stored_crc(image);
}

// Prints the error itself, so callers only return.
bool not_loaded()
{
    if (env_loaded)
        return false;
    fprintf(stderr, "## Error: environment not loaded\n");
    return true;
}

// Finds the entry of `name`. Returns false when the list is not terminated;
// else sets *entry to its start (or null) and *entry_end to its NUL, and
// *list_end to the closing NUL of the list.
bool find_entry(const char* name, char** entry, char** entry_end, char** list_end)
{
    // Every entry must end in a NUL inside the data area. The walk continues past a match to find
    // the list end, where env_put appends.
    char* const end = environment.data + ENV_DATA_SIZE;
    *entry = nullptr;
    *entry_end = nullptr;
    char* env = environment.data;
    for (;;) {
        if (env >= end) {
            fprintf(stderr, "## Error: environment not terminated\n");
            return false;
        }
        if (*env == '\0')
            break;
        char* nxt = env;
        while (nxt < end && *nxt != '\0')
            ++nxt;
        if (nxt >= end) {
            fprintf(stderr, "## Error: environment not terminated\n");
            return false;
        }
        // Only the first match is kept; a null name just measures the list.
        if (name && !*entry && env_name_match(name, env)) {
            *entry = env;
            *entry_end = nxt;
        }
        env = nxt + 1;
    }
    *list_end = env;
    return true;
}

}  // namespace

// Both devices get fixed geometry: one erase sector with the environment at offset 0. mtd_type
// stays 0 until env_read_copy fills it from the device, and here only the devices' presence is
// checked.
int env_storage_config(void)
{
    static const char* const names[2] = {"/dev/mtd1", "/dev/mtd2"};
    for (int i = 0; i < 2; ++i) {
        envdevices[i].devname = names[i];
        envdevices[i].devoff = 0;
        envdevices[i].env_size = ENV_TOTAL_SIZE;
        envdevices[i].erase_size = ENV_ERASE_SIZE;
        envdevices[i].env_sectors = 1;
        envdevices[i].mtd_type = 0;
    }
    for (int i = 0; i < 2; ++i) {
        struct stat st;
        if (plat_lstat(envdevices[i].devname, &st) < 0) {
            fprintf(stderr, "Cannot access MTD device %s: %s\n", envdevices[i].devname, strerror(errno));
            return -1;
        }
    }
    return 0;
}

// Only NAND is checked for bad blocks. A negative result is passed up, and both callers abort on
// it.
int env_block_is_bad(int fd, uint8_t mtd_type, long blockstart)
{
    if (mtd_type != PLAT_MTD_NANDFLASH)
        return 0;
    int rc = plat_mtd_getbadblock(fd, blockstart);
    if (rc < 0) {
        perror("Cannot read bad block mark");
        return rc;
    }
    return rc;
}

// Reads count bytes, skipping bad blocks, within env_sectors erase blocks from the block holding
// offset. On NAND each read stays inside one block. With the geometry set by env_storage_config
// (offset 0, one sector), a bad block 0 ends the read with "Too few good blocks".
int env_read_blocks(int fd, void* buf, size_t count, long offset, uint8_t mtd_type)
{
    const env_device& dev = envdevices[dev_io];
    const long blocklen = static_cast<long>(dev.erase_size);
    long blockstart = offset - offset % blocklen;
    long block_seek = offset - blockstart;
    const long top_of_range = blockstart + blocklen * static_cast<long>(dev.env_sectors);
    size_t readlen = count;
    if (mtd_type == PLAT_MTD_NANDFLASH && readlen > static_cast<size_t>(blocklen - block_seek))
        readlen = static_cast<size_t>(blocklen - block_seek);
    size_t processed = 0;
    char* out = static_cast<char*>(buf);
    while (processed < count) {
        // Checked before each read, so every skipped bad block shrinks the room that is left.
        if (blockstart + block_seek + static_cast<long>(readlen) > top_of_range) {
            fprintf(stderr, "Too few good blocks within range\n");
            return -1;
        }
        int bad = env_block_is_bad(fd, mtd_type, blockstart);
        if (bad < 0)
            return -1;
        if (bad) {
            blockstart += blocklen;
            continue;
        }
        ssize_t rc = -1;
        if (plat_lseek(fd, blockstart + block_seek, SEEK_SET) >= 0)
            rc = plat_read(fd, out + processed, readlen);
        if (rc != static_cast<ssize_t>(readlen)) {
            // A read that returns fewer bytes sets no error of its own.
            fprintf(stderr, "Read error on %s: %s\n", dev.devname,
                    rc < 0 ? strerror(errno) : "short read (device smaller than the environment)");
            return -1;
        }
        processed += readlen;
        // After the first read, each read starts at a block boundary and takes at most one whole
        // block. On NOR readlen already equals count, so the loop runs once.
        readlen = count - processed < static_cast<size_t>(blocklen) ? count - processed : blocklen;
        blockstart += blocklen;
        block_seek = 0;
    }
    return static_cast<int>(processed);
}

// Rewrites the whole erase blocks that cover offset to offset+count. Example: block 0x10000,
// offset 0, count 0x1000 gives write_total 0x10000. The block is read into scratch, and the copy
// is laid over its start, so the bytes after it are kept.
int env_write_blocks(int fd, void* buf, size_t count, long offset, uint8_t mtd_type)
{
    const env_device& dev = envdevices[dev_io];
    const long blocklen = static_cast<long>(dev.erase_size);
    const long erase_offset = offset - offset % blocklen;
    const long top_of_range = erase_offset + blocklen * static_cast<long>(dev.env_sectors);
    // Whole erase blocks are written: read the block back, put the copy over it.
    const size_t write_total =
        static_cast<size_t>(((offset - erase_offset + static_cast<long>(count) + blocklen - 1) / blocklen) * blocklen);
    unsigned char* data = static_cast<unsigned char*>(buf);
    unsigned char* scratch = nullptr;
    if (write_total > count) {
        scratch = static_cast<unsigned char*>(malloc(write_total));
        if (!scratch) {
            fprintf(stderr, "Cannot malloc %u bytes: %s\n", static_cast<unsigned>(write_total), strerror(errno));
            return -1;
        }
        int rc = env_read_blocks(fd, scratch, write_total, erase_offset, mtd_type);
        if (rc != static_cast<int>(write_total)) {
            free(scratch);
            return -1;
        }
        memcpy(scratch + (offset - erase_offset), buf, count);
        data = scratch;
    }
    // NAND is erased and written one block at a time so bad blocks can be skipped; NOR erases and
    // writes the whole span in one step.
    const size_t erase_len = (mtd_type == PLAT_MTD_NANDFLASH) ? static_cast<size_t>(blocklen) : write_total;
    long blockstart = erase_offset;
    size_t processed = 0;
    int result = 0;
    while (processed < write_total) {
        if (blockstart + static_cast<long>(erase_len) > top_of_range) {
            fprintf(stderr, "End of range reached, aborting\n");
            result = -1;
            break;
        }
        int bad = env_block_is_bad(fd, mtd_type, blockstart);
        if (bad < 0) {
            result = -1;
            break;
        }
        if (bad) {
            blockstart += blocklen;
            continue;
        }
        // The results of unlock and lock are not checked; only erase, seek and write decide the
        // outcome.
        plat_mtd_unlock(fd, static_cast<uint32_t>(blockstart), static_cast<uint32_t>(erase_len));
        if (plat_mtd_erase(fd, static_cast<uint32_t>(blockstart), static_cast<uint32_t>(erase_len)) < 0) {
            fprintf(stderr, "MTD erase error on %s: %s\n", dev.devname, strerror(errno));
            result = -1;
            break;
        }
        if (plat_lseek(fd, blockstart, SEEK_SET) < 0) {
            fprintf(stderr, "Seek error on %s: %s\n", dev.devname, strerror(errno));
            result = -1;
            break;
        }
        if (plat_write(fd, data + processed, erase_len) != static_cast<ssize_t>(erase_len)) {
            fprintf(stderr, "Write error on %s: %s\n", dev.devname, strerror(errno));
            result = -1;
            break;
        }
        plat_mtd_lock(fd, static_cast<uint32_t>(blockstart), static_cast<uint32_t>(erase_len));
        processed += erase_len;
        blockstart += static_cast<long>(erase_len);
    }
    free(scratch);
    // On success this returns the bytes written, which is write_total rather than count.
    return result < 0 ? -1 : static_cast<int>(processed);
}

// Writes only the flag byte at offset+4. The CRC does not cover that byte, so it stays valid.
int env_mark_obsolete(int fd, long offset)
{
    const unsigned char obsolete = ENV_FLAG_OBSOLETE;
    if (plat_lseek(fd, offset + 4, SEEK_SET) < 0) {
        fprintf(stderr, "Cannot seek to set the flag on %s \n", envdevices[dev_current].devname);
        return -1;
    }
    if (plat_write(fd, &obsolete, 1) != 1) {
        perror("Could not set obsolete flag");
        return -1;
    }
    return 0;
}

// Advances the flag in the loaded image before writing. The incremental scheme adds one, with 255
// wrapping to 0. The boolean scheme sets active, and after the write it marks the copy at
// dev_current obsolete.
int env_write_copy(int fd, int dev)
{
    if (!environment.image) {
        fprintf(stderr, "## Error: environment not loaded\n");
        return -1;
    }
    switch (flag_scheme) {
    case ENV_FLAGS_INCREMENTAL:
        (*environment.flags)++;
        break;
    case ENV_FLAGS_BOOLEAN:
        *environment.flags = ENV_FLAG_ACTIVE;
        break;
    default:
        fprintf(stderr, "Unimplemented flash scheme %u \n", static_cast<unsigned>(flag_scheme));
        return -1;
    }
    dev_io = dev;
    int rc = env_write_blocks(fd, environment.image, envdevices[dev].env_size, envdevices[dev].devoff,
                              envdevices[dev].mtd_type);
    if (rc < 0)
        return rc;
    if (flag_scheme == ENV_FLAGS_BOOLEAN) {
        // The copy written last stays the one the boot loader trusts least.
        int cur = plat_open(envdevices[dev_current].devname, O_RDWR, 0);
        if (cur < 0) {
            fprintf(stderr, "Can't open %s: %s\n", envdevices[dev_current].devname, strerror(errno));
            return -1;
        }
        rc = env_mark_obsolete(cur, envdevices[dev_current].devoff);
        plat_close(cur);
        if (rc < 0)
            return rc;
    }
    return 0;
}

// Fills the loaded buffer from one device and records that device's flash type. env_load later
// compares the types of both copies and picks the flag scheme from them.
int env_read_copy(int fd, int dev)
{
    if (!environment.image) {
        fprintf(stderr, "## Error: environment not loaded\n");
        return -1;
    }
    struct plat_mtd_info info;
    if (plat_mtd_getinfo(fd, &info) < 0) {
        perror("Cannot get MTD information");
        return -1;
    }
    if (info.type != PLAT_MTD_NORFLASH && info.type != PLAT_MTD_NANDFLASH) {
        fprintf(stderr, "Unsupported flash type %u\n", info.type);
        return -1;
    }
    envdevices[dev].mtd_type = info.type;
    dev_io = dev;
    int rc = env_read_blocks(fd, environment.image, envdevices[dev].env_size, envdevices[dev].devoff, info.type);
    if (rc != static_cast<int>(envdevices[dev].env_size))
        return -1;
    return 0;
}

namespace {

// Reads both copies back and chooses between them as the boot loader does.
// Returns the chosen copy when it holds the loaded image (CRC and data), else -1.
int chosen_copy_holding_image(uint8_t* chosen_flag)
{
    // Both buffers are needed; if either allocation fails, nothing is read and the result is -1.
    unsigned char* back[2] = {static_cast<unsigned char*>(malloc(ENV_TOTAL_SIZE)),
                              static_cast<unsigned char*>(malloc(ENV_TOTAL_SIZE))};
    bool good[2] = {false, false}, same[2] = {false, false};
    for (int i = 0; i < 2 && back[0] && back[1]; ++i) {
        int fd = plat_open(envdevices[i].devname, O_RDONLY, 0);
        if (fd < 0) {
            fprintf(stderr, "Can't open %s: %s\n", envdevices[i].devname, strerror(errno));
            // A copy that cannot be opened stays not good, so the choice falls on the other copy.
            continue;
        }
        dev_io = i;
        const int rc = env_read_blocks(fd, back[i], envdevices[i].env_size, envdevices[i].devoff,
                                       envdevices[i].mtd_type);
        plat_close(fd);
        // A copy equal to the image has its CRC; only another one needs the sum.
        same[i] = rc == static_cast<int>(envdevices[i].env_size) && memcmp(back[i], environment.image, 4) == 0 &&
                  memcmp(back[i] + 5, environment.image + 5, ENV_DATA_SIZE) == 0;
        good[i] = same[i] || (rc == static_cast<int>(envdevices[i].env_size) && image_crc_ok(back[i]));
    }
    int chosen = -1;
    if (back[0] && back[1]) {
        // When both copies are bad, env_choose_copy gives 0 and same[0] is false, so the result is
        // -1.
        const int c = env_choose_copy(good[0], good[1], back[0][4], back[1][4], flag_scheme);
        if (same[c]) {
            chosen = c;
            *chosen_flag = back[c][4];
        }
    } else {
        fprintf(stderr, "Not enough memory for environment (%ld bytes)\n", static_cast<long>(ENV_TOTAL_SIZE));
    }
    free(back[0]);
    free(back[1]);
    return chosen;
}

}  // namespace

// Read mode fills the buffer from dev_current only. Write mode writes the other copy, then the
// current one, then reads both back.
int env_flash_access(int mode)
{
    // Reading needs the buffer env_load gives; writing a loaded environment.
    if (!environment.image || (mode != O_RDONLY && not_loaded())) {
        if (!environment.image)
            fprintf(stderr, "## Error: environment not loaded\n");
        return -1;
    }
    if (mode == O_RDONLY) {
        const char* name = envdevices[dev_current].devname;
        int fd = plat_open(name, O_RDONLY, 0);
        if (fd < 0) {
            fprintf(stderr, "Can't open %s: %s\n", name, strerror(errno));
            return -1;
        }
        int rc = env_read_copy(fd, dev_current);
        if (plat_close(fd) < 0) {
            fprintf(stderr, "I/O error on %s: %s\n", name, strerror(errno));
            return -1;
        }
        return rc;
    }
    // !dev_current turns 0 into 1 and 1 into 0.
    const int dev_target = !dev_current;
    const char* cur_name = envdevices[dev_current].devname;
    const char* tgt_name = envdevices[dev_target].devname;
    int fd_current = plat_open(cur_name, O_RDWR, 0);
    if (fd_current < 0) {
        fprintf(stderr, "Can't open %s: %s\n", cur_name, strerror(errno));
        return -1;
    }
    int fd_target = plat_open(tgt_name, O_RDWR, 0);
    if (fd_target < 0) {
        fprintf(stderr, "Can't open %s: %s\n", tgt_name, strerror(errno));
        plat_close(fd_current);
        return -1;
    }
    // The other copy first: an interruption leaves the current one intact.
    // When the other copy cannot be written, the current one is not touched:
    // it may be the only good copy left.
    const uint8_t flag_before = *environment.flags;
    // The incremental flag goes up once per copy, so the current copy, written second, ends one
    // above the other and is chosen. Example: flag 4 becomes 5 on the other copy and 6 on the
    // current one. In the boolean scheme, each write ends by marking dev_current obsolete, so the
    // other copy is left active.
    int rc = env_write_copy(fd_target, dev_target);
    bool current_written = false;
    // Restores the flag env_write_copy may have advanced, so memory still matches what is on
    // flash.
    if (rc < 0)
        *environment.flags = flag_before;
    else
        current_written = env_write_copy(fd_current, dev_current) == 0;
    // A failed close says nothing certain about what the copies hold: after
    // the writes the read-back below decides, as for any other outcome.
    if (plat_close(fd_target) < 0)
        fprintf(stderr, "I/O error on %s: %s\n", tgt_name, strerror(errno));
    if (plat_close(fd_current) < 0)
        fprintf(stderr, "I/O error on %s: %s\n", cur_name, strerror(errno));
    if (rc < 0)
        return -1;
    // Written is not enough: the copy the boot loader will choose must hold it.
    uint8_t chosen_flag = 0;
    const int chosen = chosen_copy_holding_image(&chosen_flag);
    if (chosen < 0) {
        fprintf(stderr, "Environment read back from flash does not hold the change\n");
        return -1;
    }
    // The read-back showed that the other copy is the one chosen. Making it dev_current points the
    // next write at the copy that failed.
    if (!current_written) {
        // The other copy holds the change: it is the current one now.
        dev_current = chosen;
        *environment.flags = chosen_flag;
    }
    return 0;
}

// A good CRC beats a bad one, and copy 0 is taken when both are bad. In the incremental scheme the
// higher counter wins, except that 0 beats 255: flags 7 and 8 give 1, and 255 and 0 give 1. In the
// boolean scheme active beats obsolete, a 0xFF flag beats any other, and a tie goes to 0.
int env_choose_copy(bool crc1_ok, bool crc2_ok, uint8_t flag1, uint8_t flag2, env_flag_scheme scheme)
{
    if (crc1_ok && !crc2_ok)
        return 0;
    if (!crc1_ok && crc2_ok)
        return 1;
    if (!crc1_ok && !crc2_ok)
        return 0;
    if (scheme == ENV_FLAGS_INCREMENTAL) {
        if (flag1 == 255 && flag2 == 0)
            return 1;
        if (flag1 == 0 && flag2 == 255)
            return 0;
        if (flag2 > flag1)
            return 1;
        return 0;
    }
    if (flag1 == ENV_FLAG_ACTIVE && flag2 == ENV_FLAG_OBSOLETE)
        return 0;
    if (flag1 == ENV_FLAG_OBSOLETE && flag2 == ENV_FLAG_ACTIVE)
        return 1;
    if (flag1 == flag2)
        return 0;
    if (flag1 == 0xFF)
        return 0;
    if (flag2 == 0xFF)
        return 1;
    return 0;
}

// Reads copy 0 and then copy 1 into separate buffers, setting dev_current to each in turn. It
// keeps the buffer env_choose_copy picks and frees the other. Any failure frees both and leaves
// nothing loaded.
int env_load(void)
{
    env_release();
    if (env_storage_config() < 0)
        return -1;
    unsigned char* addr0 = static_cast<unsigned char*>(calloc(1, ENV_TOTAL_SIZE));
    if (!addr0) {
        fprintf(stderr, "Not enough memory for environment (%ld bytes)\n", static_cast<long>(ENV_TOTAL_SIZE));
        return -1;
    }
    point_at(addr0);
    dev_current = 0;
    if (env_flash_access(O_RDONLY) < 0) {
        free(addr0);
        point_at(nullptr);
        return -1;
    }
    const bool crc0_ok = image_crc_ok(addr0);
    const uint8_t flag0 = addr0[4];

    unsigned char* addr1 = static_cast<unsigned char*>(calloc(1, ENV_TOTAL_SIZE));
    if (!addr1) {
        fprintf(stderr, "Not enough memory for environment (%ld bytes)\n", static_cast<long>(ENV_TOTAL_SIZE));
        free(addr0);
        point_at(nullptr);
        return -1;
    }
    point_at(addr1);
    dev_current = 1;
    if (env_flash_access(O_RDONLY) < 0) {
        free(addr0);
        free(addr1);
        point_at(nullptr);
        return -1;
    }
    const bool crc1_ok = image_crc_ok(addr1);
    const uint8_t flag1 = addr1[4];

    // This check waits until both reads are done, because each device's mtd_type is only known
    // after env_read_copy runs on it.
    if (envdevices[0].mtd_type != envdevices[1].mtd_type) {
        fprintf(stderr, "Incompatible flash types!\n");
        free(addr0);
        free(addr1);
        point_at(nullptr);
        return -1;
    }
    flag_scheme = envdevices[0].mtd_type == PLAT_MTD_NORFLASH ? ENV_FLAGS_BOOLEAN : ENV_FLAGS_INCREMENTAL;

    // The default goes into addr0, which env_choose_copy picks when both CRCs are bad. Its CRC is
    // left as read and is recomputed only by env_store.
    if (!crc0_ok && !crc1_ok) {
        fprintf(stderr, "Warning: Bad CRC, using default environment\n");
        memcpy(addr0 + 5, default_environment, sizeof(default_environment));
    }
    dev_current = env_choose_copy(crc0_ok, crc1_ok, flag0, flag1, flag_scheme);
    if (dev_current == 0) {
        point_at(addr0);
        free(addr1);
    } else {
        point_at(addr1);
        free(addr0);
    }
    env_loaded = true;
    return 0;
}

// free ignores a null pointer, so this can also run before any load, as env_load does.
void env_release(void)
{
    free(environment.image);
    point_at(nullptr);
    env_loaded = false;
}

int env_current_copy(void) { return dev_current; }
env_flag_scheme env_scheme(void) { return flag_scheme; }
uint8_t env_current_flag(void) { return environment.flags ? *environment.flags : 0; }

// Matches only when the whole name is followed by '='. For example, "boot" fails against
// "bootdelay=5", while "bootdelay" returns a pointer to "5".
char* env_name_match(const char* name, char* entry)
{
    while (*name != '\0' && *name == *entry) {
        ++name;
        ++entry;
    }
    if (*name == '\0' && *entry == '=')
        return entry + 1;
    return nullptr;
}

char* env_get_value(const char* name)
{
    if (not_loaded() || !name)
        return nullptr;
    // Walk the entries up to the first match; an entry reached before it
    // that runs off the data area makes the environment unterminated.
    char* const end = environment.data + ENV_DATA_SIZE;
    for (char* env = environment.data; env < end;) {
        if (*env == '\0')
            return nullptr;
        char* nxt = env;
        while (nxt < end && *nxt != '\0')
            ++nxt;
        if (nxt >= end)
            break;
        if (char* value = env_name_match(name, env))
            return value;
        env = nxt + 1;
    }
    fprintf(stderr, "## Error: environment not terminated\n");
    return nullptr;
}

namespace {

// Replaces or adds one entry in memory only.
int env_put(const char* name, const char* value)
{
    // A null value stores an empty one, as "name=".
    if (!value)
        value = "";
    char *entry, *entry_end, *list_end;
    if (!find_entry(name, &entry, &entry_end, &list_end)) {
        errno = EINVAL;
        return -1;
    }
    char* const end = environment.data + ENV_DATA_SIZE;
    // Room is checked before anything changes, counting what the old entry frees.
    const size_t freed = entry ? static_cast<size_t>(entry_end - entry) + 1 : 0;
    const size_t room = static_cast<size_t>(end - list_end) + freed;
    // The bytes needed are the name, '=', the value, the entry's NUL and the list's closing NUL.
    // Example: name "ab" with value "c" needs 2 + 1 + 3 = 6 bytes, "ab=c\0\0".
    const size_t needed = strlen(name) + strlen(value) + 3;
    if (room < needed) {
        fprintf(stderr, "Error: environment overflow, \"%s\" deleted\n", name);
        return -1;
    }
    if (entry) {
        // Move the following entries and the closing NUL down over the old one.
        memmove(entry, entry_end + 1, static_cast<size_t>(list_end - entry_end));
        list_end -= freed;
        // Zeroes the bytes freed by the move, which lie after the new closing NUL.
        memset(list_end + 1, 0, freed);
    }
    // The entry is always appended at the list end, so a changed variable moves to the last place.
    char* p = list_end;
    size_t n = strlen(name);
    memcpy(p, name, n);
    p += n;
    *p++ = '=';
    n = strlen(value);
    memcpy(p, value, n);
    p += n;
    *p++ = '\0';
    *p = '\0';
    return 0;
}

// Writes the environment in memory to flash (both copies).
int env_store(void)
{
    // The CRC is recomputed over the data before both copies are written; the flag byte is not
    // covered.
    store_crc(environment.crc, crc32_update(0, environment.data, ENV_DATA_SIZE));
    if (env_flash_access(O_RDWR) < 0) {
        fprintf(stderr, "Error: can't write fw_env to flash\n");
        return -1;
    }
    return 0;
}

}  // namespace

// Changes memory first and then writes both copies; if the write fails, the change stays in
// memory.
int env_set_value(const char* name, const char* value)
{
    if (not_loaded() || !name)
        return -1;
    if (env_put(name, value) < 0)
        return -1;
    return env_store();
}

// All the entries are changed in memory before a single store. A failure midway returns -1 with
// the earlier entries changed in memory and nothing written.
int env_set_values(int count, const char* const names[], const char* const values[])
{
    if (not_loaded() || count < 0 || (count > 0 && (!names || !values)))
        return -1;
    for (int i = 0; i < count; ++i)
        if (!names[i] || env_put(names[i], values[i]) < 0)
            return -1;
    return env_store();
}

int hs_printenv(void)
{
    if (not_loaded())
        return -1;
    // Entries are printed as they are walked; an entry that runs off the data
    // area ends the listing with the error.
    char* const end = environment.data + ENV_DATA_SIZE;
    for (char* env = environment.data; env < end;) {
        if (*env == '\0')
            return 0;
        char* nxt = env;
        while (nxt < end && *nxt != '\0')
            ++nxt;
        if (nxt >= end)
            break;
        printf("%s\n", env);
        env = nxt + 1;
    }
    // stdout is flushed first, so the listed entries appear before the error on stderr.
    fflush(stdout);
    fprintf(stderr, "## Error: environment not terminated\n");
    return -1;
}

char* env_load_and_get(const char* name)
{
    if (env_load() < 0)
        return nullptr;
    return env_get_value(name);
}

// With -n only the value is printed. Otherwise each name is printed as name=value, and a missing
// name is reported while the rest are still printed.
int env_print_variables(int argc, char* argv[])
{
    if (not_loaded())
        return -1;
    if (argc <= 1)
        return hs_printenv();
    if (strcmp(argv[1], "-n") == 0) {
        if (argc != 3) {
            fprintf(stderr, "## Error: `-n' option requires exactly one argument\n");
            return -1;
        }
        char* val = env_get_value(argv[2]);
        if (!val) {
            fprintf(stderr, "## Error: \"%s\" not defined\n", argv[2]);
            return -1;
        }
        printf("%s\n", val);
        return 0;
    }
    int rc = 0;
    for (int i = 1; i < argc; ++i) {
        char* val = env_get_value(argv[i]);
        if (!val) {
            fprintf(stderr, "## Error: \"%s\" not defined\n", argv[i]);
            rc = -1;
            continue;
        }
        printf("%s=%s\n", argv[i], val);
    }
    return rc;
}

// argv[1] is the name, and argv[2] onward, joined by single spaces, is the value. With no value
// the entry is set to empty rather than removed.
int env_set_checked(int argc, char* argv[])
{
    if (argc < 2) {
        errno = EINVAL;
        return -1;
    }
    const char* name = argv[1];
    // These two names are refused with errno EROFS before the environment is touched.
    if (strcmp(name, "ethaddr") == 0 || strcmp(name, "serial#") == 0) {
        fprintf(stderr, "Can't overwrite \"%s\"\n", name);
        errno = EROFS;
        return -1;
    }
    std::string value;
    for (int i = 2; i < argc; ++i) {
        if (i > 2)
            value += ' ';
        value += argv[i];
    }
    return env_set_value(name, value.c_str());
}

int env_open(void) { return env_load(); }

int env_close(void)
{
    env_release();
    return 0;
}

char* env_get(const char* name) { return env_get_value(name); }

// Any failure of env_set_value is returned as -1.
int env_set(const char* name, const char* value) { return env_set_value(name, value) < 0 ? -1 : 0; }
