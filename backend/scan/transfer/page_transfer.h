// Moving one page from the driver into a page slot, through either driver
// interface.
#ifndef KS_PAGE_TRANSFER_H
#define KS_PAGE_TRANSFER_H

#include <cstdint>

#include "scan/worker/scan_state.h"
#include "status/status_mapping.h"

// Transfers one page into `slot`, whose image description `info` was set
// from the scan request. GOOD when the page is in the slot; otherwise the
// mapped status, with the driver's (or the image library's) code in *detail.
KsStatus GetDataFromScanner(Kestova_Scanner* s, Image_Info* info, ScanTransferBuffer* slot, int64_t* detail);

// After a GOOD transfer: the driver failure that came once the page had
// arrived whole (the page is delivered, the job ends with it), with the
// driver's code in *detail; GOOD when there was none. Clears it.
KsStatus TakeFailureAfterWholePage(int64_t* detail);
// Kept by either half when the driver fails at the end of a page whose
// image had all arrived (the device vanished after the page, before its
// release); a failure without a status of its own is an I/O error.
void NoteFailureAfterWholePage(KsStatus status, int64_t code);

// The two halves, by interface.
KsStatus TransferPageNewer(Kestova_Scanner* s, Image_Info* info, ScanTransferBuffer* slot, int64_t* detail);
KsStatus TransferPageFlat(Kestova_Scanner* s, Image_Info* info, ScanTransferBuffer* slot, int64_t* detail);

#endif
