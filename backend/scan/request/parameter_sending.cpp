#include "scan/request/parameter_sending.h"

#include <cstring>

#include "backend_state.h"
#include "scan/request/hardware_processing.h"
#include "scan/request/job_request_sending.h"
#include "loading/lld_binding.h"
#include "scan/worker/page_buffer_sizing.h"
#include "scan/end/result_logs.h"
#include "sanei/sanei_debug.h"
#include "scan/worker/scan_buffers.h"
#include "scan/worker/scan_state.h"

namespace {

// The request's geometry after bilevel rounding; false when the rounded
// width does not fit.
bool PrepareGeometry(void* param, PageGeometry* g) {
  if (g_bNewKsApi) {
    auto* r = static_cast<SCANPARAMETER_VER200*>(param);
    if (!RoundBilevelPixels(r)) return false;
    *g = GeometryOf(*r);
  } else {
    auto* r = static_cast<SCANPARAMETER*>(param);
    if (!RoundBilevelPixels(r)) return false;
    *g = GeometryOf(*r);
  }
  return true;
}

// The driver buffer, the image-processing buffer of the same size and the
// slots of the job; the slots not used by this job are released.
KsStatus AllocatePageBuffers(Kestova_Scanner* s, uint64_t size) {
  SANE_Status st = SANE_STATUS_GOOD;
  if (!AllocDriverBuffer(s, size, &st)) {
    DBG(1, "AllocDriverBuffer failed!\n");
    return st;
  }
  DBG(3, "driver_buffer = %p, size = %llu\n", static_cast<void*>(s->driver_buffer.pBuffer),
      static_cast<unsigned long long>(s->driver_buffer.dwBufferSize));
  if (!AllocIPBuffer(s, s->driver_buffer.dwBufferSize, &st)) {
    DBG(1, "AllocIPBuffer failed!\n");
    return st;
  }
  DBG(3, "ip_buffer = %p, size = %llu\n", static_cast<void*>(s->ip_buffer.pBuffer),
      static_cast<unsigned long long>(s->ip_buffer.dwBufferSize));

  g_bMaxNumScanTransferBuffer =
      static_cast<BYTE>(PageSlotCount(s->val[OPT_LONG_PAPER_SCAN].w != 0, s->nRealRes));
  DBG(3, "g_bMaxNumScanTransferBuffer = %d\n", g_bMaxNumScanTransferBuffer);
  // The worker does not run yet, so the slots are reset without the lock.
  for (unsigned i = 0; i < KS_MAX_SCAN_TRANSFER_BUFFERS; ++i) {
    ScanTransferBuffer* slot = &g_ScanTransferBuffer[i];
    FreeScanTransferBuffer(slot);
    std::memset(slot, 0, sizeof *slot);
    if (i >= g_bMaxNumScanTransferBuffer) continue;
    if (!AllocScanTransferBuffer(slot, size, &st)) {
      DBG(1, "AllocScanTransferBuffer failed!\n");
      return st;
    }
    DBG(3, "g_ScanTransferBuffer[%u] = %p\n", i, static_cast<void*>(slot->pBuffer));
  }
  return SANE_STATUS_GOOD;
}

// The newer interface's pages come through the slots: taking one overwrites
// the driver buffer and clears what the page does not cover, and so does
// taking the merged image of two sides, so it is not cleared here first.
// The flat interface's callback appends to it: that clears it.
void ClearDriverBuffer(Kestova_Scanner* s) {
  if (g_bNewKsApi) return;
  if (s->driver_buffer.pBuffer) std::memset(s->driver_buffer.pBuffer, 0, s->driver_buffer.dwBufferSize);
}

WORD RequestXRes(const void* param) {
  return g_bNewKsApi ? static_cast<const SCANPARAMETER_VER200*>(param)->XRes
                     : static_cast<const SCANPARAMETER*>(param)->XRes;
}

// The first page of a job: everything the job needs before the worker starts.
KsStatus PrepareJob(Kestova_Scanner* s, void* param, BYTE gamma[4][256]) {
  KsStatus st = SANE_STATUS_GOOD;
  if (s->source_mode != KS_NORMAL && (st = CheckFeederPaper()) != SANE_STATUS_GOOD) return st;
  EmptyResultLogs(s);

  PageGeometry g{};
  if (!PrepareGeometry(param, &g)) return SANE_STATUS_INVAL;
  const uint64_t extra = g_bNewKsApi && g_bScannerSupportJpegScan ? KS_JPEG_TRANSFER_EXTRA : 0;
  const uint64_t size = PageBufferSize(g, s->nRealRes, extra);
  if (size == 0) return SANE_STATUS_INVAL;
  DBG(3, "page buffer size = %llu\n", static_cast<unsigned long long>(size));
  if ((st = AllocatePageBuffers(s, size)) != SANE_STATUS_GOOD) return st;

  if ((st = SendBatchScanParameter(s)) != SANE_STATUS_GOOD) return st;
  if ((st = SendScanRequest(param)) != SANE_STATUS_GOOD) return st;
  if ((st = SendGammaTables(gamma)) != SANE_STATUS_GOOD) return st;

  g_SWImageProcess_Crop = 1;
  g_SWImageProcess_AutoOrientation = 1;
  g_SWImageProcess_Rotate = 1;
  if ((st = SendHardwareProcessing(s, RequestXRes(param))) != SANE_STATUS_GOOD) return st;
  DBG(3, "g_SWImageProcess_Crop = %d, g_SWImageProcess_AutoOrientation = %d, g_SWImageProcess_Rotate = %d\n",
      g_SWImageProcess_Crop, g_SWImageProcess_AutoOrientation, g_SWImageProcess_Rotate);
  // The driver buffer was allocated zeroed above: nothing to clear.
  return SANE_STATUS_GOOD;
}

}  // namespace

int SetParameterAndAllocBuffer(Kestova_Scanner* s, void* param, BYTE gamma[4][256], SANE_Status* status) {
  DBG(3, "=>SetParameterAndAllocBuffer()\n");
  KsStatus st = SANE_STATUS_GOOD;
  if (s->first_page_scan) {
    st = PrepareJob(s, param, gamma);
  } else {
    ++s->page;
    ClearDriverBuffer(s);
  }
  // A driver code with no SANE status is reported as an I/O error.
  *status = FrontendStatus(st, false);
  DBG(3, "<=SetParameterAndAllocBuffer(), status = %s\n", get_error_string(*status));
  return *status == SANE_STATUS_GOOD;
}
