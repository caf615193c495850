// CKG10::SetScanParameter: the caller's scan request becomes the device
// window of the next job, and the driver decides whether it converts the
// device's lines itself (lineart and halftone without a device mode,
// resolutions the device does not offer).
#include <cmath>
#include <cstring>
#include <limits>

#include "convert/resolution_lookup.h"
#include "base/ksmfp_codes.h"
#include "device/ckg10.h"
#include "device/ckg10_run_locked.h"
#include "device/device_info_tags.h"
#include "device/record_dumps.h"
#include "device/tag_lookup.h"
#include "interface/exported_data.h"
#include "os/debug.h"

namespace {

using namespace ksmfp::info;

// Values of the request's ScanMode. They differ from the window's ImageMode values below: grey is
// 2 here and 4 or less there, so the two are never copied across.
enum ScanMode : BYTE { kLineart = 0, kHalftone = 1, kGrey = 2, kColour = 4 };
enum ImageMode : std::uint16_t { kModeBlackWhite = 0, kModeTrueGrey = 4, kModeColour = 5 };

constexpr std::uint32_t kTrueGreyCapability = 0x10;
constexpr std::uint32_t kBatchScanCapability = 0x80000;
constexpr std::uint32_t kAdfBit2Capability = 0x1000000;
constexpr std::uint8_t kAbilityFeeder = 0x40;
constexpr std::uint32_t kXYDifferBit = 1;  // SUPPORT_XY_DIFFERENCE_BIT
constexpr WORD kExt600x300 = 0x20;
constexpr WORD kExtAdfOptions = 0x8000;
constexpr WORD kExtNoBit1 = 0x400;
constexpr WORD kExtBit2 = 0x1000;
constexpr std::uint16_t kFeederFloorRes = 300;
// A device line larger than this leaves no room for a line pair in the
// driver buffer.
constexpr std::uint64_t kLargestDeviceLine = 0x80000;

// ScanMethod of the request -> ImageSource of the window.
struct SourceRow {
    BYTE method;
    std::uint16_t source;
    bool interlaced;
};
// Matched by method, not by position: methods 4 and 5 map to sources 3 and 2. A method without a
// row makes chooseSource refuse the request.
constexpr SourceRow kSources[] = {{0, 0, false}, {1, 1, false}, {4, 3, true}, {5, 2, false}};

// Throws and does not return, so callers need no else branch after it. A longer reason is cut to
// fit the 128-byte text.
[[noreturn]] void reject(std::uint32_t code, const char* why) {
    char text[128];
    std::snprintf(text, sizeof text, "at CKG10::SetScanParameter()\n%s", why);
    KSMFP_THROW(code, text);
}

// Takes the value in 64 bits so that a product too large for the window's field is refused here
// instead of wrapping.
std::uint32_t fitsWindow(std::uint64_t v, const char* what) {
    if (v > std::numeric_limits<std::uint32_t>::max()) reject(ksmfp::kParameterRejected, what);
    return static_cast<std::uint32_t>(v);
}

}  // namespace

// Lets the request go on only if the light status is neither 0 nor 2. A light that is off is
// switched on first, yet the call still fails with the warming-up code, so the caller has to send
// the request again.
void CKG10::checkLight() {
    std::uint8_t light = 0;
    m_pKSMFP_Driver->ReadLightStatus(&light);
    if (light == 0) {
        m_pKSMFP_Driver->SendLightControl(1);
        KSMFP_THROW(ksmfp::kDeviceWarmingUp, "at CKG10::SetScanParameter()\nlight was off");
    }
    if (light == 2) KSMFP_THROW(ksmfp::kDeviceWarmingUp, "at CKG10::SetScanParameter()\nwarming up");
}

// Runs before the other choosers, since fillGeometry picks the pixel bound and bits per pixel from
// ImageMode. channelStep stays true where the device delivers a single grey channel, and
// ColorFilter then names that channel. Native lineart and colour set their mode directly and skip
// it.
void CKG10::chooseImageMode(LPSCANPARAMETER p, KSMFP_ScanWindow& w) {
    bool channelStep = true;
    switch (p->ScanMode) {
        case kLineart:
        case kHalftone: {
            if (p->BitsPerPixel != 1) reject(ksmfp::kParameterCheckError, "black and white needs 1 bit per pixel");
            if (p->PixelNum < 8) reject(ksmfp::kParameterRejected, "black and white needs 8 pixels or more");
            if (p->ScanMode == kHalftone) {
                // Written into the caller's own structure, so the copy kept in m_ScanParameter
                // later also holds 1.
                if (p->HTPatternNo == 0) p->HTPatternNo = 1;
                // Patterns count from 1 and wrap after 16: pattern 1 gives index 0, 16 gives 15
                // and 17 gives 0 again.
                gHalftoneIndex = (p->HTPatternNo - 1u) & 15u;
                m_bConvert = 1;
                break;
            }
            std::vector<std::uint64_t> modes;
            bool deviceLineart = false;
            // Without a mode list in the tag stream deviceLineart stays false, and the driver
            // makes the lineart from grey lines.
            if (ksmfp::loadList(m_pKSMFP_TagStream.get(), kScanMode, modes))
                for (std::uint64_t m : modes) deviceLineart |= (m == 0);
            if (deviceLineart) {
                w.ImageMode = kModeBlackWhite;
                channelStep = false;
            } else {
                m_bConvert = 1;
            }
            break;
        }
        case kGrey:
            if (p->BitsPerPixel != 8) reject(ksmfp::kParameterRejected, "grey needs 8 bits per pixel");
            break;
        case kColour:
            if (p->BitsPerPixel != 24) reject(ksmfp::kParameterRejected, "colour needs 24 bits per pixel");
            w.ImageMode = kModeColour;
            channelStep = false;
            break;
        default: reject(ksmfp::kParameterRejected, "unknown ScanMode");
    }
    if (!channelStep) return;
    switch (p->ColorFilter) {
        // Without true grey the unfiltered request falls back to mode 2, the same mode that
        // ColorFilter 2 selects.
        case 0: w.ImageMode = (m_ScannerAbilityEx.ScannerCapability & kTrueGreyCapability) ? kModeTrueGrey : 2; break;
        case 1:
        case 2:
        case 3: w.ImageMode = p->ColorFilter; break;
        default: reject(ksmfp::kParameterRejected, "unknown ColorFilter");
    }
}

// Sets the window's resolution and raises m_bConvert wherever it may differ from the requested
// one. It never clears the flag, because chooseImageMode may already have set it.
void CKG10::chooseResolution(const SCANPARAMETER& p, KSMFP_ScanWindow& w) {
    std::vector<std::uint64_t> xs = ksmfp::requireList(m_pKSMFP_TagStream.get(), kXResolution);
    std::vector<std::uint64_t> ys = ksmfp::requireList(m_pKSMFP_TagStream.get(), kYResolution);
    const bool differ = m_pKSMFP_BitStream && m_pKSMFP_BitStream->CheckBit(kXYDifferBit);
    const auto xn = static_cast<std::uint32_t>(xs.size());
    const auto yn = static_cast<std::uint32_t>(ys.size());
    // The request stays at 600 x 600 while the device scans half the lines. For 6600 requested
    // lines the window gets 3300, and SetScanParameter then computes a line rate of 128, half a
    // source line per target line.
    if ((p.ExtScanParam & kExt600x300) && p.XRes == 600 && p.YRes == 600) {
        KSMFP_LOG("pParameter->ExtScanParam & 0x20");
        if (!FindXResYRes(600, 300, xs.data(), xn, ys.data(), yn, differ))
            reject(ksmfp::kParameterRejected, "600 x 300 not offered");
        w.XRes = 600;
        w.YRes = 300;
        m_bConvert = 1;
    } else {
        KSMFP_LOG("dwAllYResN=%d", static_cast<int>(yn));
        if (FindXResYRes(p.XRes, p.YRes, xs.data(), xn, ys.data(), yn, differ)) {
            w.XRes = p.XRes;
            w.YRes = p.YRes;
        } else {
            KSMFP_LOG("FindClosedXResYRes");
            FindClosedXResYRes(&w.XRes, &w.YRes, p.XRes, p.YRes, xs.data(), xn, ys.data(), yn, differ);
            m_bConvert = 1;
        }
        // Applied after the lookup, so it overrides even a resolution the device offers. Both axes
        // must be below 300: 200 x 200 becomes 300 x 300, while 200 x 400 keeps the result of the
        // lookup.
        if (p.XRes < kFeederFloorRes && p.YRes < kFeederFloorRes && p.ScanMethod == 1) {
            w.XRes = w.YRes = kFeederFloorRes;
            m_bConvert = 1;
        }
    }
    // The window starts zeroed, so a zero here means the search for the closest resolution found
    // nothing.
    if (w.XRes == 0 || w.YRes == 0) KSMFP_THROW(ksmfp::kUnknownError, "at CKG10::SetScanParameter()\nno resolution offered");
    KSMFP_LOG("  pParameter->ExtScanParam & 0x20=%d", p.ExtScanParam & kExt600x300);
    for (int i = 0; i < 2; ++i) {
        KSMFP_LOG("  pParameter->XRes=%u", static_cast<unsigned>(p.XRes));
        KSMFP_LOG("  pParameter->YRes=%u", static_cast<unsigned>(p.YRes));
        KSMFP_LOG("  ScanWindow.XRes=%u", static_cast<unsigned>(w.XRes));
        KSMFP_LOG("  ScanWindow.YRes=%u", static_cast<unsigned>(w.YRes));
    }
}

// Needs ImageMode, XRes, YRes and the final m_bConvert, so it must follow both earlier choosers.
// Left and Top count in kBaseResolution units, whereas PixelNum and LineNum count in the request's
// own resolution: 2550 pixels at 300 become 5100 in a 600 window. The products are formed in 64
// bits.
void CKG10::fillGeometry(const SCANPARAMETER& p, KSMFP_ScanWindow& w) {
    const std::uint64_t xw = w.XRes, yw = w.YRes;
    w.XStart = fitsWindow(std::uint64_t(p.Left) * xw / kBaseResolution, "XStart");
    w.YStart = fitsWindow(std::uint64_t(p.Top) * yw / kBaseResolution, "YStart");
    std::uint64_t width = xw * p.PixelNum / p.XRes;
    KSMFP_LOG("  ScanWindow.Width(%d)  = pParameter->PixelNum(%d) * ScanWindow.XRes(%d) / pParameter->XRes(%d)",
              static_cast<int>(width), p.PixelNum, w.XRes, p.XRes);
    std::uint64_t length = yw * p.LineNum / p.YRes;

    std::uint64_t bound = 1;
    std::uint32_t boundTag = w.ImageMode == kModeBlackWhite ? kLineartPixelBound
                             : w.ImageMode == kModeColour   ? kColorPixelBound
                                                            : kGrayPixelBound;
    // Used when the device states no bound. Lineart packs eight pixels into a byte, so its lines
    // have to end on a full byte.
    std::uint64_t fallback = w.ImageMode == kModeBlackWhite ? 8 : 1;
    if (!ksmfp::loadFirst(m_pKSMFP_TagStream.get(), boundTag, bound)) bound = fallback;
    if (bound == 0) bound = 1;  // a bound of 0 rounds nothing
    // Without conversion the width equals PixelNum up to here, so a remainder means the rounding
    // below adds pixels the caller did not ask for.
    m_bDiscardPixel = (!m_bConvert && p.PixelNum % bound != 0) ? 1 : 0;
    // Rounds up to the next multiple: with a bound of 8, 1275 becomes 1280 and 1280 stays as it
    // is.
    width = (width + bound - 1) / bound * bound;
    KSMFP_LOG("  ScanWindow.Width(%d), byPixelBoundaryValue(%d) ", static_cast<int>(width), static_cast<int>(bound));
    // Scaling down can reach zero although the request was not empty: one line at 600 in a 300
    // window gives 300 * 1 / 600 = 0.
    if (width == 0 || length == 0) reject(ksmfp::kParameterRejected, "empty window");
    std::uint64_t bits = w.ImageMode == kModeBlackWhite ? 1 : w.ImageMode == kModeColour ? 24 : 8;
    // Checked on the rounded width, in bytes. For colour, at three bytes a pixel, the limit of
    // 524288 bytes allows at most 174762 pixels.
    if (width * bits / 8 == 0 || width * bits / 8 > kLargestDeviceLine) reject(ksmfp::kParameterRejected, "line size");
    w.Width = fitsWindow(width, "Width");
    w.Length = fitsWindow(length, "Length");
    // The paper length counts in 1/1200 inch: 13200 at 300 lines per inch gives 3300 lines. Zero
    // leaves MaxPaperLength at 0.
    if (p.wPaperLength != 0)
        w.MaxPaperLength = static_cast<std::uint32_t>(static_cast<double>(p.wPaperLength) / 1200.0 * double(yw));
}

void CKG10::chooseSource(const SCANPARAMETER& p, KSMFP_ScanWindow& w) {
    m_bInterlaceDuplex = 0;
    const SourceRow* row = nullptr;
    for (const SourceRow& r : kSources)
        if (r.method == p.ScanMethod) row = &r;
    if (!row) reject(ksmfp::kParameterRejected, "unknown ScanMethod");
    w.ImageSource = row->source;
    m_bInterlaceDuplex = row->interlaced ? 1 : 0;
    // Depends on what the device has, not on the ScanMethod of this request.
    if (m_ScannerAbility.ScanMethod & kAbilityFeeder) {
        const std::uint32_t cap2 = m_ScannerAbilityEx.ScannerCapability2;
        if ((cap2 & kBatchScanCapability) && p.EnableBatchScan == 1) w.ADFCapability |= 1;
        KSMFP_LOG("  ScanWindow.ADFCapability=%d", w.ADFCapability);
        if (p.ExtScanParam & kExtAdfOptions) {
            // This request bit works in reverse: setting it keeps bit 2 out. With the capability
            // present, an ExtScanParam of 0x9000 adds 2 and 4, while 0x9400 adds only 4.
            if (!(p.ExtScanParam & kExtNoBit1)) w.ADFCapability |= 2;
            if ((p.ExtScanParam & kExtBit2) && (cap2 & kAdfBit2Capability)) w.ADFCapability |= 4;
        }
    }
}

// Checks the request, then fills a local window in a fixed order: mode, resolution, geometry,
// source. The stored window and request are replaced only once every step has passed, because each
// refusal leaves by an exception. The conversion, discard and duplex flags are members written
// along the way.
BOOL CKG10::SetScanParameter(LPSCANPARAMETER pParameter) {
    // During a job the request is not even looked at: the call reports success and the running job
    // keeps its window.
    if (m_bJobStarted) {
        KSMFP_LOG("  ret<true> -- In m_bJobStarted state");
        return TRUE;
    }
    m_bCancelledJobEnding = 0;  // a new job is set up
    BOOL ret = runLocked(OnSuccess::StoreErrors, [&] {
        if (!pParameter) reject(ksmfp::kParameterRejected, "no request");
        ksmfp::DumpSCANPARAMETER(pParameter);
        // Has to come before the choosers, which only ever set the flag; a value left from the
        // previous request would force a conversion.
        m_bConvert = 0;
        // XRes, YRes and LineNum are divisors further down, so zeros must be stopped here.
        if (pParameter->PixelNum == 0 || pParameter->LineNum == 0 || pParameter->XRes == 0 || pParameter->YRes == 0)
            reject(ksmfp::kParameterRejected, "empty request");
        checkLight();
        KSMFP_ScanWindow w {};
        chooseImageMode(pParameter, w);
        chooseResolution(*pParameter, w);
        // The driver's conversions start from grey or colour lines; the
        // device's packed lineart cannot be scaled, so a lineart window at
        // another resolution than the request's would fail at every read.
        if (w.ImageMode == kModeBlackWhite && m_bConvert)
            reject(ksmfp::kParameterRejected, "device lineart at another resolution than asked");
        fillGeometry(*pParameter, w);
        chooseSource(*pParameter, w);
        w.CompressType = 0;
        w.PagesPerJob = pParameter->byTotalpages;
        m_KSMFP_ScanWindow = w;
        std::memcpy(&m_ScanParameter, pParameter, sizeof m_ScanParameter);
        if (m_bConvert) {
            // Source pixels and lines per target pixel and line: each axis by its own ratio.
            // Across, the ratio of the resolutions: the window's width is rounded up to
            // the pixel bound, and a rate taken from it would squeeze the page and pull
            // in device pixels from beyond the requested area's right edge.
            double ry = double(w.Length) / double(pParameter->LineNum);
            // Rates are fixed point with 256 standing for one source line or pixel per target one.
            m_lYRate = static_cast<std::int64_t>(ry * 256.0);
            // For a request at 200 scanned at 300 this gives 300 * 256 / 200 = 384, or one and a
            // half source pixels per target pixel.
            m_lXRate = std::int64_t(w.XRes) * 256 / pParameter->XRes;
        }
        ksmfp::DumpKSMFP_ScanWindow(&m_KSMFP_ScanWindow);
    });
    KSMFP_LOG("ret<%s>", ret ? "true" : "false");
    return ret;
}
