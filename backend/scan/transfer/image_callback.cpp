/*
 * Takes page data from the driver block by block and passes it to the waiting side. GetXferImageEx
 * condenses the status list into flags, turns these into a status and message, appends the block
 * to the current slot and signals the outcome, with g_Mutex held from the byte count to the
 * signal. Its return value tells the driver how the block ended.
 */
#include "scan/transfer/image_callback.h"

#include <cstring>

#include "backend_state.h"
#include "ks_build_settings.h"
#include "ks_status.h"
#include "loading/lld_binding.h"
#include "sanei/sanei_debug.h"
#include "scan/worker/scan_state.h"
#include "scan/worker/slot_storage.h"
#include "scan/transfer/transfer_handover.h"

namespace {
// A block that would run past the slot's end fails the page with this code
// (no memory for the page), and nothing is copied.
constexpr int64_t kSlotOverflow = KS_NEG(VAZU_ALLOCATE_MEMORY_FAILED);
// Tells the driver to stop reading the page (the transfer was given up).
constexpr long kStopReading = 1;
}  // namespace

XferStatusScan ScanXferStatusList(const void* status_list) {
  XferStatusScan scan{false, false, 0};
  // Without a list the block counts as ordinary data: no end, no error.
  if (!status_list) return scan;
  const STATUSLIST_VER200* list = static_cast<const STATUSLIST_VER200*>(status_list);
  DBG(5, "status list: %lld %lld %lld %lld %lld %lld\n", static_cast<long long>(list->Status[0]),
      static_cast<long long>(list->Status[1]), static_cast<long long>(list->Status[2]),
      static_cast<long long>(list->Status[3]), static_cast<long long>(list->Status[4]),
      static_cast<long long>(list->Status[5]));
  for (int64_t code : list->Status) {
    if (code == KS_NEG(VAZU_END_OF_PAGE))
      scan.end_of_page = true;
    else if (code == KSAPI_END_OF_DATA)
      scan.end_of_data = true;
    else if (code != 0)
      scan.other = code;
  }
  return scan;
}

void XferEndStatus(const XferStatusScan& scan, int64_t* status, int64_t* message) {
  if (scan.end_of_page) {
    *status = KS_NEG(VAZU_END_OF_PAGE);
    *message = scan.end_of_data ? KSAPI_END_OF_DATA : scan.other;
  } else if (scan.end_of_data) {
    *status = KSAPI_END_OF_DATA;
    *message = scan.other;
  } else {
    *status = 0;
    *message = 0;
  }
}

// The record is cleared and versioned before the check for the call, so *ii loses its old contents
// even when the result is false.
bool RequestDriverImageInfo(IMAGEINFORMATION_VER200* ii, LONG* ret) {
  std::memset(ii, 0, sizeof *ii);
  ii->Version = 200;
  ii->Size = sizeof *ii;
  if (!KSRequestImageInfo) return false;
  // The call takes the address of a void pointer, which needs a variable of exactly that type.
  void* record = ii;
  *ret = KSRequestImageInfo(KS_APPLICATION_ID, &g_HDevice, &record);
  return true;
}

extern "C" long GetXferImageEx(DWORD, void*, void* ptr, DWORD size, long lines, long pixels, void* pStatusList) {
  Kestova_Scanner* s = g_pCurrentScanner;
  const XferStatusScan scan = ScanXferStatusList(pStatusList);
  // Status-only calls come with no data and a size of 0 or 0xFFFFFFFF.
  const DWORD bytes = ptr ? size : 0;
  DBG(5, "GetXferImageEx(): size = %u, lines = %ld, pixels = %ld\n", bytes, lines, pixels);
  if (!s) return kStopReading;

  pthread_mutex_lock(&g_Mutex);
  s->nJpegRecvSize += bytes;
  int64_t status = 0, message = 0;
  // An error without an end marker is signalled and returned before the slot is looked at, so the
  // data of such a block is not stored.
  if (!scan.end_of_page && !scan.end_of_data && scan.other != 0) {
    SignalXferLocked(s, scan.other, 0);
    pthread_mutex_unlock(&g_Mutex);
    return static_cast<long>(scan.other);
  }
  // Any code left in scan.other now accompanies an end marker and travels as the message: a list
  // with -2022 and -2038 gives status -2022, message -2038.
  XferEndStatus(scan, &status, &message);
  ScanTransferBuffer* slot = s->pScanTransferBuffer;
  // With no slot or after a cancel the block is neither stored nor signalled; the driver is just
  // told to stop.
  if (!slot || g_bCancelScan) {
    pthread_mutex_unlock(&g_Mutex);
    return kStopReading;
  }
  if (!AppendToSlot(slot, ptr, bytes)) {
    DBG(1, "page data exceed the page buffer: %u bytes with %llu free\n", bytes,
        static_cast<unsigned long long>(SlotFreeBytes(slot)));
    // Overrides an end of page found in the same list, so a page with a lost block is not reported
    // as complete.
    status = kSlotOverflow;
    message = 0;
  }
  SignalXferLocked(s, status, message);
  pthread_mutex_unlock(&g_Mutex);
  return static_cast<long>(status);
}
