#include "cancel_posts.h"

#include <sched.h>

namespace {

// One count for every semaphore: a post is a few instructions, so a
// destroyer rarely waits, and then only for as long as a sem_post takes.
std::atomic<int> g_postsUnderWay{0};

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only use lock-free atomics");

}  // namespace

void PostIfReady(const std::atomic<int>& ready, sem_t* sem) {
  // Counted before the flag is read: a destroyer that cleared the flag
  // after this read sees the count and waits.
  g_postsUnderWay.fetch_add(1);
  if (ready.load()) sem_post(sem);
  g_postsUnderWay.fetch_sub(1);
}

bool RetireSemaphore(std::atomic<int>& ready) {
  const bool was = ready.exchange(0) != 0;
  // A handler that interrupts this thread sees the flag clear and ends
  // its post at once, so this wait cannot wait for itself.
  while (g_postsUnderWay.load() != 0) sched_yield();
  return was;
}
