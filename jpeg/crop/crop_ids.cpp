// The crop-id pool. An id is claimed by an atomic test-and-set of its busy
// flag; a reset clears and frees the record first and releases the flag
// last, so that a thread claiming the id never meets a half-freed record.
#include "crop_ids.h"

#include <atomic>
#include <cstring>

#include "../runtime/debug_log.h"
#include "../runtime/jpg_result.h"
#include "../runtime/memory.h"

namespace {
using jpgcrop::kSrc;
constexpr int kAssignPasses = 1000;

std::atomic<int32_t> pnPVJpegId[jpgcrop::kMaxCropId + 1];
JPGCROP jpgCrop[jpgcrop::kMaxCropId + 1];

void clearRecord(JPGCROP& rec) {
    jpgPVFreePieces(rec.pFirst);
    FreeMemoryInternal(rec.pRawLines);
    std::memset(&rec, 0, sizeof rec);
}

void resetOne(int id) {
    clearRecord(jpgCrop[id]);
    pnPVJpegId[id].store(0, std::memory_order_release);
}
}  // namespace

JPGCROP* jpgCropRecord(int id) {
    return (id >= 0 && id <= jpgcrop::kMaxCropId) ? &jpgCrop[id] : nullptr;
}

void jpgPVFreePieces(JPGIMAGE* first) {
    while (first) {
        JPGIMAGE* next = first->pNext;
        FreeMemoryInternal(first->pMemory);
        FreeMemoryInternal(first);
        first = next;
    }
}

void jpgPVReset(unsigned char* pbyJPGImageId, long all) {
    JLOG(kSrc, 7, "In: pbyJPGImageId, Address=%p, Value=%d\n", static_cast<void*>(pbyJPGImageId),
         pbyJPGImageId ? *pbyJPGImageId : -1);
    if (all) {
        for (int id = 0; id <= jpgcrop::kMaxCropId; ++id) resetOne(id);
        if (pbyJPGImageId) *pbyJPGImageId = 0;
    } else if (pbyJPGImageId && *pbyJPGImageId <= jpgcrop::kMaxCropId) {
        // Record 0 is never handed out and holds nothing; leaving it alone
        // keeps concurrent reset calls of pages without an id apart.
        if (*pbyJPGImageId != 0) resetOne(*pbyJPGImageId);
        *pbyJPGImageId = 0;
    }
    JLOG(kSrc, 7, "Out: pbyJPGImageId, Address=%p, Value=%d\n", static_cast<void*>(pbyJPGImageId),
         pbyJPGImageId ? *pbyJPGImageId : -1);
}

long jpgPVAssignedImageId(unsigned char* pbyJPGImageId, long* pStatus) {
    JLOG(kSrc, 3, "In\n");
    if (!pbyJPGImageId) {
        JLOG(kSrc, 1, "Error!!Illegal pointer=%p\n", static_cast<void*>(pbyJPGImageId));
        jpg::putStatus(pStatus, jpg::kStNullPointer);
        return jpg::kMsgIllegalBuffers;
    }
    JLOG(kSrc, 3, "In: pbyJPGImageId, Address=%p, Value=%d\n", static_cast<void*>(pbyJPGImageId),
         *pbyJPGImageId);
    // An id above 8 names no record and is simply dropped.
    if (*pbyJPGImageId <= jpgcrop::kMaxCropId && *pbyJPGImageId != 0) jpgPVReset(pbyJPGImageId, 0);
    *pbyJPGImageId = 0;
    for (int pass = 0; pass < kAssignPasses; ++pass) {
        for (int id = 1; id <= jpgcrop::kMaxCropId; ++id) {
            int32_t expected = 0;
            if (pnPVJpegId[id].compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
                clearRecord(jpgCrop[id]);
                *pbyJPGImageId = static_cast<unsigned char>(id);
                JLOG(kSrc, 3, "Out: pbyJPGImageId[0]=%d\n", id);
                JLOG(kSrc, 3, "Out: msg=%d, lStatus=%d\n", 0, 0);
                jpg::putStatus(pStatus, 0);
                return jpg::kMsgOk;
            }
        }
    }
    JLOG(kSrc, 1, "Error!!Busy...\n");
    JLOG(kSrc, 3, "Out: msg=%ld, lStatus=%ld\n", jpg::kMsgFailure, jpg::kStWrongSequence);
    jpg::putStatus(pStatus, jpg::kStWrongSequence);
    return jpg::kMsgFailure;
}
