// Command-line parsing of `update`; every variable edit runs while parsing.
#include "cmdline.h"

#include "fw_env.h"
#include "fw_records.h"
#include "platform.h"
#include "upfw_package.h"

#include <errno.h>
#include <fcntl.h>
#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <vector>

// Starts with the default package path and every flag, number and text field zero or empty;
// parse_command_line fills these in.
update_options g_options = {UPDATE_DEFAULT_PACKAGE, 0, 0, 0, "", "", "", 0, 0, 0, 0};

namespace {

// getopt_long returns each entry's val because flag is null. Letters also appear in short_options,
// while small numbers are long-only options. The all-null last entry ends the table for
// getopt_long.
const struct option option_table[] = {
    {"help", no_argument, nullptr, 0},
    {"version", no_argument, nullptr, 'v'},
    {"show", no_argument, nullptr, 2},
    {"upfw", no_argument, nullptr, 'u'},
    {"analysis", no_argument, nullptr, 'a'},
    {"list", no_argument, nullptr, 'l'},
    {"system", required_argument, nullptr, 'S'},
    {"sn", required_argument, nullptr, 'N'},
    {"cmdline", required_argument, nullptr, 'C'},
    {"bootargs", required_argument, nullptr, 3},
    {"bootcmd", required_argument, nullptr, 4},
    {"delay", required_argument, nullptr, 'D'},
    {"auto_boot", required_argument, nullptr, 6},
    {"auto_dl", required_argument, nullptr, 5},
    {"pri_addr", required_argument, nullptr, 7},
    {"pri_file", required_argument, nullptr, 8},
    {"serverip", required_argument, nullptr, 20},
    {"eth0_mac", required_argument, nullptr, 'E'},
    {"eth0_ip", required_argument, nullptr, 22},
    {"eth0_mask", required_argument, nullptr, 23},
    {"eth0_gw", required_argument, nullptr, 24},
    {"wifi0_mac", required_argument, nullptr, 'W'},
    {"wifi0_ip", required_argument, nullptr, 26},
    {"wifi0_mask", required_argument, nullptr, 27},
    {"wifi0_gw", required_argument, nullptr, 28},
    {nullptr, 0, nullptr, 0},
};
// Must equal the number of entries before the terminator, since print_usage walks both tables by
// index up to it.
constexpr int kOptionCount = 25;

// The leading '?' makes -? an option, but getopt_long returns the same '?' for an unknown option,
// so -? ends in the error path and the usage text.
const char* const short_options = "?vualS:N:C:D:E:W:";

struct option_help {
    const char* arg;
    const char* help;
};
// Row i describes option_table[i], so both tables must keep the same order.
const option_help option_help_table[kOptionCount] = {
    {"", "display this help and exit"},
    {"", "output version information and exit"},
    {"", "Show Oberlund uboot information "},
    {"", "Update Oberlund upgrade images"},
    {"", "Analysis Oberlund upgrade images"},
    {"", "List upgrade image information"},
    {"id", "Switch Oberlund System"},
    {"sn", "Update Oberlund uboot SN "},
    {"str", "Update Oberlund uboot cmdline "},
    {"str", "Update Oberlund uboot bootargs "},
    {"str", "Update Oberlund uboot bootcmd "},
    {"digit", "Update Oberlund uboot bootdelay "},
    {"digit", "Update Oberlund uboot load linux from nandflash or no "},
    {"digit", "Update Oberlund uboot load linux from network or no "},
    {"hex", "Update Oberlund uboot pri_addr "},
    {"str", "Update Oberlund updated file name(32bytes) "},
    {"ip", "Update Oberlund uboot tftpd server ip "},
    {"MAC", "Update Oberlund uboot eth0 MAC "},
    {"ip", "Update Oberlund uboot eth0 lan ip "},
    {"ip", "Update Oberlund uboot eth0 lan mask "},
    {"ip", "Update Oberlund uboot eth0 lan gw "},
    {"MAC", "Update Oberlund uboot wifi0 MAC "},
    {"ip", "Update Oberlund uboot wifi0 ip "},
    {"ip", "Update Oberlund uboot wifi0 mask"},
    {"ip", "Update Oberlund uboot wifi0 gw "},
};

// Keeps at most `keep` characters of `value` (the buffer holds keep + 1 bytes).
void keep_text(char* buffer, size_t keep, const char* value)
{
    // strnlen stops at keep, so a 40-character value with keep 32 keeps its first 32 characters
    // and the terminator lands at buffer[32].
    size_t n = strnlen(value, keep);
    memcpy(buffer, value, n);
    buffer[n] = '\0';
}

// Base 0 takes a 0x prefix as hex and a leading 0 as octal; text that is not a number yields 0.
unsigned long number(const char* text) { return strtoul(text, nullptr, 0); }

bool is_letter(int v) { return (v >= 'A' && v <= 'Z') || (v >= 'a' && v <= 'z'); }

// Runs a setter; on failure prints its line and marks the run as failed.
void apply(int rc, const char* failure, bool* failed)
{
    // Failures do not stop the parse, so later options still run their setters.
    if (rc != 0) {
        fputs(failure, stderr);
        *failed = true;
    }
}

}  // namespace

// Each setter writes one environment variable and passes env_set_value's code on to apply.
int set_bootargs(const char* text) { return env_set_value("bootargs", text); }
int set_bootcmd(const char* text) { return env_set_value("bootcmd", text); }
int set_sn(const char* text) { return env_set_value("sn", text); }
int set_bootdelay(const char* text)
{
    char value[8];
    // The delay is cut to 8 bits before it is stored, so "300" becomes 44.
    snprintf(value, sizeof(value), "%d", static_cast<uint8_t>(number(text)));
    return env_set_value("bootdelay", value);
}
int set_bootfile(const char* text) { return env_set_value("bootfile", text); }
int set_serverip(const char* text) { return env_set_value("serverip", text); }
int set_eth0_mac(const char* text) { return env_set_value("ethaddr", text); }
int set_eth0_ip(const char* text) { return env_set_value("ipaddr", text); }
int set_eth0_mask(const char* text) { return env_set_value("netmask", text); }
int set_eth0_gw(const char* text) { return env_set_value("gateway", text); }
int set_wifi0_mac(const char* text) { return env_set_value("wifimac", text); }
int set_wifi0_ip(const char* text) { return env_set_value("wifiip", text); }
int set_wifi0_mask(const char* text) { return env_set_value("wifinm", text); }
int set_wifi0_gw(const char* text) { return env_set_value("wifigw", text); }
// These three store nothing and always report success.
int set_auto_boot(const char*) { return 0; }
int set_auto_dl(const char*) { return 0; }
int set_pri_addr(const char*) { return 0; }

void print_usage(void)
{
    printf("Usage:\n  update [OPTION] upfw_file \n  Writes to the specified MTD device.\n");
    printf("\n");
    for (int i = 0; i < kOptionCount; ++i) {
        const option& o = option_table[i];
        // Only options with a letter value have a short form to print; the others are padded so
        // the long names line up.
        if (is_letter(o.val))
            printf("-%c ", o.val);
        else
            printf("   ");
        printf("--%s", o.name);
        if (option_help_table[i].arg[0] != '\0')
            printf(" [%s]", option_help_table[i].arg);
        printf("\t%s\n", option_help_table[i].help);
    }
    printf("\n");
}

bool command_changes_board(int argc, char* argv[])
{
    // A copy: the parser reorders the vector it is given.
    std::vector<char*> args(argv, argv + argc);
    // The null element keeps the copy shaped like argv, which ends in a null pointer.
    args.push_back(nullptr);
    const int saved_opterr = opterr;
    // Silences getopt in this pre-scan so that errors are printed only once, by the real parse.
    opterr = 0;
    // Zero makes GNU getopt reinitialise fully rather than continue a previous scan.
    optind = 0;
    bool changes = false;
    for (;;) {
        const int c = getopt_long(argc, args.data(), short_options, option_table, nullptr);
        // The scan stops at the first unknown option, so options after it do not count towards
        // taking the lock.
        if (c == -1 || c == '?')
            break;
        switch (c) {
        case 0:    // help
        case 'v':  // version
        case 2:    // show
        case 'l':  // list
        case 5:    // auto_dl, auto_boot and pri_addr store nothing
        case 6:
        case 7:
            break;
        // Every other option counts, including --upfw, --analysis and --pri_file.
        default:
            changes = true;
            break;
        }
    }
    opterr = saved_opterr;
    optind = 0;  // the real parse starts afresh
    return changes;
}

void take_install_lock(void)
{
    // When the lock file's folder is missing (ENOENT), the folder is created and the lock is tried
    // once more.
    int rc = plat_lock_file(UPDATE_LOCK_PATH);
    if (rc < 0 && errno == ENOENT && make_dir_path(UPDATE_LOCK_DIR) == 0)
        rc = plat_lock_file(UPDATE_LOCK_PATH);
    if (rc == 0)
        return;
    // EWOULDBLOCK means the lock is held elsewhere, which gets its own exit code and is kept apart
    // from other lock failures.
    if (errno == EWOULDBLOCK) {
        fprintf(stderr, "Another install is running: %s is locked\n", UPDATE_LOCK_PATH);
        exit(UPDATE_EXIT_BUSY);
    }
    // Name what stands at the path when it is not a file the lock can take.
    const int err = errno;
    struct stat st;
    const char* cause = strerror(err);
    if (plat_lstat(UPDATE_LOCK_PATH, &st) == 0 && !S_ISREG(st.st_mode))
        cause = S_ISLNK(st.st_mode) ? "it is a symbolic link" : S_ISDIR(st.st_mode) ? "it is a folder"
                                                                                   : "it is not a regular file";
    fprintf(stderr, "Cannot lock %s: %s\n", UPDATE_LOCK_PATH, cause);
    exit(255);
}

int parse_command_line(int argc, char* argv[])
{
    update_options& o = g_options;
    bool failed = false;
    bool stop = false;
    while (!stop) {
        int c = getopt_long(argc, argv, short_options, option_table, nullptr);
        if (c == -1)
            break;
        switch (c) {
        // Help prints the version and usage but does not exit; the remaining options are still
        // parsed and applied.
        case 0:
            printf("Oberlund update version: %s\n", UPDATE_VERSION);
            print_usage();
            break;
        case 'v':
            print_version_info();
            break;
        case 2:
            show_system_info();
            break;
        case 'u':
            o.upfw = 1;
            break;
        case 'a':
            o.analysis = 1;
            break;
        case 'l':
            o.list = 1;
            break;
        case 'S':
            apply(switch_system(static_cast<int>(strtol(optarg, nullptr, 0))), "switch system faild.\n", &failed);
            break;
        case 'N':
            // The serial is cut to 32 characters in o.sn before it is written to the environment.
            keep_text(o.sn, 32, optarg);
            apply(set_sn(o.sn), "update sn faild.\n", &failed);
            break;
        case 'C':
            // -C and --bootargs both write bootargs through o.text; they differ only in their
            // failure message.
            keep_text(o.text, 512, optarg);
            apply(set_bootargs(o.text), "update cmdline faild.\n", &failed);
            break;
        case 3:
            keep_text(o.text, 512, optarg);
            apply(set_bootargs(o.text), "update bootargs failed. \n", &failed);
            break;
        case 4:
            keep_text(o.text, 512, optarg);
            apply(set_bootcmd(o.text), "update bootcmd failed. \n", &failed);
            break;
        case 'D':
            // The option stores the delay already cut to 8 bits, while set_bootdelay cuts the
            // original text the same way.
            o.bootdelay = static_cast<uint8_t>(number(optarg));
            apply(set_bootdelay(optarg), "update bootdelay faild.\n", &failed);
            break;
        case 6:
            // auto_boot, auto_dl and pri_addr are kept only in g_options, since their setters
            // write nothing.
            o.auto_boot = static_cast<uint8_t>(number(optarg));
            set_auto_boot(optarg);
            break;
        case 5:
            o.auto_dl = static_cast<uint8_t>(number(optarg));
            set_auto_dl(optarg);
            break;
        case 7:
            o.pri_addr = static_cast<uint32_t>(number(optarg));
            set_pri_addr(optarg);
            break;
        case 8:
            keep_text(o.bootfile, 32, optarg);
            apply(set_bootfile(o.bootfile), "update pri_file faild.\n", &failed);
            break;
        case 20:
            apply(set_serverip(optarg), "update tftpd ip address faild.\n", &failed);
            break;
        case 'E':
            apply(set_eth0_mac(optarg), "update eth0 mac faild.\n", &failed);
            break;
        case 22:
            apply(set_eth0_ip(optarg), "update eth0 ip address faild.\n", &failed);
            break;
        case 23:
            apply(set_eth0_mask(optarg), "update eth0 netmask faild.\n", &failed);
            break;
        case 24:
            apply(set_eth0_gw(optarg), "update eth0 gateway faild.\n", &failed);
            break;
        case 'W':
            apply(set_wifi0_mac(optarg), "update wifi0 mac faild.\n", &failed);
            break;
        case 26:
            apply(set_wifi0_ip(optarg), "update wifi0 ip address faild.\n", &failed);
            break;
        case 27:
            apply(set_wifi0_mask(optarg), "update wifi0 netmask faild.\n", &failed);
            break;
        case 28:
            apply(set_wifi0_gw(optarg), "update wifi0 gateway faild.\n", &failed);
            break;
        // Reached for '?', which covers unknown options, a missing required argument and -?.
        default:
            fprintf(stderr, "Error: Unknow option\n");
            failed = true;
            stop = true;
            break;
        }
    }
    // The path is taken only when exactly one non-option argument remains; none, or more than one,
    // keeps the default path.
    if (!failed && argc - optind == 1) {
        // A cut path could name another file: refuse it whole.
        if (strlen(argv[optind]) >= sizeof(o.package_path)) {
            fprintf(stderr, "Error: package path longer than %zu characters\n", sizeof(o.package_path) - 1);
            failed = true;
        } else {
            // The zero fill supplies the terminator, because memcpy copies only the characters.
            memset(o.package_path, 0, sizeof(o.package_path));
            memcpy(o.package_path, argv[optind], strlen(argv[optind]));
        }
    }
    // Any failure exits with 255, but environment edits from earlier options have already been
    // made.
    if (failed) {
        print_usage();
        fflush(stdout);
        exit(255);
    }
    return 0;
}

// The log is two fixed 256-byte blocks: the code in decimal, then the message, each padded with
// zeros. Returns 256 on success and -1 on any open or write failure.
int write_update_log(int code, const char* message)
{
    // Created afresh: a link planted at the log's path is never followed.
    int fd = open_new_file(UPDATE_LOG_PATH, O_RDWR, 0644);
    if (fd < 0) {
        perror("open " UPDATE_LOG_PATH);
        return -1;
    }
    char record[256] = {};
    snprintf(record, sizeof(record), "%d\n", code);
    // A short first write closes the file and returns without writing the message block.
    if (plat_write(fd, record, sizeof(record)) != static_cast<ssize_t>(sizeof(record))) {
        perror("write " UPDATE_LOG_PATH);
        plat_close(fd);
        return -1;
    }
    // The message is also echoed to stderr, whether or not the second write succeeds.
    fputs(message, stderr);
    memset(record, 0, sizeof(record));
    // A message longer than 255 characters is cut to fit the block.
    snprintf(record, sizeof(record), "%s", message);
    ssize_t w = plat_write(fd, record, sizeof(record));
    plat_close(fd);
    if (w != static_cast<ssize_t>(sizeof(record))) {
        perror("write upfw.log");
        return -1;
    }
    return static_cast<int>(w);
}

// Returns null for any code without text, so main logs the code in hex instead.
const char* update_result_text(int code)
{
    switch (code) {
    case 0:
        return "update success!";
    case -1:
        return "update faild!";
    case -2:
        return "verify update firmware faild!";
    case -4:
        return "update ptb partition faild!";
    case -9:
        return "update kernel partition faild!";
    case -10:
        return "update filesys partition faild!";
    default:
        return nullptr;
    }
}
