#include "os/ks_semaphore.h"

#include <fcntl.h>
#include <cerrno>
#include <cstring>

void InitialInvalidKsSemaphore(sem_Info* s)
{
    s->handle = nullptr;
    s->owner = 0;
    s->name[0] = '\0';
}

bool IsValidKsSemaphore(const sem_Info* s)
{
    return s->handle != nullptr;
}

bool CreateKsSemaphore(sem_Info* s, const char* name, unsigned int initialValue)
{
    InitialInvalidKsSemaphore(s);
    // A name that does not fit the record could not be removed again.
    if (name == nullptr || std::strlen(name) >= sizeof(s->name))
        return false;
    // The semaphore serialises processes of any user of the device, hence
    // the open mode.
    sem_t* handle = sem_open(name, O_CREAT | O_EXCL, 0666, initialValue);
    if (handle != SEM_FAILED) {
        s->owner = 1;
    } else {
        handle = sem_open(name, 0);
        if (handle == SEM_FAILED)
            return false;
    }
    s->handle = handle;
    std::strcpy(s->name, name);
    return true;
}

bool DestroyKsSemaphore(sem_Info* s)
{
    if (s->handle != nullptr)
        sem_close(s->handle);
    if (s->owner == 1 && s->name[0] != '\0')
        sem_unlink(s->name);
    InitialInvalidKsSemaphore(s);
    return true;
}

bool TryWaitKsSemaphore(sem_Info* s)
{
    int result;
    do {
        result = sem_trywait(s->handle);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

int PostKsSemaphore(sem_Info* s)
{
    return sem_post(s->handle);
}
