// Lock-file taking shared by the real platform and the simulated board.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The descriptor that holds this process's lock, or -1. It is closed on
// exec; the tools the installer starts get it on purpose (see run_tool.h).
inline int held_lock_fd = -1;

// Opens (creating when missing, never through a link, never blocking on a
// FIFO) the regular file at `path` and takes its exclusive lock. The
// descriptor stays open on purpose: the lock lasts as long as the process.
// 0, or -1 with errno (EWOULDBLOCK: another process holds it).
inline int lock_file_at(const char* path)
{
    int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat st;
    int err = 0;
    if (fstat(fd, &st) < 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = EINVAL;
    else if (flock(fd, LOCK_EX | LOCK_NB) < 0)
        err = errno;
    if (err != 0) {
        close(fd);
        errno = err;
        return -1;
    }
    held_lock_fd = fd;
    return 0;
}
