// Whole-file locks with lockf. They belong to the process: they exclude
// other processes, not other threads of this one.
#ifndef KS_OS_KS_LOCKF_H
#define KS_OS_KS_LOCKF_H

#define KS_LOCKF_PATH_SIZE 260

struct lockf_Info {
    int fd;  // -1 when invalid
    char path[KS_LOCKF_PATH_SIZE];
};

void InitialInvalidKsLockf(lockf_Info* l);
bool IsValidKsLockf(const lockf_Info* l);
// Opens the file read-write, creating it with mode 0644 when missing.
bool CreateKsLockf(lockf_Info* l, const char* path);
bool DestroyKsLockf(lockf_Info* l);
// seconds 0: one blocking request. seconds > 0 with useAlarm: a blocking
// request that an alarm of that many seconds interrupts. seconds > 0 without
// alarm: non-blocking attempts every 100 ms for that many seconds. True only
// when the lock is held.
bool LockKsLockf(lockf_Info* l, int seconds, bool useAlarm);
int UnlockKsLockf(lockf_Info* l);

#endif
