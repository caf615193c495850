// Page transfer through the newer interface: KSStartScan with the image
// callback, the wait for the end of the page, JPEG post-processing, and
// KSStopScan.
#include <cstring>

#include "backend_state.h"
#include "scan/transfer/image_callback.h"
#include "scan/jpeg/jpeg_page_assembly.h"
#include "ks_build_settings.h"
#include "ks_status.h"
#include "loading/lld_binding.h"
#include "scan/end/multifeed_record.h"
#include "scan/transfer/page_transfer.h"
#include "scan/request/paper_check.h"
#include "scan/jpeg/raw_jpeg_decode.h"
#include "sanei/sanei_debug.h"
#include "scan/worker/slot_storage.h"
#include "scan/transfer/transfer_handover.h"
#include "scan/worker/worker_log_prefix.h"

namespace {

constexpr int64_t kEndOfPage = KS_NEG(VAZU_END_OF_PAGE);
constexpr int64_t kEndOfData = KSAPI_END_OF_DATA;
constexpr int64_t kMultiFeed = KS_NEG(VAZU_MULTI_FEED);
// Room added for the following runs when a long page outgrows its slot.
constexpr uint64_t kRunHeadroom = 0xA00000;
// Detail code of a page that filled its slot exactly at an end of data.
constexpr int64_t kSlotFullDetail = 10;

struct NewerPage {
  Kestova_Scanner* s;
  Image_Info* info;
  ScanTransferBuffer* slot;
  int64_t* detail;
  bool jpeg, decode, long_paper;
  JpegAssembly assembly;
};

KsStatus DriverFailure(NewerPage& p, int64_t code) {
  *p.detail = code;
  return GetSaneStatus(ERR_TYPE_NEWAPI, &code);
}

// Clears the hand-over fields and points the callback at the slot.
void ResetHandover(Kestova_Scanner* s, ScanTransferBuffer* slot) {
  pthread_mutex_lock(&g_Mutex);
  s->bXferDone = 0;
  s->lXferStatus = s->lXferMessage = 0;
  s->nJpegRecvSize = 0;
  s->dwNewWidth = s->dwNewHeight = s->dwNewBytesPerLine = 0;
  s->pScanTransferBuffer = slot;
  pthread_mutex_unlock(&g_Mutex);
}

// Codes that say something about the page itself (a multi-feed, a skewed
// sheet, a cancel) keep the page from being delivered, and so does a page
// end without any data; any other failure came after the page.
bool FailureSparesThePage(int64_t code) {
  return code != kMultiFeed && code != KS_STATUS_SKEW && code != KS_NEG(VAZU_READ_ABORT);
}

LONG StopDriverPage() {
  if (!KSStopScan) return 0;
  const LONG ret = KSStopScan(KS_APPLICATION_ID, &g_HDevice, 0);
  DBG(3, "%s<=KSStopScan(), ret = %ld\n", g_WorkerLogPrefix, static_cast<long>(ret));
  return ret;
}

KsStatus StartDriverPage(NewerPage& p) {
  if (!KSStartScan) return SANE_STATUS_UNSUPPORTED;
  const LONG ret = KSStartScan(KS_APPLICATION_ID, &g_HDevice, GetXferImageEx, 0);
  DBG(3, "%s<=KSStartScan(), ret = %ld\n", g_WorkerLogPrefix, static_cast<long>(ret));
  if (ret != 0) return DriverFailure(p, ret);
  p.s->start_scan = SANE_TRUE;
  p.s->scanning = SANE_TRUE;
  return SANE_STATUS_GOOD;
}

// A page that an earlier transfer left open (it failed with a multi-feed
// and the user chose to go on) is ended before the next one starts.
void EndLeftOpenPage(Kestova_Scanner* s) {
  if (!s->start_scan) return;
  s->start_scan = SANE_FALSE;
  StopDriverPage();
}

KsStatus CheckPaper(NewerPage& p) {
  if (p.s->source_mode == KS_NORMAL) return SANE_STATUS_GOOD;
  int64_t code = 0;
  switch (CheckPaperNewer(&code)) {
    case PaperCheck::kError: return DriverFailure(p, code);
    case PaperCheck::kNoPaper: return SANE_STATUS_NO_DOCS;
    default: return SANE_STATUS_GOOD;
  }
}

KsStatus RequestImageInfo(NewerPage& p, IMAGEINFORMATION_VER200* ii) {
  LONG ret = 0;
  if (!RequestDriverImageInfo(ii, &ret)) return SANE_STATUS_UNSUPPORTED;
  DBG(3, "%s<=KSRequestImageInfo(), ret = %ld, Width = %u, Height = %u, ImageSize = %u, BytesPerLine = %u\n",
      g_WorkerLogPrefix, static_cast<long>(ret), ii->Width, ii->Height, ii->ImageSize, ii->BytesPerLine);
  return ret == 0 ? SANE_STATUS_GOOD : DriverFailure(p, ret);
}

// The JPEG bytes of this run: those received since the last reset, at most
// what the slot holds.
uint64_t RunJpegBytes(const NewerPage& p) {
  const uint64_t used = SlotUsedBytes(p.slot);
  return p.s->nJpegRecvSize < used ? p.s->nJpegRecvSize : used;
}

KsStatus DecodeRun(NewerPage& p, const IMAGEINFORMATION_VER200& ii, bool end_of_data) {
  const uint64_t jpeg_size = RunJpegBytes(p);
  const uint64_t run_start = SlotUsedBytes(p.slot) - jpeg_size;
  const uint64_t need = static_cast<uint64_t>(ii.BytesPerLine) * ii.Height;
  const uint64_t room = p.slot->dwBufferSize - run_start;
  if (room < need && !GrowSlot(p.slot, p.slot->dwBufferSize + (need - room) + (end_of_data ? kRunHeadroom : 0)))
    return SANE_STATUS_NO_MEM;
  const JPEGRAWINFO raw{ii.Width, ii.Height, ii.BytesPerLine, p.s->newScanParam.XRes, p.s->newScanParam.BitsPerPixel};
  int64_t code = 0;
  if (!DoRawJpegDecode(p.s, p.slot, raw, jpeg_size, &code)) {
    *p.detail = code;
    const KsStatus st = GetSaneStatus(ERR_TYPE_PICTAVO, &code);
    return st == SANE_STATUS_GOOD ? SANE_STATUS_IO_ERROR : st;
  }
  p.info->Width = ii.Width;
  p.info->BytesPerLine = ii.BytesPerLine;
  p.info->Resolution = p.s->newScanParam.XRes;
  p.info->BitsPerPixel = p.s->newScanParam.BitsPerPixel;
  p.info->Height += ii.Height;
  if (end_of_data && SlotFreeBytes(p.slot) == 0) {
    *p.detail = kSlotFullDetail;
    return SANE_STATUS_NO_MEM;
  }
  return SANE_STATUS_GOOD;
}

// A run of JPEG data ended (end of page or of data).
KsStatus FinishJpegRun(NewerPage& p, bool end_of_data) {
  IMAGEINFORMATION_VER200 ii;
  KsStatus st = RequestImageInfo(p, &ii);
  if (st != SANE_STATUS_GOOD) return st;
  if (p.long_paper) {
    st = FeedJpegAssembly(p.slot, RunJpegBytes(p), &p.assembly, p.detail);
    if (st != SANE_STATUS_GOOD || end_of_data) return st;
    return FetchAssembledPage(p.s, p.slot, &p.assembly, p.info, p.detail);
  }
  // The end of a page whose image came with the earlier runs brings no
  // stream of its own: there is nothing to decode.
  if (p.decode && RunJpegBytes(p) == 0 && p.info->Height != 0) return SANE_STATUS_GOOD;
  if (p.decode) return DecodeRun(p, ii, end_of_data);
  p.s->adv_setting.JpegTransferInfo.OutJpegFileSize = p.s->nJpegRecvSize;
  return SANE_STATUS_GOOD;
}

// A raw page of open length (crop and deskew, long paper) ends where the
// driver's data end: the lines of the request beyond them were never
// scanned. A page of fixed length arrives padded to its end.
void KeepDeliveredLines(Image_Info* info, uint64_t written) {
  if (info->BytesPerLine == 0) return;
  const uint64_t lines = written / info->BytesPerLine;
  if (lines > 0 && lines < info->Height) info->Height = static_cast<DWORD>(lines);
}

KsStatus RestartDriverPage(NewerPage& p) {
  const LONG ret = StopDriverPage();
  if (ret != 0) return DriverFailure(p, ret);
  pthread_mutex_lock(&g_Mutex);
  p.s->bXferDone = 0;
  pthread_mutex_unlock(&g_Mutex);
  return StartDriverPage(p);
}

KsStatus EndPage(NewerPage& p, int64_t message) {
  Kestova_Scanner* s = p.s;
  if (message == kMultiFeed) {
    DBG(3, "%sMulti-Feed continue scan !! \n", g_WorkerLogPrefix);
    RecordMultiFeed(s);
  }
  if (s->start_scan) {
    s->start_scan = SANE_FALSE;
    s->first_page_scan = SANE_FALSE;
    const LONG ret = StopDriverPage();
    if (ret != 0 && FailureSparesThePage(ret) && SlotUsedBytes(p.slot) > 0) {
      int64_t code = ret;
      NoteFailureAfterWholePage(GetSaneStatus(ERR_TYPE_NEWAPI, &code), ret);
    } else if (ret != 0) {
      if (ret != kMultiFeed) return DriverFailure(p, ret);
      // Only a job that stops after a multi-feed loses the page for it.
      // With detection off the device can still tell of one (when the
      // sheet leaves, after the page came whole), but only as a report:
      // the page and the job go on, as for a report with the page's data.
      const bool go_on = !MultiFeedStopsScan(s);
      DBG(3, go_on ? "%sMulti-Feed continue scan !! \n" : "%sMulti-Feed stop scan !! \n", g_WorkerLogPrefix);
      RecordMultiFeed(s);
      if (!go_on) return DriverFailure(p, ret);
      *p.detail = 0;
    }
  }
  NoteWrittenExtent(p.slot);
  if (!p.jpeg) KeepDeliveredLines(p.info, SlotUsedBytes(p.slot));
  p.slot->pData = p.slot->pBuffer;
  return SANE_STATUS_GOOD;
}

// The wait for the end of the page, run by run.
KsStatus ReceivePage(NewerPage& p) {
  for (;;) {
    int64_t status = 0, message = 0;
    const XferWait wait = WaitForXfer(p.s, &status, &message);
    if (wait != XferWait::kEvent) {
      DetachXferSlot(p.s);
      if (wait == XferWait::kCancelled) return SANE_STATUS_CANCELLED;
      DBG(1, "%sno image data from the driver for %lld ms\n", g_WorkerLogPrefix,
          static_cast<long long>(g_XferSilenceLimitMs));
      return SANE_STATUS_IO_ERROR;
    }
    if (status == 0) continue;
    if (status != kEndOfPage && status != kEndOfData) {
      if (status == kMultiFeed) {
        DBG(3, "%sMulti-Feed stop scan !! \n", g_WorkerLogPrefix);
        RecordMultiFeed(p.s);
      }
      return DriverFailure(p, status);
    }
    if (p.jpeg) {
      const KsStatus st = FinishJpegRun(p, status == kEndOfData);
      if (st != SANE_STATUS_GOOD) return st;
    }
    pthread_mutex_lock(&g_Mutex);
    p.s->nJpegRecvSize = 0;
    pthread_mutex_unlock(&g_Mutex);
    if (status == kEndOfPage) return EndPage(p, message);
    const KsStatus st = RestartDriverPage(p);
    if (st != SANE_STATUS_GOOD) return st;
  }
}

}  // namespace

KsStatus TransferPageNewer(Kestova_Scanner* s, Image_Info* info, ScanTransferBuffer* slot, int64_t* detail) {
  const auto& jpeg = s->adv_setting.JpegTransferInfo;
  NewerPage p{s, info, slot, detail, jpeg.JpegScan != 0, jpeg.DoJpegDecode != 0, false, {}};
  p.long_paper = p.jpeg && s->val[OPT_LONG_PAPER_SCAN].w;
  EndLeftOpenPage(s);
  if (p.jpeg && p.decode) std::memset(info, 0, sizeof *info);
  slot->pData = slot->pBuffer;
  slot->dwDataSize = 0;
  KsStatus st = p.long_paper ? SetUpJpegAssembly(s, info, &p.assembly, detail) : SANE_STATUS_GOOD;
  if (st == SANE_STATUS_GOOD) st = CheckPaper(p);
  if (st != SANE_STATUS_GOOD) return st;
  ResetHandover(s, slot);
  st = StartDriverPage(p);
  if (st != SANE_STATUS_GOOD) return st;
  st = ReceivePage(p);
  if (st != SANE_STATUS_GOOD) DetachXferSlot(s);
  return st;
}
