/*
 * Packs a scan window into the byte block sent to the document scanner: an 8-byte header, then a
 * descriptor with multi-byte values high byte first. buildDocScannerWindow converts positions and
 * sizes from pixels to 1/1200 inch, and takes the line size from docScannerBytesPerLine, so both
 * must read ImageMode alike.
 */
#include "protocol/doc_scanner_window.h"

namespace ksmfp {

namespace {

constexpr std::size_t kHeader = 8;
constexpr std::uint16_t kDescriptorLength = 76;

// Keeps only the low `bytes` bytes of v: 0x1234 in 2 bytes becomes 12 34.
void be(std::uint8_t* p, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * (bytes - 1 - i)));
}

// Pixels or lines at `res` dpi in 1/1200 inch; no resolution, no length.
std::uint64_t in1200(std::uint64_t value, std::uint64_t res) { return res ? value * 1200 / res : 0; }

struct Composition {
    std::uint8_t composition, bits;
};

// Modes other than 0 and 5 are treated as 8-bit single-channel, matching the last case of
// docScannerBytesPerLine.
Composition compositionOf(std::uint16_t mode) {
    if (mode == 0) return {0, 1};
    if (mode == 5) return {5, 8};
    return {2, 8};
}

}  // namespace

std::uint64_t docScannerBytesPerLine(const KSMFP_ScanWindow& w) {
    // Eight pixels to a byte, whole bytes only: a width of 2550 gives 318.
    if (w.ImageMode == 0) return w.Width / 8;
    if (w.ImageMode == 5) return 3ull * w.Width;
    return w.Width;
}

std::array<std::uint8_t, kDocWindowBlockSize> buildDocScannerWindow(const KSMFP_ScanWindow& w) {
    // Starts zeroed, so bytes not set below go out as 0.
    std::array<std::uint8_t, kDocWindowBlockSize> block {};
    be(&block[6], kDescriptorLength, 2);
    // Offsets from here on count from the descriptor, so d[24] is block[32].
    std::uint8_t* d = block.data() + kHeader;
    be(d + 2, w.XRes, 2);
    be(d + 4, w.YRes, 2);
    be(d + 8, in1200(w.XStart, w.XRes), 4);
    be(d + 12, in1200(w.YStart, w.YRes), 4);
    // 2550 pixels at 300 dpi become 2550 * 1200 / 300 = 10200.
    be(d + 16, in1200(w.Width, w.XRes), 4);
    be(d + 20, in1200(w.Length, w.YRes), 4);
    d[24] = d[25] = d[26] = 128;
    Composition c = compositionOf(w.ImageMode);
    d[27] = c.composition;
    d[28] = c.bits;
    d[32] = 3;
    be(d + 38, w.MaxPaperLength & 0xFFFF, 2);
    d[44] = 255;
    d[45] = 0x22;
    d[46] = static_cast<std::uint8_t>((w.ImageSource >= 1 && w.ImageSource <= 3 ? 0xC0 : 0x40) |
                                      (w.ImageMode == 5 ? 0x20 : 0));
    d[47] = 255;
    d[48] = 0;
    const std::uint64_t bpl = docScannerBytesPerLine(w);
    // The count is split: the low 16 bits go here and the next 8 into byte 64. 70000, or 0x011170,
    // is stored as 11 70 and 01. The line count below is split the same way into 52 and 65.
    be(d + 50, bpl & 0xFFFF, 2);
    d[64] = static_cast<std::uint8_t>(bpl >> 16);
    // Source 3 announces twice the lines of the window, doubled in 64 bits so that it cannot wrap.
    const std::uint64_t lines = w.ImageSource == 3 ? 2ull * w.Length : w.Length;
    be(d + 52, lines & 0xFFFF, 2);
    d[65] = static_cast<std::uint8_t>(lines >> 16);
    be(d + 56, 100, 2);
    be(d + 58, 100, 2);
    be(d + 60, 100, 2);
    std::uint8_t flags = 0;
    if (w.ImageSource == 2) flags |= 0x08;
    // Needs both a paper length limit and capability bit 1 clear.
    if (w.MaxPaperLength != 0 && !(w.ADFCapability & 2)) flags |= 0x40;
    if (w.ADFCapability & 4) flags |= 0x04;
    d[62] = flags;
    d[67] = w.PagesPerJob;
    return block;
}

}  // namespace ksmfp
