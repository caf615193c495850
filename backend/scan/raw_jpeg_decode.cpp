/*
 * Replaces the JPEG stream at the end of a slot with its raw lines. The write position steps back
 * to the stream's start, the library decodes into a buffer of its own, and that buffer is copied
 * into the slot and freed. Failures after the decode free it too.
 */
#include "raw_jpeg_decode.h"

#include <cstring>

#include "loading/image_library_binding.h"
#include "sanei/sanei_debug.h"
#include "slot_storage.h"
#include "worker_log_prefix.h"

int DoRawJpegDecode(Kestova_Scanner*, ScanTransferBuffer* slot, JPEGRAWINFO info, uint64_t jpeg_size,
                    int64_t* status) {
  const char* prefix = g_WorkerLogPrefix;
  *status = 0;
  if (jpeg_size > SlotUsedBytes(slot)) {
    DBG(1, "%sERROR: JPEG size %llu beyond the data\n", prefix, static_cast<unsigned long long>(jpeg_size));
    return 0;
  }
  slot->pData -= jpeg_size;
  unsigned long size = static_cast<unsigned long>(jpeg_size);
  BYTE* raw = nullptr;
  long detail = 0;
  const long ret = PV_JpegDecoder(slot->pData, &size, &raw, &info, &detail);
  *status = detail;
  DBG(3, "%s<=PV_JpegDecoder(), ret = %ld, status = %ld\n", prefix, ret, detail);
  if (ret != 0) {
    if (raw) PV_FreeMemory(raw);
    return 0;
  }
  if (!raw) {
    DBG(1, "%sERROR: !pRawData\n", prefix);
    return 0;
  }
  // Widened to 64 bits before multiplying; 100 by 50 pixels at 24 bits make 15000 bytes.
  const uint64_t raw_size = static_cast<uint64_t>(info.nWidth) * info.nHeight * (info.nBPP == 24 ? 3 : 1);
  if (raw_size == 0) {
    DBG(1, "%sERROR: nRawSize == 0\n", prefix);
    PV_FreeMemory(raw);
    return 0;
  }
  if (!EnsureSlotRoom(slot, raw_size, 0)) {
    DBG(1, "%sERROR: no memory for %llu raw bytes\n", prefix, static_cast<unsigned long long>(raw_size));
    PV_FreeMemory(raw);
    return 0;
  }
  // The stream is overwritten only here, when the decoder has finished reading it.
  AppendToSlot(slot, raw, raw_size);
  PV_FreeMemory(raw);
  return 1;
}
