#include "scan/worker/scan_buffers.h"

#include <cstring>

#include "loading/image_library_binding.h"
#include "scan/worker/page_memory.h"
#include "sanei/sanei_debug.h"
#include "scan/worker/scan_state.h"

namespace {

// The fields every buffer kind shares, so one pair of helpers serves the
// handle's BUFFERs and the slots.
struct BufferFields {
  BYTE** pBuffer;
  uint64_t* dwBufferSize;
  BYTE** pData;
  uint64_t* dwDataSize;
};

BufferFields FieldsOf(BUFFER* b) { return {&b->pBuffer, &b->dwBufferSize, &b->pData, &b->dwDataSize}; }
BufferFields FieldsOf(ScanTransferBuffer* t) { return {&t->pBuffer, &t->dwBufferSize, &t->pData, &t->dwDataSize}; }

void Release(const BufferFields& f) {
  ReleasePageMemory(*f.pBuffer, *f.dwBufferSize);
  *f.pBuffer = nullptr;
  *f.pData = nullptr;
  *f.dwBufferSize = 0;
  *f.dwDataSize = 0;
}

int Allocate(const BufferFields& f, uint64_t size, SANE_Status* status) {
  Release(f);
  BYTE* p = size <= KS_MAX_PAGE_BUFFER_SIZE ? AllocatePageMemory(size) : nullptr;
  if (!p) {
    DBG(1, "cannot allocate %llu bytes\n", static_cast<unsigned long long>(size));
    *status = SANE_STATUS_NO_MEM;
    return 0;
  }
  *f.pBuffer = p;
  *f.pData = p;
  *f.dwBufferSize = size;
  *status = SANE_STATUS_GOOD;
  return 1;
}

// Bytes of the page the image library describes in the output part of `ni`.
// Lines of a 1-bit page end on a whole byte: a width that is not a multiple
// of 8 still fills (W + 7) / 8 bytes a line, and every byte is copied.
uint64_t LibraryPageSize(const NIDATA& ni) {
  const uint64_t line = (static_cast<uint64_t>(ni.OutImage.ImageWidth) * ni.InImage.BitsPerPixel + 7) / 8;
  return static_cast<uint64_t>(ni.OutImage.ImageHeight) * line;
}

}  // namespace

int AllocDriverBuffer(Kestova_Scanner* s, uint64_t size, SANE_Status* status) {
  return Allocate(FieldsOf(&s->driver_buffer), size, status);
}

int AllocIPBuffer(Kestova_Scanner* s, uint64_t size, SANE_Status* status) {
  return Allocate(FieldsOf(&s->ip_buffer), size, status);
}

void FreeDriverBuffer(Kestova_Scanner* s) { Release(FieldsOf(&s->driver_buffer)); }

void FreeIPBuffer(Kestova_Scanner* s) { Release(FieldsOf(&s->ip_buffer)); }

int AllocScanTransferBuffer(ScanTransferBuffer* slot, uint64_t size, SANE_Status* status) {
  return Allocate(FieldsOf(slot), size, status);
}

void FreeScanTransferBuffer(ScanTransferBuffer* slot) { Release(FieldsOf(slot)); }

SANE_Status UpdateIpBuffer(Kestova_Scanner* s, BYTE* image, BUFFER* dest, NIDATA* ni) {
  const uint64_t size = LibraryPageSize(*ni);
  SANE_Status status = SANE_STATUS_GOOD;
  if (dest->dwBufferSize < size) {
    DBG(3, "UpdateIpBuffer: buffers grow to %llu bytes\n", static_cast<unsigned long long>(size));
    FreeDriverBuffer(s);
    FreeIPBuffer(s);
    if (!AllocDriverBuffer(s, size, &status) || !AllocIPBuffer(s, size, &status)) status = SANE_STATUS_NO_MEM;
    // Only the handle's own buffers grow; any other destination must
    // already be large enough.
    if (status == SANE_STATUS_GOOD && dest->dwBufferSize < size) status = SANE_STATUS_NO_MEM;
  }
  if (status == SANE_STATUS_GOOD && dest->pBuffer && image) {
    std::memcpy(dest->pBuffer, image, size);
    dest->dwDataSize = size;
  }
  // The library's page is released on failure too, so it never leaks.
  if (image) PV_FreeMemory(image);
  return status;
}
