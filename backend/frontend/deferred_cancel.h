// sane_cancel in two halves. The frontend may call it from a signal handler
// (scanimage does on SIGINT) or from another thread while one of its calls
// runs, so the call itself only asks for the cancel (RequestCancel): the
// workers stop asking the device for pages at once, and the rest of the
// cancel (the job's end on the driver, the refresh of the maintenance
// counters, the log lines) runs promptly on the backend's cancel thread
// (cancel_thread.h), after the entry point that the cancel met, if any, has
// returned. The entry points run one at a time with that rest
// (entry_scope.h), so each call that follows a cancel finds it done.
//
// Every cancel gets a number, 1, 2, 3, ... in the order asked, and four
// counts, each of which only grows, say all there is to know about them:
//
//   asked     the cancels asked for (the cancel word, with the call running)
//   finished  the cancels whose rest (the job's end) is done
//   met       the number of the latest cancel that met an entry point
//   settled   every cancel up to this number is answered
//
// The rules, and why no cancel is lost:
//
// 1. A cancel learns the call it met in the same atomic step that gives it
//    its number, so a call and a cancel never disagree on whether the
//    cancel came during the call. One that met a call raises `met`; one
//    between two calls raises `settled` to its own number.
// 2. Every cancel ends the job: the rest of each cancel up to `asked` is
//    done by the cancel thread, or by the next entry point for those asked
//    before it was entered, whichever comes first (`finished`).
// 3. A cancel that met a call is owed to the frontend until a call has
//    returned SANE_STATUS_CANCELLED for it: owed while `met` > `settled`
//    (CancelOwed, the one test every entry point and worker start makes).
//    sane_start and sane_read return it, the call it met if that call has
//    not decided its result yet, else the frontend's next one of them;
//    sane_get_parameters and sane_control_option, which cannot report a
//    cancel, leave it owed. A call that returns SANE_STATUS_CANCELLED
//    settles every cancel asked for until it ended.
// 4. A cancel between two calls settles what is owed: it ends the job, and
//    the next sane_start begins a new one (a GUI frontend's end-of-scan
//    cancel after its Cancel button must not fail its next scan).
#ifndef KS_DEFERRED_CANCEL_H
#define KS_DEFERRED_CANCEL_H

#include <cstdint>

#include "device/scanner_handle.h"

// The frontend's entry point that a cancel can meet.
enum class EntryCall : uint8_t { kNone, kStart, kRead, kParameters, kControlOption, kClose };

// Async-signal-safe: lock-free atomics and sem_post only. Counts the
// cancel, notes which entry point it met, stops the workers and wakes the
// waits for a page, a free slot and a decode job and the cancel thread,
// so that each sees the cancel at once.
void RequestCancel();

// The cancels asked for so far; whether some of them wait for their rest.
uint64_t CancelsAsked();
bool CancelsUnfinished();

// A cancel that met a call has not been answered yet (rule 3).
bool CancelOwed();

// The scan worker's stop flag for a worker about to start: set only when
// a cancel is owed, so that one that met this sane_start stops it.
void ResetWorkerCancelFlag();

// The outermost entry point begins (as soon as the frontend has entered
// it, before it waits for the entry lock) or ends. BeginCall gives the
// count of cancels asked for before the call: those came between two
// calls or met an earlier one. EndCall with `cancelled` when the call
// returns SANE_STATUS_CANCELLED to the frontend.
uint64_t BeginCall(EntryCall call);
void EndCall(bool cancelled);

// An entry point is under way (it may still wait for the entry lock).
bool CallUnderWay();

// The rest of each cancel up to `upto` (a CancelsAsked count) not finished
// yet, in the entry lock: logs the call each met, ends the job and, with
// `refresh`, reads the non-volatile record again and shows its counters.
// False when none was left.
bool FinishCancels(Kestova_Scanner* s, uint64_t upto, bool refresh);

// Every cancel asked for counts as finished and settled: a new handle is
// opened, in the entry lock.
void ForgetCancels();

#endif
