// The job-start transform of the model base: the device request starts as
// the application's request, gets its background lines corrected and its
// pixels and lines aligned to the device's boundaries; then the stage lists
// that undo the differences are built.
#include <cstring>

#include "log/driver_log.h"
#include "model/scanner.h"

namespace {

constexpr uint32_t kOpenLength = 0xFFFFFFFF;
constexpr uint8_t kMaxBackgroundLines = 100;
constexpr uint32_t kWindowBase = 300;

// Background lines the device gives by default, by transfer format.
uint8_t DefaultBackgroundLines(uint32_t scanMode)
{
    const uint32_t high = scanMode >> 24;
    if (high == 1 || high == 2)
        return 2;  // YCC transfers
    if (high >= 3 && high <= 7)
        return 0;  // compressed transfers carry none
    return 1;
}

// A length of the request, in 1/base inch, in the window's 1/300 inch;
// rounded up where a length must stay beyond another (the feed-length check
// beyond the page).
uint32_t InWindowUnits(uint32_t value, uint32_t base, bool up = false)
{
    if (value == kOpenLength)
        return value;
    const uint64_t v = (uint64_t(value) * kWindowBase + (up ? base - 1 : 0)) / base;
    return v > 0xFFFFFFFEu ? 0xFFFFFFFEu : uint32_t(v);
}

}  // namespace

void CScanner::TransformScanParameter(void* deviceRecord)
{
    InitializeNewScanParameter();
    InitializeImageVariables(deviceRecord);
    InitializeBackgroundVariables(deviceRecord);
}

void CScanner::StartDeviceParameters()
{
    std::memcpy(static_cast<void*>(&m_NewScanParameter), &m_APScanParameter, sizeof(m_NewScanParameter));
    // The request gives its lengths in its base resolution (the device's),
    // the window always in 1/300 inch: restate them once here, so that
    // everything after computes and sends 1/300 inch.
    SCANPARAMETER_UNION& d = m_NewScanParameter;
    const uint32_t base = d.BaseRes;
    if (base != 0 && base != kWindowBase) {
        d.Left = InWindowUnits(d.Left, base);
        d.Top = InWindowUnits(d.Top, base);
        d.Width = InWindowUnits(d.Width, base);
        d.Length = InWindowUnits(d.Length, base);
        if (d.DetectFeedLength != 0)
            d.DetectFeedLength = InWindowUnits(d.DetectFeedLength, base, true);
        d.BaseRes = kWindowBase;
    }
    m_dwDeviceLineCount = m_NewScanParameter.LineNum;
    m_dwRequestedLength = m_NewScanParameter.Length;
    m_dwAddedLines = 0;
    m_dwLeftCrop = 0;
    m_dwRightCrop = 0;
}

void CScanner::CorrectBackgroundLines()
{
    if (!GetFeature(KS_FEATURE_BACKGROUND_LINE_CORRECTION))
        return;
    uint8_t& lines = m_NewScanParameter.byBackgroundLines;
    if (lines == 0) {
        lines = DefaultBackgroundLines(m_NewScanParameter.ScanMode);
        DbgPrintf(1, "Reset Background Line to %d", lines);
    } else if (lines > kMaxBackgroundLines) {
        lines = kMaxBackgroundLines;
        DbgPrintf(1, "Reset Background Line to %d", lines);
    }
}

void CScanner::AlignDeviceLines()
{
    // An open length stays open: aligning it would wrap it to a small count.
    if (m_dwDeviceLineCount == kOpenLength)
        return;
    const uint32_t lb = uint32_t(GetLineBoundary());
    const uint32_t rest = lb != 0 ? m_dwDeviceLineCount % lb : 0;
    if (rest == 0)
        return;
    m_dwAddedLines += lb - rest;
    m_dwDeviceLineCount += lb - rest;
}

void CScanner::StoreAlignedLines()
{
    SCANPARAMETER_UNION& d = m_NewScanParameter;
    if (d.LineNum == kOpenLength && d.Length == kOpenLength)
        return;
    d.LineNum = m_dwDeviceLineCount;
    d.Length = m_dwRequestedLength;
}

void CScanner::InitializeNewScanParameter()
{
    StartDeviceParameters();
    CorrectBackgroundLines();
    SCANPARAMETER_UNION& d = m_NewScanParameter;
    const uint32_t mode = d.ScanMode & KS_SCANMODE_MODE_MASK;
    if (GetFeature(KS_FEATURE_FIXED_PIXEL_BOUNDS) && mode <= KS_SCANMODE_ULTRAVIOLET) {
        const uint32_t b = uint32_t(PixelBoundaryForMode(mode, d.BitsPerPixel));
        if (d.PixelNum % b != 0) {
            const uint32_t pixels = d.XRes * d.Width / kWindowBase;
            d.PixelNum = (pixels + b - 1) / b * b;
            d.BytesPerLine = d.PixelNum * d.BitsPerPixel / 8;
        }
    }
    AlignDeviceLines();
    StoreAlignedLines();
}

void CScanner::InitializeImageVariables(void* deviceRecord)
{
    BuildMainStageList(deviceRecord);
}

void CScanner::InitializeBackgroundVariables(void* deviceRecord)
{
    BuildBackgroundStageList(deviceRecord);
}
