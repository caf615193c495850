// Taking the next finished page from the scan worker into driver_buffer,
// with the two sides of a sheet merged into one image when asked.
#ifndef KS_START_PAGE_TAKE_H
#define KS_START_PAGE_TAKE_H

#include "device/scanner_handle.h"
#include "status/status_mapping.h"

enum class PageTake {
  kReady,    // the page is in driver_buffer, its geometry in s->imageInfo
  kDropped,  // the sheet could not be merged; its slots are free again
  kStop,     // *status is the call's result (the job has ended, except for -3101)
};

PageTake TakeFinishedPage(Kestova_Scanner* s, KsStatus* status);
// Drops a front side kept for merging (job start and end).
void ForgetMergeFront();

#endif
