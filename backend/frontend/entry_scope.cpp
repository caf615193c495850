#include "entry_scope.h"

#include <pthread.h>

namespace {

// Recursive: sane_start runs sane_get_parameters and sane_exit sane_close.
pthread_mutex_t g_entryLock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
// Entry points running on this thread: known before the lock is held.
thread_local int t_depth = 0;

}  // namespace

void LockEntries() { pthread_mutex_lock(&g_entryLock); }
void UnlockEntries() { pthread_mutex_unlock(&g_entryLock); }

EntryScope::EntryScope(EntryCall call) : outermost_(t_depth++ == 0) {
  if (outermost_) before_ = BeginCall(call);
}

void EntryScope::Enter(Kestova_Scanner* s, bool refresh) {
  if (!outermost_) {
    LockEntries();
    entered_ = true;
    return;
  }
  LockEntries();
  entered_ = true;
  FinishCancels(s, before_, refresh);
}

EntryScope::~EntryScope() {
  if (outermost_) EndCall(cancelled_);
  if (entered_) UnlockEntries();
  --t_depth;
}
