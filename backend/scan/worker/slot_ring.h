// The ring of page slots as the workers see it: claiming a free slot and
// handing a filled one on, all flags under g_ScanThreadMutex.
#ifndef KS_SLOT_RING_H
#define KS_SLOT_RING_H

#include <semaphore.h>

#include "scan/worker/scan_state.h"

// Waits up to `ms` milliseconds for a post; true when one was taken.
bool TimedSemWait(sem_t* sem, int ms);
// Claims the free slot of lowest index and gives it the next page id;
// waits for a freed slot while none is free. Null once g_bCancelScan is set
// (or when no slot exists at all).
ScanTransferBuffer* ClaimFreeSlot();
// A filled slot goes to the decode worker (needs_decode) or to the consumer.
void HandSlotOn(ScanTransferBuffer* slot, bool needs_decode);

#endif
