// Critical sections and mutexes: a non-recursive POSIX mutex with default
// attributes and a valid mark, so that destroy is safe whether or not create
// ever ran. Lock and unlock do not test the mark.
#ifndef KS_OS_KS_MUTEX_H
#define KS_OS_KS_MUTEX_H

#include <pthread.h>
#include <cstdint>

struct crit_Info {
    pthread_mutex_t mutex;
    uint8_t valid;  // 1 after a successful create
};

struct mutex_Info {
    pthread_mutex_t mutex;
    uint8_t valid;
};

void InitialInvalidKsCriticalSection(crit_Info* cs);
bool IsValidKsCriticalSection(const crit_Info* cs);
bool CreateKsCriticalSection(crit_Info* cs);
int DestroyKsCriticalSection(crit_Info* cs);
int EnterKsCriticalSection(crit_Info* cs);
int LeaveKsCriticalSection(crit_Info* cs);

void InitialInvalidKsMutex(mutex_Info* m);
bool IsValidKsMutex(const mutex_Info* m);
bool CreateKsMutex(mutex_Info* m);
int DestroyKsMutex(mutex_Info* m);
int LockKsMutex(mutex_Info* m);
int UnlockKsMutex(mutex_Info* m);

#endif
