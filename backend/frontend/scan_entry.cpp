// sane_start: the job start, then one image for the frontend: the second
// half of a split page, a further output of the last page, a further image
// of a flatbed multi-crop, or a new page from the scan worker.
#include <chrono>

#include "backend_entry.h"
#include "backend_export.h"
#include "entry_scope.h"
#include "device/scanner_handle.h"
#include "output/output_conversion.h"
#include "output/split_image.h"
#include "sanei/sanei_debug.h"
#include "scan/end/job_end.h"
#include "scan/end/multifeed_record.h"
#include "scan/worker/scan_state.h"
#include "start/image_process.h"
#include "start/job_start.h"
#include "start/multi_image.h"
#include "start/page_loop.h"
#include "status/status_mapping.h"

namespace {

// The raw page the next image is made from, in driver_buffer.
KsStatus ChoosePage(Kestova_Scanner* s) {
  if (s->bRemainOutputMode != 0) return SANE_STATUS_GOOD;
  KsStatus st = SANE_STATUS_GOOD;
  if (ServeNextMultipleImage(s, &st)) {
    if (st != SANE_STATUS_GOOD) EndScanAndFreeBuff(s);
    return st;
  }
  return FetchNewPage(s);
}

// A cancel that met this call or an earlier one and is still owed to the
// frontend (deferred_cancel.h) ends the call with SANE_STATUS_CANCELLED
// even when a page is at hand: the frontend waits for that status to stop,
// and each page prepared after the signal would add its whole processing
// time.
KsStatus CancelAsked() { return CancelOwed() ? SANE_STATUS_CANCELLED : SANE_STATUS_GOOD; }

KsStatus NextImage(Kestova_Scanner* s) {
  if (SplitsPages(s) && !s->bIsSplitImage_FirstPart) return ServeSecondSplitHalf(s);
  KsStatus st = ChoosePage(s);
  if (st == SANE_STATUS_GOOD) st = CancelAsked();
  if (st == SANE_STATUS_GOOD) st = DoImageProcess(s);
  if (st == SANE_STATUS_GOOD) st = ConvertOutputImage(s);
  if (st == SANE_STATUS_GOOD) st = CancelAsked();
  return st;
}

// The closing trace: an image handed out gives the call's time, any other
// outcome only its status.
void TraceStartEnd(KsStatus st, std::chrono::steady_clock::time_point started) {
  if (st != SANE_STATUS_GOOD) {
    DBG(2, "<==============================sane_start(), status = %s\n", get_error_string(st));
    return;
  }
  DBG(2, "<==============================sane_start(), status = %s, used time:%fms\n", get_error_string(st),
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
}

}  // namespace

// The start of the next image; the result goes out through the C shim of
// start_entry.c, which may hand the "Ask" answer -3101 to the frontend.
extern "C" int32_t KsStartImage(SANE_Handle handle) {
  // A cancel asked for before this call (between two images, or after the
  // last) ends that job first, as the cancel thread would have; one asked
  // for from here on ends this call, also while it waits for that job end,
  // and so does one that met an earlier call after it had decided.
  EntryScope scope(EntryCall::kStart);
  DBG(2, "==============================>sane_start()\n");
  const auto started = std::chrono::steady_clock::now();
  auto* s = static_cast<Kestova_Scanner*>(handle);
  scope.Enter(s);
  KsStatus st = s ? CancelAsked() : SANE_STATUS_INVAL;
  if (st == SANE_STATUS_GOOD && !s->start_scan_job) {
    DBG(2, "== New Scan Job ==\n");
    st = StartNewJob(s);
  }
  if (st == SANE_STATUS_GOOD) st = NextImage(s);
  // Every failure but the multi-feed question ends the job, so that the
  // next call starts a new one.
  const bool asks = s && MultiFeedAsksUser(s);
  if (s && st != SANE_STATUS_GOOD && !(asks && st == KS_STATUS_MULTIFEED_ASK) && s->start_scan_job)
    EndScanAndFreeBuff(s);
  // A cancel that came during the call has ended the job above, or the
  // cancel thread ends it once this call is over; so does the record's read.
  TraceStartEnd(st, started);
  return scope.Returns(FrontendStatusCode(st, asks));
}
