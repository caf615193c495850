// The single-image engine, the canvas and the page path's strip engine.
#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "crop/crop_exports.h"
#include "crop/single_crop_engine.h"
#include "crop_test_pages.h"
#include "ks_jpeg.h"

namespace {
// Message and status start at -1, so a value the engine never wrote cannot pass for the 0 of
// success. The destructor hands des to FreeMemory even when an ASSERT leaves the test early, or
// when des is still null after a refused call. A copy would free the same buffer twice, so pass a
// Result by reference.
struct Result {
    long msg = -1, status = -1, width = 0, height = 0, bpl = 0;
    unsigned long size = 0;
    void* des = nullptr;
    ~Result() { FreeMemory(des); }
};

// Raw page through the engine; canvas when w and h are given.
void runRaw(Result& r, const TestPage& p, long outJpeg, long quality, long canvasW = 0, long canvasH = 0,
            const long pad[3] = nullptr, long desSeq = -1, long doCrop = 0) {
    static const long noPad[3] = {0, 0, 0};
    // Width, height and bytes per line go both ways: the canvas goes in and the size of the result
    // comes out. Without a canvas all three go in as 0.
    r.width = canvasW, r.height = canvasH;
    r.bpl = canvasW * p.channels;
    // The order follows the channel count, 0 for grey and 1 for the R, G, B that makeTestPage
    // writes. A negative desSeq asks for the same order on output, so no conversion takes place.
    const long seq = p.channels == 1 ? 0 : 1;
    // Only canvasW switches the canvas on; a canvasH given alone would go in with the canvas flag
    // off.
    r.msg = JPGKSJpegCrop(1, doCrop, canvasW > 0, 0, p.pixels.data(), 0, 8 * p.channels, seq, p.width, p.height,
                          p.stride(), 300, 300, outJpeg, quality, &r.des, &r.size, desSeq < 0 ? seq : desSeq,
                          pad ? pad : noPad, &r.width, &r.height, &r.bpl, &r.status);
}

TEST(SingleCropEngine, RawInRawOutGivesTheInputLines) {
    const TestPage p = makeTestPage(333, 301, 3);
    Result r;
    // No canvas, no crop, no JPEG and no change of order, so the engine has nothing to alter and
    // the comparison can be exact. A line is 333 * 3 = 999 bytes, with no padding to a multiple of
    // four.
    runRaw(r, p, 0, 0);
    ASSERT_EQ(r.msg, 0);
    EXPECT_EQ(r.width, 333);
    EXPECT_EQ(r.height, 301);
    EXPECT_EQ(r.bpl, 999);
    EXPECT_EQ(r.size, 0u);
    EXPECT_EQ(std::memcmp(r.des, p.pixels.data(), p.pixels.size()), 0);
}

TEST(SingleCropEngine, ChannelOrderIsConverted) {
    const TestPage p = makeTestPage(50, 20, 3);
    Result r;
    runRaw(r, p, 0, 0, 0, 0, nullptr, 3);  // B, G, R
    ASSERT_EQ(r.msg, 0);
    const uint8_t* d = static_cast<uint8_t*>(r.des);
    // The outer two bytes of a pixel trade places, so output byte 3i must be input byte 3i + 2 and
    // the reverse. The middle byte has the same place in both orders.
    for (long i = 0; i < 50 * 20; ++i) {
        ASSERT_EQ(d[3 * i], p.pixels[3 * i + 2]);
        ASSERT_EQ(d[3 * i + 2], p.pixels[3 * i]);
    }
}

// A canvas wider and taller than the image centres it across and puts the
// extra lines below; a narrower and shorter one keeps the middle columns
// and the top lines.
TEST(SingleCropEngine, CanvasPlacement) {
    const TestPage p = makeTestPage(100, 60, 1);
    // The pad colour is given as red, green, blue even for a grey page. The engine must turn it
    // into one grey value: 0.299 * 255 = 76.2, stored as 76.
    const long pad[3] = {255, 0, 0};
    {
        Result r;
        runRaw(r, p, 0, 0, 140, 80, pad);
        ASSERT_EQ(r.msg, 0);
        ASSERT_EQ(r.width, 140);
        ASSERT_EQ(r.height, 80);
        const uint8_t* d = static_cast<uint8_t*>(r.des);
        EXPECT_EQ(d[0], 76);                         // grey of pure red
        EXPECT_EQ(d[19], 76);                        // margin of 20 columns
        EXPECT_EQ(d[20], p.pixels[0]);
        EXPECT_EQ(d[59 * 140 + 20 + 99], p.pixels[59 * 100 + 99]);
        EXPECT_EQ(d[60 * 140 + 70], 76);             // extra lines below
    }
    {
        Result r;
        runRaw(r, p, 0, 0, 60, 30, pad);
        ASSERT_EQ(r.msg, 0);
        const uint8_t* d = static_cast<uint8_t*>(r.des);
        // The canvas is 40 columns narrower than the page, so (100 - 60) / 2 = 20 are cut on each
        // side. Canvas column x is therefore page column 20 + x, while line y stays line y.
        for (long y = 0; y < 30; ++y)
            for (long x = 0; x < 60; ++x) ASSERT_EQ(d[y * 60 + x], p.pixels[y * 100 + 20 + x]);
    }
}

TEST(SingleCropEngine, JpegOutputOfOneAndTwoStrips) {
    // The heights sit around the strip height of 128 lines. 128 fills one strip, 129 leaves a
    // second strip of a single line, and 300 makes strips of 128, 128 and 44.
    for (long h : {128L, 129L, 300L}) {
        const TestPage p = makeTestPage(203, h, 3);
        Result r;
        runRaw(r, p, 1, 0x3A);
        ASSERT_EQ(r.msg, 0) << h;
        const Decoded out = decodeJpeg(static_cast<uint8_t*>(r.des), r.size);
        ASSERT_TRUE(out.ok) << h;
        EXPECT_EQ(out.width, 203);
        EXPECT_EQ(out.height, h);
        // A restart marker stands between two strips and none after the last, so the count is one
        // less than the strips: 127 / 128 = 0, 128 / 128 = 1 and 299 / 128 = 2.
        EXPECT_EQ(countRestartMarkers(static_cast<uint8_t*>(r.des), r.size), (h - 1) / 128);
        // psnr returns 0 for buffers of different size, so a wrong number of channels fails here
        // too.
        EXPECT_GT(psnr(out.pixels, p.pixels), 27.0) << h;
    }
}

TEST(SingleCropEngine, JpegOutputOnACanvas) {
    const TestPage p = makeTestPage(200, 150, 3);
    const long pad[3] = {10, 200, 30};
    Result r;
    runRaw(r, p, 1, 0x1A, 240, 400, pad);
    ASSERT_EQ(r.msg, 0);
    const Decoded out = decodeJpeg(static_cast<uint8_t*>(r.des), r.size);
    ASSERT_TRUE(out.ok);
    ASSERT_EQ(out.width, 240);
    ASSERT_EQ(out.height, 400);
    const uint8_t* bottom = &out.pixels[(390 * 240 + 120) * 3];
    EXPECT_NEAR(bottom[0], 10, 6);
    EXPECT_NEAR(bottom[1], 200, 6);
    EXPECT_NEAR(bottom[2], 30, 6);
    std::vector<uint8_t> image;
    // Cuts the image back out of the canvas: with (240 - 200) / 2 = 20 columns of margin it covers
    // columns 20 to 219. Padding left in the comparison would spoil the figure.
    for (long y = 0; y < 150; ++y)
        image.insert(image.end(), out.pixels.begin() + (y * 240 + 20) * 3, out.pixels.begin() + (y * 240 + 220) * 3);
    EXPECT_GT(psnr(image, p.pixels), 28.0);
}

TEST(SingleCropEngine, RefusedArguments) {
    const TestPage p = makeTestPage(64, 64, 1);
    struct Case {
        long outJpeg, quality, msg, status;
    };
    // The same quality value is refused for JPEG output and ignored for raw output, where nothing
    // is compressed.
    const Case cases[] = {{1, 0x4A, -4003, -1007}, {0, 0x4A, 0, 0}};
    for (const Case& c : cases) {
        Result r;
        runRaw(r, p, c.outJpeg, c.quality);
        EXPECT_EQ(r.msg, c.msg);
        EXPECT_EQ(r.status, c.status);
    }
    Result r;
    // The first argument is 0 here, where runRaw passes 1; the picture itself is described as in
    // the accepted raw case above.
    r.msg = JPGKSJpegCrop(0, 0, 0, 0, p.pixels.data(), 0, 8, 0, 64, 64, 64, 300, 300, 0, 0, &r.des, &r.size, 0,
                          nullptr, &r.width, &r.height, &r.bpl, &r.status);
    EXPECT_EQ(r.msg, -4003);
    EXPECT_EQ(r.status, -1007);
    // 16 bits per pixel get a message and status of their own. The call describes 64 * 128 = 8192
    // bytes while the page holds only 4096, so the refusal has to come before the pixels are read.
    r.msg = JPGKSJpegCrop(1, 0, 0, 0, p.pixels.data(), 0, 16, 0, 64, 64, 128, 300, 300, 0, 0, &r.des, &r.size, 0,
                          nullptr, &r.width, &r.height, &r.bpl, &r.status);
    EXPECT_EQ(r.msg, -4002);
    EXPECT_EQ(r.status, -1008);
}

// A dark document on a light background at 300 dpi is found within a few
// pixels.
TEST(SingleCropEngine, DocumentAreaIsDetected) {
    TestPage p;
    p.width = 1600, p.height = 1200, p.channels = 1;
    p.pixels.assign(static_cast<size_t>(p.width * p.height), 230);
    for (long y = 400; y < 1000; ++y)
        for (long x = 300; x < 1100; ++x) p.pixels[y * p.width + x] = static_cast<uint8_t>(40 + (x + y) % 50);
    Result r;
    runRaw(r, p, 0, 0, 0, 0, nullptr, -1, 1);
    ASSERT_EQ(r.msg, 0);
    // At 300 dpi, 12 pixels are about one millimetre.
    EXPECT_NEAR(r.width, 800, 12);
    EXPECT_NEAR(r.height, 600, 12);
}

// Line stays 0 because each packet has its own height, which the caller sets before queueing. The
// output settings go into both the grey and the colour part, so the record suits either kind of
// page. Zeroing it first also leaves InternalUse at 0, meaning that no crop id is held yet.
NIDATA pageRecord(const TestPage& p, BYTE outCompression, BYTE autoCrop) {
    NIDATA ni;
    std::memset(&ni, 0, sizeof ni);
    ni.InImage.ScanType = 1;
    ni.InImage.ScanMode = p.channels == 1 ? 2 : 4;
    ni.InImage.BitsPerPixel = static_cast<BYTE>(8 * p.channels);
    ni.InImage.Pixel = static_cast<DWORD>(p.width);
    ni.InImage.BytesPerLine = static_cast<DWORD>(p.stride());
    ni.InImage.XRes = ni.InImage.YRes = 300;
    ni.OutImage.OutMode = p.channels == 1 ? 2 : 4;
    ni.OutImage.Gray.Compression = ni.OutImage.Color.Compression = outCompression;
    ni.OutImage.Gray.JPEGQuality = ni.OutImage.Color.JPEGQuality = 0x3A;
    ni.OutImage.AutoCrop = autoCrop;
    return ni;
}

// Raw packets queued raw (short page, no compact handling) and asked for
// as JPEG on a canvas: the strip engine makes the page.
TEST(PagePath, RawPiecesOnACanvasThroughTheStripEngine) {
    const TestPage p = makeTestPage(300, 250, 3);
    NIDATA ni = pageRecord(p, 2, 0x04);
    ni.OutImage.ImageWidth = 320;
    ni.OutImage.ImageHeight = 260;
    ni.OutImage.Color.BackgroundColorR = 255;
    // The 250 lines go in as packets of 100, 100 and 50. The same record has to serve every call,
    // since its InternalUse carries the crop id that ties the packets to one page.
    for (long y = 0; y < p.height; y += 100) {
        ni.InImage.Line = static_cast<DWORD>(std::min(100L, p.height - y));
        long status = 0;
        // A source without a destination only queues the lines.
        ASSERT_EQ(JpegCrop(const_cast<uint8_t*>(&p.pixels[y * p.stride()]), nullptr, &ni, nullptr, &status, 0, nullptr), 0);
    }
    void* des = nullptr;
    unsigned long size = 0;
    long status = -1, strip = 0;
    // A destination without a source asks for the page. All 260 canvas lines come in one strip,
    // and status 0 says that no more follow.
    ASSERT_EQ(JpegCrop(nullptr, &des, &ni, &size, &status, 0, &strip), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(strip, 260);
    EXPECT_EQ(ni.OutImage.AutoCrop, 0x04);
    const Decoded out = decodeJpeg(static_cast<uint8_t*>(des), size);
    FreeMemory(des);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.width, 320);
    EXPECT_EQ(out.height, 260);
    EXPECT_NEAR(out.pixels[(255 * 320 + 5) * 3], 255, 6);
    // Handing out the last strip also gives the crop id back, so no separate reset call is needed
    // here.
    EXPECT_EQ(ni.OutImage.InternalUse, 0);
}

// One-shot raw input with the 32-bit layouts moved in place.
TEST(PagePath, OneShotInPlaceChannelMove) {
    const long w = 40, h = 10;
    std::vector<uint8_t> buf(static_cast<size_t>(w * h * 4));
    // Steps of 7 modulo 256 make the four bytes of a pixel differ from one another, so a byte that
    // ends up in the wrong place is noticed.
    for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<uint8_t>(i * 7);
    const std::vector<uint8_t> before = buf;
    NIDATA ni;
    std::memset(&ni, 0, sizeof ni);
    ni.InImage.ScanMode = 8;
    ni.InImage.BitsPerPixel = 32;
    ni.InImage.Pixel = w;
    ni.InImage.Line = h;
    ni.InImage.BytesPerLine = w * 4;
    ni.InImage.XRes = ni.InImage.YRes = 300;
    ni.OutImage.OutMode = 0x10;
    // The destination already points at the source, which asks for the work to be done in place.
    // The buffer belongs to the vector, so it must not go to FreeMemory.
    void* des = buf.data();
    long status = 0, strip = 0;
    unsigned long size = 0;
    ASSERT_EQ(JpegCrop(buf.data(), &des, &ni, &size, &status, 0, &strip), 0);
    EXPECT_EQ(des, buf.data());
    // Bytes 0 to 2 of a pixel move up by one and byte 0 also stays: 0, 7, 14, 21 becomes 0, 0, 7,
    // 14. Copying upwards from the first byte would spread it over the whole pixel, hence the
    // comparison with the saved copy.
    for (long i = 0; i < w * h; ++i) {
        ASSERT_EQ(buf[4 * i], before[4 * i]);
        ASSERT_EQ(buf[4 * i + 1], before[4 * i]);
        ASSERT_EQ(buf[4 * i + 2], before[4 * i + 1]);
        ASSERT_EQ(buf[4 * i + 3], before[4 * i + 2]);
    }
}
}  // namespace

namespace {
// Noise at the highest level with 1 by 1 sampling compresses to more than
// its raw size; every strip must still land inside the buffers (the
// sanitizers watch the copies) and the page must decode.
TEST(SingleCropEngine, IncompressibleStripsStayInsideTheirBuffers) {
    TestPage p;
    p.width = 3000, p.height = 300, p.channels = 3;
    p.pixels.resize(static_cast<size_t>(p.width * p.height * 3));
    uint32_t seed = 12345;
    // A fixed seed gives the same noise in every run. The top byte is taken because the low bits
    // of such a generator repeat after a short period; the unsigned product wraps by definition.
    for (auto& v : p.pixels) v = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    Result r;
    runRaw(r, p, 1, 0x1F);
    ASSERT_EQ(r.msg, 0);
    // One raw strip is 3000 * 128 * 3 = 1152000 bytes; the compressed page must be larger than
    // that.
    EXPECT_GT(r.size, static_cast<unsigned long>(p.width * 128 * 3));
    const Decoded out = decodeJpeg(static_cast<uint8_t*>(r.des), r.size);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.height, 300);
}
}  // namespace

#include "crop/crop_ids.h"
#include "crop/crop_input.h"
#include "crop/strip_crop_engine.h"

namespace {
// Three pieces (other tables split them) given out raw, one strip a piece.
TEST(StripCropEngine, RawStripsFollowThePieces) {
    const TestPage page = makeTestPage(200, 2548, 1);
    uint8_t id = 0;
    ASSERT_EQ(jpgPVAssignedImageId(&id, nullptr), 0);
    const long heights[3] = {1024, 1024, 500};
    // Neighbouring strips differ in quality and so in their tables, which keeps them from being
    // joined into one piece.
    const int qualities[3] = {80, 70, 80};
    long y = 0, status = 0;
    for (int i = 0; i < 3; ++i) {
        const std::vector<uint8_t> s = encodeStrip(page, y, heights[i], qualities[i], false);
        // The layout arguments are 0 because a JPEG strip brings its size and format in its own
        // header.
        ASSERT_EQ(jpgPVSetInput(&id, 0, 1, 0, 0, 0, 0, s.data(), s.size(), 0, 0, 0, 0, 0, 0, 0, &status), 0);
        y += heights[i];
    }
    JPGCROP* rec = jpgCropRecord(id);
    ASSERT_EQ(rec->nImageStripNum, 3);
    // Pairs of strip height and status: -1036 as long as more strips follow, 0 with the last one.
    // A further call succeeds too and gives 0 lines.
    const long expected[4][2] = {{1024, -1036}, {1024, -1036}, {500, 0}, {0, 0}};
    long at = 0;
    for (const auto& e : expected) {
        void* des = nullptr;
        unsigned long size = 1;
        // The start values differ from every expected one, so the checks see only what the call
        // wrote.
        long strip = -1, w = 0, h = 0, bpl = 0;
        status = 1;
        ASSERT_EQ(JPGKSJpegCropStrip(1, 0, 0, 1, rec, 0, 0, 0, &des, &size, 0, nullptr, &strip, &w, &h, &bpl, &status), 0);
        EXPECT_EQ(strip, e[0]);
        EXPECT_EQ(status, e[1]);
        EXPECT_EQ(w, 200);
        // Height is that of the whole page in every call; only strip tells how many lines this
        // buffer holds.
        EXPECT_EQ(h, 2548);
        EXPECT_EQ(bpl, 200);
        if (strip > 0) {
            const std::vector<uint8_t> got(static_cast<uint8_t*>(des), static_cast<uint8_t*>(des) + strip * 200);
            // at counts the lines already handed out, so each strip is compared with its own part
            // of the page.
            const std::vector<uint8_t> want(page.pixels.begin() + at * 200, page.pixels.begin() + (at + strip) * 200);
            EXPECT_GT(psnr(got, want), 30.0);
            at += strip;
        }
        FreeMemory(des);
    }
    jpgPVReset(&id, 0);
}

// A failed call leaves the position where it was: the same strip comes
// again.
TEST(StripCropEngine, FailedCallCanBeRepeated) {
    const TestPage page = makeTestPage(200, 256, 1);
    uint8_t id = 0;
    ASSERT_EQ(jpgPVAssignedImageId(&id, nullptr), 0);
    long status = 0;
    for (long y = 0; y < 256; y += 128) {
        // Quality is 80 for the first strip and 70 for the second, so the page is queued as two
        // pieces of 128 lines.
        const std::vector<uint8_t> s = encodeStrip(page, y, 128, 80 - static_cast<int>(y / 128) * 10, false);
        ASSERT_EQ(jpgPVSetInput(&id, 0, 1, 0, 0, 0, 0, s.data(), s.size(), 0, 0, 0, 0, 0, 0, 0, &status), 0);
    }
    JPGCROP* rec = jpgCropRecord(id);
    long strip = 0, w = 0, h = 0, bpl = 0;
    unsigned long size = 0;
    void* des = nullptr;
    ASSERT_EQ(JPGKSJpegCropStrip(1, 0, 0, 1, rec, 0, 0, 0, &des, &size, 0, nullptr, &strip, &w, &h, &bpl, &status), 0);
    FreeMemory(des);
    // Clears the freed pointer, since the following calls receive des as an argument.
    des = nullptr;
    EXPECT_EQ(strip, 128);
    // JPEG output without a size pointer fails and moves nothing.
    EXPECT_EQ(JPGKSJpegCropStrip(1, 0, 0, 1, rec, 1, 65520, 0x1A, &des, nullptr, 0, nullptr, &strip, &w, &h, &bpl,
                                 &status),
              -4003);
    EXPECT_EQ(rec->nNowPosOfImage, 128);
    ASSERT_EQ(JPGKSJpegCropStrip(1, 0, 0, 1, rec, 0, 0, 0, &des, &size, 0, nullptr, &strip, &w, &h, &bpl, &status), 0);
    EXPECT_EQ(strip, 128);
    EXPECT_EQ(status, 0);
    const std::vector<uint8_t> got(static_cast<uint8_t*>(des), static_cast<uint8_t*>(des) + 128 * 200);
    EXPECT_GT(psnr(got, std::vector<uint8_t>(page.pixels.begin() + 128 * 200, page.pixels.end())), 30.0);
    FreeMemory(des);
    jpgPVReset(&id, 0);
}
}  // namespace

namespace {
// Raw input lying in the result buffer: a page below 32 inches is copied
// aside (the result is exact), a longer one is compressed aside first. The
// canvas is wider than the page, so working in place would smear lines.
TEST(SingleCropEngine, InputInTheResultBufferIsMovedAside) {
    // At 300 dpi, 32 inches are 9600 lines: 9300 is 31 inches and 12000 is 40. psnr gives 99 only
    // for equal data, or for a difference too small for a lossy coder to reach, so the first case
    // demands an exact copy.
    const struct {
        long lines;
        double minPsnr;
    } cases[] = {{9300, 99.0}, {12000, 30.0}};
    for (const auto& c : cases) {
        const TestPage p = makeTestPage(64, c.lines, 1);
        std::vector<uint8_t> buf(static_cast<size_t>(84 * c.lines), 0);
        std::copy(p.pixels.begin(), p.pixels.end(), buf.begin());
        void* des = buf.data();
        unsigned long size = 0;
        long w = 84, h = c.lines, bpl = 84, status = 0;
        const long pad[3] = {0, 0, 0};
        const long msg = JPGKSJpegCrop(1, 0, 1, 0, buf.data(), 0, 8, 0, 64, c.lines, 64, 300, 300, 0, 0, &des, &size,
                                       0, pad, &w, &h, &bpl, &status);
        ASSERT_EQ(msg, 0) << c.lines;
        EXPECT_EQ(des, buf.data());
        EXPECT_EQ(w, 84);
        std::vector<uint8_t> image;
        // The margin is (84 - 64) / 2 = 10, so the image occupies columns 10 to 73 of each canvas
        // line.
        for (long y = 0; y < c.lines; ++y) image.insert(image.end(), buf.begin() + y * 84 + 10, buf.begin() + y * 84 + 74);
        EXPECT_GE(psnr(image, p.pixels), c.minPsnr) << c.lines;
    }
}
}  // namespace
