// Pieces grow in place; their capacity is kept below 2 GiB (sizes are 32-bit
// fields of the record) and each allocation carries 1024 spare bytes.
#include "crop_pieces.h"

#include <cstring>
#include <limits>

#include "../runtime/debug_log.h"
#include "../runtime/memory.h"
#include "crop_ids.h"

namespace {
using jpgcrop::kSrc;
// The slack is taken off the limit so that capacity plus slack still fits an int32_t: 2147482623 +
// 1024 = 2147483647.
constexpr int64_t kMaxPieceBytes = std::numeric_limits<int32_t>::max() - jpgcrop::kPieceSlack;

bool fitsPiece(int64_t size) { return size >= 1 && size <= kMaxPieceBytes; }
}  // namespace

// Walks the pNext chain, so the cost grows with the queue's length; an empty queue gives null.
JPGIMAGE* jpgPVLastPiece(JPGIMAGE* first) {
    while (first && first->pNext) first = first->pNext;
    return first;
}

// nImageSize becomes the capacity, nMemorySize. The field nImageSize, the bytes in use, stays 0
// from the zero-filled allocation until a caller stores data.
JPGIMAGE* jpgPVCreateImage(unsigned char byJPGImageId, int64_t nImageSize, JPGIMAGE* pImage) {
    JLOG(kSrc, 6, "In: byJPGImageId=%d, nImageSize=%lld, pImage=%p\n", byJPGImageId,
         static_cast<long long>(nImageSize), static_cast<void*>(pImage));
    JPGCROP* rec = jpgCropRecord(byJPGImageId);
    // Checked before any allocation, so an unknown id or a size below 1 leaves nothing to release.
    if (!rec || !fitsPiece(nImageSize)) return nullptr;
    auto* piece = static_cast<JPGIMAGE*>(AllocateMemoryInternal(nullptr, sizeof(JPGIMAGE), jpg::kAllocZero));
    if (!piece) {
        JLOG(kSrc, 1, "Jpeg low memory. Size = %d.\n", static_cast<int>(sizeof(JPGIMAGE)));
        return nullptr;
    }
    JLOG(kSrc, 7, "AllocateMemory. pPtr=%p, Size=%u.\n", static_cast<void*>(piece),
         static_cast<unsigned>(sizeof(JPGIMAGE)));
    const size_t alloc = static_cast<size_t>(nImageSize) + jpgcrop::kPieceSlack;
    piece->pMemory = static_cast<uint8_t*>(AllocateMemoryInternal(nullptr, alloc, 0));
    if (!piece->pMemory) {
        JLOG(kSrc, 1, "Low memory. Size = %lld.\n", static_cast<long long>(alloc));
        // The piece is not linked yet, so freeing it here leaves no dangling pointer in the queue.
        FreeMemoryInternal(piece);
        return nullptr;
    }
    JLOG(kSrc, 7, "AllocateMemory. pPtr->pMemory=%p, Size=%u.\n", static_cast<void*>(piece->pMemory),
         static_cast<unsigned>(alloc));
    piece->nMemorySize = static_cast<int32_t>(nImageSize);
    // Linked in front of pImage; the driver always passes null: the end.
    if (pImage) {
        // link points at the pointer to be changed, so inserting at the head needs no special
        // case. If pImage is not in the queue, the walk stops at the final null and the piece goes
        // to the end.
        JPGIMAGE** link = &rec->pFirst;
        while (*link && *link != pImage) link = &(*link)->pNext;
        piece->pNext = *link;
        *link = piece;
    } else {
        JPGIMAGE** link = &rec->pFirst;
        while (*link) link = &(*link)->pNext;
        *link = piece;
    }
    JLOG(kSrc, 6, "Out pPtr=%p.\n", static_cast<void*>(piece));
    return piece;
}

bool jpgPVDoJpegResize(JPGIMAGE* pImage, int64_t nAddSize) {
    JLOG(kSrc, 6, "In: pImage=%p, nAddSize=%lld\n", static_cast<void*>(pImage), static_cast<long long>(nAddSize));
    if (!pImage || nAddSize < 0) {
        JLOG(kSrc, 1, "Wrong parameters or input.\n");
        return false;
    }
    if (pImage->nMemorySize < pImage->nImageSize) {
        JLOG(kSrc, 1, "Wrong size. nImageSize=%d, nMemorySize=%d\n", pImage->nImageSize, pImage->nMemorySize);
        return false;
    }
    // Summed in 64 bits, since two large sizes could overflow an int32_t before fitsPiece()
    // rejects them.
    const int64_t need = static_cast<int64_t>(pImage->nImageSize) + nAddSize;
    if (need <= pImage->nMemorySize) return true;
    if (!fitsPiece(need)) {
        JLOG(kSrc, 1, "Memory allocated failed, use the original buffer.\n");
        return false;
    }
    // Grown by half again at least, so that joining n strips costs O(n)
    // copying rather than O(n^2); the content is the same.
    int64_t grown = static_cast<int64_t>(pImage->nMemorySize) * 3 / 2;
    // With 1000 bytes of capacity and 900 in use, adding 200 needs 1100 and grows to 1500; adding
    // 900 needs 1800, which is more than 1500 and is taken as is.
    if (grown < need) grown = need;
    // The cap can't cut below need, which has already passed fitsPiece().
    if (grown > kMaxPieceBytes) grown = kMaxPieceBytes;
    const size_t alloc = static_cast<size_t>(grown) + jpgcrop::kPieceSlack;
    // The block may move, so pointers into pMemory taken before this call must be fetched again.
    // The record's fields change only after success.
    void* mem = AllocateMemoryInternal(pImage->pMemory, alloc, 0);
    if (!mem) {
        JLOG(kSrc, 1, "Memory allocated failed, use the original buffer.\n");
        return false;
    }
    JLOG(kSrc, 7, "Allocate Memory. pImage->pMemory=%p, Size=%u.\n", mem, static_cast<unsigned>(alloc));
    pImage->pMemory = static_cast<uint8_t*>(mem);
    pImage->nMemorySize = static_cast<int32_t>(grown);
    JLOG(kSrc, 6, "Out=%d.\n", 1);
    return true;
}
