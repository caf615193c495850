// Encoder object set-up: components, sampling, tables and the first segment.
#include "../runtime/debug_log.h"
#include "../runtime/memory.h"
#include "encoder.h"

namespace {
// Turns encoder parameters into the state the band encoder works from: component layout, quantiser
// and Huffman tables, and the first segment. The steps build on each other, from component count
// to sampling to MCU size, and the tables are filled before jpgBuildQuantTb and jpgBuildHuffTb
// work on them.
constexpr const char* kSrc = "./JPGJpeg.cpp";
constexpr uint64_t kFirstSegment = 2u << 20;
constexpr uint64_t kSegmentStep = 1u << 20;

// A slot already filled counts as success and keeps its memory, so only null slots are allocated.
template <typename T>
bool allocTable(T** slot, int id) {
    if (*slot) return true;
    *slot = static_cast<T*>(AllocateMemoryInternal(nullptr, sizeof(T), jpg::kAllocZero));
    if (!*slot) {
        JLOG(kSrc, 1, "Error!!ID=%d, MSGOut: %d, Allocate size: %d\n", id, -9,
             static_cast<int>(sizeof(T)));
        return false;
    }
    return true;
}
}  // namespace

// Checks none of its arguments, which the caller must have done. On -9, what was allocated so far
// stays in obj for the caller to release.
long jpgSetupEncoder(JPGCODEC* obj, int id, uint32_t sampling, uint32_t quality,
                     long bitsPerPixel, uint32_t channelSeq, long width, long height, long xRes,
                     long yRes) {
    obj->bytesPerPixel = static_cast<int32_t>(bitsPerPixel / 8);
    obj->components = bitsPerPixel == 8 ? 1 : 3;
    obj->precision = 8;
    obj->frameMarker = 0xC0;
    obj->width = static_cast<int32_t>(width);
    obj->height = height == 0 ? 65535 : static_cast<int32_t>(height);
    obj->xRes = static_cast<int32_t>(xRes);
    obj->yRes = static_cast<int32_t>(yRes);
    obj->channelSeq = channelSeq;
    const int tables = obj->components == 1 ? 1 : 2;
    if (obj->components == 1) {
        obj->H[0] = obj->V[0] = 1;
        obj->quantSel[0] = obj->dcSel[0] = obj->acSel[0] = 0;
        obj->untransformed = 0;
    } else {
        // 0x30 gives luma 2 by 2, hence MCUs of 16 by 16 and chroma replication of 2 both ways;
        // 0x20 alone gives MCUs 16 wide and 8 high.
        obj->H[0] = (sampling & 0x20) ? 2 : 1;
        obj->V[0] = (sampling & 0x10) ? 2 : 1;
        for (int c = 1; c < 3; ++c) obj->H[c] = obj->V[c] = 1;
        const uint8_t sel[3] = {0, 1, 1};
        for (int c = 0; c < 3; ++c) obj->quantSel[c] = obj->dcSel[c] = obj->acSel[c] = sel[c];
        // Only 24-bit pixels with channelSeq 0 stay untransformed; 32-bit pixels with the same
        // channelSeq do not.
        obj->untransformed = (channelSeq == 0 && obj->bytesPerPixel == 3) ? 1 : 0;
    }
    int maxH = 1, maxV = 1;
    for (int c = 0; c < obj->components; ++c) {
        if (obj->H[c] > maxH) maxH = obj->H[c];
        if (obj->V[c] > maxV) maxV = obj->V[c];
    }
    obj->mcuWidth = 8 * maxH;
    obj->mcuHeight = 8 * maxV;
    for (int c = 0; c < obj->components; ++c) {
        obj->hRepl[c] = static_cast<uint8_t>(maxH / obj->H[c]);
        obj->vRepl[c] = static_cast<uint8_t>(maxV / obj->V[c]);
    }
    for (int t = 0; t < tables; ++t) {
        if (!allocTable(&obj->quant[t], id) || !allocTable(&obj->dc[t], id) ||
            !allocTable(&obj->ac[t], id))
            return -9;
    }
    jpgInitBaselineDCTQuantTb(obj->quant, quality);
    jpgInitBaselineDCTHuffmanTb(obj->dc, obj->ac);
    for (int t = 0; t < 4; ++t) {
        // The null tests pass over slots not in use, such as 1 to 3 for a fresh grey object.
        if (obj->quant[t]) jpgBuildQuantTb(1, obj->quant[t], 11);
        if (obj->dc[t]) jpgBuildHuffTb(obj->dc[t]);
        if (obj->ac[t]) jpgBuildHuffTb(obj->ac[t]);
    }
    obj->segCount = 0;
    obj->segHead = obj->segTail = jpgAllocateFirstECS(&obj->segCount, kFirstSegment, kSegmentStep);
    if (!obj->segHead) {
        JLOG(kSrc, 1, "Error!!ID=%d, MSGOut: %d, Allocate ECS\n", id, -9);
        return -9;
    }
    obj->restartInterval = 0;
    return 1;
}
