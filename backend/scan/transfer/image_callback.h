// The image callbacks the driver calls with every block of page data and its
// status list, and the reading of that list.
#ifndef KS_IMAGE_CALLBACK_H
#define KS_IMAGE_CALLBACK_H

#include <cstdint>

#include "ks_base_types.h"
#include "ksapi_records.h"

extern "C" {
// The callback given to KSStartScan: appends the block to the slot being
// filled and wakes the scan worker. 0 for an ordinary block, -2022 at the
// end of the page, -2038 at the end of the data, else the error of the list.
long GetXferImageEx(DWORD APID, void* HDevice, void* ptr, DWORD size, long lines, long pixels, void* pStatusList);
// The older callback with the same contract: appends to the handle's driver
// buffer and assembles or decodes JPEG pages there.
long GetXferImage(DWORD APID, void* HDevice, void* ptr, DWORD size, long lines, long pixels, void* pStatusList);
}

// What one status list says.
struct XferStatusScan {
  bool end_of_page;  // some entry is -2022
  bool end_of_data;  // some entry is -2038
  int64_t other;     // the last entry that is neither 0, -2022 nor -2038
};
XferStatusScan ScanXferStatusList(const void* status_list);

// The status and message a block reports (when it reports an end): end of
// data and page gives -2022 with message -2038; end of data only -2038 with
// the other code; end of page only -2022 with the other code.
void XferEndStatus(const XferStatusScan& scan, int64_t* status, int64_t* message);

// Asks the driver for the geometry of the page (or run) it just ended: *ii
// is cleared and versioned, then filled; *ret is the driver's result. False
// when the driver lacks the call (*ret is left alone).
bool RequestDriverImageInfo(IMAGEINFORMATION_VER200* ii, LONG* ret);

#endif
