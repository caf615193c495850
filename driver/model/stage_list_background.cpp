// The background stage list of the model base: scales the device's
// background reference lines to the request's width and converts them to
// its format.
#include "model/scanner.h"
#include "model/stage_list_append.h"
#include "registry/scanner_item.h"

namespace {

constexpr uint32_t kWidthBase = 300;
constexpr uint32_t kMaxWidthOffset = 24;
constexpr uint32_t kYcc422 = 0x1000004;

struct ModeAlias {
    uint32_t from;
    uint32_t to;
};

// Compressed transfers count as the plain mode they carry.
const ModeAlias kNormalisedModes[] = {
    {0x6000002, 2}, {0x3000004, 4}, {0x4000004, 4}, {0x5000004, 4},
    {0x7000000, 0}, {0x7000001, 1}, {0x7000003, 3}, {0x7000005, 5},
};

// Modes without an alias come back unchanged, so 0x1000004 keeps its high byte and can still be
// compared with kYcc422 by the caller.
uint32_t NormaliseMode(uint32_t mode)
{
    for (const ModeAlias& alias : kNormalisedModes) {
        if (alias.from == mode)
            return alias.to;
    }
    return mode;
}

}  // namespace

// Gives the width of the reference lines as the device delivers them, rounded down to a multiple
// of the pixel boundary, which is a divisor here and so must not be zero. If the three inquiry
// bytes hold 2592 and XRes is 150, the full width is 2592 * 150 / 300 = 1296; a boundary of 32
// then makes it 1280.
uint32_t CScanner::BackgroundWidth(void* deviceRecord)
{
    const SCANPARAMETER_UNION& d = m_NewScanParameter;
    const uint32_t b = uint32_t(GetPixelBoundaryFWSide(deviceRecord, &d));
    uint32_t width = d.PixelNum;
    if (!GetFeature(KS_FEATURE_BACKGROUND_DEVICE_WIDTH)) {
        // The device's full width at the scan resolution.
        const uint32_t full = (uint32_t(InquiryByte(kMaxWidthOffset)) << 16) |
                              (uint32_t(InquiryByte(kMaxWidthOffset + 1)) << 8) | InquiryByte(kMaxWidthOffset + 2);
        width = full * d.XRes / kWidthBase;
    }
    return width / b * b;
}

void CScanner::BuildBackgroundStageList(void* deviceRecord)
{
    KsStageRecords& r = reinterpret_cast<KsStageParameterBlock*>(m_pStageParameters)->background;
    KsStageList& list = m_BackgroundStages;
    ClearStageList(list);
    const SCANPARAMETER_UNION& a = m_APScanParameter;
    const SCANPARAMETER_UNION& d = m_NewScanParameter;
    const uint32_t width = BackgroundWidth(deviceRecord);
    // Only the width is scaled, so source and destination lengths are the same line count. Every
    // later record uses the request's PixelNum, which holds only because this stage comes first in
    // the list.
    if (width != a.PixelNum) {
        r.scale.dwSrcWidth = width;
        r.scale.dwSrcLength = d.byBackgroundLines;
        r.scale.dwDestWidth = a.PixelNum;
        r.scale.dwDestLength = d.byBackgroundLines;
        r.scale.blUseYRateFraction = 0;
        r.scale.dwBitsPerPixel = d.BitsPerPixel;
        AppendStage(list, KS_STAGE_NEAREST_SCALE, &r.scale);
    }
    const uint32_t sn = NormaliseMode(d.ScanMode);
    const uint32_t an = NormaliseMode(a.ScanMode);
    const bool driverHalftone = GetFeature(KS_FEATURE_DRIVER_HALFTONE);
    const KsHalftonePatterns patterns = DeviceHalftonePatterns(m_Inquiry.byData, m_dwInquiryLength);
    // Conversion needs both the mode and the depth to differ. Comparing the normalised modes keeps
    // a compressed colour request from looking like a change of mode, since 0x3000004 and 4 both
    // count as 4.
    if (sn != an && a.BitsPerPixel != d.BitsPerPixel) {
        if (sn == KS_SCANMODE_COLOR && d.BitsPerPixel == 24) {
            if (an == KS_SCANMODE_GRAY && a.BitsPerPixel == 16) {
                FillColorToGray(r.c24ToG16, a);
                AppendStage(list, KS_STAGE_C24_TO_G16, &r.c24ToG16);
            } else if (an == kYcc422 && a.BitsPerPixel == 12 && a.Compression == 0) {
                double ycc[3];
                YccWeights(static_cast<CScannerManagerScannerItem*>(deviceRecord), ycc);
                r.c24ToQ9YCC.Pixel = a.PixelNum;
                r.c24ToQ9YCC.fYCCRPart = ycc[0];
                r.c24ToQ9YCC.fYCCGPart = ycc[1];
                r.c24ToQ9YCC.fYCCBPart = ycc[2];
                AppendStage(list, KS_STAGE_C24_TO_Q9YCC, &r.c24ToQ9YCC);
            } else {
                // The remaining targets all pass through grey 8. AppendOneBitStage then adds the
                // last step for a one-bit request and adds nothing when grey 8 is already the
                // requested format.
                FillColorToGray(r.c24ToG8, a);
                AppendStage(list, KS_STAGE_C24_TO_G8, &r.c24ToG8);
                AppendOneBitStage(list, r, a, an, driverHalftone, patterns, true);
            }
        } else if (sn == KS_SCANMODE_GRAY && d.BitsPerPixel == 8) {
            AppendOneBitStage(list, r, a, an, driverHalftone, patterns, true);
        }
    }
    // Stands outside the conversion branch because it depends on the request alone: a 24-bit
    // colour request gets the unpack stage even when no conversion was needed, and always as the
    // last entry.
    if (an == KS_SCANMODE_COLOR && a.BitsPerPixel == 24) {
        r.unpack.Pixel = a.PixelNum;
        AppendStage(list, KS_STAGE_BACKGROUND_COLOR_UNPACK, &r.unpack);
    }
}
