// Condition variables with a valid mark. Waits are called with the
// mutex_Info held; a wake-up does not by itself mean that the awaited state
// holds, so callers test their state again.
#ifndef KS_OS_KS_CONDITION_H
#define KS_OS_KS_CONDITION_H

#include <pthread.h>
#include <sys/time.h>
#include <ctime>
#include <cstdint>

#include "os/ks_mutex.h"

struct cond_Info {
    pthread_cond_t cond;
    uint8_t valid;
};

void InitialInvalidKsCondition(cond_Info* c);
bool IsValidKsCondition(const cond_Info* c);
bool CreateKsCondition(cond_Info* c);
int DestroyKsCondition(cond_Info* c);
int WaitKsCondition(cond_Info* c, mutex_Info* m);
int SignalKsCondition(cond_Info* c);
// Waits at most `milliseconds` (wall clock); 0 when signalled, ETIMEDOUT
// otherwise. A negative time counts as 0.
int TimedWaitKsCondition(cond_Info* c, mutex_Info* m, int milliseconds);

// The absolute wall-clock deadline `milliseconds` after `now`.
timespec KsConditionDeadline(const timeval& now, int milliseconds);

#endif
