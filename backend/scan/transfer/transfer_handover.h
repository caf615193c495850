// Hand-over between the driver's image callback (on the driver's reader
// thread) and the scan worker: the callback stores a status and wakes the
// worker; the worker takes the status and clears the flag while it still
// holds g_Mutex, so that no call in between is lost.
#ifndef KS_TRANSFER_HANDOVER_H
#define KS_TRANSFER_HANDOVER_H

#include <cstdint>

#include "device/scanner_handle.h"

// How long the driver may stay silent during a page before the transfer
// gives up (milliseconds). Generous: with block size 0 a whole page comes
// in one call.
extern int64_t g_XferSilenceLimitMs;

enum class XferWait { kEvent, kCancelled, kSilent };

// Callback side: stores status and message, sets bXferDone and signals.
// The caller holds g_Mutex.
void SignalXferLocked(Kestova_Scanner* s, int64_t status, int64_t message);
// Worker side: waits until the callback signalled, g_bCancelScan is set or
// the driver stayed silent for g_XferSilenceLimitMs. On kEvent *status and
// *message hold the callback's values and bXferDone is cleared.
XferWait WaitForXfer(Kestova_Scanner* s, int64_t* status, int64_t* message);
// Worker side: stops the callback from writing into the slot any more (a
// transfer given up on cancel or silence).
void DetachXferSlot(Kestova_Scanner* s);

#endif
