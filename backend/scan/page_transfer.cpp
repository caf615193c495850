/*
 * Fetches a page through the interface g_bNewKsApi selects; a slot without a buffer gives
 * SANE_STATUS_NO_MEM.
 */
#include "page_transfer.h"

#include "loading/lld_binding.h"

KsStatus GetDataFromScanner(Kestova_Scanner* s, Image_Info* info, ScanTransferBuffer* slot, int64_t* detail) {
  *detail = 0;
  if (!slot->pBuffer) return SANE_STATUS_NO_MEM;
  return g_bNewKsApi ? TransferPageNewer(s, info, slot, detail) : TransferPageFlat(s, info, slot, detail);
}
