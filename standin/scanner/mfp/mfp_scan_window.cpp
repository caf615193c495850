/*
 * Decodes the scan window bytes and decides whether the device takes the window. parseWindow only
 * copies fields and never refuses; checkWindow then compares them with the values and limits in
 * the device information, so changing that information changes what is accepted. The first failed
 * check ends the work and supplies the refusal text.
 */
#include "mfp_scan_window.h"

#include <algorithm>

#include "device_information.h"
#include "le_bytes.h"

namespace emu::mfp {
namespace {

// Walks the record's data as an array of little-endian elements of its type. A missing tag or an
// element size of 0 counts as not offered, and a trailing partial element is skipped.
bool listed(const TagStream& info, uint32_t tag, uint64_t value) {
    const TagRecord* r = info.find(tag);
    if (r == nullptr) return false;
    const size_t width = elementSize(r->type);
    if (width == 0) return false;
    for (size_t off = 0; off + width <= r->data.size(); off += width)
        if (getLe(r->data.data() + off, width) == value) return true;
    return false;
}

uint64_t infoNumber(const TagStream& info, uint32_t tag, uint64_t fallback) {
    return info.numberOf(tag).value_or(fallback);
}

}  // namespace

// d must point to kWindowSize readable bytes; no length is passed in.
ScanWindow parseWindow(const uint8_t* d) {
    ScanWindow w;
    w.xRes = getLe16(d + 0);
    w.yRes = getLe16(d + 2);
    w.xStart = getLe32(d + 4);
    w.yStart = getLe32(d + 8);
    w.width = getLe32(d + 12);
    w.length = getLe32(d + 16);
    w.maxPaperLength = getLe32(d + 20);
    w.source = getLe16(d + 24);
    w.mode = getLe16(d + 26);
    w.adfCapability = getLe16(d + 28);
    w.compressType = d[30];
    w.pagesPerJob = d[31];
    // Bytes 32 to 63; the result is only recorded, and checkWindow does not refuse on it.
    w.reservedZero = std::all_of(d + 32, d + kWindowSize, [](uint8_t b) { return b == 0; });
    return w;
}

std::string checkWindow(const ScanWindow& w, const TagStream& info) {
    using namespace infotag;
    if (!listed(info, XResolutions, w.xRes)) return "X resolution " + std::to_string(w.xRes) + " not offered";
    if (!listed(info, YResolutions, w.yRes)) return "Y resolution " + std::to_string(w.yRes) + " not offered";
    if (!listed(info, Sources, w.source)) return "image source " + std::to_string(w.source) + " not offered";
    if (!listed(info, Modes, w.mode)) return "image mode " + std::to_string(w.mode) + " not offered";
    if (w.compressType != 0) return "compression " + std::to_string(w.compressType) + " not offered";
    if (w.width == 0 || w.length == 0) return "empty window";
    const uint32_t boundTag = w.mode == imagemode::Lineart ? LineartPixelBound
                              : w.mode == imagemode::Colour ? ColourPixelBound
                                                            : GreyPixelBound;
    // At least 1, since a bound of 0 would divide by zero in the next line.
    const uint64_t bound = std::max<uint64_t>(1, infoNumber(info, boundTag, 1));
    if (w.width % bound != 0)
        return "width " + std::to_string(w.width) + " not a multiple of the pixel bound " + std::to_string(bound);
    // Sizes are 1/300 inch; the host rounds the width up to the pixel
    // bound, so one bound of slack past the edge is still the whole width.
    // A feeder window may also reach into the overscan the device offers
    // (1/300 inch at each edge), which the host adds when it crops.
    const uint64_t sideOverscan =
        w.isFeeder() ? infoNumber(info, OverscanLeft, 0) + infoNumber(info, OverscanRight, 0) : 0;
    const uint64_t endOverscan =
        w.isFeeder() ? infoNumber(info, OverscanHead, 0) + infoNumber(info, OverscanTail, 0) : 0;
    // Limit in pixels at xRes: an offered width of 2550 with no overscan gives 2550 * 600 / 300 =
    // 5100 at 600 dpi. A missing width tag counts as 0.
    const uint64_t maxWidth =
        (infoNumber(info, w.isFeeder() ? AdfWidth : FlatbedWidth, 0) + sideOverscan) * w.xRes / 300;
    // Added at 64 bits, as a large xStart plus width could wrap at 32 bits and pass.
    if (uint64_t{w.xStart} + w.width > maxWidth + bound)
        return "window right edge " + std::to_string(uint64_t{w.xStart} + w.width) + " beyond " +
               std::to_string(maxWidth);
    const uint64_t maxLength =
        (infoNumber(info, w.isFeeder() ? AdfLength : FlatbedLength, 0) + endOverscan) * w.yRes / 300;
    // The slack is yRes lines, one inch: at 300 dpi a limit of 3508 accepts an end at 3808.
    if (uint64_t{w.yStart} + w.length > maxLength + w.yRes)
        return "window bottom edge " + std::to_string(uint64_t{w.yStart} + w.length) + " beyond " +
               std::to_string(maxLength);
    return {};
}

}  // namespace emu::mfp
