// Firmware package operations: header reading, listing, CRC verification,
// entry extraction, the analysis step and the package builder.
#include "upfw_package.h"

#include "platform.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#define VER(v) upfw_ver_byte(v, 3), upfw_ver_byte(v, 2), upfw_ver_byte(v, 1), upfw_ver_byte(v, 0)
#define DATE(d) upfw_date_year(d), upfw_date_month(d), upfw_date_day(d)

namespace {

constexpr uint32_t ver(unsigned a, unsigned b, unsigned c, unsigned d) { return a << 24 | b << 16 | c << 8 | d; }

// CRC tables: table[0] is the standard byte table of the reflected
// polynomial 0xEDB88320; tables 1-3 advance a byte by one to three more
// zero bytes, for the word-at-a-time loop.
struct CrcTables {
    uint32_t t[4][256];
    constexpr CrcTables() : t()
    {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][n] = c;
        }
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = t[0][n];
            for (int k = 1; k < 4; ++k) {
                c = t[0][c & 0xFF] ^ (c >> 8);
                t[k][n] = c;
            }
        }
    }
};
constexpr CrcTables crc_tables;

// Package reading shared by the operations: opens the package, checks its
// size and reads the header. Returns the open descriptor or -1.
int open_package(const char* path, upfw_header* header)
{
    int fd = plat_open(path, O_RDONLY, 0);
    if (fd < 0) {
        perror("open output imager");
        return -1;
    }
    struct stat st;
    if (plat_fstat(fd, &st) < 0) {
        perror("fstat output imager");
        plat_close(fd);
        return -1;
    }
    if (st.st_size < UPFW_HEADER_SIZE) {
        fprintf(stderr, "Bad size: \"%s\" is no valid image\n", path);
        plat_close(fd);
        return -1;
    }
    if (plat_read(fd, header, UPFW_HEADER_SIZE) != UPFW_HEADER_SIZE) {
        perror("read output imager");
        plat_close(fd);
        return -1;
    }
    return fd;
}

// CRC-32 of `size` bytes of an open file from `offset`, read in 1024-byte
// chunks: 0, 1 when the seek fails, 2 on a short read.
int range_crc(int fd, uint32_t offset, uint32_t size, uint32_t* crc)
{
    if (plat_lseek(fd, offset, SEEK_SET) < 0)
        return 1;
    unsigned char buf[1024];
    uint32_t c = 0;
    for (uint32_t left = size; left > 0;) {
        size_t chunk = left < sizeof(buf) ? left : sizeof(buf);
        if (plat_read(fd, buf, chunk) != static_cast<ssize_t>(chunk))
            return 2;
        c = crc32_update(c, buf, chunk);
        left -= static_cast<uint32_t>(chunk);
    }
    *crc = c;
    return 0;
}

// CRC-32 of one entry's bytes; -1 on a failed seek or short read.
int entry_crc(int fd, const upfw_entry& e, uint32_t* crc)
{
    const int rc = range_crc(fd, e.offset, e.size, crc);
    if (rc == 1)
        perror("lseek output imager");
    else if (rc == 2)
        perror("read output imager");
    return rc == 0 ? 0 : -1;
}

// Copies `size` bytes from `offset` of the package into an open output.
int copy_entry(int in, int out, uint32_t offset, uint32_t size)
{
    if (plat_lseek(in, offset, SEEK_SET) < 0) {
        perror("lseek input imager");
        return -1;
    }
    unsigned char buf[1024];
    uint32_t left = size;
    while (left > 0) {
        size_t chunk = left < sizeof(buf) ? left : sizeof(buf);
        ssize_t r = plat_read(in, buf, chunk);
        if (r < 0) {
            perror("read input imager");
            return -1;
        }
        if (r == 0) {
            // A package cut short is a failure, not a shorter image.
            fprintf(stderr, "read input imager: package ends %u bytes before the entry does\n", left);
            return -1;
        }
        if (plat_write(out, buf, r) != r) {
            perror("write output imager");
            return -1;
        }
        left -= static_cast<uint32_t>(r);
    }
    return 0;
}

// Writes the whole buffer; false on a short write.
bool write_all(int fd, const void* buf, size_t count)
{
    const char* p = static_cast<const char*>(buf);
    while (count > 0) {
        ssize_t w = plat_write(fd, p, count);
        if (w <= 0)
            return false;
        p += w;
        count -= static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

const upfw_slot upfw_slot_table[UPFW_SLOT_COUNT] = {
    {"cmd", UPFW_TOOL_PATH, ver(0, 1, 0, 1), "update"},
    {"bld", "/dev/shm/bld.bin", ver(43, 2, 5, 29), "bld.bin"},
    {"ker", "/dev/shm/ker.bin", ver(43, 2, 0, 14), "ker.bin"},
    {"fs", "/dev/shm/ubifs.bin", ver(43, 7, 0, 80), "ubifs.bin"},
    {"tool", "/mnt/nand/tlq2/TLQ_config.bin", ver(0, 0, 1, 0), "TLQ_config.bin"},
    {"bld2", "/dev/shm/bld2.bin", ver(43, 2, 4, 29), "bld2.bin"},
};

bool upfw_entry_name_is(const upfw_entry& e, const char* name)
{
    size_t n = strnlen(e.name, UPFW_NAME_LEN);
    return n == strlen(name) && memcmp(e.name, name, n) == 0;
}

uint32_t crc32_update_raw(uint32_t crc, const void* data, size_t length)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    const auto& t = crc_tables.t;
    while (length > 0 && (reinterpret_cast<uintptr_t>(p) & 3) != 0) {
        crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
        --length;
    }
    while (length >= 4) {
        // One little-endian word, four table look-ups.
        uint32_t word = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[3]) << 24;
        crc ^= word;
        crc = t[3][crc & 0xFF] ^ t[2][(crc >> 8) & 0xFF] ^ t[1][(crc >> 16) & 0xFF] ^ t[0][crc >> 24];
        p += 4;
        length -= 4;
    }
    while (length > 0) {
        crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
        --length;
    }
    return crc;
}

uint32_t crc32_update(uint32_t crc, const void* data, size_t length)
{
    return ~crc32_update_raw(~crc, data, length);
}

uint32_t upfw_crc32(uint32_t crc, const void* data, size_t length) { return crc32_update(crc, data, length); }

int image_get_header_info(const char* path, upfw_header* header)
{
    if (!path) {
        fprintf(stderr, "Please input datafile\n");
        return -1;
    }
    int fd = open_package(path, header);
    if (fd < 0)
        return -1;
    plat_close(fd);
    return 0;
}

int list_package(const char* path)
{
    if (!path) {
        fprintf(stderr, "Please input datafile\n");
        return -1;
    }
    upfw_header h;
    if (image_get_header_info(path, &h) != 0)
        return -1;
    printf("Image info: \n");
    for (const upfw_entry& e : h.entries) {
        if (!upfw_entry_named(e))
            continue;
        printf("%.*s: \n", UPFW_NAME_LEN, e.name);
        if (upfw_entry_present(e)) {
            printf("offset  = 0x%08X\n", e.offset);
            printf("size    = %d K\n", static_cast<int>(e.size / 1024));
            printf("addr    = 0x%08X\n", e.addr);
            printf("flag    = 0x%08X\n", e.flag);
            printf("date    = %d/%d/%d\n", DATE(e.date));
            printf("crc32   = 0x%08X\n", e.crc32);
        }
        printf("version = %d.%d.%d.%d\n", VER(e.version));
    }
    return 0;
}

int check_img_crc(const char* path)
{
    if (!path) {
        fprintf(stderr, "Please input datafile\n");
        return -1;
    }
    upfw_header h;
    int fd = open_package(path, &h);
    if (fd < 0)
        return -1;
    for (const upfw_entry& e : h.entries) {
        if (!upfw_entry_named(e) || !upfw_entry_present(e))
            continue;
        printf("%.*s: \n", UPFW_NAME_LEN, e.name);
        printf("offset  = 0x%08X\n", e.offset);
        printf("size    = 0x%08X (%d K)\n", e.size, static_cast<int>(e.size / 1024));
        printf("addr    = 0x%08X\n", e.addr);
        printf("flag    = 0x%08X\n", e.flag);
        printf("date    = %d/%d/%d\n", DATE(e.date));
        printf("crc32   = 0x%08X\n", e.crc32);
        printf("version = %d.%d.%d.%d\n", VER(e.version));
        uint32_t crc = 0;
        if (entry_crc(fd, e, &crc) != 0) {
            plat_close(fd);
            return -1;
        }
        if (crc != e.crc32) {
            fflush(stdout);
            fprintf(stderr, "check_img_crc %.*s failed\n", UPFW_NAME_LEN, e.name);
            plat_close(fd);
            return -1;
        }
    }
    plat_close(fd);
    return 0;
}

int open_new_file(const char* path, int access, mode_t mode)
{
    if (plat_unlink(path) < 0 && errno != ENOENT)
        fprintf(stderr, "unlink %s: %s\n", path, strerror(errno));
    return plat_open(path, access | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
}

namespace {

// Opens the folder of a file that is to be replaced: the folder itself must
// not be a symbolic link and must belong to root.
// Returns its descriptor, or -1 with errno set.
int open_owned_folder(const std::string& dir)
{
    int dfd = plat_open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (dfd < 0) {
        const int err = errno;
        struct stat st;
        if (plat_lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            fprintf(stderr, "%s is a symbolic link, not a folder\n", dir.c_str());
            errno = ELOOP;
        } else {
            fprintf(stderr, "open folder %s: %s\n", dir.c_str(), strerror(err));
            errno = err;
        }
        return -1;
    }
    struct stat st;
    if (plat_fstat(dfd, &st) < 0) {
        const int err = errno;
        fprintf(stderr, "fstat folder %s: %s\n", dir.c_str(), strerror(err));
        plat_close(dfd);
        errno = err;
        return -1;
    }
    if (st.st_uid != 0) {
        fprintf(stderr, "%s is not owned by root\n", dir.c_str());
        plat_close(dfd);
        errno = EPERM;
        return -1;
    }
    return dfd;
}

// Names tried for the temporary copy, "<name>.tmp" first: what stands at one
// and cannot be removed (a folder with something in it) is stepped around.
constexpr int kTemporaryNames = 4;

std::string joined(const std::string& dir, const std::string& name)
{
    return (dir == "/" ? "" : dir) + "/" + name;
}

// Removes whatever stands at `name` in the folder, never following a link:
// a file, a link, a FIFO or an empty folder. 0 when nothing stands there now.
int clear_name(int dfd, const char* name)
{
    if (plat_unlinkat(dfd, name, 0) == 0 || errno == ENOENT)
        return 0;
    if ((errno == EISDIR || errno == EPERM) && plat_unlinkat(dfd, name, AT_REMOVEDIR) == 0)
        return 0;
    return -1;
}

// Creates a fresh temporary file for `name` in the folder and puts its name
// in *tmp. The descriptor, or -1 with errno set after a line naming the cause.
int open_temporary(int dfd, const std::string& dir, const std::string& name, std::string* tmp)
{
    int err = 0;
    for (int i = 0; i < kTemporaryNames; ++i) {
        *tmp = name + ".tmp" + (i == 0 ? std::string() : "." + std::to_string(i));
        if (clear_name(dfd, tmp->c_str()) < 0) {
            err = errno;
            fprintf(stderr, "Cannot clear %s: %s\n", joined(dir, *tmp).c_str(), strerror(err));
            continue;
        }
        int out = plat_openat(dfd, tmp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (out < 0)
            perror("open output imager");
        return out;
    }
    errno = err;
    return -1;
}

// Copies the entry into a temporary file inside the folder, syncs it and
// renames it over `name`; the folder is synced last. 0, or -1 with errno set:
// before the rename with no temporary file left and the old file in place;
// after it (the folder's sync failed) with the new file possibly in place,
// since a rename is not undone and a read-back cannot show it lasts.
int replace_in_folder(int dfd, const std::string& dir, const std::string& name, int fd, uint32_t offset,
                      uint32_t size)
{
    std::string tmp;
    int out = open_temporary(dfd, dir, name, &tmp);
    if (out < 0)
        return -1;
    int rc = copy_entry(fd, out, offset, size);
    if (rc == 0 && plat_fsync(out) < 0) {
        perror("fsync output imager");
        rc = -1;
    }
    if (plat_close(out) < 0 && rc == 0) {
        perror("close output imager");
        rc = -1;
    }
    if (rc == 0 && plat_renameat(dfd, tmp.c_str(), dfd, name.c_str()) < 0) {
        perror("rename output imager");
        rc = -1;
    }
    if (rc != 0) {
        const int err = errno;
        plat_unlinkat(dfd, tmp.c_str(), 0);
        errno = err;
        return -1;
    }
    if (plat_fsync(dfd) < 0) {
        const int err = errno;
        perror("fsync output folder");
        errno = err;
        return -1;
    }
    return 0;
}

}  // namespace

int extract_package_entry(int fd, const char* out_path, uint32_t offset, uint32_t size)
{
    const char* slash = out_path ? strrchr(out_path, '/') : nullptr;
    if (!out_path || (slash ? slash[1] : out_path[0]) == '\0') {
        fprintf(stderr, "Please check outfile\n");
        return -1;
    }
    const std::string dir = !slash ? "." : slash == out_path ? "/" : std::string(out_path, slash);
    const std::string name = slash ? slash + 1 : out_path;
    int dfd = open_owned_folder(dir);
    if (dfd < 0)
        return -1;
    int rc = replace_in_folder(dfd, dir, name, fd, offset, size);
    const int err = errno;
    plat_close(dfd);
    errno = err;
    return rc;
}

int analyse_package(const char* path, int mode)
{
    if (!path) {
        fprintf(stderr, "Please input datafile\n");
        return -1;
    }
    printf("==============name %s=\n", path);
    upfw_header h;
    int fd = open_package(path, &h);
    if (fd < 0)
        return -1;
    int rc = 0;
    if (mode != 0) {
        const upfw_entry& e = h.entries[0];
        if (upfw_entry_present(e))
            rc = extract_package_entry(fd, upfw_slot_table[0].path, e.offset, e.size);
        plat_close(fd);
        return rc;
    }
    for (const upfw_entry& e : h.entries) {
        if (!upfw_entry_present(e) || !upfw_entry_name_is(e, "cmd"))
            continue;
        // The tool is started afterwards: it must be the package's own bytes.
        uint32_t crc = 0;
        if (entry_crc(fd, e, &crc) != 0 || crc != e.crc32) {
            fprintf(stderr, "check_img_crc %.*s failed\n", UPFW_NAME_LEN, e.name);
            rc = -1;
            break;
        }
        printf("Create file: %s \n", UPFW_TOOL_PATH);
        // The folder is world-writable: the tool is made executable only when complete.
        int out = open_new_file(UPFW_TOOL_PATH, O_WRONLY, 0600);
        if (out < 0) {
            perror("open output imager");
            rc = -1;
        } else {
            rc = copy_entry(fd, out, e.offset, e.size);
            if (rc == 0 && plat_fchmod(out, 0755) < 0) {
                perror("chmod " UPFW_TOOL_PATH);
                rc = -1;
            }
            plat_close(out);
            if (rc != 0)
                plat_unlink(UPFW_TOOL_PATH);
        }
        if (rc != 0) {
            fprintf(stderr, "write %s faild\n", UPFW_TOOL_PATH);
            break;
        }
    }
    plat_close(fd);
    return rc;
}

int is_directory(const char* path)
{
    if (!path)
        return 0;
    struct stat st;
    if (plat_lstat(path, &st) < 0)
        return 0;
    return S_ISDIR(st.st_mode) ? 1 : 0;
}

int make_dir_path(const char* path)
{
    if (!path || !*path)
        return -1;
    std::string p(path);
    for (size_t pos = 1; pos <= p.size(); ++pos) {
        if (pos < p.size() && p[pos] != '/')
            continue;
        std::string prefix = p.substr(0, pos);
        if (prefix.empty() || prefix.back() == '/')
            continue;
        if (is_directory(prefix.c_str()))
            continue;
        if (plat_mkdir(prefix.c_str(), 0775) < 0) {
            if (errno == EEXIST && is_directory(prefix.c_str()))
                continue;
            return -1;
        }
        // A new folder lasts only once the folder it was made in is synced.
        const size_t slash = prefix.find_last_of('/');
        const std::string parent = slash == 0 ? "/" : prefix.substr(0, slash);
        int fd = plat_open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        const bool synced = fd >= 0 && plat_fsync(fd) == 0;
        const int err = errno;
        if (fd >= 0)
            plat_close(fd);
        if (!synced) {
            fprintf(stderr, "Cannot sync %s after making %s: %s\n", parent.c_str(), prefix.c_str(), strerror(err));
            errno = err;
            return -1;
        }
    }
    return 0;
}

namespace {

// Pads a source image in place with 0xFF bytes to a multiple of `unit`.
int pad_source(const char* path, uint32_t unit)
{
    int fd = plat_open(path, O_RDWR, 0);
    if (fd < 0) {
        perror(path);
        return -1;
    }
    struct stat st;
    if (plat_fstat(fd, &st) < 0) {
        perror("fstat pc_file_name");
        plat_close(fd);
        return -1;
    }
    uint64_t size = static_cast<uint64_t>(st.st_size);
    uint64_t pad = (unit - size % unit) % unit;
    if (pad > 0) {
        std::vector<unsigned char> ff(pad, 0xFF);
        if (plat_lseek(fd, 0, SEEK_END) < 0 || !write_all(fd, ff.data(), ff.size())) {
            perror("write pc_file_name");
            plat_close(fd);
            return -1;
        }
    }
    plat_close(fd);
    return 0;
}

// CRC-32 and size of a whole file.
int file_crc(const char* path, uint32_t* crc, uint32_t* size)
{
    int fd = plat_open(path, O_RDONLY, 0);
    if (fd < 0) {
        perror("open");
        return -1;
    }
    unsigned char buf[4096];
    uint32_t c = 0, n = 0;
    for (;;) {
        ssize_t r = plat_read(fd, buf, sizeof(buf));
        if (r < 0) {
            fprintf(stderr, "read datafile failed\n");
            plat_close(fd);
            return -1;
        }
        if (r == 0)
            break;
        c = crc32_update(c, buf, static_cast<size_t>(r));
        n += static_cast<uint32_t>(r);
    }
    plat_close(fd);
    *crc = c;
    *size = n;
    return 0;
}

// Appends a whole source image to the output.
int append_image(int out, const char* path)
{
    int fd = plat_open(path, O_RDONLY, 0);
    if (fd < 0) {
        perror("open datafile");
        return -1;
    }
    struct stat st;
    if (plat_fstat(fd, &st) < 0) {
        perror("fstat datafile");
        plat_close(fd);
        return -1;
    }
    unsigned char buf[4096];
    for (;;) {
        ssize_t r = plat_read(fd, buf, sizeof(buf));
        if (r < 0) {
            perror("read datafile");
            plat_close(fd);
            return -1;
        }
        if (r == 0)
            break;
        if (!write_all(out, buf, static_cast<size_t>(r))) {
            perror("write output imager");
            plat_close(fd);
            return -1;
        }
    }
    plat_close(fd);
    return 0;
}

}  // namespace

int build_package_from(const char* source_dir, const char* out_path)
{
    upfw_header h;
    memset(&h, 0, sizeof(h));
    h.ai_mask = 1ull << 1;  // engine code "1C"
    const uint32_t date = 2024u << 16 | 5u << 8 | 26u;
    uint32_t offset = UPFW_HEADER_SIZE;
    std::string sources[UPFW_SLOT_COUNT];
    for (int i = 0; i < UPFW_SLOT_COUNT; ++i) {
        const upfw_slot& slot = upfw_slot_table[i];
        upfw_entry& e = h.entries[i];
        snprintf(e.name, sizeof(e.name), "%s", slot.name);
        e.version = slot.default_version;
        std::string src = std::string(source_dir) + "/" + slot.source;
        struct stat st;
        if (plat_lstat(src.c_str(), &st) < 0 || !S_ISREG(st.st_mode))
            continue;
        uint32_t unit = (i == UPFW_SLOT_BLD || i == UPFW_SLOT_BLD2) ? 131072u : 2048u;
        uint32_t crc = 0, size = 0;
        if (pad_source(src.c_str(), unit) != 0 || file_crc(src.c_str(), &crc, &size) != 0)
            return -1;
        e.offset = offset;
        e.size = size;
        e.flag = 0;
        e.addr = 0;
        e.date = date;
        e.crc32 = crc;
        offset += size;
        sources[i] = src;
    }
    int out = plat_open(out_path, O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (out < 0) {
        fprintf(stderr, "Cannot create output image %s: %s\n", out_path, strerror(errno));
        return -1;
    }
    if (!write_all(out, &h, sizeof(h))) {
        perror("write output imager");
        plat_close(out);
        return -1;
    }
    printf("Copy data to image!!!\n");
    for (int i = 0; i < UPFW_SLOT_COUNT; ++i) {
        if (sources[i].empty())
            continue;
        if (append_image(out, sources[i].c_str()) != 0) {
            fprintf(stderr, "   Copy %s: %s failed!\n", upfw_slot_table[i].name, sources[i].c_str());
            fprintf(stderr, "image_copy_data faild.\n");
            plat_close(out);
            return -1;
        }
    }
    plat_sync();
    if (plat_close(out) < 0) {
        fprintf(stderr, "close output imager\n");
        return -1;
    }
    return 0;
}

int build_package(void) { return build_package_from("image", "upfw.bin"); }
