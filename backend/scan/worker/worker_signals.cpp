#include "scan/worker/worker_signals.h"

#include <pthread.h>
#include <signal.h>

void BlockAsyncSignalsInThisThread() {
  sigset_t all;
  sigfillset(&all);
  // Faults raised by the thread itself stay deliverable.
  const int kept[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
  for (int sig : kept) sigdelset(&all, sig);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
}
