// Named (system-wide) POSIX semaphores. Only the object that created a name
// removes it again.
#ifndef KS_OS_KS_SEMAPHORE_H
#define KS_OS_KS_SEMAPHORE_H

#include <semaphore.h>
#include <cstdint>

#define KS_SEMAPHORE_NAME_SIZE 256

struct sem_Info {
    sem_t* handle;  // null when invalid
    uint8_t owner;  // 1 when this object created the semaphore
    char name[KS_SEMAPHORE_NAME_SIZE];
};

void InitialInvalidKsSemaphore(sem_Info* s);
bool IsValidKsSemaphore(const sem_Info* s);
// Creates the name exclusively, or opens it when it already exists.
bool CreateKsSemaphore(sem_Info* s, const char* name, unsigned int initialValue);
bool DestroyKsSemaphore(sem_Info* s);
bool TryWaitKsSemaphore(sem_Info* s);
int PostKsSemaphore(sem_Info* s);

#endif
