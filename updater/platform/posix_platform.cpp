// Real platform layer of `update`: direct POSIX and ioctl calls.
#include "platform.h"
#include "platform/lock_file.h"
#include "platform/run_tool.h"

#include <errno.h>
#include <fcntl.h>
#include <mtd/mtd-user.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

// Maps each updater platform call directly onto the matching POSIX call or ioctl, keeping no state
// of its own beyond the lock descriptor held by lock_file.h. Startup checks always pass here. MTD
// requests convert between the kernel's structures and the updater's plat_mtd_info, and erase,
// lock and unlock share one request builder. Register windows use mmap and volatile 32-bit
// accesses. External tools run through run_tool with a fixed environment.
int plat_init(void) { return 0; }

int plat_open(const char* path, int flags, mode_t mode) { return open(path, flags, mode); }
ssize_t plat_read(int fd, void* buf, size_t count) { return read(fd, buf, count); }
ssize_t plat_write(int fd, const void* buf, size_t count) { return write(fd, buf, count); }
off_t plat_lseek(int fd, off_t offset, int whence) { return lseek(fd, offset, whence); }
int plat_close(int fd) { return close(fd); }
int plat_fstat(int fd, struct stat* st) { return fstat(fd, st); }
int plat_lstat(const char* path, struct stat* st) { return lstat(path, st); }
int plat_unlink(const char* path) { return unlink(path); }
int plat_mkdir(const char* path, mode_t mode) { return mkdir(path, mode); }
int plat_fchmod(int fd, mode_t mode) { return fchmod(fd, mode); }
int plat_fsync(int fd) { return fsync(fd); }
void plat_sync(void) { sync(); }
int plat_openat(int dirfd, const char* name, int flags, mode_t mode) { return openat(dirfd, name, flags, mode); }
int plat_unlinkat(int dirfd, const char* name, int flags) { return unlinkat(dirfd, name, flags); }
int plat_renameat(int olddirfd, const char* oldname, int newdirfd, const char* newname)
{
    return renameat(olddirfd, oldname, newdirfd, newname);
}

int plat_lock_file(const char* path) { return lock_file_at(path); }

// Copies the kernel's reply field by field so callers never see the kernel header; on failure info
// is left untouched and the ioctl's -1 comes back with errno.
int plat_mtd_getinfo(int fd, struct plat_mtd_info* info)
{
    struct mtd_info_user mi = {};
    int rc = ioctl(fd, MEMGETINFO, &mi);
    if (rc < 0)
        return rc;
    info->type = mi.type;
    info->flags = mi.flags;
    info->size = mi.size;
    info->erasesize = mi.erasesize;
    info->writesize = mi.writesize;
    info->oobsize = mi.oobsize;
    info->padding = mi.padding;
    return rc;
}

int plat_mtd_getbadblock(int fd, int64_t offset)
{
    // MEMGETBADBLOCK takes a pointer to a loff_t, so the offset is copied into one first.
    loff_t ofs = offset;
    return ioctl(fd, MEMGETBADBLOCK, &ofs);
}

// All three requests take an erase_info_user: e.g. start 0x20000, length 0x20000 covers the second
// 128 KiB block; zero-initialised so no stray field reaches the kernel.
static int erase_request(int fd, unsigned long request, uint32_t start, uint32_t length)
{
    struct erase_info_user ei = {};
    ei.start = start;
    ei.length = length;
    return ioctl(fd, request, &ei);
}

int plat_mtd_erase(int fd, uint32_t start, uint32_t length) { return erase_request(fd, MEMERASE, start, length); }
int plat_mtd_lock(int fd, uint32_t start, uint32_t length) { return erase_request(fd, MEMLOCK, start, length); }
int plat_mtd_unlock(int fd, uint32_t start, uint32_t length) { return erase_request(fd, MEMUNLOCK, start, length); }

int plat_i2c_request(int fd, unsigned long request, unsigned long arg) { return ioctl(fd, request, arg); }

void* plat_mem_map(int fd, off_t physical, size_t length)
{
    // MAP_SHARED makes stores reach the device itself; mmap needs `physical` page-aligned, and
    // failure is reported as nullptr rather than MAP_FAILED.
    void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, physical);
    return p == MAP_FAILED ? nullptr : p;
}

int plat_mem_unmap(void* base, size_t length) { return munmap(base, length); }

uint32_t plat_reg_read(void* base, size_t offset)
{
    // volatile forces a real 32-bit load on every call; `offset` counts bytes, so 0x3C4 reads the
    // word at base + 0x3C4.
    return *reinterpret_cast<volatile uint32_t*>(static_cast<char*>(base) + offset);
}

void plat_reg_write(void* base, size_t offset, uint32_t value)
{
    *reinterpret_cast<volatile uint32_t*>(static_cast<char*>(base) + offset) = value;
}

int plat_run(const char* const argv[])
{
    // Fixed environment: nothing of the caller's environment reaches the tool.
    static const char* const env[] = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", nullptr};
    // run_tool lets the child keep the held lock and waits for it; an exec failure yields exit
    // status 127.
    return run_tool(argv, env);
}

// A signal can end either sleep early; the time left is ignored.
void plat_sleep(unsigned seconds) { sleep(seconds); }
void plat_usleep(unsigned microseconds) { usleep(microseconds); }
