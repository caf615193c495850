/*
 * Stores the extra images that one flatbed scan yields and hands them out one per call.
 * CollectMultipleImages empties the store, allocates two parallel lists in s->pv_multi_image_info
 * and fills them through FetchOne; ServeNextMultipleImage copies the first filled entry into
 * driver_buffer and releases it. Pixel data come from the library and go back through
 * PV_FreeMemory, while the geometry records and both lists come from calloc and go to free.
 * dwCount is the length of the lists, dwRemainCount the number of entries still filled.
 */
#include "multi_image.h"

#include <cstdlib>
#include <cstring>

#include "library_step.h"
#include "loading/image_library_binding.h"
#include "output/output_image.h"
#include "page_buffers.h"
#include "pv/pv_wrappers.h"
#include "sanei/sanei_debug.h"
#include "scan/transfer/image_info.h"

namespace {

void TraceInfo(const Image_Info& i) {
  DBG(3, "New Image Width = %u\n", i.Width);
  DBG(3, "New Image Height = %u\n", i.Height);
  DBG(3, "New Image BytesPerLine = %u\n", i.BytesPerLine);
  DBG(3, "New Image BitsPerPixel = %u\n", i.BitsPerPixel);
  DBG(3, "New Image Resolution = %u\n", i.Resolution);
}

// One further image from the library, or false.
bool FetchOne(Kestova_Scanner* s, const Image_Info& current, BYTE** image, Image_Info** info) {
  NIDATA ni;
  InitialNiData(s, &ni, &current);
  BYTE* out = nullptr;
  long detail = 0;
  const long ret = PV_GetMultipleImage(&out, &ni, &detail);
  DBG(3, "<=PV_GetMultipleImage(), status = %ld, %ld\n", ret, detail);
  // A return of 0 without an image also counts as missing.
  if (ret != 0 || !out) return false;
  auto* made = static_cast<Image_Info*>(std::calloc(1, sizeof(Image_Info)));
  if (!made) {
    // The caller never sees this image, so it has to be released here.
    PV_FreeMemory(out);
    return false;
  }
  *made = current;
  // The record starts as a copy of current, so whatever the output description does not set is
  // inherited from the first image.
  ImageInfoFromNiData(ni, made);
  TraceInfo(*made);
  *image = out;
  *info = made;
  return true;
}

}  // namespace

KsStatus CollectMultipleImages(Kestova_Scanner* s, DWORD count, const Image_Info& current) {
  PV_MULTI_IMAGE_INFO& m = s->pv_multi_image_info;
  // Earlier images go first, since the new lists replace the only pointers to them.
  FreeMultipleImages(s);
  // count must be above 0: calloc may return null for zero elements, which would be reported as
  // out of memory.
  m.pImageList = static_cast<BYTE**>(std::calloc(count, sizeof(BYTE*)));
  m.pImageInfoList = static_cast<Image_Info**>(std::calloc(count, sizeof(Image_Info*)));
  if (!m.pImageList || !m.pImageInfoList) {
    FreeMultipleImages(s);
    return SANE_STATUS_NO_MEM;
  }
  m.dwCount = count;
  DBG(3, "pv_multi_image_info.dwCount = %d\n", count);
  DBG(3, "Get all other images\n");
  for (DWORD i = 0; i < count; ++i) {
    // dwRemainCount doubles as the write index, so the lists fill without gaps. With count 3 and
    // the second fetch failing, entries 0 and 1 are filled, entry 2 stays null and dwRemainCount
    // ends at 2.
    if (FetchOne(s, current, &m.pImageList[m.dwRemainCount], &m.pImageInfoList[m.dwRemainCount])) {
      ++m.dwRemainCount;
    } else {
      DBG(1, "image %u of the flatbed multi-crop is missing, skipped\n", i + 1);
    }
  }
  if (m.dwRemainCount == 0) FreeMultipleImages(s);
  return SANE_STATUS_GOOD;
}

bool ServeNextMultipleImage(Kestova_Scanner* s, KsStatus* status) {
  PV_MULTI_IMAGE_INFO& m = s->pv_multi_image_info;
  *status = SANE_STATUS_GOOD;
  if (m.dwRemainCount == 0 || !m.pImageList || !m.pImageInfoList) return false;
  DBG(3, "== Use One of MultipleImage ==\n");
  for (DWORD j = 0; j < m.dwCount; ++j) {
    if (!m.pImageList[j] || !m.pImageInfoList[j]) continue;
    DBG(3, "copy image to driver_buffer\n");
    const Image_Info info = *m.pImageInfoList[j];
    const uint64_t size = ImageBytes(info);
    *status = EnsurePageBuffers(s, size);
    if (*status == SANE_STATUS_GOOD) {
      std::memset(s->driver_buffer.pBuffer, 0, s->driver_buffer.dwBufferSize);
      std::memcpy(s->driver_buffer.pBuffer, m.pImageList[j], size);
      s->driver_buffer.pData = s->driver_buffer.pBuffer;
      s->raw_info = info;
    }
    // The entry is used up even when the buffers could not grow. The function still returns true
    // then, so the caller has to check *status as well.
    PV_FreeMemory(m.pImageList[j]);
    std::free(m.pImageInfoList[j]);
    m.pImageList[j] = nullptr;
    m.pImageInfoList[j] = nullptr;
    if (--m.dwRemainCount == 0) FreeMultipleImages(s);
    return true;
  }
  // The count promised more than the lists hold: nothing stale is served.
  FreeMultipleImages(s);
  return false;
}

void FreeMultipleImages(Kestova_Scanner* s) {
  PV_MULTI_IMAGE_INFO& m = s->pv_multi_image_info;
  for (DWORD j = 0; j < m.dwCount; ++j) {
    if (m.pImageList && m.pImageList[j]) PV_FreeMemory(m.pImageList[j]);
    if (m.pImageInfoList) std::free(m.pImageInfoList[j]);
  }
  std::free(m.pImageList);
  std::free(m.pImageInfoList);
  // The reset to zero counts and null lists makes a repeated call harmless.
  m = PV_MULTI_IMAGE_INFO{};
}
