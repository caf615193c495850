/*
 * Wraps POSIX threads behind a 64-bit handle. A handle goes through initialise, create, wait and
 * destroy in that order; create writes it only on success, so without the first step a failed
 * start would leave an undefined value behind.
 */
#include "os/ks_thread.h"

#include <pthread.h>
#include <unistd.h>

static_assert(sizeof(pthread_t) <= sizeof(KsThreadHandle), "thread handle must fit 64 bits");

void InitialInvalidKsThread(KsThreadHandle* handle)
{
    *handle = 0;
}

bool IsValidKsThread(const KsThreadHandle* handle)
{
    return *handle != 0;
}

bool CreateKsThread(KsThreadHandle* handle, KsThreadRoutine routine, void* argument, uint32_t* id)
{
    if (id != nullptr)
        *id = 0;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, routine, argument) != 0)
        return false;
    *handle = static_cast<KsThreadHandle>(thread);
    return true;
}

bool WaitKsThread(KsThreadHandle* handle)
{
    if (*handle == 0)
        return false;
    // The handle stays set after the join; a second wait before DestroyKsThread would join the
    // same thread twice, which POSIX leaves undefined.
    return pthread_join(static_cast<pthread_t>(*handle), nullptr) == 0;
}

bool DestroyKsThread(KsThreadHandle* handle)
{
    *handle = 0;
    return true;
}

void ExitKsThread()
{
    pthread_exit(nullptr);
}

uint64_t GetCurrentKsThreadId()
{
    return static_cast<uint64_t>(pthread_self());
}

uint32_t GetCurrentKsProcessId()
{
    return static_cast<uint32_t>(getpid());
}
