/*
 * Wraps pthread condition variables with a flag that tells whether the object exists. Create sets
 * the flag and Destroy clears it; the wait and signal functions do not test it, so they need a
 * successful Create first.
 */
#include "os/ks_condition.h"

void InitialInvalidKsCondition(cond_Info* c)
{
    c->valid = 0;
}

bool IsValidKsCondition(const cond_Info* c)
{
    return c->valid != 0;
}

bool CreateKsCondition(cond_Info* c)
{
    c->valid = pthread_cond_init(&c->cond, nullptr) == 0 ? 1 : 0;
    return c->valid == 1;
}

int DestroyKsCondition(cond_Info* c)
{
    int result = 0;
    // The mark makes a second call harmless: it skips pthread_cond_destroy and returns 0.
    if (c->valid)
        result = pthread_cond_destroy(&c->cond);
    c->valid = 0;
    return result;
}

int WaitKsCondition(cond_Info* c, mutex_Info* m)
{
    return pthread_cond_wait(&c->cond, &m->mutex);
}

int SignalKsCondition(cond_Info* c)
{
    return pthread_cond_signal(&c->cond);
}

timespec KsConditionDeadline(const timeval& now, int milliseconds)
{
    if (milliseconds < 0)
        milliseconds = 0;
    // microseconds < 10^6 and the remainder < 1000 ms, so this stays below
    // 1 999 999 000 and fits 32 bits.
    const int32_t nanoseconds =
        static_cast<int32_t>(now.tv_usec) * 1000 + (milliseconds % 1000) * 1000000;
    timespec deadline;
    // Carries whole seconds out of the sum, as tv_nsec must stay below 10^9. With tv_usec 900000
    // and 1500 ms the sum is 1 400 000 000, giving 400 000 000 ns and two more seconds.
    deadline.tv_nsec = nanoseconds % 1000000000;
    deadline.tv_sec = now.tv_sec + nanoseconds / 1000000000 + milliseconds / 1000;
    return deadline;
}

int TimedWaitKsCondition(cond_Info* c, mutex_Info* m, int milliseconds)
{
    // Conditions use the default (wall) clock, so the deadline follows
    // changes of the system clock.
    timeval now;
    gettimeofday(&now, nullptr);
    const timespec deadline = KsConditionDeadline(now, milliseconds);
    return pthread_cond_timedwait(&c->cond, &m->mutex, &deadline);
}
