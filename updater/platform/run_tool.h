// Starting an external tool: the real platform's command runner.
#pragma once

#include "platform/lock_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs argv[0] (an absolute path; null-terminated vector) with exactly the
// environment `env` and waits for it: its exit status, or -1 when it cannot
// be started or did not exit normally.
//
// The tool inherits the install lock: the lock belongs to the open file, so
// it is held until the installer and every tool it started have ended. An
// erase started by an installer that is killed thus keeps the next install
// out until the erase itself has ended.
inline int run_tool(const char* const argv[], const char* const env[])
{
    fflush(nullptr);  // buffered output must not be written twice or out of order
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // A tool that cannot share the lock does not run unguarded.
        if (held_lock_fd >= 0 && fcntl(held_lock_fd, F_SETFD, 0) < 0)
            _exit(127);
        execve(argv[0], const_cast<char* const*>(argv), const_cast<char* const*>(env));
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (!WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
