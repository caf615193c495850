// KSJFIFGetDRI: the restart interval of a stream assembled from strips, that
// is the number of MCUs in one strip. A strip must end on an MCU row.
#include <cstdint>

#include "jfif_writer.h"
#include "jfif_writer_log.h"

namespace {

struct McuShape {
    int nWidth;
    int nHeight;
};

// MCU size by sampling code (8-bit images always use 8 x 8).
constexpr McuShape kMcuBySampling[4] = {{8, 8}, {16, 8}, {8, 16}, {16, 16}};
constexpr int64_t kMaxInterval = 65535;

int Finish(int result) {
    JFIF_TRACE("ret = %d", result);
    return result;
}

}  // namespace

extern "C" int KSJFIFGetDRI(int nSampling, int nBitPerPixel, int nWidth, int nStripHeight, int* pnDRI) {
    JFIF_TRACE("In");
    JFIF_TRACE("nSampling = %d", nSampling);
    JFIF_TRACE("nBitPerPixel = %d", nBitPerPixel);
    JFIF_TRACE("nWidth = %d", nWidth);
    JFIF_TRACE("nStripHeight = %d", nStripHeight);
    if (nBitPerPixel == 1) {
        JFIF_TRACE("Error!! Function not support!");
        if (pnDRI != nullptr) {
            *pnDRI = 0;
        }
        return Finish(JTJMSG_NotSupport);
    }
    if ((nBitPerPixel != 8 && nBitPerPixel != 24) || nWidth < 1 || nStripHeight < 1 || pnDRI == nullptr) {
        JFIF_TRACE("Error!! Wrong parameters.");
        if (pnDRI != nullptr) {
            *pnDRI = 0;
        }
        return Finish(JTJMSG_WrongArg);
    }
    const int shapeIndex = nBitPerPixel == 8 ? 0 : nSampling;
    if (shapeIndex < 0 || shapeIndex > 3 || nStripHeight % kMcuBySampling[shapeIndex].nHeight != 0) {
        JFIF_TRACE("Error!! Wrong parameters.");
        *pnDRI = 0;
        return Finish(JTJMSG_WrongArg);
    }
    const McuShape shape = kMcuBySampling[shapeIndex];
    const int64_t mcus = (int64_t(nWidth) + shape.nWidth - 1) / shape.nWidth * (int64_t(nStripHeight) / shape.nHeight);
    if (mcus > kMaxInterval) {
        JFIF_TRACE("Error!! Invalid MCU count number.");
        *pnDRI = mcus > INT32_MAX ? INT32_MAX : static_cast<int>(mcus);
        return Finish(JTJMSG_InvalidMCUCount);
    }
    *pnDRI = static_cast<int>(mcus);
    JFIF_TRACE("nDRI = %d", *pnDRI);
    return Finish(JTJMSG_Ok);
}
