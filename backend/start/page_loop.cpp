/*
 * Repeats the scan of a page until one is worth handing out or the job stops. Each pass of
 * FetchNewPage sends the parameters, starts the workers, takes a finished page, sets its side,
 * applies the flatbed multi-crop where it is chosen and tests for a blank page. A dropped or blank
 * page leads back to the parameter set-up. Failures found in the loop itself go through EndWith,
 * which ends the job before the status is returned.
 */
#include "page_loop.h"

#include "blank_page.h"
#include "job_start.h"
#include "library_step.h"
#include "loading/lld_binding.h"
#include "multi_image.h"
#include "option_reading.h"
#include "output/output_image.h"
#include "page_buffers.h"
#include "page_side.h"
#include "page_take.h"
#include "pv/pv_wrappers.h"
#include "sanei/sanei_debug.h"
#include "scan/transfer/image_info.h"
#include "scan/end/job_end.h"
#include "scan/request/parameter_sending.h"
#include "scan/worker/scan_state.h"
#include "worker_start.h"

namespace {

KsStatus EndWith(Kestova_Scanner* s, KsStatus st) {
  EndScanAndFreeBuff(s);
  return st;
}

KsStatus SetUpPage(Kestova_Scanner* s) {
  DBG(3, "[ Page %u ]\n", s->page);
  DBG(3, "==============================\n");
  SANE_Status status = SANE_STATUS_GOOD;
  void* param = g_bNewKsApi ? static_cast<void*>(&s->newScanParam) : static_cast<void*>(&s->scanParam);
  const int ok = SetParameterAndAllocBuffer(s, param, JobDeviceGammaTables(), &status);
  if (ok && status == SANE_STATUS_GOOD) return SANE_STATUS_GOOD;
  // A failed call that left status at GOOD must not pass for success, so it becomes an I/O error.
  return status == SANE_STATUS_GOOD ? SANE_STATUS_IO_ERROR : status;
}

bool DoesFlatbedMultiCrop(const Kestova_Scanner* s) {
  return s->adv_setting.FlatbedMultiCrop && !IsOn(s, OPT_LONG_PAPER_SCAN) && IsOn(s, OPT_AUTO_CROP_DESKEW) &&
         g_SWImageProcess_Crop == 1 && !s->adv_setting.MergeTwoSides;
}

KsStatus FlatbedMultiCrop(Kestova_Scanner* s) {
  DBG(3, "Flatbed Multiple Crop.\n");
  long further = 0;
  const KsStatus st = DeskewCropInto(s, &s->driver_buffer, 1, &further);
  // further counts the images beyond the one now in driver_buffer: 2 means three in all, two of
  // which are collected. s->imageInfo already describes the cropped first image at this point.
  if (st != SANE_STATUS_GOOD || further <= 0) return st;
  return CollectMultipleImages(s, static_cast<DWORD>(further), s->imageInfo);
}

// The frontend only hears that the feeder ran empty; when every page of the
// job was removed as blank, the user is told so at the level always shown.
void ReportOnlyBlankPages(const Kestova_Scanner* s, KsStatus st) {
  if (st != SANE_STATUS_NO_DOCS || s->job_scan_page != 0 || s->dwBlankPageCount == 0) return;
  DBG(0, "%u blank pages were removed, none was left to hand out\n", s->dwBlankPageCount);
}

}  // namespace

KsStatus FetchNewPage(Kestova_Scanner* s) {
  DBG(3, "== Scan New Image ==\n");
  for (;;) {
    KsStatus st = SetUpPage(s);
    if (st != SANE_STATUS_GOOD) return EndWith(s, st);
    st = StartWorkers(s);
    if (st != SANE_STATUS_GOOD) return EndWith(s, st);
    const PageTake taken = TakeFinishedPage(s, &st);
    if (taken == PageTake::kStop) {
      ReportOnlyBlankPages(s, st);
      // EndWith is left out on purpose: TakeFinishedPage has already ended the job where that was
      // due, and the multi-feed question must leave it running.
      return st;
    }
    if (taken == PageTake::kDropped) continue;
    // The side is set before the blank test, so a removed blank page still counts in the front and
    // rear alternation of a duplex job.
    SetPageSide(s);
    const uint64_t size = ImageBytes(s->imageInfo);
    // Later steps work on size bytes of the page, so geometry that exceeds either buffer stops the
    // job here.
    if (!FitsPageBuffers(s, size)) {
      DBG(1, "page of %llu bytes does not fit its buffer\n", static_cast<unsigned long long>(size));
      return EndWith(s, SANE_STATUS_IO_ERROR);
    }
    s->driver_buffer.dwDataSize = size;
    if (DoesFlatbedMultiCrop(s)) {
      st = FlatbedMultiCrop(s);
      if (st != SANE_STATUS_GOOD) return EndWith(s, st);
    }
    const bool blank = PageIsBlank(s, &st);
    if (st != SANE_STATUS_GOOD) return EndWith(s, st);
    if (blank) continue;
    s->raw_info = s->imageInfo;
    return SANE_STATUS_GOOD;
  }
}
