// Firmware records in the boot-loader environment, the MTD partition table
// and the boot slots.
#include "fw_records.h"

#include "fw_env.h"
#include "platform.h"
#include "upfw_package.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>

#include <string>

// Reads and writes the firmware records, boot texts and boot slot, all kept as variables in the
// boot-loader environment. flprog_get_part_table fills a part_table by parsing each
// partition-named variable with parse_firmware_record and copying bootargs and bootcmd. Callers
// change that table in memory and write it back with set_firmware_record, set_all_firmware_records
// or set_boot_args, which reach env_set_value or env_set_values. set_boot_slot and set_mem_size
// patch characters inside the boot texts just read, so reading always comes first. The remaining
// functions only report, reading /proc/mtd and /proc/cmdline through read_text and printing to
// stdout.
#define VER(v) upfw_ver_byte(v, 3), upfw_ver_byte(v, 2), upfw_ver_byte(v, 1), upfw_ver_byte(v, 0)
// Each macro expands to several comma-separated arguments, so it fits only a printf with that many
// %d fields: four for VER, three for DATE.
#define DATE(d) upfw_date_year(d), upfw_date_month(d), upfw_date_day(d)

// The position of a name is the partition index used by the PART_ enum and by part_table::rec, and
// the name is also the environment variable that holds that partition's record.
const char* const fw_part_names[FW_PART_COUNT] = {
    "uboot", "env1", "env2", "ker1", "ker2", "fs1", "fs2", "cfg", "oem", "rsd", "lorawanns",
};

namespace {

// Reads a whole small text file (at most `limit` bytes); false when it cannot be opened.
bool read_text(const char* path, std::string* out, size_t limit)
{
    int fd = plat_open(path, O_RDONLY, 0);
    if (fd < 0)
        return false;
    out->clear();
    char buf[1024];
    // Stops at `limit` bytes, at end of file or on a read error; a read error after a successful
    // open still returns true with whatever was read.
    while (out->size() < limit) {
        size_t want = limit - out->size() < sizeof(buf) ? limit - out->size() : sizeof(buf);
        ssize_t r = plat_read(fd, buf, want);
        if (r <= 0)
            break;
        out->append(buf, static_cast<size_t>(r));
    }
    plat_close(fd);
    return true;
}

// Copies a boot text whole; refuses (leaves it empty) one longer than the field.
bool copy_boot_text(char* field, const char* name)
{
    // Cleared first so the field is an empty string both when the variable is absent, which counts
    // as success, and when its value is refused.
    field[0] = '\0';
    const char* value = env_get_value(name);
    if (!value)
        return true;
    size_t n = strlen(value);
    // A value of exactly FW_BOOTTEXT_LEN characters still fits, since the field has one more byte
    // for the NUL; 513 characters is refused.
    if (n > FW_BOOTTEXT_LEN) {
        fprintf(stderr, "%s is too long (%zu characters, at most %d)\n", name, n, FW_BOOTTEXT_LEN);
        return false;
    }
    memcpy(field, value, n + 1);
    return true;
}

// Position of the first `token` whose character three places after its start is '1' or '2'.
char* find_slot_token(char* text, const char* token)
{
    // Searching again from p + 1 tries every later match; in "ker ker2" the first "ker" has a
    // space at p[3] and is passed over, and the second is returned. For a 3-character token p[3]
    // is at most the terminating NUL.
    for (char* p = strstr(text, token); p; p = strstr(p + 1, token))
        if (p[3] == '1' || p[3] == '2')
            return p;
    return nullptr;
}

int store_record_text(const char* var, const fw_record* rec)
{
    // With a 31-character name the formatted text is at most 84 characters, so 128 bytes is
    // enough.
    char text[128];
    snprintf(text, sizeof(text), FW_RECORD_FORMAT, rec->name, rec->version, rec->size, rec->date);
    return env_set_value(var, text);
}

void list_records(const part_table& t, bool version_listing)
{
    for (const fw_record& r : t.rec) {
        // The version listing hides records whose version is 0; the firmware table hides those
        // whose size is 0.
        if (version_listing ? r.version == 0 : r.size == 0)
            continue;
        // A record is current when its name appears anywhere in either boot text, as "fs1" does
        // inside "ubi.mtd=fs1"; otherwise, with "nfs" in bootargs, every record whose name
        // contains "fs" is marked (nfs).
        if (strstr(t.bootargs, r.name) || strstr(t.bootcmd, r.name))
            printf("%s:(current)\n", r.name);
        else if (strstr(t.bootargs, "nfs") && strstr(r.name, "fs"))
            printf("%s:(nfs)\n", r.name);
        else
            printf("%s:\n", r.name);
        printf("\tversion = %d.%d.%d.%d\n", VER(r.version));
        if (version_listing)
            printf("\tsize    = %d K\n", static_cast<int>(r.size / 1024));
        else
            printf("\tsize    = 0x%08X (%d K)\n", r.size, static_cast<int>(r.size / 1024));
        printf("\tdate    = %d/%d/%d\n", DATE(r.date));
    }
}

}  // namespace

bool parse_firmware_record(const char* text, fw_record* rec)
{
    // Zeroing first leaves each field that sscanf does not reach at 0, and leaves the whole record
    // zero on the too-long-name return.
    memset(rec, 0, sizeof(*rec));
    if (strncmp(text, "name:", 5) == 0) {
        // The name is one word of at most 31 characters; a longer one makes the record invalid.
        const char* p = text + 5;
        while (*p && isspace(static_cast<unsigned char>(*p)))
            ++p;
        size_t n = 0;
        while (p[n] && !isspace(static_cast<unsigned char>(p[n])))
            ++n;
        // Checked before sscanf because %31s would cut a longer name to 31 characters and accept
        // it; a 32-character name gives n = 32 and is rejected.
        if (n >= FW_NAME_LEN)
            return false;
    }
    unsigned version = 0, size = 0, date = 0;
    // Fields fill in order and sscanf stops at the first mismatch, so `got` counts the leading
    // fields read; a text not starting with "name:" leaves the record zero and still returns true.
    int got = sscanf(text, "name:%31s\tver:0x%8x\tsize:%u\tdate:0x%8x", rec->name, &version, &size, &date);
    if (got >= 2)
        rec->version = version;
    if (got >= 3)
        rec->size = size;
    if (got >= 4)
        rec->date = date;
    return true;
}

int flprog_get_part_table(part_table* table)
{
    memset(table, 0, sizeof(*table));
    // Absent variables leave their record zero, and parse results do not affect the return value.
    for (int i = 0; i < FW_PART_COUNT; ++i) {
        const char* value = env_get_value(fw_part_names[i]);
        if (value)
            parse_firmware_record(value, &table->rec[i]);
    }
    bool ok = copy_boot_text(table->bootargs, "bootargs");
    // bootcmd is copied even when bootargs was refused, so one too-long text does not lose the
    // other; -1 means at least one was refused and left empty.
    ok = copy_boot_text(table->bootcmd, "bootcmd") && ok;
    return ok ? 0 : -1;
}

int set_firmware_record(const fw_record* rec)
{
    // strnlen bounded by FW_NAME_LEN catches a name with no NUL inside its array, which %s in
    // store_record_text would read past.
    if (!rec || rec->name[0] == '\0' || strnlen(rec->name, FW_NAME_LEN) >= FW_NAME_LEN) {
        fprintf(stderr, "set_firmware_record: record has no valid name\n");
        return -1;
    }
    return store_record_text(rec->name, rec);
}

int set_boot_args(const part_table* table)
{
    // One store for both: the redundant copies then switch the pair at once,
    // so the boot loader never reads a root slot and a kernel slot that differ.
    const char* names[2];
    const char* values[2];
    // Empty texts are left out so they never overwrite the stored ones; with both empty nothing is
    // written and 0 is returned.
    int n = 0;
    if (table->bootargs[0] != '\0') {
        names[n] = "bootargs";
        values[n++] = table->bootargs;
    }
    if (table->bootcmd[0] != '\0') {
        names[n] = "bootcmd";
        values[n++] = table->bootcmd;
    }
    if (n == 0)
        return 0;
    return env_set_values(n, names, values) < 0 ? -1 : 0;
}

int set_all_firmware_records(const fw_record table[FW_PART_COUNT])
{
    int rc = 0;
    // Only entries whose name equals the partition name at the same index are stored, so zeroed or
    // misplaced entries are skipped; rc is nonzero when any store returned nonzero.
    for (int i = 0; i < FW_PART_COUNT; ++i)
        if (strncmp(table[i].name, fw_part_names[i], FW_NAME_LEN) == 0)
            rc |= store_record_text(fw_part_names[i], &table[i]);
    return rc;
}

int get_record_name(int index, char* buffer)
{
    if (index < 0 || index >= FW_PART_COUNT)
        return -1;
    // buffer must hold FW_NAME_LEN bytes; snprintf truncates to 31 characters and always
    // terminates.
    snprintf(buffer, FW_NAME_LEN, "%s", fw_part_names[index]);
    return 0;
}

int set_mem_size(int size)
{
    part_table t;
    flprog_get_part_table(&t);
    char* mem = strstr(t.bootargs, "mem=");
    // At least three characters must follow "mem=" because exactly three are overwritten;
    // "mem=256M" becomes "mem=128M" for any size other than 148 or 256.
    if (!mem || strlen(mem + 4) < 3) {
        fprintf(stderr, "unknow memory of env!\n");
        return -1;
    }
    const char* digits = size == 148 ? "148" : size == 256 ? "256" : "128";
    memcpy(mem + 4, digits, 3);
    // Only bootargs changed, but bootcmd as just read is written back with it.
    return set_boot_args(&t);
}

int get_mtd_info(mtd_part parts[FW_PART_COUNT])
{
    std::string text;
    if (!read_text("/proc/mtd", &text, 64 * 1024)) {
        perror("popen /proc/mtd");
        return -1;
    }
    // Each partition name is looked for in the whole text from the start, and the first line
    // containing it anywhere decides, even when its device part is then rejected.
    for (int i = 0; i < FW_PART_COUNT; ++i) {
        mtd_part& part = parts[i];
        snprintf(part.device, sizeof(part.device), "/dev/");
        snprintf(part.name, sizeof(part.name), "%s", fw_part_names[i]);
        size_t start = 0;
        while (start < text.size()) {
            size_t nl = text.find('\n', start);
            std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
            start = nl == std::string::npos ? text.size() : nl + 1;
            if (line.find(fw_part_names[i]) == std::string::npos)
                continue;
            // Only a plain "mtd<digits>" device name is used.
            std::string dev = line.substr(0, line.find(':'));
            // Accepts "mtd" followed by 1 to 16 digits, which keeps "/dev/" plus the name inside
            // the 32-byte device field.
            bool valid = dev.size() > 3 && dev.size() < 20 && dev.compare(0, 3, "mtd") == 0 &&
                         dev.find_first_not_of("0123456789", 3) == std::string::npos;
            if (valid)
                snprintf(part.device, sizeof(part.device), "/dev/%s", dev.c_str());
            break;
        }
    }
    return 0;
}

int get_running_slot(void)
{
    std::string text;
    if (!read_text("/proc/cmdline", &text, 1023)) {
        perror("open /proc/cmdline");
        return -1;
    }
    // fs1 is tested first, so a command line naming both reports slot 1; naming neither gives -1,
    // as a read failure does.
    if (text.find("ubi.mtd=fs1") != std::string::npos)
        return 1;
    if (text.find("ubi.mtd=fs2") != std::string::npos)
        return 2;
    return -1;
}

void show_firmware_table(void)
{
    part_table t;
    flprog_get_part_table(&t);
    printf("Oberlund update version: %s \n", "1.0.1");
    list_records(t, false);
}

void print_version_info(void)
{
    part_table t;
    flprog_get_part_table(&t);
    printf("Oberlund update version: %s\n", UPDATE_VERSION);
    list_records(t, true);
}

int show_system_info(void)
{
    show_firmware_table();
    printf("\nMore details:\n\n");
    printf("Mtd information: \n");
    std::string text;
    if (read_text("/proc/mtd", &text, 64 * 1024))
        fwrite(text.data(), 1, text.size(), stdout);
    else
        perror("open /proc/mtd");
    // Only a negative result from hs_printenv changes the return value; a failed /proc/mtd dump is
    // printed and passed over.
    int rc = hs_printenv();
    if (rc < 0) {
        fprintf(stderr, "hs_printenv faild!\n");
        return rc;
    }
    return 0;
}

int set_boot_slot(int slot)
{
    part_table t;
    if (flprog_get_part_table(&t) != 0) {
        fprintf(stderr, "get_env_mtd_table faild!\n");
        return -1;
    }
    // The digit after the first "ker1" or "ker2" in bootcmd is replaced, so slot 2 turns "ker1"
    // into "ker2"; slot is not range-checked here, switch_system checks it.
    char* ker = find_slot_token(t.bootcmd, "ker");
    if (!ker) {
        fprintf(stderr, "Can't find kernel partition!\n");
        return -1;
    }
    ker[3] = static_cast<char>('0' + slot);
    // Searching "=fs" targets a value such as "ubi.mtd=fs1" and skips "rootfstype=ubifs"; the
    // default bootargs contains "=fs1", so the second search always finds a match.
    char* fs = find_slot_token(t.bootargs, "=fs");
    if (!fs) {
        snprintf(t.bootargs, sizeof(t.bootargs), "%s", FW_DEFAULT_BOOTARGS);
        fs = find_slot_token(t.bootargs, "=fs");
    }
    fs[3] = static_cast<char>('0' + slot);
    return set_boot_args(&t) < 0 ? -1 : 0;
}

int switch_system(int slot)
{
    if (slot != 1 && slot != 2) {
        fprintf(stderr, "Unknown fs index, please choose 1 or 2\n");
        return -1;
    }
    int rc = set_boot_slot(slot);
    if (rc < 0)
        return rc;
    printf("\tFilesys will switch to fs%d after reboot!\n", slot);
    // Flushing puts the message out before the pause and the reboot command.
    fflush(stdout);
    plat_sleep(3);
    static const char* const reboot_argv[] = {"/sbin/reboot", nullptr};
    return plat_run(reboot_argv);
}
