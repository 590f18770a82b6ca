// Entry point of `update` (and of the simulated-board build `update_sim`).
#include "cmdline.h"
#include "compat.h"
#include "fw_env.h"
#include "platform.h"
#include "upfw_package.h"
#include "upfw_update.h"

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char* argv[])
{
    if (plat_init() != 0)
        exit(255);
    update_options& o = g_options;
    // Before anything is read or written: a second run must neither work on
    // an environment the first is rewriting nor touch the log or the board.
    if (command_changes_board(argc, argv))
        take_install_lock();
    env_load();  // a failed load makes every later environment operation fail cleanly
    parse_command_line(argc, argv);
    const char* path = o.package_path;
    char msg[256] = {};

    if (o.upfw || o.analysis) {
        int rc = check_update_compatibility(path, msg);
        if (rc != 0) {
            write_update_log(rc, msg);
            exit(rc);
        }
    }
    if (o.list) {
        printf("List upfw %s infomation.\n", path);
        int rc = list_package(path);
        if (rc != 0) {
            fprintf(stderr, "List upfw %s infomation failed!\n", path);
            exit(rc);
        }
    }
    if (o.analysis) {
        printf("Analysis image %s \n", path);
        int rc = analyse_package(path, 0);
        if (rc != 0) {
            snprintf(msg, sizeof(msg), "Analysis %s faild!\n", path);
            write_update_log(rc, msg);
            exit(rc);
        }
    }
    if (!o.upfw) {
        env_release();
        exit(0);
    }
    printf("Begin update %s \n", path);
    struct stat st;
    if (plat_lstat(UPDATE_LOG_PATH, &st) == 0) {
        fprintf(stderr, "Has update, update again!");
        plat_unlink(UPDATE_LOG_PATH);
    }
    int rc = UPFW_run_update(path);
    const char* text = update_result_text(rc);
    if (text)
        snprintf(msg, sizeof(msg), "%s\n", text);
    else
        snprintf(msg, sizeof(msg), "ErrCode(0x%08x) \n", static_cast<unsigned>(rc));
    write_update_log(rc, msg);
    exit(rc);
}
