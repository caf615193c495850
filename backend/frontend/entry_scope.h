// The frontend's entry points and the cancel thread take turns: each entry
// point runs in the entry lock, so that it waits while the cancel thread
// ends a job, and the cancel thread waits for the entry point that a
// cancel met (that call sees the cancel and returns at once).
#ifndef KS_ENTRY_SCOPE_H
#define KS_ENTRY_SCOPE_H

#include "deferred_cancel.h"

// For the length of one entry point. The outermost one (sane_start calls
// sane_get_parameters itself) marks the call for the cancels it meets and
// first finishes every cancel that came before it, between two calls.
class EntryScope {
 public:
  EntryScope(EntryCall call, Kestova_Scanner* s, bool refresh = true);
  ~EntryScope();
  EntryScope(const EntryScope&) = delete;
  EntryScope& operator=(const EntryScope&) = delete;

 private:
  bool outermost_;
};

// The entry lock alone, for the cancel thread.
void LockEntries();
void UnlockEntries();
// An entry point waits for the lock: it finishes, once it has the lock,
// every cancel asked for until then.
bool EntryPointWaiting();

#endif
