// Device JPEG strips queued through JpegCrop: joined as restart intervals
// into pieces that decode as one image, given out piece by piece.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "crop/crop_exports.h"
#include "crop_test_pages.h"
#include "ks_jpeg.h"

namespace {
// Sends the lines of a generated page through JpegCrop as separately encoded JPEG strips and
// checks what comes back against the source pixels. One NIDATA record carries the page from call
// to call: strips are queued without a destination, then output is fetched without a source.
// Status -1036 means that more of the page follows, 0 that this was the last of it. Returned
// images are decoded with libjpeg-turbo and compared by PSNR with the page lines they should hold.
NIDATA jpegInputRecord(long channels, WORD outMode) {
    NIDATA ni;
    std::memset(&ni, 0, sizeof ni);
    ni.InImage.ScanType = 1;
    ni.InImage.ScanMode = static_cast<BYTE>(0x80 | (channels == 1 ? 2 : 4));
    ni.OutImage.OutMode = outMode;
    ni.OutImage.Gray.Compression = ni.OutImage.Color.Compression = 2;
    ni.OutImage.Gray.JPEGQuality = ni.OutImage.Color.JPEGQuality = 0x3A;
    return ni;
}

// The heights are taken from the top of the page without a gap, so their sum must not exceed
// page.height.
void queueStrips(NIDATA& ni, const TestPage& page, const std::vector<long>& heights, bool h2v2) {
    long y = 0;
    for (long h : heights) {
        std::vector<uint8_t> strip = encodeStrip(page, y, h, 85, h2v2);
        ni.InImage.BitsPerPixel = 0;  // taken from the strip's header
        long status = 0;
        unsigned long size = 0;
        // A failed ASSERT leaves only this helper, so the calling test still goes on to its fetch.
        ASSERT_EQ(JpegCrop(strip.data(), nullptr, &ni, &size, &status, strip.size(), nullptr), 0) << "strip at " << y;
        y += h;
    }
}

std::vector<uint8_t> linesOf(const TestPage& page, long y0, long n) {
    return std::vector<uint8_t>(page.pixels.begin() + y0 * page.stride(), page.pixels.begin() + (y0 + n) * page.stride());
}

struct Strip {
    long msg, status, height;
    Decoded image;
    int restarts;
};

// A null source of size 0 with a destination asks for the next finished part of the page.
Strip fetch(NIDATA& ni) {
    void* des = nullptr;
    unsigned long size = 0;
    Strip s{};
    s.msg = JpegCrop(nullptr, &des, &ni, &size, &s.status, 0, &s.height);
    if (s.msg == 0 && des) {
        // The decoder and the marker count read the library's buffer, so both must run before
        // FreeMemory; the Strip keeps its own pixels.
        s.image = decodeJpeg(static_cast<uint8_t*>(des), size);
        s.restarts = countRestartMarkers(static_cast<uint8_t*>(des), size);
    }
    FreeMemory(des);
    return s;
}

// With source and destination both null the call drops the page held by the record.
void resetPage(NIDATA& ni) {
    long status = 0;
    EXPECT_EQ(JpegCrop(nullptr, nullptr, &ni, nullptr, &status, 0, nullptr), 0);
}

class DeviceStrips : public ::testing::TestWithParam<bool> {};

TEST_P(DeviceStrips, JoinedStripsDecodeAsOnePage) {
    const bool h2v2 = GetParam();
    const TestPage page = makeTestPage(1001, 1000, 3);
    NIDATA ni = jpegInputRecord(3, 0x2004);
    // Only the last strip may be a broken number of MCU rows: 128 is 8 rows of 16 lines, while 104
    // is 6.5.
    queueStrips(ni, page, {128, 128, 128, 128, 128, 128, 128, 104}, h2v2);
    const Strip s = fetch(ni);
    ASSERT_EQ(s.msg, 0);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.height, 1000);
    ASSERT_TRUE(s.image.ok);
    EXPECT_EQ(s.image.width, 1001);
    EXPECT_EQ(s.image.height, 1000);
    // Eight strips become eight restart intervals, with a marker at each of the seven borders
    // between them.
    EXPECT_EQ(s.restarts, 7);
    EXPECT_GT(psnr(s.image.pixels, page.pixels), 30.0);
    resetPage(ni);
}

INSTANTIATE_TEST_SUITE_P(Sampling, DeviceStrips, ::testing::Values(true, false));

// A shorter strip closes its piece; the page then comes out piece by piece
// with Status -1036 until the last piece.
TEST(DeviceStripPieces, DirectOutputGivesPieceByPiece) {
    const TestPage page = makeTestPage(640, 608, 1);
    NIDATA ni = jpegInputRecord(1, 0x2002);
    queueStrips(ni, page, {128, 128, 96, 128, 128}, false);
    const long expected[][3] = {{352, -1036, 0}, {256, 0, 352}};
    for (const auto& e : expected) {
        const Strip s = fetch(ni);
        ASSERT_EQ(s.msg, 0);
        EXPECT_EQ(s.height, e[0]);
        EXPECT_EQ(s.status, e[1]);
        ASSERT_TRUE(s.image.ok);
        EXPECT_EQ(s.image.height, e[0]);
        EXPECT_GT(psnr(s.image.pixels, linesOf(page, e[2], e[0])), 30.0);
    }
    EXPECT_EQ(ni.OutImage.InternalUse, 0);  // the last strip reset the page
}

// Without direct output the strip engine re-encodes each piece.
TEST(DeviceStripPieces, ReencodedStripsComeOutPieceByPiece) {
    const TestPage page = makeTestPage(500, 608, 3);
    // The direct output tests set 0x2000 in OutMode; here it is left out.
    NIDATA ni = jpegInputRecord(3, 0x0004);
    queueStrips(ni, page, {128, 128, 96, 128, 128}, true);
    const long expected[][3] = {{352, -1036, 0}, {256, 0, 352}};
    for (const auto& e : expected) {
        const Strip s = fetch(ni);
        ASSERT_EQ(s.msg, 0);
        EXPECT_EQ(s.height, e[0]);
        EXPECT_EQ(s.status, e[1]);
        ASSERT_TRUE(s.image.ok);
        EXPECT_EQ(s.image.width, 500);
        EXPECT_EQ(s.image.height, e[0]);
        // The limit is lower than for direct output because these pixels have been through lossy
        // encoding twice.
        EXPECT_GT(psnr(s.image.pixels, linesOf(page, e[2], e[0])), 28.0);
    }
}
}  // namespace

namespace {
// A canvas on a page of several JPEG pieces: decoded whole and made in one
// call, the image centred on the canvas.
TEST(DeviceStripPieces, CanvasOnSeveralPiecesComesOutInOneCall) {
    const TestPage page = makeTestPage(320, 480, 1);
    NIDATA ni = jpegInputRecord(1, 0x2002);
    ni.OutImage.AutoCrop = 0x04;
    ni.OutImage.ImageWidth = 400;
    ni.OutImage.ImageHeight = 500;
    ni.OutImage.Gray.BackgroundColor = 250;
    queueStrips(ni, page, {128, 128, 96, 128}, false);
    // JpegCrop also reports sizes through these two fields, so the canvas size is set again
    // between the last strip and the fetch.
    ni.OutImage.ImageWidth = 400;
    ni.OutImage.ImageHeight = 500;
    const Strip s = fetch(ni);
    ASSERT_EQ(s.msg, 0);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.height, 500);
    ASSERT_TRUE(s.image.ok);
    ASSERT_EQ(s.image.width, 400);
    ASSERT_EQ(s.image.height, 500);
    EXPECT_NEAR(s.image.pixels[490 * 400 + 200], 250, 4);
    EXPECT_NEAR(s.image.pixels[100 * 400 + 10], 250, 4);
    std::vector<uint8_t> image;
    for (long y = 0; y < 480; ++y)
        image.insert(image.end(), s.image.pixels.begin() + y * 400 + 40, s.image.pixels.begin() + y * 400 + 360);
    EXPECT_GT(psnr(image, page.pixels), 28.0);
    EXPECT_EQ(ni.OutImage.InternalUse, 0);
}
}  // namespace

namespace {
// A canvas 50 inches tall on one piece: the page is queued again as raw
// lines under a fresh id and made by the strip engine.
TEST(DeviceStripPieces, TallCanvasOnOnePieceIsRequeued) {
    const TestPage page = makeTestPage(320, 640, 1);
    NIDATA ni = jpegInputRecord(1, 0x2002);
    ni.OutImage.AutoCrop = 0x04;
    ni.OutImage.Gray.BackgroundColor = 240;
    queueStrips(ni, page, {128, 128, 128, 128, 128}, false);
    ni.OutImage.ImageWidth = 360;
    ni.OutImage.ImageHeight = 15000;
    long lines = 0;
    std::vector<Strip> strips;
    // The limit of four fetches ends the loop even if the heights never add up to the canvas.
    for (int k = 0; k < 4 && lines < 15000; ++k) {
        strips.push_back(fetch(ni));
        ASSERT_EQ(strips.back().msg, 0);
        ASSERT_TRUE(strips.back().image.ok);
        EXPECT_EQ(strips.back().image.width, 360);
        lines += strips.back().height;
    }
    EXPECT_EQ(lines, 15000);
    EXPECT_EQ(strips.back().status, 0);
    const Decoded& first = strips.front().image;
    std::vector<uint8_t> image;
    // This needs a first strip of at least 640 lines; the side margin is (360 - 320) / 2 = 20
    // columns.
    for (long y = 0; y < 640; ++y)
        image.insert(image.end(), first.pixels.begin() + y * 360 + 20, first.pixels.begin() + y * 360 + 340);
    EXPECT_GT(psnr(image, page.pixels), 28.0);
    EXPECT_NEAR(strips.back().image.pixels.back(), 240, 4);
    EXPECT_EQ(ni.OutImage.InternalUse, 0);
    EXPECT_EQ(ni.OutImage.AutoCrop, 0x04);
}
}  // namespace
