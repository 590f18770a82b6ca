// Command line of `update`: options, the variable setters, usage text and result log.
#pragma once

#include <stdint.h>

#define UPDATE_LOG_PATH "/mnt/nand/upfw.log"
#define UPDATE_DEFAULT_PACKAGE "/dev/shm/updateFM.bin"
// One install at a time: a run that changes the board holds this lock.
#define UPDATE_LOCK_DIR "/var/run"
#define UPDATE_LOCK_PATH UPDATE_LOCK_DIR "/update.lock"
// Exit status of a run that found another one holding the lock.
enum { UPDATE_EXIT_BUSY = 75 };

// State filled by parse_command_line.
struct update_options {
    char package_path[128];
    uint8_t upfw;
    uint8_t analysis;
    uint8_t list;
    char sn[33];
    char text[513];  // shared by cmdline, bootargs and bootcmd
    char bootfile[33];
    uint8_t bootdelay;
    uint8_t auto_boot;
    uint8_t auto_dl;
    uint32_t pri_addr;
};
extern update_options g_options;

// True when the command line, up to an unknown option (where parsing stops),
// holds an option that changes the board: the install, the analysis, a
// variable edit or a slot switch. Carries nothing out.
bool command_changes_board(int argc, char* argv[]);
// Takes the install lock, or ends the process without changing anything:
// status UPDATE_EXIT_BUSY when another run holds it, 255 when it cannot be taken.
void take_install_lock(void);
// Returns 0, or ends the process with status 255 after printing the usage.
int parse_command_line(int argc, char* argv[]);
void print_usage(void);
// Returns the byte count of the second write (256) or -1.
int write_update_log(int code, const char* message);
// Message text of an update result.
const char* update_result_text(int code);

int set_bootargs(const char* text);
int set_bootcmd(const char* text);
int set_sn(const char* text);
int set_bootdelay(const char* text);
int set_bootfile(const char* text);
int set_serverip(const char* text);
int set_eth0_mac(const char* text);
int set_eth0_ip(const char* text);
int set_eth0_mask(const char* text);
int set_eth0_gw(const char* text);
int set_wifi0_mac(const char* text);
int set_wifi0_ip(const char* text);
int set_wifi0_mask(const char* text);
int set_wifi0_gw(const char* text);
int set_auto_boot(const char* text);
int set_auto_dl(const char* text);
int set_pri_addr(const char* text);
