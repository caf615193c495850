// The frontend's entry points and the cancel thread take turns: each entry
// point runs in the entry lock, so that it waits while the cancel thread
// ends a job, and the cancel thread waits for the entry point that a
// cancel met (that call sees the cancel and returns at once).
#ifndef KS_ENTRY_SCOPE_H
#define KS_ENTRY_SCOPE_H

#include <cstdint>

#include "deferred_cancel.h"

// For the length of one entry point, in two steps. Made first thing in the
// entry point, it marks the call (the outermost one only: sane_start calls
// sane_get_parameters itself), so that every cancel from then on belongs
// to this call, also one that comes while it still waits for the lock
// behind the cancel thread's end of the job before. Enter then waits for
// the lock and finishes every cancel that came before the mark (between
// two calls, or one that met an earlier call). Returns notes the status the
// call gives the frontend, so that its end settles the cancels a
// SANE_STATUS_CANCELLED answers.
class EntryScope {
 public:
  explicit EntryScope(EntryCall call);
  void Enter(Kestova_Scanner* s, bool refresh = true);
  int32_t Returns(int32_t st) {
    cancelled_ = st == SANE_STATUS_CANCELLED;
    return st;
  }
  ~EntryScope();
  EntryScope(const EntryScope&) = delete;
  EntryScope& operator=(const EntryScope&) = delete;

 private:
  bool outermost_;
  bool entered_ = false;
  bool cancelled_ = false;
  uint64_t before_ = 0;  // cancels asked for before the mark
};

// The entry lock alone, for the cancel thread and the open.
void LockEntries();
void UnlockEntries();

#endif
