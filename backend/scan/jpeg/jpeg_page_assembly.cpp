/*
 * Builds one page out of several runs of JPEG data by way of the library's crop engine.
 * SetUpJpegAssembly fills the settings and resets the engine, FeedJpegAssembly passes in each run,
 * and FetchAssembledPage writes the finished strips over the slot's contents and resets the engine
 * for the next page. The JpegAssembly record carries the settings and the library's geometry
 * through all these calls, so one record must serve the whole page.
 */
#include "scan/jpeg/jpeg_page_assembly.h"

#include <cstring>

#include "backend_state.h"
#include "scan/transfer/image_info.h"
#include "loading/image_library_binding.h"
#include "options/option_helpers.h"
#include "sanei/sanei_debug.h"
#include "scan/worker/slot_storage.h"
#include "scan/worker/worker_log_prefix.h"

namespace {

// The library's more-strips-follow detail code.
constexpr long kMoreStrips = -1036;

struct AOModeRow {
  const char* name;
  BYTE mode;
};
const AOModeRow kAOModes[] = {{"Quick", 0}, {"Full text", 1}, {"Complexity", 6}};

// The cast drops the fraction and keeps the sign: at 300 dpi, 1 mm is 11.8 and gives 11, -1 mm
// gives -11.
int16_t MillimetresToPixels(SANE_Word fixed_mm, WORD resolution) {
  return static_cast<int16_t>(SANE_UNFIX(fixed_mm) / 25.4 * resolution);
}

// GetSaneStatus gets the address of a copy, so the detail stays the library's own code. A code
// that maps to GOOD becomes an I/O error, because the call did fail.
KsStatus LibraryFailure(long code, int64_t* detail) {
  int64_t c = code;
  *detail = c;
  const KsStatus st = GetSaneStatus(ERR_TYPE_PICTAVO, &c);
  return st == SANE_STATUS_GOOD ? SANE_STATUS_IO_ERROR : st;
}

// One library call serves three purposes, told apart by the pointers: no input and no output
// resets, input alone feeds, and output alone fetches a strip.
long CallCrop(JpegAssembly* a, BYTE* in, BYTE** out, unsigned long in_size, unsigned long* out_size,
              long* strip_height, long* status) {
  return PV_JpegCrop(in, out, &a->ni, a->quality, in_size, out_size, a->bJpegOut, a->bCrop, a->bRotate, a->bAOMode,
                     a->adjcrop, a->bBadPixelRemoval, strip_height, status);
}

KsStatus ResetEngine(JpegAssembly* a, int64_t* detail) {
  DBG(3, "%s=>PV_JpegCrop() - Reset JpegCrop\n", g_WorkerLogPrefix);
  unsigned long size = 0;
  long strip = 0, status = 0;
  const long ret = CallCrop(a, nullptr, nullptr, 0, &size, &strip, &status);
  return ret == 0 ? SANE_STATUS_GOOD : LibraryFailure(ret, detail);
}

void SetCropSettings(Kestova_Scanner* s, WORD resolution, JpegAssembly* a) {
  a->bCrop = 1;
  a->bBadPixelRemoval = s->val[OPT_BAD_PIXEL_REMOVAL].w;
  a->bRotate = 1;
  a->bAOMode = 0;
  // The software flag is 0 when the hardware record has taken over the orientation; testing it
  // keeps the page from being turned twice.
  if (g_IMAGE_PROCESS_ENABLE_AUTO_ORIENTATION && StringValueIs(s, OPT_ROTATION, "Auto Orientation") &&
      g_SWImageProcess_AutoOrientation) {
    a->bRotate = 2;
    // The mode stays 0 when no name matches.
    for (const AOModeRow& row : kAOModes)
      if (StringValueIs(s, OPT_AUTO_ORIENTATION_MODE, row.name)) a->bAOMode = row.mode;
    DBG(3, "%sAOMode = %d\n", g_WorkerLogPrefix, a->bAOMode);
  }
  a->adjcrop.Left = MillimetresToPixels(s->val[OPT_AUTO_CROP_DESKEW_ADJ_LEFT].w, resolution);
  a->adjcrop.Top = MillimetresToPixels(s->val[OPT_AUTO_CROP_DESKEW_ADJ_TOP].w, resolution);
  a->adjcrop.Right = MillimetresToPixels(s->val[OPT_AUTO_CROP_DESKEW_ADJ_RIGHT].w, resolution);
  a->adjcrop.Bottom = MillimetresToPixels(s->val[OPT_AUTO_CROP_DESKEW_ADJ_BOTTOM].w, resolution);
}

// Bytes of one output strip.
uint64_t StripBytes(const JpegAssembly* a, unsigned long jpeg_size, long strip_height) {
  // The library reports the size of a JPEG strip, while a raw strip is computed: 1000 RGB pixels
  // by 64 lines make 192000 bytes. A negative height counts as 0.
  if (a->bJpegOut) return jpeg_size;
  const uint64_t samples = (a->ni.OutImage.OutMode & NI_MODE_RGB24) ? 3 : 1;
  return static_cast<uint64_t>(a->ni.OutImage.ImageWidth) * samples * (strip_height > 0 ? strip_height : 0);
}

}  // namespace

KsStatus SetUpJpegAssembly(Kestova_Scanner* s, Image_Info* info, JpegAssembly* a, int64_t* detail) {
  std::memset(a, 0, sizeof *a);
  InitialImageInfo(s, info);
  InitialNiData(s, &a->ni, info);
  a->bJpegOut = !s->adv_setting.JpegTransferInfo.DoJpegDecode;
  a->quality = s->adv_setting.JpegTransferInfo.Quality;
  if (s->val[OPT_AUTO_CROP_DESKEW].w) SetCropSettings(s, info->Resolution, a);
  // The reset comes last because it passes the settings filled in above to the library.
  return ResetEngine(a, detail);
}

KsStatus FeedJpegAssembly(ScanTransferBuffer* slot, uint64_t size, JpegAssembly* a, int64_t* detail) {
  // Limits the run to what the slot holds, so that the input pointer below cannot fall before the
  // slot's data.
  if (size > SlotUsedBytes(slot)) size = SlotUsedBytes(slot);
  unsigned long out_size = 0;
  long strip = 0, status = 0;
  const long ret = CallCrop(a, slot->pData - size, nullptr, static_cast<unsigned long>(size), &out_size, &strip,
                            &status);
  DBG(3, "%s<=PV_JpegCrop(), feed %llu bytes, ret = %ld\n", g_WorkerLogPrefix, static_cast<unsigned long long>(size),
      ret);
  return ret == 0 ? SANE_STATUS_GOOD : LibraryFailure(ret, detail);
}

KsStatus FetchAssembledPage(Kestova_Scanner* s, ScanTransferBuffer* slot, JpegAssembly* a, Image_Info* info,
                            int64_t* detail) {
  // Must come before the rewind, after which pData no longer tells how far the slot was written.
  NoteWrittenExtent(slot);
  slot->pData = slot->pBuffer;
  long status = 0;
  do {
    BYTE* strip = nullptr;
    unsigned long jpeg_size = 0;
    long strip_height = 0;
    status = 0;
    const long ret = CallCrop(a, nullptr, &strip, 0, &jpeg_size, &strip_height, &status);
    if (ret != 0) {
      if (strip) PV_FreeMemory(strip);
      return LibraryFailure(ret, detail);
    }
    const uint64_t bytes = StripBytes(a, jpeg_size, strip_height);
    if (a->bJpegOut) s->adv_setting.JpegTransferInfo.OutJpegFileSize = static_cast<DWORD>(jpeg_size);
    if (bytes > SlotFreeBytes(slot)) DBG(3, "%sWARNING: New Image size > buffer size !\n", g_WorkerLogPrefix);
    // Room is made before the copy, and an empty strip passes without a pointer. The library's
    // strip is freed below whether or not it was kept.
    const bool kept = (bytes == 0 || strip) && EnsureSlotRoom(slot, bytes, 0) && AppendToSlot(slot, strip, bytes);
    if (strip) PV_FreeMemory(strip);
    if (!kept) return SANE_STATUS_NO_MEM;
  } while (status == kMoreStrips);
  const int mode = (a->ni.OutImage.OutMode & NI_MODE_RGB24) ? 4 : 2;
  // Cropping can change the page's size, so the geometry comes from the engine's output and not
  // from the request.
  UpdateImageInfo(mode, 0, a->ni.OutImage.ImageWidth, a->ni.OutImage.ImageHeight, info);
  // A failed reset fails the page, even though its strips are already in the slot.
  return ResetEngine(a, detail);
}
