// The older image callback: pages gather in the handle's driver buffer; JPEG
// pages are decoded there once their end has come.
#include "backend_export.h"
#include "backend_state.h"
#include "scan/transfer/image_callback.h"
#include "ks_build_settings.h"
#include "ks_status.h"
#include "loading/image_library_binding.h"
#include "loading/lld_binding.h"
#include "pv/pv_wrappers.h"
#include "sanei/sanei_debug.h"
#include "scan/worker/scan_state.h"
#include "scan/worker/slot_storage.h"
#include "scan/transfer/transfer_handover.h"

namespace {

constexpr int64_t kGeneralError = KS_NEG(VAZU_UNKNOW_ERROR);
constexpr int64_t kBufferOverflow = KS_NEG(VAZU_ALLOCATE_MEMORY_FAILED);

// Width, height and bytes per line of the page the driver just ended.
int64_t FetchPageGeometry(Kestova_Scanner* s) {
  IMAGEINFORMATION_VER200 info;
  LONG ret = 0;
  if (!RequestDriverImageInfo(&info, &ret)) return kGeneralError;
  if (ret != 0) return ret;
  s->dwNewWidth = info.Width;
  s->dwNewHeight = info.Height;
  s->dwNewBytesPerLine = info.BytesPerLine;
  return 0;
}

// Replaces the page's JPEG stream (the received bytes before the write
// position) by its raw lines.
int64_t DecodeInPlace(Kestova_Scanner* s) {
  BUFFER* b = &s->driver_buffer;
  const uint64_t jpeg_size = s->nJpegRecvSize < SlotUsedBytes(b) ? s->nJpegRecvSize : SlotUsedBytes(b);
  b->pData -= jpeg_size;
  const WORD bpp = s->newScanParam.BitsPerPixel;
  const JPEGRAWINFO raw_info{s->dwNewWidth, s->dwNewHeight, s->dwNewBytesPerLine, s->newScanParam.XRes, bpp};
  unsigned long size = static_cast<unsigned long>(jpeg_size);
  BYTE* raw = nullptr;
  long detail = 0;
  const long ret = PV_JpegDecoder(b->pData, &size, &raw, &raw_info, &detail);
  const uint64_t raw_size = static_cast<uint64_t>(s->dwNewWidth) * s->dwNewHeight * (bpp == 24 ? 3 : 1);
  int64_t status = 0;
  if (ret != 0 || !raw || raw_size == 0 || !AppendToSlot(b, raw, raw_size)) status = kGeneralError;
  if (raw) PV_FreeMemory(raw);
  return status;
}

// The JPEG part: every block is gathered; at the page's (or data's) end the
// geometry is fetched and, when the job decodes, the page decoded.
int64_t HandleJpegBlock(Kestova_Scanner* s, const XferStatusScan& scan, const void* ptr, DWORD bytes,
                        long lines) {
  auto& jpeg = s->adv_setting.JpegTransferInfo;
  const bool at_end = scan.end_of_page || scan.end_of_data;
  if (!at_end || lines == -1) return AppendToSlot(&s->driver_buffer, ptr, bytes) ? 0 : kBufferOverflow;
  if (scan.end_of_data) jpeg.NeedMergeJpeg = 1;
  const int64_t ret = FetchPageGeometry(s);
  if (ret != 0) return ret;
  if (!AppendToSlot(&s->driver_buffer, ptr, bytes)) return kBufferOverflow;
  if (jpeg.DoJpegDecode) return DecodeInPlace(s);
  if (!jpeg.NeedMergeJpeg) jpeg.OutJpegFileSize = s->nJpegRecvSize;
  return 0;
}

}  // namespace

extern "C" KS_EXPORT long GetXferImage(DWORD, void*, void* ptr, DWORD size, long lines, long pixels, void* pStatusList) {
  Kestova_Scanner* s = g_pCurrentScanner;
  const XferStatusScan scan = ScanXferStatusList(pStatusList);
  const DWORD bytes = ptr ? size : 0;
  DBG(5, "GetXferImage(): size = %u, lines = %ld, pixels = %ld\n", bytes, lines, pixels);
  if (!s) return 1;

  pthread_mutex_lock(&g_Mutex);
  s->nJpegRecvSize += bytes;
  int64_t status = 0, message = 0;
  XferEndStatus(scan, &status, &message);
  const bool error_only = !scan.end_of_page && !scan.end_of_data && scan.other != 0;
  int64_t failure = 0;
  if (error_only)
    failure = scan.other;
  else if (s->adv_setting.JpegTransferInfo.JpegScan)
    failure = HandleJpegBlock(s, scan, ptr, bytes, lines);
  else if (!AppendToSlot(&s->driver_buffer, ptr, bytes))
    failure = kBufferOverflow;
  if (failure != 0) {
    status = failure;
    message = 0;
  }
  SignalXferLocked(s, status, message);
  pthread_mutex_unlock(&g_Mutex);
  return static_cast<long>(status);
}
