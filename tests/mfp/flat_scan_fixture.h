// The scanning fixture of the flat-interface tests: requests, the windows
// the driver is expected to send, and whole-page reads through the exports.
#ifndef KSMFP_TEST_FLAT_SCAN_FIXTURE_H
#define KSMFP_TEST_FLAT_SCAN_FIXTURE_H

#include <algorithm>
#include <cstring>
#include <vector>

#include "flat_client.h"
#include "page_stream.h"
#include "scan_reference.h"

namespace ksmfp::test {

constexpr BYTE kFlatbed = 0, kFeeder = 1, kDuplex = 4, kRear = 5;
constexpr BYTE kLineart = 0, kHalftone = 1, kGrey = 2, kColour = 4;

inline SCANPARAMETER request(BYTE method, BYTE mode, WORD res, WORD pixels, WORD lines) {
    SCANPARAMETER p;
    std::memset(&p, 0, sizeof p);
    p.ScanMethod = method;
    p.ScanMode = mode;
    p.BitsPerPixel = mode == kColour ? 24 : mode == kGrey ? 8 : 1;
    p.XRes = p.YRes = res;
    p.PixelNum = pixels;
    p.LineNum = lines;
    p.Left = 30;
    p.Top = 60;
    return p;
}

// The window the driver is expected to send for a request it need not convert.
inline emu::mfp::ScanWindow windowOf(const SCANPARAMETER& p, std::uint16_t source, std::uint16_t mode, std::uint32_t xRes,
                                     std::uint32_t yRes, std::uint32_t width, std::uint32_t length) {
    emu::mfp::ScanWindow w;
    w.xRes = static_cast<std::uint16_t>(xRes);
    w.yRes = static_cast<std::uint16_t>(yRes);
    w.xStart = p.Left * xRes / 300;
    w.yStart = p.Top * yRes / 300;
    w.width = width;
    w.length = length;
    w.source = source;
    w.mode = mode;
    return w;
}

inline bool hasDarkPixels(const std::vector<std::uint8_t>& page) {
    return std::any_of(page.begin(), page.end(), [](std::uint8_t b) { return b < 64; });
}

// Bytes of a packed page with any black pixel.
inline std::size_t inkBytes(const std::vector<std::uint8_t>& page) {
    return static_cast<std::size_t>(std::count_if(page.begin(), page.end(), [](std::uint8_t b) { return b != 0; }));
}

class FlatScan : public FlatClientTest {
protected:
    bool setUp(SCANPARAMETER p) {
        request_ = p;
        return call<decltype(SetScanParameter)>("SetScanParameter")(&request_) &&
               call<decltype(StartScanJob)>("StartScanJob")();
    }
    std::uint64_t lineBytes() const { return std::uint64_t(request_.PixelNum) * request_.BitsPerPixel / 8; }
    std::uint64_t pageBytes() const { return lineBytes() * request_.LineNum; }

    // Reads a page with ReadScanEx in requests of `linesPerRead` lines;
    // false when a read fails. `shortRead` tells whether the last read was short.
    bool readPage(std::vector<std::uint8_t>& page, std::uint64_t linesPerRead, bool* shortRead = nullptr) {
        page.clear();
        auto readEx = call<decltype(ReadScanEx)>("ReadScanEx");
        while (page.size() < pageBytes()) {
            std::uint64_t want = std::min(linesPerRead * lineBytes(), pageBytes() - page.size());
            std::vector<std::uint8_t> buf(want, 0xCD);
            IO_STATUS io {};
            io.pBuffer = buf.data();
            io.dwRequestedBytes = static_cast<DWORD>(want);
            if (!readEx(&io)) return false;
            EXPECT_EQ(io.dwEffectiveLines, io.dwEffectiveBytes / lineBytes());
            page.insert(page.end(), buf.begin(), buf.begin() + io.dwEffectiveBytes);
            if (io.dwEffectiveBytes < want) {
                if (shortRead) *shortRead = true;
                return true;
            }
        }
        if (shortRead) *shortRead = false;
        return true;
    }
    // One ReadScanEx of the page's first `lines` lines (or what is left).
    bool readLines(std::uint64_t lines) {
        std::vector<std::uint8_t> buf(lines * lineBytes());
        IO_STATUS io {};
        io.pBuffer = buf.data();
        io.dwRequestedBytes = static_cast<DWORD>(buf.size());
        return call<decltype(ReadScanEx)>("ReadScanEx")(&io);
    }
    bool scanPage(std::vector<std::uint8_t>& page, std::uint64_t linesPerRead = 16) {
        return call<decltype(StartScan)>("StartScan")() && readPage(page, linesPerRead) &&
               call<decltype(StopScan)>("StopScan")();
    }
    bool endJob() { return call<decltype(EndScanJob)>("EndScanJob")(); }
    const emu::mfp::ScanUnit& unit() { return model_->device().scanUnit(); }

    SCANPARAMETER request_ {};
};

}  // namespace ksmfp::test

#endif
