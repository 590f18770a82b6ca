// Product code, recognition-engine code, EEPROM and MDIO probes.
#include "hw_probe.h"

#include "fw_env.h"
#include "platform.h"
#include "upfw_package.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>

namespace {

// Keeps the product code ("chipinfo") and checks an update package's capability mask against the
// recognition-engine code inside it, with helpers for the I2C EEPROM and the MDIO PHY registers.
// read_chipinfo takes the code from the environment, else from the EEPROM (storing what it gave),
// else CHIPINFO_DEFAULT. refresh_ai_engine_code may rewrite the engine characters at offsets 26
// and 27 and store the result, and check_ai_capability maps them to a mask bit through
// ai_engine_bit. EEPROM calls need a descriptor from eeprom_open; read_phy_id maps and unmaps the
// MDIO window around each read through the shared mem_fd and mdio_base.
const char* const kI2cBus = "/dev/i2c-3";
constexpr unsigned kEepromAddress = 0xA0;
constexpr off_t kMdioBase = 0x10050000;
constexpr size_t kMdioSize = 1024;
constexpr size_t kMdioCommand = 0x3C0;
constexpr size_t kMdioReadData = 0x3C4;
constexpr size_t kMdioStatus = 0x3D0;
// Polled by mdio_wait_ready in the command register; while it is set the last command has not
// finished.
constexpr uint32_t kMdioBusy = 1u << 20;

struct EngineCode {
    const char* code;
    int bit;
};
// No entry uses bit 4.
const EngineCode kEngineCodes[] = {
    {"10", 0}, {"1C", 1}, {"1B", 2}, {"1A", 3}, {"2A", 5}, {"2B", 6},
};

// The MDIO window and its descriptor exist only during one read_phy_id.
int mem_fd = -1;
void* mdio_base = nullptr;

bool lib_exists(const char* path)
{
    struct stat st;
    return plat_lstat(path, &st) == 0;
}

int set_widths(int fd)
{
    if (plat_i2c_request(fd, PLAT_I2C_ADDR_WIDTH, 0) < 0 || plat_i2c_request(fd, PLAT_I2C_DATA_WIDTH, 0) < 0)
        return -1;
    return 0;
}

void copy_code(char* buffer, const char* code)
{
    // The caller's buffer holds 33 bytes, zeroed.
    size_t n = strnlen(code, CHIPINFO_LEN);
    // At most CHIPINFO_LEN characters are copied, so a 40-character environment value is cut to
    // its first 32.
    memcpy(buffer, code, n);
    buffer[n] = '\0';
}

}  // namespace

int ai_engine_bit(const char* code2)
{
    // Only the first two characters of code2 are compared, so nothing after them needs to be
    // terminated.
    for (const EngineCode& e : kEngineCodes)
        if (code2[0] == e.code[0] && code2[1] == e.code[1])
            return e.bit;
    return -1;
}

int store_chipinfo(const char* code)
{
    if (!code)
        return -1;
    if (env_set_value("chipinfo", code) != 0)
        return -1;
    // Read back to confirm the loaded environment now holds exactly this code; any difference
    // gives -1.
    const char* back = env_get_value("chipinfo");
    return (back && strcmp(back, code) == 0) ? 0 : -1;
}

int read_chipinfo(char* buffer)
{
    if (!buffer)
        return -1;
    // The environment takes precedence; the EEPROM is read only when no chipinfo variable exists.
    const char* env = env_get_value("chipinfo");
    if (env) {
        copy_code(buffer, env);
        return 0;
    }
    // One byte more than is read keeps raw terminated for use as a string.
    unsigned char raw[CHIPINFO_LEN + 1] = {};
    int fd = eeprom_open();
    int rc = -1;
    if (fd >= 0) {
        rc = eeprom_read(fd, 0, CHIPINFO_LEN, raw);
        eeprom_close(fd);
    }
    // A failed open or read still returns 0 with the default, so callers can tell it only by
    // comparing with CHIPINFO_DEFAULT.
    if (rc != 0) {
        copy_code(buffer, CHIPINFO_DEFAULT);
        return 0;
    }
    const char* code = reinterpret_cast<const char*>(raw);
    // An EEPROM code is stored before being returned; if storing fails, -1 comes back and buffer
    // is left untouched.
    if (store_chipinfo(code) != 0)
        return -1;
    copy_code(buffer, code);
    return 0;
}

int refresh_ai_engine_code(char* code)
{
    // The built-in default is never stored: one failed EEPROM read must not
    // overwrite the camera's identity.
    const bool is_default = strcmp(code, CHIPINFO_DEFAULT) == 0;
    // Bit value 4 of the character at offset 19 chooses the path: clear stores the code as it is,
    // set allows the characters at 26 and 27 to be replaced. '4' (0x34) has it set, '0' (0x30)
    // does not. code must hold at least 28 characters.
    if (!(static_cast<unsigned char>(code[19]) & 4)) {
        if (!is_default) {
            store_chipinfo(code);
            printf("====update=chipinfo=%s======\n", code);
        }
        return 0;
    }
    const char* repl = nullptr;
    // "20" and "30" map directly; "00" is resolved by which library file exists, in a fixed order
    // where the first found wins; any other pair leaves the code unchanged and unstored.
    if (code[26] == '2' && code[27] == '0') {
        repl = "1C";
    } else if (code[26] == '3' && code[27] == '0') {
        repl = "1B";
    } else if (code[26] == '0' && code[27] == '0') {
        if (lib_exists("/opt/app/libs/libzorlpr.so"))
            repl = "1C";
        else if (lib_exists("/opt/app/libs/libplatekit_b.so.2.0.2651"))
            repl = "1B";
        else if (lib_exists("/opt/app/libs/libplatekit_c.so"))
            repl = "10";
    }
    if (repl) {
        code[26] = repl[0];
        code[27] = repl[1];
        if (strcmp(code, CHIPINFO_DEFAULT) != 0) {
            store_chipinfo(code);
            printf("====update=chipinfo=%s======\n", code);
        }
    }
    return 0;
}

int check_ai_capability(const upfw_header* header, char* code)
{
    printf("====ai_upfw_val=%lld======\n", static_cast<long long>(header->ai_mask));
    refresh_ai_engine_code(code);
    // An unknown engine code lets every package pass; otherwise the mask must have its bit, so
    // "1B" (bit 2) passes mask 0x4 and fails 0x3.
    int bit = ai_engine_bit(code + 26);
    if (bit < 0)
        return 0;
    return (header->ai_mask >> bit) & 1 ? 0 : -1;
}

int eeprom_open(void)
{
    int fd = plat_open(kI2cBus, O_RDWR, 0);
    if (fd < 0) {
        perror("Unable to open i2c bus 3!!!");
        return -1;
    }
    // The descriptor is bound to the EEPROM address before any transfer, and closed on failure.
    if (plat_i2c_request(fd, PLAT_I2C_SLAVE, kEepromAddress) < 0) {
        perror("Unable to open i2c bus 3!!!");
        plat_close(fd);
        return -1;
    }
    return fd;
}

void eeprom_close(int fd)
{
    if (fd >= 0)
        plat_close(fd);
}

int eeprom_read(int fd, unsigned first, unsigned count, unsigned char* buffer)
{
    if (!buffer)
        return -1;
    if (set_widths(fd) < 0)
        return -1;
    for (unsigned reg = first; reg < first + count; ++reg) {
        // The register number goes in; the register's value comes back in its place.
        unsigned char b = static_cast<unsigned char>(reg);
        ssize_t r = plat_read(fd, &b, 1);
        if (r != 1) {
            printf("dm2016 read addr 0x%x error. \n", reg);
            // A short read returns -1 and a failed one its negative result; bytes read earlier
            // stay in buffer.
            return r < 0 ? static_cast<int>(r) : -1;
        }
        buffer[reg - first] = b;
    }
    return 0;
}

int eeprom_write(int fd, unsigned first, unsigned count, const unsigned char* bytes)
{
    if (!bytes)
        return -1;
    if (set_widths(fd) < 0)
        return -1;
    // Eight bytes from register 144 wait once after the last byte and return the last write count,
    // 2, instead of 0; any other range waits 12 ms after each byte.
    const bool burst = first == 144 && count == 8;
    int last = 0;
    for (unsigned i = 0; i < count; ++i) {
        // Each message carries the register number, then the value.
        unsigned char msg[2] = {static_cast<unsigned char>(first + i), bytes[i]};
        ssize_t w = plat_write(fd, msg, 2);
        if (w != 2) {
            perror("write_dm2016_eeprom");
            return w < 0 ? static_cast<int>(w) : -1;
        }
        last = static_cast<int>(w);
        if (!burst)
            plat_usleep(12000);
    }
    if (burst) {
        plat_usleep(12000);
        return last;
    }
    return 0;
}

int chipinfo_eeprom_open(void) { return eeprom_open(); }
void chipinfo_eeprom_close(int fd) { eeprom_close(fd); }
int chipinfo_eeprom_read(int fd, unsigned first, unsigned count, unsigned char* buffer)
{
    return eeprom_read(fd, first, count, buffer);
}

int mdio_map(void)
{
    mem_fd = plat_open("/dev/mem", O_RDWR | O_SYNC, 0);
    if (mem_fd < 0) {
        perror("Faile to open /dev/mem .");
        return -1;
    }
    // On failure the descriptor is closed and reset so no half-open state remains.
    mdio_base = plat_mem_map(mem_fd, kMdioBase, kMdioSize);
    if (!mdio_base) {
        printf("mmap phyaddr %#x failed !\n", static_cast<unsigned>(kMdioBase));
        plat_close(mem_fd);
        mem_fd = -1;
        return -1;
    }
    return 0;
}

void mdio_unmap(void)
{
    if (mdio_base)
        plat_mem_unmap(mdio_base, kMdioSize);
    // Resetting both makes a repeated call do nothing.
    mdio_base = nullptr;
    if (mem_fd >= 0)
        plat_close(mem_fd);
    mem_fd = -1;
}

int mdio_wait_ready(void)
{
    // Up to 999 polls 100 us apart, about 0.1 s; 1 once the busy bit clears, else 0.
    for (int i = 0; i < 999; ++i) {
        if (!(plat_reg_read(mdio_base, kMdioCommand) & kMdioBusy))
            return 1;
        plat_usleep(100);
    }
    return 0;
}

int read_phy_id(int phy_addr, int reg)
{
    if (mdio_map() < 0)
        return -1;
    // After a successful mapping every failure returns 0, so 0 means no PHY value was read; only a
    // failed mapping gives -1.
    if (!mdio_wait_ready()) {
        printf("\n ======== mdio not ready, use new phy 8211 ===== ");
        mdio_unmap();
        return 0;
    }
    plat_reg_write(mdio_base, kMdioCommand, 0);
    // The PHY address goes in from bit 8 and the register number in the low bits.
    plat_reg_write(mdio_base, kMdioCommand,
                   0x120000u | (static_cast<uint32_t>(phy_addr) << 8) | static_cast<uint32_t>(reg));
    bool ready = mdio_wait_ready() != 0;
    // Up to 100 more waits 5 ms apart follow the first, so a slow reply may take about 10 s in the
    // worst case.
    for (int i = 0; !ready && i < 100; ++i) {
        plat_usleep(5000);
        ready = mdio_wait_ready() != 0;
    }
    if (!ready) {
        mdio_unmap();
        return 0;
    }
    // Bit 0 of the status register set makes the read count as failed.
    if (plat_reg_read(mdio_base, kMdioStatus) & 1) {
        mdio_unmap();
        return 0;
    }
    // The PHY value is the upper 16 bits of the read-data register.
    int value = static_cast<int>(plat_reg_read(mdio_base, kMdioReadData) >> 16);
    mdio_unmap();
    return value;
}
