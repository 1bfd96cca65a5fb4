// The single-instance lock over flock: held for the life of the process.
#include "platform/instance.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
// Descriptor that carries the lock, -1 when none is held; it stays open because closing it would
// release the flock.
int s_fd = -1;
}

int pl_LockInstance(const char* path)
{
    // A second open of the same file would conflict with our own lock and look like another
    // process.
    if (s_fd >= 0)
        return 0;
    if (!path || !*path)
        return -1;
    const int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, since close may overwrite errno.
        const int e = errno;
        ::close(fd);
        return e == EWOULDBLOCK ? 1 : -1;
    }
    s_fd = fd;
    return 0;
}

void pl_UnlockInstance()
{
    if (s_fd < 0)
        return;
    ::flock(s_fd, LOCK_UN);
    ::close(s_fd);
    s_fd = -1;
}
