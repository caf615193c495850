// Blank-page removal: a blank page is logged and never handed out.
#ifndef KS_START_BLANK_PAGE_H
#define KS_START_BLANK_PAGE_H

#include "device/scanner_handle.h"
#include "status/status_mapping.h"

// The library's detail code for a blank page.
constexpr long kBlankPageDetail = -1003;

// Crops first when the crop would otherwise come later, then asks the
// library; true when the page in driver_buffer is blank (already logged
// and counted). *status is non-GOOD when the crop's buffer growth failed.
bool PageIsBlank(Kestova_Scanner* s, KsStatus* status);
// Logs and counts a dropped blank page.
void RecordBlankPage(Kestova_Scanner* s);

#endif
