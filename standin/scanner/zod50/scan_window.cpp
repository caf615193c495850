/*
 * Decodes a 96-byte window block into fields and decides whether it fits what the inquiry profile
 * offers. parseWindow checks only the block's size and header; checkWindow then compares the
 * values with the profile and returns the first objection as text, or an empty string when it has
 * none. Areas from the profile are converted from its base units to 1/300 inch before they meet
 * the window's values. The order of the checks matters, since a later division relies on an
 * earlier check having refused a zero pixel count.
 */
#include "zod50/scan_window.h"

#include <algorithm>

#include "zod50/be_bytes.h"

namespace emu::zod {

PixelKind ScanWindow::kind() const {
    switch (imageType) {
        case 0x001: return PixelKind::LineArt;
        case 0x002: return PixelKind::Halftone;
        case 0x004: return PixelKind::Diffusion;
        case 0x010: return PixelKind::Grey8;
        case 0x080: return PixelKind::Colour24;
        default: return PixelKind::Unsupported;
    }
}

Transfer ScanWindow::transfer() const {
    if (format == 0) return Transfer::Raw;
    if (format == 3 || format == 4) return Transfer::Jpeg;
    return Transfer::Other;
}

unsigned ScanWindow::bitsPerPixel() const {
    switch (kind()) {
        case PixelKind::Grey8: return 8;
        case PixelKind::Colour24: return 24;
        case PixelKind::Unsupported: return 0;
        default: return 1;
    }
}

bool parseWindow(const uint8_t* d, size_t len, ScanWindow* w, std::string* reason) {
    if (len != ScanWindow::kSize) {
        *reason = "window of " + std::to_string(len) + " bytes, expected 96";
        return false;
    }
    if (d[2] != 2 || be16(d + 3) != ScanWindow::kSize) {
        *reason = "window header is not version 2 with length 96";
        return false;
    }
    w->baseResolution = be16(d + 5);
    w->left = be32(d + 7);
    w->top = be32(d + 11);
    w->width = be32(d + 15);
    w->length = be32(d + 19);
    w->xRes = be16(d + 23);
    w->yRes = be16(d + 25);
    w->pixelNum = be32(d + 27);
    w->lineNum = be32(d + 31);
    w->bytesPerLine = be32(d + 35);
    w->imageType = be32(d + 39);
    w->scanMethod = be16(d + 43);
    w->format = d[45];
    w->subFormat = d[46];
    w->compression = d[47];
    // Stored with an offset of 128: byte 0 means -128, 128 means 0 and 255 means 127.
    w->contrast = int(d[50]) - 128;
    w->brightness = int(d[51]) - 128;
    w->colourFilter = uint8_t((d[55] >> 1) & 0x0F);
    w->invert = (d[55] & 1) != 0;
    w->threshold = d[56];
    w->jobSheets = be16(d + 57);
    w->backgroundLines = d[59];
    w->extraLength = be16(d + 60);
    w->ultrasonic = (d[62] & 0x10) != 0;
    w->multifeedReaction = uint8_t((d[62] >> 2) & 3);
    w->longPaper = (d[63] & 0x10) != 0;
    return true;
}

std::string checkWindow(const ScanWindow& w, const InquiryProfile& p) {
    if (w.baseResolution != 300) return "base resolution " + std::to_string(w.baseResolution) + " is not 300";
    if (w.kind() == PixelKind::Unsupported) return "image type " + std::to_string(w.imageType) + " not offered";
    uint32_t types = p.imageTypes();
    static const struct {
        PixelKind kind;
        uint32_t bit;
    } kTypeBits[] = {{PixelKind::LineArt, 0x1}, {PixelKind::Halftone, 0x2}, {PixelKind::Diffusion, 0x4},
                     {PixelKind::Grey8, 0x10}, {PixelKind::Colour24, 0x80}};
    for (const auto& t : kTypeBits)
        if (t.kind == w.kind() && !(types & t.bit)) return "image type not in the inquiry's image types";
    if (w.transfer() == Transfer::Other) return "transfer format " + std::to_string(w.format) + " not offered";
    // JPEG has offer bits of its own, so JPEG colour needs both 0x80 and 0x1000 in the image
    // types.
    if (w.transfer() == Transfer::Jpeg) {
        bool colour = w.kind() == PixelKind::Colour24;
        bool grey = w.kind() == PixelKind::Grey8;
        if (colour && !(types & 0x1000)) return "JPEG colour not offered";
        if (grey && !(types & 0x10000)) return "JPEG grey not offered";
        if (!colour && !grey) return "JPEG needs grey 8 or colour 24";
        if (colour && (w.subFormat < 1 || w.subFormat > 3)) return "JPEG colour sub-format out of range";
        if (grey && w.subFormat != 4) return "JPEG grey sub-format is not 4";
    }
    bool feeder = w.scanMethod == 1 || w.scanMethod == 4 || w.scanMethod == 5;
    if (!feeder && !w.flatbed()) return "scan method " + std::to_string(w.scanMethod) + " not offered";
    uint16_t minRes = p.minimumResolution();
    uint16_t maxX = p.opticalResolution();
    uint16_t maxY = feeder ? p.feederMotorResolution() : p.flatbedMotorResolution();
    if (w.xRes < minRes || w.xRes > maxX || w.yRes < minRes || w.yRes > maxY) return "resolution out of range";
    // A feeder window may reach past the area (or the long-page length) by
    // the overscan the inquiry offers. Areas are in the inquiry's base
    // units, the window in 1/300 inch.
    if (feeder && w.longPaper && p.longestPage(w.yRes) == 0) return "long paper not offered";
    uint64_t maxWidth = feeder ? p.inWindowUnits(p.feederMaxWidth() + p.feederOverscan(false))
                               : p.inWindowUnits(p.flatbedMaxWidth());
    // feedLimit already answers in 1/300 inch, so only the overscan is converted here.
    uint64_t maxLength = feeder ? feedLimit(w, p) + p.inWindowUnits(p.feederOverscan(true))
                                : p.inWindowUnits(p.flatbedMaxLength());
    // Widened to 64 bits so that a huge left offset cannot wrap the sum back into range.
    if (uint64_t(w.left) + w.width > maxWidth) return "window wider than the scan area";
    if (w.width == 0 || w.pixelNum == 0) return "empty window";
    if (w.lineNum != ScanWindow::kUnknownLength && w.lineNum == 0) return "no lines";
    // With an unknown length, lines is 0 and passes the line-count check; the window's length is
    // not tested either, and the memory bound below assumes the longest side instead.
    uint64_t lines = w.lineNum == ScanWindow::kUnknownLength ? 0 : w.lineNum;
    if (w.lineNum != ScanWindow::kUnknownLength && uint64_t(w.top) + w.length > maxLength)
        return "window longer than the scan area";
    // Rounds up and allows one line more: 3300 units at 200 dpi hold 2200 lines, so 2201 pass and
    // 2202 do not.
    if (lines > (maxLength * w.yRes + 299) / 300 + 1) return "more lines than the scan area holds";
    // The pixels asked for must fit the area at that resolution.
    uint64_t areaPixels = (uint64_t(w.width) * w.xRes + 299) / 300;
    if (w.pixelNum > areaPixels + 1) return "more pixels per line than the window holds";
    uint8_t bound = p.pixelBoundary(w.bitsPerPixel() == 1 ? 0 : w.bitsPerPixel() == 8 ? 1 : 2);
    // A boundary of 0 or 1 sets no limit, and testing for it first keeps the remainder from
    // dividing by 0.
    if (bound > 1 && w.pixelNum % bound != 0) return "pixels per line not a multiple of the pixel boundary";
    // The device renders a side in memory: bound what one window may ask.
    const uint64_t longest = feeder ? feedLimit(w, p) : p.inWindowUnits(p.flatbedMaxLength());
    uint64_t rasterLines = lines ? lines : longest * w.yRes / 300;
    // Allows 512 MiB at three bytes per pixel whatever the image type: 2560 pixels per line permit
    // 69905 lines. Dividing the limit avoids an overflowing product, and pixelNum is known to be
    // non-zero by now.
    if (rasterLines > (512ull << 20) / (3ull * w.pixelNum)) return "window too large for the device memory";
    if (uint64_t(w.pixelNum) * w.bitsPerPixel() / 8 != w.bytesPerLine) return "bytes per line do not match";
    // Needed beside the byte count, which rounds down: 2550 one-bit pixels match 318 bytes there
    // although six pixels are left over.
    if (w.bitsPerPixel() == 1 && w.pixelNum % 8 != 0) return "line-art width not whole bytes";
    return {};
}

// The longest feed in 1/300 inch, or 0 for a method that does not feed. Long paper can only raise
// the limit: a table entry shorter than the normal area, or none, leaves the area in force.
uint64_t feedLimit(const ScanWindow& w, const InquiryProfile& p) {
    if (w.scanMethod != 1 && w.scanMethod != 4 && w.scanMethod != 5) return 0;
    const uint64_t area = p.inWindowUnits(p.feederMaxLength());
    return w.longPaper ? std::max<uint64_t>(area, p.longestPage(w.yRes)) : area;
}

}  // namespace emu::zod
