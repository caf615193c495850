// Builds the 96-byte SET WINDOW data from a device-side request.
#include <cstring>

#include "log/driver_log.h"
#include "model/scanner.h"
#include "model/window_descriptor.h"
#include "registry/scanner_manager.h"
#include "transport/command_block.h"

namespace {

constexpr uint16_t kDuplexMethod = 4;
constexpr uint32_t kDynamicThresholdMode = 3;

// An odd page count is rounded up, so 5 pages become 3 sheets. Other scan methods send the page
// count itself, cut to 16 bits.
uint16_t WindowJobPages(const SCANPARAMETER_UNION& p)
{
    // A duplex job counts sheets, two pages each.
    if (p.ScanMethod == kDuplexMethod && p.JobPages != 0)
        return uint16_t((p.JobPages + 1) / 2);
    return uint16_t(p.JobPages);
}

void PutGeometry(uint8_t* w, const SCANPARAMETER_UNION& p)
{
    PutBe32(&w[KS_WIN_LEFT], p.Left);
    PutBe32(&w[KS_WIN_TOP], p.Top);
    PutBe32(&w[KS_WIN_WIDTH], p.Width);
    PutBe32(&w[KS_WIN_HEIGHT], p.Length);
    PutBe16(&w[KS_WIN_XRES], p.XRes);
    PutBe16(&w[KS_WIN_YRES], p.YRes);
    PutBe32(&w[KS_WIN_PIXELS], p.PixelNum);
    PutBe32(&w[KS_WIN_LINES], p.LineNum);
    // The device is told the bytes its own pixel count makes, whatever the
    // request's line padding is.
    PutBe32(&w[KS_WIN_BYTES_PER_LINE], uint32_t(p.PixelNum * p.BitsPerPixel / 8));
}

void PutTone(uint8_t* w, const SCANPARAMETER_UNION& p)
{
    // Contrast and brightness are signed around zero in the request and travel as unsigned bytes
    // with 128 as the middle, so -20 is sent as 108.
    w[KS_WIN_CONTRAST] = uint8_t(p.Contrast + 128);
    w[KS_WIN_BRIGHTNESS] = uint8_t(p.Brightness + 128);
    w[KS_WIN_DITHER] = p.DitherIndex;
    w[KS_WIN_HIGHLIGHT] = p.Highlight;
    w[KS_WIN_SHADOW] = p.Shadow;
    // Three settings share this byte: speed in bits 7-5, colour filter in bits 4-1 and invert in
    // bit 0. Speed 2, filter 3 and invert on give 0x47. The masks keep an oversized value from
    // spilling into its neighbour.
    w[KS_WIN_SPEED_FILTER_INVERT] =
        uint8_t(((p.SpeedMode & 0x7) << 5) | ((p.ColorFilter & 0xF) << 1) | (p.Invert != 0 ? 1 : 0));
    w[KS_WIN_THRESHOLD] = p.Threshold;
}

void PutFeeder(uint8_t* w, const SCANPARAMETER_UNION& p)
{
    PutBe16(&w[KS_WIN_JOB_PAGES], WindowJobPages(p));
    w[KS_WIN_BACKGROUND_LINES] = p.byBackgroundLines;
    // The window carries only the length beyond the scan length: a detect length of 4200 with a
    // Length of 3300 sends 900. Zero skips the write, and the field keeps the zero from the
    // initial clearing.
    if (p.DetectFeedLength != 0)
        PutBe16(&w[KS_WIN_FEED_LENGTH], uint16_t(p.DetectFeedLength - p.Length));
    WindowFeederBytes(p.ExtParam0, p.CtrlMode, &w[KS_WIN_FEEDER_0]);
    w[KS_WIN_THIN_PAPER] = uint8_t((p.ThinPaperMode & 0x7) << 5);
    PutBe16(&w[KS_WIN_LCD], p.ShowSelectionsLCD);
    w[KS_WIN_ULTRASONIC] = p.UltrasonicSensitivity;
}

}  // namespace

// Expects a valid window pointer; GetWindowDescriptor checks it before calling.
void BuildWindowDescriptor(KS_WindowDataSet_VER2* window, const SCANPARAMETER_UNION& p, uint16_t ctrlId)
{
    uint8_t* w = window->byData;
    // Clearing comes first because the offsets leave gaps, and because a field such as the feed
    // length is written only under a condition. Without it, bytes of an earlier window would be
    // sent again.
    std::memset(w, 0, KS_WINDOW_SIZE);
    PutBe16(&w[KS_WIN_CTRL_ID], ctrlId);
    w[KS_WIN_VERSION] = KS_WINDOW_VERSION;
    PutBe16(&w[KS_WIN_LENGTH], KS_WINDOW_SIZE);
    PutBe16(&w[KS_WIN_BASE_RES], KS_WINDOW_BASE_RESOLUTION);
    PutGeometry(w, p);
    PutBe32(&w[KS_WIN_IMAGE_TYPE], WindowImageType(p.ScanMode, p.BitsPerPixel));
    PutBe16(&w[KS_WIN_SCAN_METHOD], p.ScanMethod);
    WindowTransferFormat(p.ScanMode, p.CtrlMode, p.Compression, &w[KS_WIN_FORMAT], &w[KS_WIN_SUB_FORMAT],
                         &w[KS_WIN_COMPRESSION]);
    PutTone(w, p);
    PutFeeder(w, p);
    // The mode is masked before the comparison, so a mode that also carries transfer bits in its
    // high byte still switches the dynamic threshold on.
    w[KS_WIN_DYNAMIC_THRESHOLD] = (p.ScanMode & KS_SCANMODE_MODE_MASK) == kDynamicThresholdMode ? 1 : 0;
}

// Uses the scanner's own device-side parameters, the same set the stage lists are built from.
void CScanner::GetWindowDescriptor(void* deviceRecord, KS_WindowDataSet_VER2* window)
{
    GetWindowDescriptor(deviceRecord, window, &m_NewScanParameter);
}

// The device record is not used in this overload. With a null window or null parameters nothing is
// written, and the caller gets no return value that tells so.
void CScanner::GetWindowDescriptor(void*, KS_WindowDataSet_VER2* window, const SCANPARAMETER_UNION* parameters)
{
    DbgPrintf(1, "=>CScanner::GetWindowDescriptor");
    if (window != nullptr && parameters != nullptr)
        BuildWindowDescriptor(window, *parameters, CScannerManager::GetCtrlID());
    DbgPrintf(1, "<=CScanner::GetWindowDescriptor");
}
