// Threads of the driver. A handle is the POSIX thread handle held in an
// unsigned 64-bit word; 0 means that there is no thread.
#ifndef KS_OS_KS_THREAD_H
#define KS_OS_KS_THREAD_H

#include <cstdint>

typedef uint64_t KsThreadHandle;
typedef void* (*KsThreadRoutine)(void*);

void InitialInvalidKsThread(KsThreadHandle* handle);
bool IsValidKsThread(const KsThreadHandle* handle);
// Starts a thread with default attributes; *id is set to 0.
bool CreateKsThread(KsThreadHandle* handle, KsThreadRoutine routine, void* argument, uint32_t* id);
// Joins the thread and discards its exit value.
bool WaitKsThread(KsThreadHandle* handle);
// Forgets the handle; called after WaitKsThread.
bool DestroyKsThread(KsThreadHandle* handle);
[[noreturn]] void ExitKsThread();
uint64_t GetCurrentKsThreadId();
uint32_t GetCurrentKsProcessId();

#endif
