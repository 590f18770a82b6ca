// Boot-loader environment store: two redundant copies on "/dev/mtd1" and
// "/dev/mtd2", each a CRC-32, a flag byte and NUL-separated name=value strings.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum {
    ENV_TOTAL_SIZE = 0x40000,            // bytes of one copy
    ENV_ERASE_SIZE = 0x80000,            // erase block holding a copy
    ENV_DATA_SIZE = ENV_TOTAL_SIZE - 5,  // usable data area
};

// Flag schemes of the redundant copies.
enum env_flag_scheme { ENV_FLAGS_NONE = 0, ENV_FLAGS_BOOLEAN = 1, ENV_FLAGS_INCREMENTAL = 2 };
enum { ENV_FLAG_ACTIVE = 1, ENV_FLAG_OBSOLETE = 0 };

// One environment device.
struct env_device {
    const char* devname;
    long devoff;
    unsigned long env_size;
    unsigned long erase_size;
    unsigned long env_sectors;
    uint8_t mtd_type;  // found when the copy was read: 3 NOR, 4 NAND
};

int env_load(void);
void env_release(void);
char* env_get_value(const char* name);
// Replaces or adds one variable and writes the environment to flash. 0 only
// when, read back, the copy the boot loader will choose holds the change.
int env_set_value(const char* name, const char* value);
// The same for several variables, written to flash together in one store.
int env_set_values(int count, const char* const names[], const char* const values[]);
int hs_printenv(void);
char* env_name_match(const char* name, char* entry);

// Reads (O_RDONLY) or writes (O_RDWR) the environment on flash. A write goes
// to the other copy first and to the current one only when that succeeded;
// once the other copy is written, its result (0 or -1) is what both copies,
// read back, make the boot loader choose, whatever a failed write of the
// current copy or a failed close reported.
int env_flash_access(int mode);

// Lower grain.
int env_storage_config(void);
// Reads the copy of device `dev` (0 or 1) from the open descriptor into the loaded image.
int env_read_copy(int fd, int dev);
// Writes the loaded image to the copy of device `dev` through the open descriptor.
int env_write_copy(int fd, int dev);
int env_read_blocks(int fd, void* buf, size_t count, long offset, uint8_t mtd_type);
int env_write_blocks(int fd, void* buf, size_t count, long offset, uint8_t mtd_type);
int env_block_is_bad(int fd, uint8_t mtd_type, long blockstart);
int env_mark_obsolete(int fd, long offset);
// Copy choice: returns 0 for copy 1, 1 for copy 2.
int env_choose_copy(bool crc1_ok, bool crc2_ok, uint8_t flag1, uint8_t flag2, env_flag_scheme scheme);
// State after env_load: the chosen copy (0 or 1), the flag scheme, the flag byte in memory.
int env_current_copy(void);
env_flag_scheme env_scheme(void);
uint8_t env_current_flag(void);

char* env_load_and_get(const char* name);
int env_print_variables(int argc, char* argv[]);
int env_set_checked(int argc, char* argv[]);
int env_open(void);
int env_close(void);
char* env_get(const char* name);
int env_set(const char* name, const char* value);
