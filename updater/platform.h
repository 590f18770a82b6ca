// Platform interface of the firmware updater.
//
// Every file, device, process and sleep call of the updater goes through
// these functions. Two implementations exist: the real one (plain POSIX and
// ioctl calls) linked into `update`, and the simulated board linked into the
// test-only `update_sim`, which maps every absolute path under a board folder.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>

// MTD device types as the kernel reports them.
enum { PLAT_MTD_NORFLASH = 3, PLAT_MTD_NANDFLASH = 4 };

// Geometry reply of the MTD information request.
struct plat_mtd_info {
    uint8_t type;
    uint32_t flags;
    uint32_t size;       // total size in bytes
    uint32_t erasesize;  // erase-block size
    uint32_t writesize;  // page size
    uint32_t oobsize;    // spare area per page
    uint64_t padding;
};

// I2C requests of the product-code EEPROM's bus driver.
enum {
    PLAT_I2C_SLAVE = 0x0703,     // argument: device address
    PLAT_I2C_ADDR_WIDTH = 0x0709,  // argument 0: 8-bit register addresses
    PLAT_I2C_DATA_WIDTH = 0x070A,  // argument 0: 8-bit data
};

// Start-up check of the platform layer; non-zero means the program must not run.
int plat_init(void);

// Files and character devices.
int plat_open(const char* path, int flags, mode_t mode);
ssize_t plat_read(int fd, void* buf, size_t count);
ssize_t plat_write(int fd, const void* buf, size_t count);
off_t plat_lseek(int fd, off_t offset, int whence);
int plat_close(int fd);
int plat_fstat(int fd, struct stat* st);
int plat_lstat(const char* path, struct stat* st);
int plat_unlink(const char* path);
int plat_mkdir(const char* path, mode_t mode);
int plat_fchmod(int fd, mode_t mode);
int plat_fsync(int fd);
void plat_sync(void);
// Names inside an open folder (`name` is one path component).
int plat_openat(int dirfd, const char* name, int flags, mode_t mode);
// flags 0 removes a file or link (never what it points to), AT_REMOVEDIR an empty folder.
int plat_unlinkat(int dirfd, const char* name, int flags);
int plat_renameat(int olddirfd, const char* oldname, int newdirfd, const char* newname);

// Takes the exclusive lock on the file at `path` (created when missing, never
// through a symbolic link; it must be a regular file) and holds it until the
// process ends, however it ends: the lock goes with the process and with the
// tools it started through plat_run, which hold it until they end too. 0
// when taken; -1 with errno EWOULDBLOCK when another process holds it, or
// the open, check or lock failure.
int plat_lock_file(const char* path);

// MTD requests; each returns what the ioctl returns (-1 with errno on failure).
int plat_mtd_getinfo(int fd, struct plat_mtd_info* info);
int plat_mtd_getbadblock(int fd, int64_t offset);  // 1 bad, 0 good, -1 error
int plat_mtd_erase(int fd, uint32_t start, uint32_t length);
int plat_mtd_lock(int fd, uint32_t start, uint32_t length);
int plat_mtd_unlock(int fd, uint32_t start, uint32_t length);

// Bus driver request on an open I2C device.
int plat_i2c_request(int fd, unsigned long request, unsigned long arg);

// Physical memory window (opened through "/dev/mem"); registers are 32-bit.
void* plat_mem_map(int fd, off_t physical, size_t length);
int plat_mem_unmap(void* base, size_t length);
uint32_t plat_reg_read(void* base, size_t offset);
void plat_reg_write(void* base, size_t offset, uint32_t value);

// Runs one fixed external tool (argv[0] an absolute path, null-terminated
// vector, fixed environment) and returns its exit status, or -1 when it
// cannot be started or did not exit normally. The tool shares the install
// lock while it runs.
int plat_run(const char* const argv[]);

// Sleeps.
void plat_sleep(unsigned seconds);
void plat_usleep(unsigned microseconds);
