#include "cancel_thread.h"

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "backend_state.h"
#include "deferred_cancel.h"
#include "entry_scope.h"
#include "sanei/sanei_debug.h"
#include "scan/worker/cancel_posts.h"
#include "scan/worker/worker_signals.h"

namespace {

sem_t g_wake;
// The semaphore exists (a cancel posts it only then).
std::atomic<int> g_wakeReady{0};
std::atomic<int> g_quit{0};
pthread_t g_thread;
bool g_running = false;

// How often this thread looks whether the frontend's call has ended.
constexpr useconds_t kGiveWayPollUs = 1000;

// Every wake so far is taken in one round: the round finishes every cancel
// asked for until then, so a storm of signals costs one job end and one
// read of the record, not one each.
void WaitForWake() {
  while (sem_wait(&g_wake) != 0 && errno == EINTR) {
  }
  while (sem_trywait(&g_wake) == 0) {
  }
}

// A frontend call under way goes first: under a storm of signals this
// thread would otherwise keep one that waits for the lock from it. That
// call finishes the cancels that came before it (this thread then has
// nothing left to wait for); those that met it are this thread's, once the
// call has returned (it holds the lock until then, and returns at once).
void GiveWayToACall() {
  while (CallUnderWay() && CancelsUnfinished() && !g_quit.load()) usleep(kGiveWayPollUs);
}

void* CancelThreadProc(void*) {
  BlockAsyncSignalsInThisThread();
  for (;;) {
    WaitForWake();
    if (g_quit.load()) return nullptr;
    GiveWayToACall();
    if (g_quit.load()) return nullptr;  // the close ends the job itself
    if (!CancelsUnfinished()) continue;  // the call finished them; a later cancel wakes this thread again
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
  g_quit = 1;
  sem_post(&g_wake);
  pthread_join(g_thread, nullptr);
  // Destroyed only once no cancel can be posting it any more.
  if (RetireSemaphore(g_wakeReady)) sem_destroy(&g_wake);
  g_running = false;
}

void WakeCancelThread() { PostIfReady(g_wakeReady, &g_wake); }
