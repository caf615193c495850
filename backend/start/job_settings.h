// The per-job settings record filled from the options at job start.
#ifndef KS_START_JOB_SETTINGS_H
#define KS_START_JOB_SETTINGS_H

#include "device/scanner_handle.h"

// Dropout blocks, flip side, edges, multi-feed stop, blank page, background
// setting and ultrasonic sensitivity.
void GetAllSetting(Kestova_Scanner* s);
// Image count, page number or memory size by the cache mode.
void SetCacheCounts(Kestova_Scanner* s);
// The blank-page image size in bytes for a size in kilobytes (SANE fixed
// point): rounded to one decimal, half away from zero, times 1024.
DWORD BlankPageImageBytes(SANE_Word kilobytes_fixed);

#endif
