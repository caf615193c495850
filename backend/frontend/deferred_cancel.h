// sane_cancel in two halves. The frontend may call it from a signal handler
// (scanimage does on SIGINT) or from another thread while one of its calls
// runs, so the call itself only asks for the cancel (RequestCancel): the
// workers stop asking the device for pages at once, and the rest of the
// cancel (the job's end on the driver, the refresh of the maintenance
// counters, the log lines) runs promptly on the backend's cancel thread
// (cancel_thread.h), after the entry point that the cancel met, if any, has
// returned. The entry points run one at a time with that rest
// (entry_scope.h), so each call that follows a cancel finds it done.
#ifndef KS_DEFERRED_CANCEL_H
#define KS_DEFERRED_CANCEL_H

#include <cstdint>

#include "device/scanner_handle.h"

// The frontend's entry point that a cancel can meet.
enum class EntryCall : uint8_t { kNone, kStart, kRead, kParameters, kControlOption, kClose };

// Async-signal-safe: atomics and sem_post only. Notes which entry point the
// cancel met, wakes the waits for a page, a free slot and a decode job and
// the cancel thread, so that each sees the cancel at once.
void RequestCancel();

// The cancels asked for so far (a count that only grows).
uint64_t CancelsAsked();

// The outermost entry point begins (as soon as the frontend has entered
// it, before it waits for the entry lock) or ends. BeginCall gives the
// count of cancels asked for before the call: those came between two
// calls. Every later one met this call and sets g_nCancelRequested.
uint64_t BeginCall(EntryCall call);
void EndCall();

// The rest of each cancel up to `upto` (a CancelsAsked count) not finished
// yet, in the entry lock: logs the call each met, ends the job and, with
// `refresh`, reads the non-volatile record again and shows its counters.
// False when none was left.
bool FinishCancels(Kestova_Scanner* s, uint64_t upto, bool refresh);

// Every cancel asked for counts as finished: a new handle is opened, in the
// entry lock.
void ForgetCancels();

#endif
