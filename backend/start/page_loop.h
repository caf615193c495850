// Fetching a new page for the frontend: the per-page set-up, the worker
// start, the hand-over from the page slots, the flatbed multi-crop and
// blank-page removal.
#ifndef KS_START_PAGE_LOOP_H
#define KS_START_PAGE_LOOP_H

#include "device/scanner_handle.h"
#include "status/status_mapping.h"

// GOOD with the page in driver_buffer and raw_info; any other status has
// ended the job, except the multi-feed question -3101.
KsStatus FetchNewPage(Kestova_Scanner* s);

#endif
