// Bounds of a page slot's allocation: free space behind the write position,
// growing the allocation and checked appends. Every copy into a slot goes
// through these so that nothing is written past its end.
#ifndef KS_SLOT_STORAGE_H
#define KS_SLOT_STORAGE_H

#include <cstdint>

#include "scan/worker/scan_state.h"

#include <cstring>

// The helpers serve both a page slot and the handle's BUFFER records: each
// has pBuffer, dwBufferSize and the write position pData.

// Bytes between the start of the allocation and the write position.
template <class Buffer>
uint64_t SlotUsedBytes(const Buffer* b) {
  if (!b->pBuffer || b->pData < b->pBuffer) return 0;
  return static_cast<uint64_t>(b->pData - b->pBuffer);
}
// Bytes between the write position and the end of the allocation.
template <class Buffer>
uint64_t SlotFreeBytes(const Buffer* b) {
  const uint64_t used = SlotUsedBytes(b);
  return used < b->dwBufferSize ? b->dwBufferSize - used : 0;
}
// Copies `size` bytes to the write position and advances it; false (nothing
// copied) when they do not fit.
template <class Buffer>
bool AppendToSlot(Buffer* b, const void* data, uint64_t size) {
  if (size == 0) return true;
  if (!b->pBuffer || !data || size > SlotFreeBytes(b)) return false;
  std::memcpy(b->pData, data, static_cast<size_t>(size));
  b->pData += size;
  return true;
}

// Records how far the slot's transfer has written before its write position
// goes back (a page's end, a JPEG run about to be decoded in its place).
// Every writer fills the slot from its start up to the write position, so
// the bytes below the extent are the transfer's own.
inline void NoteWrittenExtent(ScanTransferBuffer* slot) {
  const uint64_t at = SlotUsedBytes(slot);
  if (at > slot->qwWritten) slot->qwWritten = at;
}

// Replaces the allocation by a zeroed one of new_size bytes (never smaller
// than the data written), keeping the data and the write position; false
// when the memory is not there (the slot is left as it was).
bool GrowSlot(ScanTransferBuffer* slot, uint64_t new_size);
// Makes room for `bytes` more at the write position, growing by what is
// missing plus `extra`.
bool EnsureSlotRoom(ScanTransferBuffer* slot, uint64_t bytes, uint64_t extra);
#endif
