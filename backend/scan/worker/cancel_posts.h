// sane_cancel posts the semaphores that the frontend's call, the workers
// and the cancel thread wait on, and it may do so from a signal handler
// while another thread destroys one of them or makes it anew. Each such
// semaphore has a flag that says it exists; a post counts itself as under
// way before it looks at the flag, and whoever destroys the semaphore
// clears the flag first and then waits until no post is under way, so that
// no post can reach a semaphore once it may be destroyed.
#ifndef KS_CANCEL_POSTS_H
#define KS_CANCEL_POSTS_H

#include <semaphore.h>

#include <atomic>

// Async-signal-safe: lock-free atomics and sem_post only.
void PostIfReady(const std::atomic<int>& ready, sem_t* sem);

// Clears `ready` and waits out the posts under way: true when it was set,
// and the semaphore may then be destroyed.
bool RetireSemaphore(std::atomic<int>& ready);

#endif
