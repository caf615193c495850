// Page data of the emulated ZOD50: raw colour, grey and line art at the
// window's resolution, device JPEG with the host's tables, and duplex
// transfer modes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <jpeglib.h>

#include "inprocess_fixture.h"

using namespace simtest;
using emu::zod::Zod50Options;

namespace {

constexpr uint32_t kChunk = 65536;

// Channels are int, so that they compare with plain literals and print as numbers when a test
// fails.
struct Rgb {
    int r, g, b;
};

Rgb pixelAt(const std::vector<uint8_t>& page, uint32_t pixels, uint32_t x, uint32_t y) {
    size_t at = (size_t(y) * pixels + x) * 3;
    return {page[at], page[at + 1], page[at + 2]};
}

// A whole simplex page: job start, page reserve, reads to the end, release.
Page scanPage(InProcessScanner& s, const WindowSpec& w, uint32_t chunk = kChunk) {
    s.startJob(w);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a Page.
    EXPECT_TRUE(s.host.reserve(0).good());
    Page page;
    s.host.readPage(chunk, &page);
    s.host.release(0);
    return page;
}

std::vector<uint8_t> decodeJpeg(const std::vector<uint8_t>& data, int* width, int* height, int* comps) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    // The error manager has to be set before the decompressor is created, since creation may
    // already report through it.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    // The library reads straight from this memory, so data must outlive the decoding.
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    // The output size and component count are final only after this call, so the buffer is sized
    // below it.
    jpeg_start_decompress(&cinfo);
    *width = int(cinfo.output_width);
    *height = int(cinfo.output_height);
    *comps = cinfo.output_components;
    std::vector<uint8_t> out(size_t(*width) * size_t(*height) * size_t(*comps));
    while (cinfo.output_scanline < cinfo.output_height) {
        // The library advances output_scanline with each row read, so the target row is worked out
        // anew every time.
        JSAMPROW row = out.data() + size_t(cinfo.output_scanline) * size_t(*width) * size_t(*comps);
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

TEST(SimPages, RawColourPageHasGeometryPaperAndPrimaries) {
    InProcessScanner s;
    WindowSpec w;  // A4 at 100 dpi, colour
    Page page = scanPage(s, w);
    // The width is 826 after the division and 824 once cut to a multiple of 8; the height of
    // 1169.33 loses its fraction.
    const uint32_t pixels = 824, lines = 1169;  // 2480 * 100 / 300 cut to 8, 3508 * 100 / 300
    ASSERT_EQ(page.endAscq, 0x8004);
    // This must stop the test on failure, as the pixel checks below index the page by these
    // dimensions.
    ASSERT_EQ(page.bytes.size(), size_t(pixels) * lines * 3);
    EXPECT_EQ(page.end.width, pixels);
    EXPECT_EQ(page.end.height, lines);
    EXPECT_EQ(page.end.size, page.bytes.size());
    EXPECT_EQ(page.end.mode, 0x80u);
    // Blank margin: the known paper colour.
    Rgb paper = pixelAt(page.bytes, pixels, 20, lines / 2);
    EXPECT_EQ(paper.r, 0xF0);
    EXPECT_EQ(paper.g, 0xE0);
    EXPECT_EQ(paper.b, 0xC0);
    // Patches red, green, blue from x = 150 units, 120 apart, 300 units above the bottom edge.
    const uint32_t y = (3508 - 300 + 45) * 100 / 300;
    for (int i = 0; i < 3; ++i) {
        Rgb p = pixelAt(page.bytes, pixels, (150 + 120 * i + 45) * 100 / 300, y);
        EXPECT_EQ(p.r, i == 0 ? 255 : 0) << "patch " << i;
        EXPECT_EQ(p.g, i == 1 ? 255 : 0) << "patch " << i;
        EXPECT_EQ(p.b, i == 2 ? 255 : 0) << "patch " << i;
    }
    // A registration cross at 75 units from the top-left corner.
    Rgb cross = pixelAt(page.bytes, pixels, 25, 25);
    // The paper's red is 240, so a value under 100 can only be the mark.
    EXPECT_LT(cross.r, 100);
    EXPECT_TRUE(s.device->violations().empty());
}

// Each scanPage starts a new job, yet the stack carries on: two of the default three sheets are
// gone at the end.
TEST(SimPages, SheetsAreNumbered) {
    InProcessScanner s;
    WindowSpec w;
    w.length = 600;  // the top strip holds the number
    Page first = scanPage(s, w), second = scanPage(s, w);
    // Equal sizes are required first, otherwise the inequality below could hold merely because the
    // lengths differ.
    ASSERT_EQ(first.bytes.size(), second.bytes.size());
    EXPECT_NE(first.bytes, second.bytes);
    EXPECT_EQ(s.device->sheetsLeft(), 1u);
}

TEST(SimPages, GreyAndLineArt) {
    InProcessScanner grey;
    WindowSpec w;
    w.imageType = 0x10;
    Page g = scanPage(grey, w);
    const uint32_t pixels = 824;
    ASSERT_EQ(g.bytes.size(), size_t(pixels) * 1169);
    // 0.299 * 240 + 0.587 * 224 + 0.114 * 192 = 225.1, which gives 225.
    EXPECT_EQ(g.bytes[size_t(584) * pixels + 20], 225);  // 0.299 R + 0.587 G + 0.114 B of the paper

    InProcessScanner art;
    w.imageType = 0x01;
    Page a = scanPage(art, w);
    // Eight pixels share a byte, so a line is 824 / 8 = 103 bytes. This needs no padding because
    // the width is a multiple of 8.
    ASSERT_EQ(a.bytes.size(), size_t(pixels / 8) * 1169);
    EXPECT_EQ(a.bytes[size_t(584) * (pixels / 8)], 0x00);  // paper is white
    const uint32_t y = (3508 - 300 + 45) * 100 / 300, x = (150 + 45) * 100 / 300;
    // The leftmost pixel is the highest bit. Pixel 65 lies in byte 8 of its line under mask 0x80
    // >> 1 = 0x40, and a set bit means dark.
    EXPECT_TRUE(a.bytes[size_t(y) * (pixels / 8) + x / 8] & (0x80 >> (x % 8)));  // red is dark
}

TEST(SimPages, GammaTableShapesRawData) {
    InProcessScanner s;
    WindowSpec w;
    w.imageType = 0x10;
    std::vector<uint8_t> table(264, 0);
    table[2] = 1;
    table[3] = 0x01;
    table[4] = 0x08;
    table[7] = 8;
    // One table goes out per channel: byte 6 carries the channel index and the 256 entries start
    // at byte 8. All three are sent before scanPage starts the job.
    for (int c = 0; c < 3; ++c) {
        table[6] = uint8_t(c);
        for (int i = 0; i < 256; ++i) table[size_t(8 + i)] = uint8_t(255 - i);  // inverting
        ASSERT_TRUE(s.host.send(0x0081, table).good());
    }
    Page g = scanPage(s, w);
    // Inverted channels 15, 31, 63 weigh to grey 30.
    EXPECT_EQ(g.bytes[size_t(584) * 824 + 20], 30);
}

TEST(SimPages, JpegPageUsesTheHostTablesAndEndsWithThePage) {
    InProcessScanner s;
    // The first four bytes are overwritten as a header, which leaves 128 ones: two tables of 64
    // entries.
    std::vector<uint8_t> tables(132, 1);
    tables[0] = tables[1] = 0;
    tables[2] = 1;
    tables[3] = 0x84;
    ASSERT_TRUE(s.host.send(0x008B, tables).good());
    WindowSpec w;
    w.format = 4;
    w.subFormat = 3;
    Page page = scanPage(s, w, 16384);
    ASSERT_EQ(page.endAscq, 0x8004);
    ASSERT_GT(page.bytes.size(), 4u);
    // A JPEG stream opens with FF D8 and closes with FF D9. Finding the closing pair in the last
    // two bytes shows that nothing follows the image.
    EXPECT_EQ(page.bytes[0], 0xFF);
    EXPECT_EQ(page.bytes[1], 0xD8);
    EXPECT_EQ(page.bytes[page.bytes.size() - 2], 0xFF);
    EXPECT_EQ(page.bytes.back(), 0xD9);
    EXPECT_EQ(page.end.size, page.bytes.size());
    int width = 0, height = 0, comps = 0;
    auto rgb = decodeJpeg(page.bytes, &width, &height, &comps);
    EXPECT_EQ(width, 824);
    EXPECT_EQ(height, 1169);
    EXPECT_EQ(uint32_t(height), page.end.height);
    ASSERT_EQ(comps, 3);
    Rgb paper = pixelAt(rgb, 824, 20, 584);
    // JPEG is lossy even with tables of ones, so the paper colour gets a small tolerance instead
    // of an exact match.
    EXPECT_NEAR(paper.r, 0xF0, 3);
    EXPECT_NEAR(paper.g, 0xE0, 3);
    EXPECT_NEAR(paper.b, 0xC0, 3);
    // The quantisation tables of the stream are the ones sent: all ones.
    bool found = false;
    // After the marker FF DB come two length bytes and one byte for precision and table number, so
    // the first entry is at i + 5. The loop bound keeps that index inside the page.
    for (size_t i = 0; i + 5 < page.bytes.size(); ++i)
        if (page.bytes[i] == 0xFF && page.bytes[i + 1] == 0xDB) {
            found = true;
            EXPECT_EQ(page.bytes[i + 5], 1);
            break;
        }
    // Without this a stream holding no quantisation table would pass, as the check in the loop
    // would never run.
    EXPECT_TRUE(found);
}

TEST(SimPages, ImageFileGivesTheFrontSide) {
    // A 2 x 2 image: red, green / blue, white, stretched over the sheet.
    std::string path = std::string(::testing::TempDir()) + "/front-" + std::to_string(::getpid()) + ".ppm";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("P6\n2 2\n255\n", f);
    const uint8_t px[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    std::fwrite(px, 1, sizeof px, f);
    // The file is closed before the scanner is built, so that the buffered bytes are on disk when
    // the image is loaded.
    std::fclose(f);
    Zod50Options o;
    o.frontImage = path;
    InProcessScanner s(o);
    WindowSpec w;  // the sheet is as long as it is wide
    // 2480 units give 826 lines, while the width is cut to 824. The image's four pixels therefore
    // meet near the middle, at about 412 by 413, and samples at 100 and 700 fall well inside each
    // quarter.
    w.length = 2480;
    Page page = scanPage(s, w);
    ASSERT_EQ(page.bytes.size(), size_t(824) * 826 * 3);
    Rgb topLeft = pixelAt(page.bytes, 824, 100, 100), bottomRight = pixelAt(page.bytes, 824, 700, 700);
    EXPECT_EQ(topLeft.r, 255);
    EXPECT_EQ(topLeft.g, 0);
    EXPECT_EQ(bottomRight.b, 255);
    // Red tells the white corner from the blue one, as both have full blue.
    EXPECT_EQ(bottomRight.r, 255);
    Rgb bottomLeft = pixelAt(page.bytes, 824, 100, 700);
    EXPECT_EQ(bottomLeft.b, 255);
    EXPECT_EQ(bottomLeft.r, 0);
    std::remove(path.c_str());
    o.frontImage = "/nonexistent/page.ppm";
    // An image that cannot be opened is reported by the constructor, before any command is sent.
    EXPECT_THROW(emu::zod::ScannerDevice bad(o), std::runtime_error);
}

// The flatbed page goes through the same reserve, read and release steps as a fed one; only the
// window's method differs.
TEST(SimPages, FlatbedScanUsesTheWholeWindow) {
    InProcessScanner s;
    WindowSpec w;
    w.method = 0;
    w.length = 3508;
    Page page = scanPage(s, w);
    EXPECT_EQ(page.endAscq, 0x8004);
    EXPECT_EQ(page.bytes.size(), size_t(824) * 1169 * 3);
    EXPECT_EQ(s.device->sheetsLeft(), 3u);  // the feeder was not touched
}

// Duplex: R 0xB2 names the mode; the data then follow that mode.
struct DuplexScan {
    Page front, rear;
    std::vector<int> sides;  // side of each read that carried data
};

TEST(SimDuplex, Mode0ReadsFrontThenRearPerChunk) {
    InProcessScanner s;
    WindowSpec w;
    w.method = 4;
    w.length = 900;
    s.startJob(w);
    std::vector<uint8_t> d;
    ASSERT_TRUE(s.host.read(0x00B2, 7, &d).good());
    EXPECT_EQ(d[4], 0);
    ASSERT_TRUE(s.host.reserve(0).good());
    Page front, rear;
    // The calls name no side, so their strict order decides which side gets the data. Each Page
    // gathers its own pieces over the rounds. A side has 741600 bytes, about 12 reads, so the
    // limit of 100 only stops a device that never ends.
    for (int i = 0; i < 100 && (front.endAscq == 0 || rear.endAscq == 0); ++i) {
        s.host.readPage(kChunk, &front, 1);
        s.host.readPage(kChunk, &rear, 1);
    }
    EXPECT_EQ(front.endAscq, 0x8004);
    EXPECT_EQ(rear.endAscq, 0x8004);
    EXPECT_EQ(front.reads, rear.reads);  // both sides end in the same pair
    EXPECT_EQ(front.end.info, rear.end.info);
    ASSERT_EQ(front.bytes.size(), size_t(824) * 300 * 3);
    EXPECT_EQ(front.bytes.size(), rear.bytes.size());
    EXPECT_NE(front.bytes, rear.bytes);  // "1F" against "1b"
    EXPECT_TRUE(s.host.release(0).good());
    EXPECT_TRUE(s.device->violations().empty());
}

TEST(SimDuplex, JpegDefaultsToMode6SideAfterSide) {
    InProcessScanner s;
    WindowSpec w;
    w.method = 4;
    w.format = 4;
    w.subFormat = 3;
    w.length = 900;
    s.startJob(w);
    std::vector<uint8_t> d;
    ASSERT_TRUE(s.host.read(0x00B2, 7, &d).good());
    EXPECT_EQ(d[4], 6);
    ASSERT_TRUE(s.host.reserve(0).good());
    Page front, rear;
    s.host.readPage(8192, &front);
    // The rear follows under the same reserve: the first call stops at the front's end code and
    // the second starts on the rear's first byte.
    s.host.readPage(8192, &rear);
    ASSERT_EQ(front.endAscq, 0x8004);
    ASSERT_EQ(rear.endAscq, 0x8004);
    // The front's last byte and the rear's first two show that the change of side falls exactly
    // between two complete streams.
    EXPECT_EQ(front.bytes.back(), 0xD9);
    EXPECT_EQ(rear.bytes[0], 0xFF);
    EXPECT_EQ(rear.bytes[1], 0xD8);
    EXPECT_EQ(front.end.size, front.bytes.size());
    EXPECT_EQ(rear.end.size, rear.bytes.size());
}

TEST(SimDuplex, LockstepJpegSidesAreEquallyLongAndDecode) {
    Zod50Options o;
    // Mode 0 has to be forced, since JPEG duplex otherwise defaults to mode 6.
    o.duplexMode = 0;
    InProcessScanner s(o);
    WindowSpec w;
    w.method = 4;
    w.format = 4;
    w.subFormat = 3;
    w.length = 900;
    s.startJob(w);
    ASSERT_TRUE(s.host.reserve(0).good());
    Page front, rear;
    for (int i = 0; i < 100 && (front.endAscq == 0 || rear.endAscq == 0); ++i) {
        s.host.readPage(4096, &front, 1);
        s.host.readPage(4096, &rear, 1);
    }
    ASSERT_EQ(front.endAscq, 0x8004);
    ASSERT_EQ(rear.endAscq, 0x8004);
    EXPECT_EQ(front.reads, rear.reads);
    // The two sides show different content, yet lockstep needs them equally long. Decoding both
    // below shows that the equal length does not spoil either stream.
    EXPECT_EQ(front.bytes.size(), rear.bytes.size());
    for (Page* p : {&front, &rear}) {
        int width = 0, height = 0, comps = 0;
        decodeJpeg(p->bytes, &width, &height, &comps);
        EXPECT_EQ(width, 824);
        EXPECT_EQ(height, 300);
    }
}

TEST(SimDuplex, Mode7AlternatesAndMode1Interleaves) {
    for (int mode : {7, 1}) {
        Zod50Options o;
        o.duplexMode = mode;
        InProcessScanner s(o);
        WindowSpec w;
        w.method = 4;
        w.length = 300;  // 100 lines of 2472 bytes
        s.startJob(w);
        ASSERT_TRUE(s.host.reserve(0).good());
        Page all;
        int ends = 0;
        for (int i = 0; i < 200 && ends < 2; ++i) {
            // A fresh Page each round makes endAscq belong to this read alone, so an end is
            // counted once. The bytes are collected in order of arrival, whatever their side.
            Page piece;
            s.host.readPage(2472 * 10, &piece, 1);
            all.bytes.insert(all.bytes.end(), piece.bytes.begin(), piece.bytes.end());
            // In mode 7 each side reports its own end, so the loop waits for two. Mode 1 reports a
            // single end for both sides and leaves by the break below.
            if (piece.endAscq == 0x8004) ++ends;
            if (mode == 1 && ends == 1) break;  // one stream for both sides
        }
        EXPECT_EQ(all.bytes.size(), size_t(2) * 2472 * 100) << "mode " << mode;
        if (mode == 1) {
            // Front line 0 then rear line 0: the rear's paper differs in its sheet mark only,
            // so compare a marginal pixel of each block.
            EXPECT_EQ(all.bytes[60], all.bytes[2472 + 60]);
        }
    }
}

}  // namespace
