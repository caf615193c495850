#include "entry_scope.h"

#include <pthread.h>

#include <atomic>

namespace {

// Recursive: sane_start runs sane_get_parameters and sane_exit sane_close.
pthread_mutex_t g_entryLock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
int g_depth = 0;  // entry points running, in the entry lock
std::atomic<int> g_waiting{0};

}  // namespace

void LockEntries() { pthread_mutex_lock(&g_entryLock); }
void UnlockEntries() { pthread_mutex_unlock(&g_entryLock); }
bool EntryPointWaiting() { return g_waiting.load() != 0; }

EntryScope::EntryScope(EntryCall call, Kestova_Scanner* s, bool refresh) {
  ++g_waiting;
  LockEntries();
  --g_waiting;
  outermost_ = g_depth++ == 0;
  if (outermost_) FinishCancels(s, BeginCall(call), refresh);
}

EntryScope::~EntryScope() {
  if (outermost_) EndCall();
  --g_depth;
  UnlockEntries();
}
