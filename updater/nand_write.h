// NAND image writer and read-back of one package image into one MTD partition.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct part_table;

// One planned partition write.
struct update_item {
    char device[32];  // MTD character device path
    char name[32];    // partition name, used to find its firmware record
    uint32_t offset;  // image offset in the package
    uint32_t size;    // image length
    uint32_t flag;
    uint32_t addr;
    uint32_t version;
    uint32_t date;
    uint32_t pad;  // 1: the last partial page is padded with 0xFF
};

int drop_page_cache(void);
// Returns 0 or a code 1-11.
int nand_flash_write_file(const char* path, const update_item* item);
// Returns 0 or one of the codes 2, 3, 4, 8, 12, 13, 14, 15, 17.
int verify_flash_image(const update_item* item, uint32_t crc, part_table* table);
void* alloc_zeroed(size_t size);
