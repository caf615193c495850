// Lifetime of the codec object and of its entropy-coded segments.
#include <cstring>

#include "../runtime/memory.h"
#include "codec_types.h"

// Manages the memory behind a codec object and the buffers of its entropy-coded segments.
// jpgResetJpeg releases what an object owns, but not the object itself, and leaves it with its
// starting values. jpgAllocateFirstECS makes one zeroed segment and takes its buffer from
// jpgAllocateECSData, which also grows a buffer that is running short.
void jpgFreeECS(JPGECS* head) {
    while (head) {
        JPGECS* next = head->next;
        FreeMemoryInternal(head->data);
        FreeMemoryInternal(head);
        head = next;
    }
}

// Also serves to initialise a new object, which must come zeroed because its pointers are freed
// first.
void jpgResetJpeg(JPGCODEC* obj) {
    if (!obj) return;
    FreeMemoryInternal(obj->jfif);
    jpgFreeECS(obj->segHead);
    for (int i = 0; i < 4; ++i) {
        FreeMemoryInternal(obj->quant[i]);
        FreeMemoryInternal(obj->dc[i]);
        FreeMemoryInternal(obj->ac[i]);
    }
    FreeMemoryInternal(obj->leadingOnes);
    std::memset(obj, 0, sizeof *obj);
    obj->mcuWidth = obj->mcuHeight = 8;
    // 255 lies outside the four table slots, so an unset selector can't be mistaken for table 0.
    std::memset(obj->quantSel, 255, sizeof obj->quantSel);
    std::memset(obj->dcSel, 255, sizeof obj->dcSel);
    std::memset(obj->acSel, 255, sizeof obj->acSel);
}

uint8_t* jpgAllocateECSData(uint8_t* buffer, uint64_t used, uint64_t* capacity, uint64_t initial,
                            uint64_t step) {
    if (!capacity) return nullptr;
    // Room must exceed one step: with capacity 1000, used 600 and step 400 the buffer still grows,
    // to 1400.
    if (buffer && *capacity > used && *capacity - used > step) return buffer;
    if (!buffer) {
        uint8_t* fresh = static_cast<uint8_t*>(
            AllocateMemoryInternal(nullptr, initial + kSegmentMargin, jpg::kAllocZero));
        if (fresh) *capacity = initial;
        return fresh;
    }
    const uint64_t newCapacity = *capacity + step;
    uint8_t* grown = static_cast<uint8_t*>(
        AllocateMemoryInternal(nullptr, newCapacity + kSegmentMargin, 0));
    if (!grown) return nullptr;  // the old buffer stays allocated
    // The byte at index used is carried over too, within the old capacity.
    const uint64_t keep = used + 1 < *capacity ? used + 1 : *capacity;
    std::memcpy(grown, buffer, keep);
    std::memset(grown + keep, 0, newCapacity + kSegmentMargin - keep);
    FreeMemoryInternal(buffer);
    *capacity = newCapacity;
    return grown;
}

JPGECS* jpgAllocateFirstECS(int32_t* count, uint64_t initial, uint64_t step) {
    if (!count || *count < 0) return nullptr;
    JPGECS* seg = static_cast<JPGECS*>(AllocateMemoryInternal(nullptr, sizeof(JPGECS), jpg::kAllocZero));
    if (!seg) return nullptr;
    uint64_t capacity = 0;
    seg->data = jpgAllocateECSData(nullptr, 0, &capacity, initial, step);
    if (!seg->data) {
        FreeMemoryInternal(seg);
        return nullptr;
    }
    seg->size = capacity;
    ++*count;
    return seg;
}
