#include "entry_scope.h"

#include <pthread.h>

#include <atomic>

namespace {

// Recursive: sane_start runs sane_get_parameters and sane_exit sane_close.
pthread_mutex_t g_entryLock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
// Entry points running on this thread: known before the lock is held.
thread_local int t_depth = 0;
std::atomic<int> g_waiting{0};

}  // namespace

void LockEntries() { pthread_mutex_lock(&g_entryLock); }
void UnlockEntries() { pthread_mutex_unlock(&g_entryLock); }
bool EntryPointWaiting() { return g_waiting.load() != 0; }

EntryScope::EntryScope(EntryCall call) : outermost_(t_depth++ == 0) {
  if (outermost_) before_ = BeginCall(call);
}

void EntryScope::Enter(Kestova_Scanner* s, bool refresh) {
  if (!outermost_) {
    LockEntries();
    entered_ = true;
    return;
  }
  ++g_waiting;
  LockEntries();
  --g_waiting;
  entered_ = true;
  FinishCancels(s, before_, refresh);
}

EntryScope::~EntryScope() {
  if (outermost_) EndCall();
  if (entered_) UnlockEntries();
  --t_depth;
}
