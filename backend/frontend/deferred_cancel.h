// sane_cancel in two halves. The frontend may call it from a signal handler
// (scanimage does on SIGINT) or from another thread while one of its calls
// runs, so the call itself only asks for the cancel; the job's end, the
// refresh of the maintenance counters and the log lines come later, on the
// frontend's thread: in the interrupted call as it returns, or at the start
// of the next entry point.
#ifndef KS_DEFERRED_CANCEL_H
#define KS_DEFERRED_CANCEL_H

#include "device/scanner_handle.h"

// Async-signal-safe: atomic stores and sem_post only. Wakes the waits for a
// page, a free slot and a decode job, so that each sees the cancel at once.
void RequestCancel();

// The rest of a cancel asked for since the last call: ends the job, reads
// the non-volatile record again and shows its counters. False when none
// was asked for.
bool FinishRequestedCancel(Kestova_Scanner* s);

// A cancel asked for is dropped (the handle is closed or a new one opened).
void ForgetRequestedCancel();

#endif
