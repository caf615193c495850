/*
 * Gives critical sections and mutexes one shared implementation: both record types pass their
 * mutex and mark to the same create and destroy helpers. A record is first marked invalid, then
 * created, locked and unlocked in pairs, and at last destroyed. Without that first mark, a destroy
 * or validity test on fresh memory would read an undefined value.
 */
#include "os/ks_mutex.h"

namespace {

// The old mark is not looked at, so an existing mutex has to be destroyed before it is created
// again.
bool CreateMutex(pthread_mutex_t* mutex, uint8_t* valid)
{
    *valid = pthread_mutex_init(mutex, nullptr) == 0 ? 1 : 0;
    return *valid == 1;
}

// Destroys only what was created; the mark is cleared either way.
int DestroyMutex(pthread_mutex_t* mutex, uint8_t* valid)
{
    int result = 0;
    if (*valid)
        result = pthread_mutex_destroy(mutex);
    *valid = 0;
    return result;
}

}  // namespace

void InitialInvalidKsCriticalSection(crit_Info* cs)
{
    cs->valid = 0;
}

bool IsValidKsCriticalSection(const crit_Info* cs)
{
    return cs->valid != 0;
}

bool CreateKsCriticalSection(crit_Info* cs)
{
    return CreateMutex(&cs->mutex, &cs->valid);
}

int DestroyKsCriticalSection(crit_Info* cs)
{
    return DestroyMutex(&cs->mutex, &cs->valid);
}

int EnterKsCriticalSection(crit_Info* cs)
{
    return pthread_mutex_lock(&cs->mutex);
}

int LeaveKsCriticalSection(crit_Info* cs)
{
    return pthread_mutex_unlock(&cs->mutex);
}

void InitialInvalidKsMutex(mutex_Info* m)
{
    m->valid = 0;
}

bool IsValidKsMutex(const mutex_Info* m)
{
    return m->valid != 0;
}

bool CreateKsMutex(mutex_Info* m)
{
    return CreateMutex(&m->mutex, &m->valid);
}

int DestroyKsMutex(mutex_Info* m)
{
    return DestroyMutex(&m->mutex, &m->valid);
}

int LockKsMutex(mutex_Info* m)
{
    return pthread_mutex_lock(&m->mutex);
}

int UnlockKsMutex(mutex_Info* m)
{
    return pthread_mutex_unlock(&m->mutex);
}
