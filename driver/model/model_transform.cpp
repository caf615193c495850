// The model transform of the classes outside the ZOD50 branch: resolution
// rule, driver-made halftone and error diffusion, infrared/ultraviolet
// modes, the device's own JPEG transfer, and the width realigned to the
// device's pixel boundary.
#include <cstdlib>
#include <string>

#include "log/debug_config.h"
#include "log/driver_log.h"
#include "model/model_family.h"

namespace {

// An open length means the page end is unknown, so a line count with this value must never be
// rescaled.
constexpr uint32_t kOpenLength = 0xFFFFFFFF;
constexpr uint32_t kWindowBase = 300;
constexpr uint16_t kDeviceJpegCompression = 0x84;
constexpr uint32_t kImageTypeOffset = 51;
constexpr uint32_t kColourJpegBit = 1u << 12;
constexpr uint32_t kGreyJpegBit = 1u << 16;
constexpr uint32_t kGreyJpegMode = 0x6000002;
constexpr char kRealRawKey[] = "LLDScanRealRaw";

struct ModeMove {
    uint32_t from;
    uint32_t to;
};

// The device scans infrared and ultraviolet requests as colour with the
// extra channels.
const ModeMove kInfraredUltravioletModes[] = {
    {6, 0x8000004},         {0x8000002, 0x8000004}, {0x8000007, 0xA000004},
    {0x9000006, 0xA000004}, {0xA000002, 0xA000004},
};

// True when the log configuration asks for the device's raw data.
bool RealRawRequested()
{
    // A missing key counts as no, and so does text without a leading number, because strtol then
    // returns 0.
    std::string value;
    if (!KsReadDebugConfigValue(KS_DEBUG_CONF_PATH, kRealRawKey, &value))
        return false;
    return std::strtol(value.c_str(), nullptr, 10) != 0;
}

}  // namespace

void CModelScanner::InitializeNewScanParameter()
{
    // These models take the base steps alone; none of the rule, halftone, infrared or JPEG steps
    // below run.
    if (m_Traits.baseTransform) {
        CScanner::InitializeNewScanParameter();
        return;
    }
    // This must come first: it overwrites the device request with the application's and clears the
    // crops, so edits made earlier would be lost.
    StartDeviceParameters();
    CorrectBackgroundLines();
    m_bRealignWidth = false;
    ApplyResolutionStep();
    ApplyDriverHalftoneStep();
    if (m_Traits.infraredUltraviolet)
        ApplyInfraredUltravioletStep();
    // Zero stands for "not decided yet"; the JPEG step also returns 0 when it does not apply, and
    // the model's own boundary is then used.
    uint32_t boundary = 0;
    if (m_Traits.jpegScanMode != 0 && GetFeature(KS_FEATURE_DEVICE_JPEG))
        boundary = ApplyDeviceJpegStep();
    if (boundary == 0)
        boundary = ModelPixelBoundary();
    // A step that changed resolution or mode forces the realignment, even if the old pixel count
    // happens to divide evenly.
    if (m_bRealignWidth ||
        (GetFeature(KS_FEATURE_FIXED_PIXEL_BOUNDS) && m_NewScanParameter.PixelNum % boundary != 0))
        RealignWidth(boundary);
    // Lines are aligned last because RealignWidth recomputes the line count, and the line boundary
    // depends on the final scan mode.
    AlignDeviceLines();
    StoreAlignedLines();
}

void CModelScanner::ApplyResolutionStep()
{
    // StartDeviceParameters does not clear this flag, so a value left by the previous job has to
    // be reset here.
    m_byResize = 0;
    const KsResolutionChoice choice = ApplyResolutionRule(m_Traits.rule, m_NewScanParameter.XRes);
    if (!choice.changed)
        return;
    m_NewScanParameter.XRes = choice.xRes;
    m_NewScanParameter.YRes = choice.yRes;
    m_byResize = 1;
    m_bRealignWidth = true;
}

void CModelScanner::ApplyDriverHalftoneStep()
{
    SCANPARAMETER_UNION& d = m_NewScanParameter;
    const bool halftone = d.ScanMode == KS_SCANMODE_HALFTONE && GetFeature(KS_FEATURE_DRIVER_HALFTONE);
    const bool diffusion =
        d.ScanMode == KS_SCANMODE_ERROR_DIFFUSION && GetFeature(KS_FEATURE_DRIVER_ERROR_DIFFUSION);
    if (!halftone && !diffusion)
        return;
    // The device is asked for 8-bit grey, leaving the reduction to the driver; without the
    // matching feature the request keeps its mode and the device does the work.
    d.ScanMode = KS_SCANMODE_GRAY;
    d.DitherIndex = 0;
    d.BitsPerPixel = 8;
    m_bRealignWidth = true;
}

void CModelScanner::ApplyInfraredUltravioletStep()
{
    SCANPARAMETER_UNION& d = m_NewScanParameter;
    for (const ModeMove& move : kInfraredUltravioletModes) {
        if (move.from == d.ScanMode) {
            d.ScanMode = move.to;
            d.BitsPerPixel = 24;
            m_bRealignWidth = true;
            // One move per request is enough, since no target mode appears as a source in the
            // table.
            return;
        }
    }
}

// Switches colour or grey requests to the device's JPEG transfer if the inquiry data offers it,
// and returns the pixel boundary to use, or 0 to leave that choice to the caller.
uint32_t CModelScanner::ApplyDeviceJpegStep()
{
    if (RealRawRequested())
        return 0;
    SCANPARAMETER_UNION& d = m_NewScanParameter;
    // The three bytes form a big-endian number: bit 16 is the lowest bit of byte 51, and bit 12 is
    // bit 4 of byte 52.
    const uint32_t c = (uint32_t(InquiryByte(kImageTypeOffset)) << 16) |
                       (uint32_t(InquiryByte(kImageTypeOffset + 1)) << 8) | InquiryByte(kImageTypeOffset + 2);
    if (d.ScanMode == KS_SCANMODE_COLOR) {
        if ((c & kColourJpegBit) != 0) {
            d.ScanMode = m_Traits.jpegScanMode;
            d.BitsPerPixel = 24;
            d.Compression = kDeviceJpegCompression;
            m_bRealignWidth = true;
        }
        // The lookup uses the plain colour mode because PixelBoundaryForMode does not know the
        // JPEG modes and would answer 16.
        return uint32_t(PixelBoundaryForMode(KS_SCANMODE_COLOR, 24));
    }
    if (d.ScanMode == KS_SCANMODE_GRAY) {
        // The depth is saved before the JPEG branch overwrites it, so a 4-bit request still gets
        // the 4-bit grey boundary.
        const uint8_t bits = d.BitsPerPixel;
        if ((c & kGreyJpegBit) != 0) {
            d.ScanMode = kGreyJpegMode;
            d.BitsPerPixel = 8;
            d.Compression = kDeviceJpegCompression;
            m_bRealignWidth = true;
        }
        return uint32_t(PixelBoundaryForMode(KS_SCANMODE_GRAY, bits));
    }
    return 0;
}

uint32_t CModelScanner::ModelPixelBoundary() const
{
    // The application's record still holds the mode from before the steps: a halftone request
    // turned into grey keeps the halftone boundary here.
    const SCANPARAMETER_UNION& p = m_Traits.boundaryFromAppMode ? m_APScanParameter : m_NewScanParameter;
    const uint32_t mode = p.ScanMode & KS_SCANMODE_MODE_MASK;
    // A boundary of 1 makes the rounding in RealignWidth a no-op.
    if (mode > KS_SCANMODE_ULTRAVIOLET)
        return 1;
    return uint32_t(PixelBoundaryForMode(mode, p.BitsPerPixel));
}

void CModelScanner::RealignWidth(uint32_t b)
{
    SCANPARAMETER_UNION& d = m_NewScanParameter;
    // Width is in 1/300 inch by now. With XRes 200 and Width 2550 this gives 1700 pixels; at a
    // boundary of 16 that becomes 1712 rounded up or 1696 rounded down.
    const uint32_t pixels = d.XRes * d.Width / kWindowBase;
    const uint32_t p =
        m_Traits.widthRounding == KS_WIDTH_ROUND_DOWN ? pixels / b * b : (pixels + b - 1) / b * b;
    // Surplus pixels can be cropped only while the resolution is unchanged. A narrower line cannot
    // be cropped to the requested width, so it is marked for resizing instead.
    if (m_byResize == 0) {
        if (p < d.PixelNum)
            m_byResize = 1;
        else if (m_Traits.leftCropOnFeeder && d.ScanMethod != 0)
            m_dwLeftCrop += p - d.PixelNum;
        else
            m_dwRightCrop += p - d.PixelNum;
    }
    // An open length stays open (the stages then scale by the ratio).
    if (m_dwDeviceLineCount != kOpenLength)
        m_dwDeviceLineCount = d.YRes * m_dwRequestedLength / kWindowBase;
    // The crop above needs the old PixelNum, so it is replaced only now; the byte count uses the
    // depth the earlier steps left.
    d.PixelNum = p;
    d.BytesPerLine = p * d.BitsPerPixel / 8;
}
