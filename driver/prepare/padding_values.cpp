// CountingPaddingValues: the colours that fill what a page lacks after its
// end, from the kept background lines or from the gamma tables.
#include <algorithm>

#include "model/scanner.h"
#include "prepare/background_lines.h"
#include "prepare/prepare_support.h"
#include "registry/scanner_item.h"

namespace {

constexpr uint16_t kDuplex = 4;
constexpr uint16_t kRearOnly = 5;
constexpr int kFeatureInvertLineArtPadding = 59;
constexpr uint32_t kGammaEntry = 220;
constexpr uint8_t kMaxFilter = 3;

bool OneBitMode(uint32_t scanMode)
{
    return scanMode == 0 || scanMode == 1 || scanMode == 3 || scanMode == 5;
}

uint32_t Channels(uint32_t scanMode)
{
    const uint32_t top = scanMode >> 24;
    return scanMode == 2 || top == 1 || top == 2 ? 1 : 3;
}

// Mean of the middle half of one channel plane of the first line. The
// bytes summed must lie inside the side's part; a channel whose plane is
// not there keeps its colour. The mean is divided by P / 2 as the device
// expects, but kept at 255 at most so that a white background never wraps
// to black.
void ChannelMean(const uint8_t* side, uint64_t sideSize, uint32_t p, uint32_t c, uint8_t* out)
{
    const uint32_t half = p / 2;
    if (half == 0) {
        *out = 0;
        return;
    }
    const uint64_t from = uint64_t(c) * p + p / 4;
    const uint64_t to = uint64_t(c) * p + p - p / 4;
    if (to > sideSize)
        return;
    uint64_t sum = 0;
    for (uint64_t i = from; i < to; ++i)
        sum += side[i];
    *out = static_cast<uint8_t>(std::min<uint64_t>(sum / half, 255));
}

void FromBackground(CScannerManagerScannerItem* item, const SCANPARAMETER_UNION& a, const SCANPARAMETER_UNION& d)
{
    const KsBackgroundState& b = item->Background;
    const uint32_t p = b.dwStoredPixels;
    const uint32_t sides = a.ScanMethod == kDuplex && b.pRear != nullptr ? 2 : 1;
    const uint32_t channels = Channels(a.ScanMode);
    for (uint32_t s = 0; s < sides; ++s) {
        const uint8_t* part = s == 0 ? b.pBuffer : b.pRear;
        for (uint32_t c = 0; c < channels; ++c)
            ChannelMean(part, b.dwSideSize, p, c, &item->byPaddingColor[3 * s + c]);
    }
    if (d.ScanMethod == kDuplex && a.ScanMethod == kRearOnly)
        std::copy(item->byPaddingColor, item->byPaddingColor + 3, item->byPaddingColor + 3);
}

void FromGamma(CScannerManagerScannerItem* item, const SCANPARAMETER_UNION& a)
{
    const uint32_t n = item->wGammaBytesPerHead / KS_GAMMA_CHANNELS;
    uint8_t* front = item->byPaddingColor;
    if (item->pGammaTable == nullptr || n == 0) {
        std::copy(front, front + 3, front + 3);
        return;
    }
    const uint32_t o = n == 256 ? kGammaEntry : 2 * kGammaEntry;
    auto g = [&](uint32_t c) { return item->pGammaTable[uint64_t(c) * n + std::min(o, n - 1)]; };
    // A filter beyond the colour channels is treated as no filter.
    const uint8_t f = a.ColorFilter <= kMaxFilter ? a.ColorFilter : 0;
    const uint8_t v = f != 0 ? g(f) : static_cast<uint8_t>((g(1) + 3 * g(2) + 2 * g(3)) / 6);
    if (OneBitMode(a.ScanMode)) {
        front[0] = v <= 128 ? 0xFF : 0x00;
        if (HasFeature(item->pScanner, kFeatureInvertLineArtPadding))
            front[0] = static_cast<uint8_t>(~front[0]);
    } else if (a.ScanMode == 2) {
        front[0] = v;
    } else if (a.ScanMode == 4) {
        front[0] = g(1);
        front[1] = g(2);
        front[2] = g(3);
    } else if (a.ScanMode == 6) {
        front[0] = v;
        front[1] = 0x80;
        front[2] = 0x80;
    } else {
        front[0] = front[1] = front[2] = 0;
    }
    std::copy(front, front + 3, front + 3);
}

}  // namespace

bool CountingPaddingValues(CScannerManagerScannerItem* item)
{
    SCANPARAMETER_UNION a, d;
    item->pScanner->GetAPScanParameter(&a);
    item->pScanner->GetNewScanParameter(&d);
    if (!OneBitMode(a.ScanMode) && a.Compression == 0 && item->Background.pBuffer != nullptr)
        FromBackground(item, a, d);
    else
        FromGamma(item, a);
    return true;
}
