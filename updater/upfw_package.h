// Firmware package ("upfw" file): header layout, CRC-32 and package operations.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

// One image entry of the package header (80 bytes, little-endian).
struct upfw_entry {
    uint32_t offset;   // byte offset of the image from the start of the file
    uint32_t size;     // image length in bytes
    uint32_t version;  // byte 3 series, 2 major, 1 minor (memory class), 0 build
    uint32_t addr;     // load address, only shown
    uint32_t flag;     // flags, only shown and copied
    uint32_t date;     // year << 16 | month << 8 | day
    char name[52];     // slot name, NUL-terminated within 52 bytes
    uint32_t crc32;    // CRC-32 of the `size` image bytes
};

// Package header: six entries, the capability mask, zero fill (2048 bytes).
struct upfw_header {
    upfw_entry entries[6];
    uint64_t ai_mask;
    uint8_t reserved[1560];
};

static_assert(sizeof(upfw_entry) == 80, "package entry is 80 bytes");
static_assert(sizeof(upfw_header) == 2048, "package header is 2048 bytes");

enum {
    UPFW_HEADER_SIZE = 2048,
    UPFW_SLOT_COUNT = 6,
    UPFW_NAME_LEN = 52,
    UPFW_SLOT_CMD = 0,
    UPFW_SLOT_BLD = 1,
    UPFW_SLOT_KER = 2,
    UPFW_SLOT_FS = 3,
    UPFW_SLOT_TOOL = 4,
    UPFW_SLOT_BLD2 = 5,
};

// Fixed slot table: name, extraction path, builder's default version and source image.
struct upfw_slot {
    const char* name;
    const char* path;
    uint32_t default_version;
    const char* source;
};
extern const upfw_slot upfw_slot_table[UPFW_SLOT_COUNT];

// Extraction path of the update tool carried by a package.
#define UPFW_TOOL_PATH "/dev/shm/update"

// Version and date fields taken apart.
inline unsigned upfw_ver_byte(uint32_t v, int byte) { return (v >> (8 * byte)) & 0xFFu; }
inline unsigned upfw_date_year(uint32_t d) { return d >> 16; }
inline unsigned upfw_date_month(uint32_t d) { return (d >> 8) & 0xFFu; }
inline unsigned upfw_date_day(uint32_t d) { return d & 0xFFu; }

// An entry is present when its offset and size are both non-zero.
inline bool upfw_entry_present(const upfw_entry& e) { return e.offset != 0 && e.size != 0; }
// Exact, case-sensitive comparison of the entry's bounded name.
bool upfw_entry_name_is(const upfw_entry& e, const char* name);
// True when the entry's name is not empty.
inline bool upfw_entry_named(const upfw_entry& e) { return e.name[0] != '\0'; }

int image_get_header_info(const char* path, upfw_header* header);
int list_package(const char* path);
int check_img_crc(const char* path);
// Creates path afresh for writing (access O_WRONLY or O_RDWR): an old file
// is unlinked first and the new one created exclusively, so a symbolic link
// planted at path is never followed. The descriptor, or -1.
int open_new_file(const char* path, int access, mode_t mode);
// Replaces out_path with a copy of the entry, never losing the old file: the
// copy is written to "<name>.tmp" in the same folder, synced and renamed over
// the name, and the folder is synced. Whatever stands at "<name>.tmp" is
// removed first without following a link; what cannot be removed (a folder
// with something in it) is stepped around to "<name>.tmp.1" and on, each
// such name reported. The folder is opened without following a link at it
// and must belong to root (or to the user running this); names are resolved
// relative to it. 0 once the copy is renamed into place and the folder
// synced. -1 otherwise: before the rename with the old file untouched and no
// temporary file left; when the folder's sync after the rename fails, the new
// file may be in place (the rename is not undone) but is not known to last.
int extract_package_entry(int fd, const char* out_path, uint32_t offset, uint32_t size);
int analyse_package(const char* path, int mode);

// zlib-form CRC-32: start with 0 and feed the data in consecutive chunks.
uint32_t crc32_update(uint32_t crc, const void* data, size_t length);
// The same register update without the complement before and after.
uint32_t crc32_update_raw(uint32_t crc, const void* data, size_t length);
// Second entry point; forwards to crc32_update.
uint32_t upfw_crc32(uint32_t crc, const void* data, size_t length);

int is_directory(const char* path);
// Makes every missing folder along the path (mode 0775), syncing the folder
// each is made in so that it lasts. 0, or -1 when one cannot be made or
// synced; a failed sync is reported with the new folder's name.
int make_dir_path(const char* path);

// Builds "upfw.bin" from the images under "image/" of the working folder.
int build_package(void);
// The same with the source folder and output file given.
int build_package_from(const char* source_dir, const char* out_path);
