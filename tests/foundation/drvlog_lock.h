// The machine-wide hold of "/tmp/DrvLog/Debug.conf" for tests: every process
// on the machine reads that one file, so a test that writes it holds this
// lock (an flock on a fixed file) for as long as it owns the file. Shared by
// all users of one process (an flock taken twice through two descriptors
// would wait for itself).
#ifndef KS_TEST_DRVLOG_LOCK_H
#define KS_TEST_DRVLOG_LOCK_H

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace drvlog_lock {

constexpr const char* kLockPath = "/tmp/ks_drvlog_test.lock";
constexpr int kLockWaitMs = 120000;  // far longer than any one log test
constexpr int kLockPollMs = 20;

inline std::mutex gGuard;
inline int gFd = -1;
inline int gUsers = 0;

// False when the lock was not had within kLockWaitMs.
inline bool Take()
{
    std::lock_guard<std::mutex> guard(gGuard);
    if (gUsers > 0) {
        ++gUsers;
        return true;
    }
    const int fd = open(kLockPath, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    for (int waited = 0; flock(fd, LOCK_EX | LOCK_NB) != 0; waited += kLockPollMs) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= kLockWaitMs) {
            close(fd);
            return false;
        }
        usleep(kLockPollMs * 1000);
    }
    gFd = fd;
    gUsers = 1;
    return true;
}

inline void Release()
{
    std::lock_guard<std::mutex> guard(gGuard);
    if (gUsers == 0 || --gUsers > 0)
        return;
    close(gFd);  // closing the descriptor drops the flock
    gFd = -1;
}

}  // namespace drvlog_lock

#endif
