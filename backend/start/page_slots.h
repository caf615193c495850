// The frontend's side of the page slots: finding the finished page with
// the lowest id, releasing a slot, and what the workers' done flags say.
#ifndef KS_START_PAGE_SLOTS_H
#define KS_START_PAGE_SLOTS_H

#include "device/scanner_handle.h"
#include "scan/worker/scan_state.h"
#include "status/status_mapping.h"

// Takes the ready slot with the lowest id (clearing its isTransferDone) or
// returns null. Takes g_ScanThreadMutex itself.
ScanTransferBuffer* TakeLowestReadySlot();
// Gives a taken slot back to the scan worker: flags cleared under the
// mutex, one post of the freed-slot semaphore.
void ReleaseSlot(ScanTransferBuffer* slot);

// What the workers say while no page is ready.
enum class WorkerVerdict { kWait, kMultifeedAsk, kJobOver, kScanFailed, kDecodeFailed };
struct WorkerState {
  WorkerVerdict verdict;
  KsStatus status;  // the call's status for every verdict but kWait
};
// Reads the done flags and statuses under the mutex and decides.
WorkerState ReadWorkerState(const Kestova_Scanner* s);
// Waits up to one second for a worker's post; true when one came.
bool WaitForTransferDone();

#endif
