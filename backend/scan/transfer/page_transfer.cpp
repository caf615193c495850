/*
 * Sends one page through the driver interface that g_bNewKsApi selects. A driver failure that
 * follows a complete page is parked in one static record instead of failing the transfer. Each
 * transfer clears that record first, so it must be taken before the next page starts.
 */
#include "scan/transfer/page_transfer.h"

#include "loading/lld_binding.h"
#include "sanei/sanei_debug.h"
#include "scan/worker/worker_log_prefix.h"

namespace {

struct FailureAfterPage {
  KsStatus status = SANE_STATUS_GOOD;
  int64_t code = 0;
};
FailureAfterPage g_failureAfterPage;  // the scan worker's thread only

}  // namespace

KsStatus GetDataFromScanner(Kestova_Scanner* s, Image_Info* info, ScanTransferBuffer* slot, int64_t* detail) {
  *detail = 0;
  g_failureAfterPage = FailureAfterPage{};
  if (!slot->pBuffer) return SANE_STATUS_NO_MEM;
  return g_bNewKsApi ? TransferPageNewer(s, info, slot, detail) : TransferPageFlat(s, info, slot, detail);
}

void NoteFailureAfterWholePage(KsStatus status, int64_t code) {
  DBG(1, "%sthe driver failed (%lld) after the page had arrived whole: the page is delivered, the job ends\n",
      g_WorkerLogPrefix, static_cast<long long>(code));
  // A GOOD status stored here would read as no failure when taken, and the code would be lost.
  g_failureAfterPage = {status == SANE_STATUS_GOOD ? SANE_STATUS_IO_ERROR : status, code};
}

KsStatus TakeFailureAfterWholePage(int64_t* detail) {
  const FailureAfterPage f = g_failureAfterPage;
  g_failureAfterPage = FailureAfterPage{};
  if (f.status != SANE_STATUS_GOOD) *detail = f.code;
  return f.status;
}
