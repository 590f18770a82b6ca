// Compatibility checks: downgrade, product code and engine, platform series,
// flash chip, image sensor, Ethernet PHY, audio codec and hardware variants.
#include "compat.h"

#include "fw_env.h"
#include "fw_records.h"
#include "hw_probe.h"
#include "platform.h"
#include "upfw_package.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {

// Formats the rule's message into the caller's buffer and reports it with the system error.
int fail(char* msg, int code, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// Every refusal goes through here. The message is cut to COMPAT_MSG_LEN bytes including its NUL,
// and perror prints it with the text of the current errno. The code is returned unchanged, so
// callers can write return fail(...).
int fail(char* msg, int code, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(msg, COMPAT_MSG_LEN, fmt, ap);
    va_end(ap);
    perror(msg);
    return code;
}

// Wraps a fixed text in "%s\n", so a percent sign in the text is printed as it stands and is not
// read as a format.
int fail_text(char* msg, int code, const char* text) { return fail(msg, code, "%s\n", text); }

// Debug markers count only as root-owned regular files: anyone can create a file in /tmp.
bool debug_marker(const char* path)
{
    struct stat st;
    // lstat does not follow a symbolic link, so a link pointing at a root-owned file does not
    // count as a marker.
    return plat_lstat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0;
}

// Reads at most 32 bytes of a small text file; false when it cannot be opened.
bool read_small(const char* path, char text[33])
{
    // Zeroing all 33 bytes and reading at most 32 keeps the text NUL-terminated whatever the file
    // holds.
    memset(text, 0, 33);
    int fd = plat_open(path, O_RDONLY, 0);
    if (fd < 0)
        return false;
    ssize_t r = plat_read(fd, text, 32);
    plat_close(fd);
    // A failed read leaves the text empty but still returns true; only a failed open returns
    // false.
    if (r < 0)
        text[0] = '\0';
    return true;
}

// One sensor rule: the lowest build byte accepted for major 7, and the message given when the
// package is older.
struct SensorRule {
    const char* name;
    unsigned build;
    const char* message;
};
const SensorRule kSensorRules[] = {
    {"imx327", 65, "imx327 Sensor version must >= 7.0.65"},
    {"imx334", 66, "imx334 Sensor version must >= 7.0.66 \n"},
    {"imx385", 72, "imx385 Sensor version must >= 7.0.72"},
    {"imx385_lvds", 71, "imx385_lvds Sensor version must >= 7.0.71"},
    {"imx415", 72, "imx415 Sensor version must >= 7.0.72"},
};

}  // namespace

int version_before(uint32_t version, unsigned major, unsigned build)
{
    const unsigned m = upfw_ver_byte(version, 2), b = upfw_ver_byte(version, 0);
    return (m < major || (m == major && b < build)) ? 1 : 0;
}

int version_equal(uint32_t version, unsigned major, unsigned build)
{
    return (upfw_ver_byte(version, 2) == major && upfw_ver_byte(version, 0) == build) ? 1 : 0;
}

// Runs the checks in a fixed order and returns at the first refusal, so msg holds that one reason.
// It returns 0 with an empty msg when every check passes. Only the package header is read, and the
// filesystem entry's version and date drive every rule.
int check_update_compatibility(const char* path, char msg[COMPAT_MSG_LEN])
{
    msg[0] = '\0';
    upfw_header hdr;
    int fd = plat_open(path, O_RDONLY, 0);
    if (fd < 0)
        return fail_text(msg, -1, "open output imager!");
    ssize_t r = plat_read(fd, &hdr, sizeof(hdr));
    plat_close(fd);
    // A short header ends the check before any rule runs.
    if (r != static_cast<ssize_t>(sizeof(hdr)))
        return fail_text(msg, -1, "read output imager");

    const upfw_entry& fs = hdr.entries[UPFW_SLOT_FS];
    const uint32_t v = fs.version, d = fs.date;
    const unsigned year = upfw_date_year(d), month = upfw_date_month(d), day = upfw_date_day(d);
    printf("==date:%d, %d, %d==\n", year, month, day);
    printf("\n$$$$$$ ai_val=%lld \n\n", static_cast<long long>(hdr.ai_mask));
    printf("version = %d.%d.%d.%d\n", upfw_ver_byte(v, 3), upfw_ver_byte(v, 2), upfw_ver_byte(v, 1),
           upfw_ver_byte(v, 0));

    part_table t;
    flprog_get_part_table(&t);
    // Either root-owned marker skips only this downgrade check; every later check still runs.
    if (!debug_marker("/tmp/updbg") && !debug_marker("/mnt/nand2/updbg")) {
        // When the running slot is 1 the date is compared with PART_FS1's record; any other slot
        // value compares with PART_FS2's.
        const fw_record& cur = t.rec[get_running_slot() == 1 ? PART_FS1 : PART_FS2];
        // The packed date values are compared directly, so an equal date passes.
        if (d < cur.date)
            return fail(msg, -16, "The time of update_firmware[%d.%d.%d] < cur_firmware[%d.%d.%d]\n", year, month,
                        day, upfw_date_year(cur.date), upfw_date_month(cur.date), upfw_date_day(cur.date));
    }

    // The array is one byte longer than CHIPINFO_LEN and zeroed, so the product text stays
    // terminated.
    char p[CHIPINFO_LEN + 1] = {};
    if (read_chipinfo(p) != 0)
        return fail_text(msg, -19, "Can't read chipinfo.");
    printf("\n$$$$$$ product=%s \n\n", p);

    if (check_ai_capability(&hdr, p) != 0)
        return fail_text(msg, -1, "Firmware Update AI Failed!");

    // The series byte only has to match one of the two filesystem records, so a board whose slots
    // differ accepts either series.
    const unsigned series = upfw_ver_byte(v, 3);
    if (upfw_ver_byte(t.rec[PART_FS1].version, 3) != series && upfw_ver_byte(t.rec[PART_FS2].version, 3) != series)
        return fail_text(msg, -15, "CPU not match firmware, update exit.");

    const char* flashtype = env_get_value("flashtype");
    // When the environment is not loaded, env_get_value returns null and this check is skipped.
    // Otherwise build 77 passes only when dated after March 2021, and older builds always fail.
    // Example: 7.0.77 dated 2021-03-31 is refused, dated 2021-04-01 it is accepted, and 7.0.78 is
    // accepted at any date.
    if (flashtype && strcmp(flashtype, "MX35LF1G24AD") == 0) {
        printf("==date:%d, %d, %d==\n", year, month, day);
        const bool early = year < 2021 || (year == 2021 && month <= 3);
        if (version_before(v, 7, 77) || (version_equal(v, 7, 77) && early))
            return fail(msg, -15, "new flash, date[%d, %d, %d], version must >= XX.7.0.77-r7", year, month, day);
    }

    char text[33];
    read_small("/tmp/sensor_type", text);
    size_t n = strlen(text);
    // Only the last byte is dropped, whatever it is.
    if (n > 0)
        text[--n] = '\0';  // the newline
    // The text is matched against the start of each name, so an empty text
    // (no file, or only the newline) takes the first name's rule.
    for (const SensorRule& s : kSensorRules) {
        // This is a prefix match. The text "imx385" (n = 6) matches both imx385 and imx385_lvds,
        // and the imx385 rule (build 72) applies because it comes first.
        if (strncmp(text, s.name, n) != 0)
            continue;
        if (version_before(v, 7, s.build))
            return fail_text(msg, -16, s.message);
        // Only the first matching rule applies, even when the package passes it.
        break;
    }

    // An id of 0 is treated like 28. Any other value takes the older-PHY path, which has no
    // version limit.
    const int phy = read_phy_id(4, 2);
    bool new_phy = false;
    if (phy == 0) {
        printf("============ get phy id = 0, use new phy 8211. ");
        new_phy = true;
    } else if (phy == 28) {
        printf("=========== new phy 8211 ======= ");
        new_phy = true;
    } else {
        printf("========= old phy 8035 ======== ");
    }
    if (new_phy && version_before(v, 7, 58))
        return fail_text(msg, -16, "PHY_8211  version must >= 7.0.58");

    // A missing file skips this check. An opened file matches when its whole text is a prefix of
    // the name.
    if (read_small("/tmp/codec_type", text)) {
        const char* ext = "codec_external_8822";
        if (strncmp(text, ext, strlen(text)) == 0 && version_before(v, 7, 58))
            return fail_text(msg, -16, "external codec 8822  version must >= 7.0.58");
    }

    struct Rule {
        bool applies;
        bool refused;
        const char* message;
    };
    // Every row is evaluated up front. applies tests fixed character positions of the chipinfo
    // text, and refused holds that row's version test.
    const Rule rules[] = {
        {p[11] == 'K', version_before(v, 7, 66) != 0, "GroupA, version must >= XX.7.0.66"},
        {p[11] == 'O', version_before(v, 7, 68) != 0, "GroupB, version must >= XX.7.0.68"},
        {p[11] == 'Q', version_before(v, 7, 71) != 0, "GroupC version must >= XX.7.0.71"},
        {p[11] == 'S', version_before(v, 7, 73) != 0, "GroupD can not support version < XX.7.0.73"},
        {p[16] == 'd' || p[16] == 'e', version_before(v, 7, 73) != 0,
         "new lens(2.7~13.5mm) can not support version < XX.7.0.73"},
        {p[6] == '7' && p[7] == '1' && p[13] == '0', version_before(v, 7, 73) != 0,
         "new drv GroupEcan not support version < XX.7.0.73"},
        {p[3] == '5' && p[4] == '3' && p[6] == '6' && p[7] == '5', version_before(v, 7, 70) != 0,
         "ModelF can not support version < XX.7.0.70"},
        {p[3] == '5' && p[4] == '3' && p[6] == '7' && p[7] == '4', version_before(v, 7, 70) != 0,
         "ModelG can not support version < XX.7.0.70"},
        {p[6] == '6' && p[7] == '3' && p[13] == '2', version_before(v, 7, 72) != 0,
         "ModelH can not support version < XX.7.0.72"},
        {p[16] != '\0' && strchr("5WSYZ", p[16]) != nullptr, version_equal(v, 7, 75) != 0,
         "AF lens(12X/23X/30X/36X/42X) can not use version 75"},
        {p[16] == 'X', version_before(v, 7, 78) != 0, "GroupI(20X) version must >= 78 \n"},
    };
    // Rows are tried in order, and the first one that applies and refuses gives the message. In
    // the AF row the p[16] != '\0' test is needed because strchr also finds the string's own NUL.
    for (const Rule& rule : rules)
        if (rule.applies && rule.refused)
            return fail_text(msg, -16, rule.message);

    // This is the same date rule as the flash check, with November as the cutoff. Example: 7.0.79
    // dated 2021-11-30 is refused, while one dated 2021-12-01 is accepted.
    if (p[13] == '6') {
        printf("==date:%d, %d, %d==\n", year, month, day);
        const bool early = year < 2021 || (year == 2021 && month <= 11);
        if (version_before(v, 7, 79) || (version_equal(v, 7, 79) && early))
            return fail(msg, -16, "GroupJ V3.1(GD+(-5)), date[%d, %d, %d], version must >= XX.7.0.79-r7", year,
                        month, day);
    }
    return 0;
}
