#include "cancel_thread.h"

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "backend_state.h"
#include "deferred_cancel.h"
#include "entry_scope.h"
#include "sanei/sanei_debug.h"
#include "scan/worker/worker_signals.h"

namespace {

sem_t g_wake;
// The semaphore exists (a cancel posts it only then).
std::atomic<int> g_wakeReady{0};
std::atomic<int> g_quit{0};
pthread_t g_thread;
bool g_running = false;

void* CancelThreadProc(void*) {
  BlockAsyncSignalsInThisThread();
  for (;;) {
    while (sem_wait(&g_wake) != 0 && errno == EINTR) {
    }
    if (g_quit.load()) return nullptr;
    // A frontend call about to run does the rest itself: under a storm of
    // signals this thread would otherwise keep it from the lock.
    if (EntryPointWaiting()) continue;
    // Waits for the entry point the cancel met: that call has seen the
    // cancel and ends its part of the job itself.
    LockEntries();
    FinishCancels(g_pCurrentScanner, CancelsAsked(), true);
    UnlockEntries();
  }
}

}  // namespace

bool StartCancelThread() {
  if (g_running) return true;
  if (sem_init(&g_wake, 0, 0) != 0) return false;
  g_quit = 0;
  // Made with every signal blocked: a frontend's handler never runs here.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  const int rc = pthread_create(&g_thread, nullptr, CancelThreadProc, nullptr);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (rc != 0) {
    DBG(1, "pthread_create failed: %s\n", std::strerror(rc));
    sem_destroy(&g_wake);
    return false;
  }
  g_running = true;
  g_wakeReady = 1;
  return true;
}

void StopCancelThread() {
  if (!g_running) return;
  // Cleared first, so that a cancel arriving meanwhile no longer posts.
  g_wakeReady = 0;
  g_quit = 1;
  sem_post(&g_wake);
  pthread_join(g_thread, nullptr);
  sem_destroy(&g_wake);
  g_running = false;
}

void WakeCancelThread() {
  if (g_wakeReady.load()) sem_post(&g_wake);
}
