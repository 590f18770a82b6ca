// Firmware records, the partition table and the boot slots.
#pragma once

#include <stdint.h>

enum {
    FW_PART_COUNT = 11,
    FW_NAME_LEN = 32,
    FW_BOOTTEXT_LEN = 512,  // characters of bootargs and bootcmd, without the NUL
};

// Indices of the fixed partition table.
enum {
    PART_UBOOT = 0, PART_ENV1, PART_ENV2, PART_KER1, PART_KER2, PART_FS1, PART_FS2,
    PART_CFG, PART_OEM, PART_RSD, PART_LORAWANNS,
};

// The fixed partition names, in table order.
extern const char* const fw_part_names[FW_PART_COUNT];

// One firmware record (the value of the variable named after the partition).
struct fw_record {
    char name[FW_NAME_LEN];
    uint32_t size;
    uint32_t version;
    uint32_t date;
};

struct part_table {
    fw_record rec[FW_PART_COUNT];
    char bootargs[FW_BOOTTEXT_LEN + 1];
    char bootcmd[FW_BOOTTEXT_LEN + 1];
};

struct mtd_part {
    char device[32];  // "/dev/mtdN", or "/dev/" when the partition is not listed
    char name[32];
};

// Record text format.
#define FW_RECORD_FORMAT "name:%s\tver:0x%08x\tsize:%u\tdate:0x%08x "
// Default bootargs used when bootargs names no root slot.
#define FW_DEFAULT_BOOTARGS "mem=256M console=ttyAMA0,115200 ubi.mtd=fs1 root=ubi0:rootfs rw rootfstype=ubifs init=/linuxrc"
#define UPDATE_VERSION "0.1.0.1"

int flprog_get_part_table(part_table* table);
int set_firmware_record(const fw_record* rec);
// Stores the non-empty bootargs and bootcmd texts together, in one write of
// the environment; 0 when the new pair is in effect, -1 when it is not.
int set_boot_args(const part_table* table);
int set_all_firmware_records(const fw_record table[FW_PART_COUNT]);
int get_record_name(int index, char* buffer);
int set_mem_size(int size);
int get_mtd_info(mtd_part parts[FW_PART_COUNT]);
int get_running_slot(void);
void show_firmware_table(void);
void print_version_info(void);
int show_system_info(void);
int set_boot_slot(int slot);
int switch_system(int slot);

// Parses one record text; false (record left zero) when the name is too long.
bool parse_firmware_record(const char* text, fw_record* rec);
