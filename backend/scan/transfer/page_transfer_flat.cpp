// Page transfer through the flat interface: StartScan, a read loop straight
// into the slot, StopScan. JPEG pages are wrapped into one JFIF stream.
#include <cstring>

#include "jfif_writer.h"
#include "ks_status.h"
#include "loading/lld_binding.h"
#include "scan/end/multifeed_record.h"
#include "scan/transfer/page_transfer.h"
#include "scan/request/paper_check.h"
#include "sanei/sanei_debug.h"
#include "scan/worker/slot_storage.h"
#include "scan/worker/worker_log_prefix.h"

namespace {

constexpr int64_t kFlatMultiFeed = KS_STATUS_FLAT_MULTIFEED;
// Largest read, in bytes (whole lines are requested).
constexpr uint64_t kMaxReadBytes = 0xA00000;
// Reads in a row that bring neither data nor the end of the page before the
// JPEG read loop gives up.
constexpr int kMaxIdleReads = 1000;
constexpr int kJfifOk = 1;

struct FlatPage {
  Kestova_Scanner* s;
  Image_Info* info;
  ScanTransferBuffer* slot;
  int64_t* detail;
};

// A failed call's status from the driver's last code, read (and cleared)
// before. A multi-feed that the continue rule lets pass is recorded and
// reported as GOOD.
KsStatus FailureOf(FlatPage& p, int64_t code, KsStatus st, bool allow_multifeed) {
  if (allow_multifeed && code == kFlatMultiFeed && MultiFeedContinues(p.s)) {
    DBG(3, "%sMulti-Feed continue scan !! \n", g_WorkerLogPrefix);
    RecordMultiFeed(p.s);
    return SANE_STATUS_GOOD;
  }
  *p.detail = code;
  // A call that failed without leaving a code is still a failure.
  return st == SANE_STATUS_GOOD ? SANE_STATUS_IO_ERROR : st;
}

// The driver's last status after a call returned FALSE.
KsStatus CallFailure(FlatPage& p, bool allow_multifeed) {
  int64_t code = 0;
  const KsStatus st = GetSaneStatus(ERR_TYPE_API, &code);
  return FailureOf(p, code, st, allow_multifeed);
}

// Codes that say something about the page itself (a multi-feed, a skewed
// sheet, a cancel) keep it from being delivered; any other failure of the
// page's end came after its image.
bool FailureSparesThePage(int64_t code) {
  return code != kFlatMultiFeed && code != KS_STATUS_FLAT_SKEW && code != VAZU_READ_ABORT;
}

DWORD ReadSize(uint64_t free_bytes, uint64_t limit) {
  const uint64_t n = free_bytes < limit ? free_bytes : limit;
  return static_cast<DWORD>(n > 0xFFFFFFFFu ? 0xFFFFFFFFu : n);
}

KsStatus WrapIntoJfif(FlatPage& p, uint64_t data_size, uint64_t lines) {
  ScanTransferBuffer* slot = p.slot;
  JFIF jfif;
  std::memset(&jfif, 0, sizeof jfif);
  jfif.nWidth = static_cast<int>(p.info->Width);
  jfif.nHeight = jfif.nHeightStrip = static_cast<int>(lines);
  jfif.nBitPerPixel = p.info->BitsPerPixel;
  jfif.nResolutionX = jfif.nResolutionY = p.info->Resolution;
  jfif.nSampling = p.s->scanParam.ScanMode == 8 ? 1 : 0;
  jfif.pLumaTable = p.s->lumaTable;
  jfif.pChromaTable = p.s->chromaTable;
  int ret = KSJFIFWrite(&jfif, slot->pBuffer, static_cast<int>(data_size), 0);
  if (ret == kJfifOk) ret = KSJFIFWrite(&jfif, nullptr, 0, 1);
  KsStatus st = SANE_STATUS_GOOD;
  if (ret != kJfifOk || jfif.nJFIFSize <= 0) {
    DBG(1, "%sJFIF writer failed: %d\n", g_WorkerLogPrefix, ret);
    *p.detail = ret;
    st = SANE_STATUS_IO_ERROR;
  } else if (static_cast<uint64_t>(jfif.nJFIFSize) > slot->dwBufferSize &&
             !GrowSlot(slot, static_cast<uint64_t>(jfif.nJFIFSize))) {
    st = SANE_STATUS_NO_MEM;
  } else {
    std::memcpy(slot->pBuffer, jfif.pJFIF, static_cast<size_t>(jfif.nJFIFSize));
    slot->dwDataSize = static_cast<uint64_t>(jfif.nJFIFSize);
  }
  KSJFIFFree(&jfif);
  return st;
}

KsStatus ReadJpegPage(FlatPage& p) {
  if (!ReadScanEx2) return SANE_STATUS_UNSUPPORTED;
  ScanTransferBuffer* slot = p.slot;
  uint64_t total = 0, lines = 0;
  for (int idle = 0;;) {
    if (g_bCancelScan) return SANE_STATUS_CANCELLED;
    const uint64_t free_bytes = SlotFreeBytes(slot);
    if (free_bytes == 0 || idle >= kMaxIdleReads) {
      DBG(1, "%sJPEG page without its end (%llu bytes read)\n", g_WorkerLogPrefix,
          static_cast<unsigned long long>(total));
      return free_bytes == 0 ? SANE_STATUS_NO_MEM : SANE_STATUS_IO_ERROR;
    }
    IO_STATUS2 io;
    std::memset(&io, 0, sizeof io);
    io.dwSize = sizeof io;
    io.dwFlags = 0x50000000;
    io.pBuffer = slot->pData;
    io.dwBufferSize = ReadSize(free_bytes, UINT64_MAX);
    const BOOL ok = ReadScanEx2(&io);
    DBG(5, "%s<=ReadScanEx2(), ret = %d, ReturnSize = %u, EffectiveSize = %u, EffectiveOffset = %u, "
        "ResultLength = %u, JPEGDRI = %u, ResultWidth = %u, Status = 0x%02X\n",
        g_WorkerLogPrefix, ok, io.dwReturnSize, io.dwEffectiveSize, io.dwEffectiveOffset, io.dwResultLength,
        io.wJPEGDRI, io.wResultWidth, io.bStatus[0]);
    if (!ok) {
      const KsStatus st = CallFailure(p, true);
      if (st != SANE_STATUS_GOOD) return st;
    }
    const uint64_t got = io.dwEffectiveSize < free_bytes ? io.dwEffectiveSize : free_bytes;
    lines += io.dwResultLength;
    slot->pData += got;
    total += got;
    idle = got ? 0 : idle + 1;
    if (io.bStatus[0] & 2) break;
  }
  DBG(3, "%sEOP\n", g_WorkerLogPrefix);
  const uint64_t raw_size = static_cast<uint64_t>(p.info->BytesPerLine) * lines;
  if (slot->dwBufferSize < raw_size && !GrowSlot(slot, raw_size)) return SANE_STATUS_NO_MEM;
  p.info->Height = static_cast<DWORD>(lines);
  const KsStatus st = WrapIntoJfif(p, total, lines);
  if (st == SANE_STATUS_GOOD && !p.s->adv_setting.JpegTransferInfo.DoJpegDecode)
    p.s->adv_setting.JpegTransferInfo.OutJpegFileSize = static_cast<DWORD>(slot->dwDataSize);
  return st;
}

// Variable page length: a read with fewer lines than asked ends the page.
KsStatus ReadVariablePage(FlatPage& p, uint64_t lines_per_read) {
  if (!ReadScanEx) return SANE_STATUS_UNSUPPORTED;
  ScanTransferBuffer* slot = p.slot;
  const uint64_t bpl = p.info->BytesPerLine;
  uint64_t lines = 0;
  for (;;) {
    if (g_bCancelScan) return SANE_STATUS_CANCELLED;
    const DWORD request = ReadSize(SlotFreeBytes(slot), lines_per_read * bpl);
    if (request == 0) break;
    IO_STATUS io;
    std::memset(&io, 0, sizeof io);
    io.pBuffer = slot->pData;
    io.dwRequestedBytes = request;
    if (!ReadScanEx(&io)) {
      const KsStatus st = CallFailure(p, true);
      if (st != SANE_STATUS_GOOD) return st;
    }
    slot->pData += request;
    lines += io.dwEffectiveLines;
    if (io.dwEffectiveLines < lines_per_read) {
      DBG(3, "%sEOP\n", g_WorkerLogPrefix);
      break;
    }
  }
  if (lines) p.info->Height = static_cast<DWORD>(lines);
  return SANE_STATUS_GOOD;
}

// Fixed page length: the slot is read full; the driver pads a short page.
KsStatus ReadFixedPage(FlatPage& p, uint64_t lines_per_read) {
  if (!ReadScan) return SANE_STATUS_UNSUPPORTED;
  ScanTransferBuffer* slot = p.slot;
  for (;;) {
    if (g_bCancelScan) return SANE_STATUS_CANCELLED;
    const DWORD request = ReadSize(SlotFreeBytes(slot), lines_per_read * p.info->BytesPerLine);
    if (request == 0) return SANE_STATUS_GOOD;
    if (!ReadScan(nullptr, slot->pData, request)) {
      const KsStatus st = CallFailure(p, true);
      if (st != SANE_STATUS_GOOD) return st;
    }
    slot->pData += request;
  }
}

KsStatus ReadPage(FlatPage& p) {
  Kestova_Scanner* s = p.s;
  if (s->adv_setting.JpegTransferInfo.JpegScan) return ReadJpegPage(p);
  const uint64_t bpl = p.info->BytesPerLine;
  const uint64_t lines_per_read = bpl ? kMaxReadBytes / bpl : 0;
  const bool variable = (s->source_mode != KS_NORMAL && s->val[OPT_AUTO_CROP_DESKEW].w) || s->adv_setting.MergeTwoSides;
  return variable ? ReadVariablePage(p, lines_per_read) : ReadFixedPage(p, lines_per_read);
}

KsStatus StartPage(FlatPage& p) {
  Kestova_Scanner* s = p.s;
  if (s->source_mode != KS_NORMAL) {
    switch (CheckPaperFlat()) {
      case PaperCheck::kError: return CallFailure(p, false);
      case PaperCheck::kNoPaper: return SANE_STATUS_NO_DOCS;
      default: break;
    }
  }
  if (!StartScan) return SANE_STATUS_UNSUPPORTED;
  if (!StartScan()) return CallFailure(p, false);
  s->start_scan = SANE_TRUE;
  s->scanning = SANE_TRUE;
  return SANE_STATUS_GOOD;
}

KsStatus EndPage(FlatPage& p) {
  Kestova_Scanner* s = p.s;
  if (!s->start_scan) return SANE_STATUS_GOOD;
  s->start_scan = SANE_FALSE;
  s->first_page_scan = SANE_FALSE;
  if (!StopScan || StopScan()) return SANE_STATUS_GOOD;
  int64_t code = 0;
  const KsStatus st = GetSaneStatus(ERR_TYPE_API, &code);
  // The whole page was read: a device that went away at its end (its
  // release, the feeder check) takes the job, not the page.
  if (FailureSparesThePage(code) && SlotUsedBytes(p.slot) > 0) {
    NoteFailureAfterWholePage(st, code);
    return SANE_STATUS_GOOD;
  }
  return FailureOf(p, code, st, true);
}

}  // namespace

KsStatus TransferPageFlat(Kestova_Scanner* s, Image_Info* info, ScanTransferBuffer* slot, int64_t* detail) {
  FlatPage p{s, info, slot, detail};
  slot->pData = slot->pBuffer;
  KsStatus st = StartPage(p);
  if (st == SANE_STATUS_GOOD) st = ReadPage(p);
  if (st == SANE_STATUS_GOOD) st = EndPage(p);
  NoteWrittenExtent(slot);
  slot->pData = slot->pBuffer;
  return st;
}
