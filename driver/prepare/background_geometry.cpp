/*
 * Computes the sizes of a background read from two parameter sets: `a` sizes the side that is
 * kept, `d` gives the line count and what the device sends. The device width comes from `d` or
 * from the inquiry data, depending on a model feature.
 */
#include "prepare/background_geometry.h"

#include "model/scanner.h"
#include "prepare/prepare_support.h"
#include "registry/scanner_item.h"
#include "transport/command_block.h"

namespace {

constexpr int kFeatureDeviceWidth = 19;
constexpr uint32_t kInquiryBaseRes = 16;
constexpr uint32_t kInquiryFeederWidth = 24;

// Big-endian; bytes past the inquiry length count as 0.
uint32_t InquiryBe(const CScanner* model, uint32_t offset, uint32_t bytes)
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < bytes; ++i) {
        const uint32_t at = offset + i;
        v = (v << 8) | (at < model->GetInquiryLength() ? model->InquiryBytes()[at] : 0u);
    }
    return v;
}

uint64_t RoundDown(uint64_t v, uint32_t boundary)
{
    return boundary > 1 ? v - v % boundary : v;
}

}  // namespace

KsBackgroundGeometry BackgroundGeometry(CScannerManagerScannerItem* item, const SCANPARAMETER_UNION& a,
                                        const SCANPARAMETER_UNION& d)
{
    CScanner* model = item->pScanner;
    KsBackgroundGeometry g{};
    g.dwLines = d.byBackgroundLines;
    // The model takes a non-const pointer, so it gets a copy and `d` stays unchanged.
    SCANPARAMETER_UNION copy = d;
    const int b = model->GetPixelBoundaryFWSide(item, &copy);
    const uint32_t boundary = b > 0 ? static_cast<uint32_t>(b) : 1u;
    uint64_t width = 0;
    if (HasFeature(model, kFeatureDeviceWidth)) {
        width = RoundDown(d.PixelNum, boundary);
    } else {
        const uint32_t base = InquiryBe(model, kInquiryBaseRes, 2);
        const uint64_t feeder = InquiryBe(model, kInquiryFeederWidth, 3);
        // With base 600, feeder 5100, XRes 300 and boundary 8, 2550 rounds down to 2544. A zero
        // base gives width 0, which ReadAndStore reports as a failure.
        width = base == 0 ? 0 : RoundDown(feeder * d.XRes / base, boundary);
    }
    g.dwWidth = static_cast<uint32_t>(width > UINT32_MAX ? UINT32_MAX : width);
    g.qwSide = (uint64_t(a.BitsPerPixel) * a.PixelNum / 8) * g.dwLines;
    g.qwLineBytes = uint64_t(g.dwWidth) * d.BitsPerPixel / 8;
    g.qwDevice = g.qwLineBytes * g.dwLines;
    return g;
}
