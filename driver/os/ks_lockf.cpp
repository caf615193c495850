/*
 * Provides whole-file locks on an open descriptor, with the wait either unlimited, cut short by
 * SIGALRM or done by polling. Create opens the file, Lock and Unlock work on its descriptor, and
 * Destroy closes it, which also drops a lock still held.
 */
#include "os/ks_lockf.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

constexpr int64_t kPollStepMicroseconds = 100000;

// Has to exist although it does nothing: the default action of SIGALRM would end the process,
// while a handler makes the blocked lockf fail.
void EmptyAlarmHandler(int)
{
}

bool LockFromStart(int fd, int command)
{
    // lockf counts from the current file offset, and length 0 reaches to the end of the file and
    // beyond, so only offset 0 covers the whole file.
    if (lseek(fd, 0, SEEK_SET) < 0)
        return false;
    return lockf(fd, command, 0) == 0;
}

bool LockWithAlarm(int fd, int seconds)
{
    // No SA_RESTART: the alarm must interrupt the blocked request.
    struct sigaction action;
    struct sigaction previousAction;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = EmptyAlarmHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    if (sigaction(SIGALRM, &action, &previousAction) != 0)
        return false;
    const unsigned int previousAlarm = alarm(static_cast<unsigned int>(seconds));
    const bool locked = LockFromStart(fd, F_LOCK);
    // Replaces this call's alarm before the old handler returns; otherwise a late signal could
    // reach that handler.
    alarm(previousAlarm);
    sigaction(SIGALRM, &previousAction, nullptr);
    return locked;
}

bool LockByPolling(int fd, int seconds)
{
    // The budget is kept in 64 bits, so any number of seconds is honoured.
    int64_t budget = static_cast<int64_t>(seconds) * 1000000;
    while (budget > 0) {
        if (LockFromStart(fd, F_TLOCK))
            return true;
        // These two codes mean that another process holds the lock; any other error would not go
        // away by waiting.
        if (errno != EAGAIN && errno != EACCES)
            return false;
        // One second allows ten attempts: 1 000 000 / 100 000.
        budget -= kPollStepMicroseconds;
        usleep(static_cast<useconds_t>(kPollStepMicroseconds));
    }
    return false;
}

}  // namespace

void InitialInvalidKsLockf(lockf_Info* l)
{
    l->fd = -1;
    l->path[0] = '\0';
}

bool IsValidKsLockf(const lockf_Info* l)
{
    return l->fd != -1;
}

bool CreateKsLockf(lockf_Info* l, const char* path)
{
    // Forgets any earlier descriptor without closing it, so a valid lock must go through
    // DestroyKsLockf first.
    InitialInvalidKsLockf(l);
    // At most 259 characters pass, which leaves room for the terminator that strcpy writes.
    if (path == nullptr || std::strlen(path) >= sizeof(l->path))
        return false;
    // Lock files live in shared folders; a planted link must not redirect
    // the open to another file.
    const int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    l->fd = fd;
    std::strcpy(l->path, path);
    return true;
}

bool DestroyKsLockf(lockf_Info* l)
{
    if (l->fd != -1)
        close(l->fd);
    InitialInvalidKsLockf(l);
    return true;
}

bool LockKsLockf(lockf_Info* l, int seconds, bool useAlarm)
{
    if (l->fd == -1 || seconds < 0)
        return false;
    if (seconds == 0)
        return LockFromStart(l->fd, F_LOCK);
    if (useAlarm)
        return LockWithAlarm(l->fd, seconds);
    return LockByPolling(l->fd, seconds);
}

int UnlockKsLockf(lockf_Info* l)
{
    if (lseek(l->fd, 0, SEEK_SET) < 0)
        return -1;
    return lockf(l->fd, F_ULOCK, 0);
}
