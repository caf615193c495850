/*
 * Enlarges a slot's buffer by moving its data into a new allocation, so pointers into the old one
 * are invalid after growth.
 */
#include "scan/worker/slot_storage.h"

#include <cstring>

#include "scan/worker/page_memory.h"

bool GrowSlot(ScanTransferBuffer* slot, uint64_t new_size) {
  const uint64_t used = SlotUsedBytes(slot);
  if (new_size < used || new_size > SIZE_MAX) return false;
  BYTE* grown = AllocatePageMemory(new_size);
  if (!grown) return false;
  if (slot->pBuffer) std::memcpy(grown, slot->pBuffer, static_cast<size_t>(used));
  ReleasePageMemory(slot->pBuffer, slot->dwBufferSize);
  slot->pBuffer = grown;
  slot->pData = grown + used;
  slot->dwBufferSize = new_size;
  return true;
}

bool EnsureSlotRoom(ScanTransferBuffer* slot, uint64_t bytes, uint64_t extra) {
  const uint64_t free_bytes = SlotFreeBytes(slot);
  if (bytes <= free_bytes) return true;
  // With a size of 100, 90 used, 30 wanted and 5 extra, 20 are missing and the buffer grows to
  // 125.
  const uint64_t missing = bytes - free_bytes;
  if (missing > UINT64_MAX - slot->dwBufferSize - extra) return false;
  return GrowSlot(slot, slot->dwBufferSize + missing + extra);
}
