// The stitcher joins strip JFIFs behind restart markers without decoding.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "crop/jfif_stitcher.h"
#include "crop_test_pages.h"

namespace {
// Feeds encoded strips to jpgJFIFWrite and inspects the joined JFIF both as bytes and as a decoded
// image. The JFIF record holds the state between calls and points into the buffer kept beside it,
// so the two must live together. Each strip goes in with a last argument of 0, and a call without
// data and with 1 then completes the file. Only after that call are the header fields, the restart
// markers and nJFIFSize checked.
struct Page {
    std::vector<uint8_t> buffer;
    JFIF rec{};
};

// Sets up a colour page; grey tests change nBitPerPixel to 8 before the first strip. Moving the
// returned Page keeps pJFIF valid, because a moved vector keeps its storage, but a copy would
// still point into the old buffer.
Page startPage(long width, long height, int capacity = 8 << 20) {
    Page p;
    p.buffer.assign(static_cast<size_t>(capacity) + 16, 0);
    std::memset(&p.rec, 0, sizeof p.rec);
    p.rec.pJFIF = p.buffer.data();
    p.rec.nJFIFMemSize = capacity;
    p.rec.nBitPerPixel = 24;
    p.rec.nWidth = static_cast<int>(width);
    p.rec.nHeight = static_cast<int>(height);
    p.rec.nHeightStrip = 128;
    p.rec.nResolutionX = p.rec.nResolutionY = 300;
    // With -1 the restart interval is worked out from the strips; 0 is for a page that fits in one
    // strip and needs none.
    p.rec.nDRI = height > 128 ? -1 : 0;
    return p;
}

// Returns the first result other than 1, so a refused strip ends the page before the final call.
int stitch(Page& p, const TestPage& image, long strip, bool h2v2) {
    for (long y = 0; y < image.height; y += strip) {
        const std::vector<uint8_t> s = encodeStrip(image, y, std::min(strip, image.height - y), 80, h2v2);
        const int out = jpgJFIFWrite(&p.rec, s.data(), static_cast<int>(s.size()), 0);
        if (out != 1) return out;
    }
    return jpgJFIFWrite(&p.rec, nullptr, 0, 1);
}

int be16(const uint8_t* p) { return (p[0] << 8) | p[1]; }

// Offset of the first segment with this marker, or -1.
long findSegment(const uint8_t* d, long n, uint8_t marker) {
    // Starts behind the two SOI bytes. A segment's length counts its own two bytes but not the
    // marker, so a DRI of length 4 moves k on by 6.
    for (long k = 2; k + 3 < n;) {
        if (d[k] != 0xFF) return -1;
        if (d[k + 1] == marker) return k;
        // Entropy-coded data follow the SOS segment and cannot be walked by lengths.
        if (d[k + 1] == 0xDA) return -1;
        k += 2 + be16(d + k + 2);
    }
    return -1;
}

TEST(JfifStitcher, TenStripsCycleRestartMarkersAndCarryOneStripAsInterval) {
    const TestPage image = makeTestPage(2048, 1280, 3);
    Page p = startPage(image.width, image.height);
    ASSERT_EQ(stitch(p, image, 128, true), 1);
    const uint8_t* d = p.buffer.data();
    const long n = p.rec.nJFIFSize;
    ASSERT_EQ(d[0], 0xFF);
    ASSERT_EQ(d[1], 0xD8);
    EXPECT_EQ(d[3], 0xE0);  // APP0 directly behind SOI
    std::vector<int> markers;
    // In entropy-coded data an FF byte is followed by a stuffed 00, so coded pixels are not taken
    // for markers.
    for (long i = 0; i + 1 < n; ++i)
        if (d[i] == 0xFF && d[i + 1] >= 0xD0 && d[i + 1] <= 0xD7) markers.push_back(d[i + 1] - 0xD0);
    // Ten strips have nine borders, and the marker number starts again at 0 after 7.
    const std::vector<int> expected = {0, 1, 2, 3, 4, 5, 6, 7, 0};
    EXPECT_EQ(markers, expected);
    const long dri = findSegment(d, n, 0xDD);
    ASSERT_GT(dri, 0);
    EXPECT_EQ(be16(d + dri + 4), 128 * 8);  // 2048/16 by 128/16 MCUs of 16 by 16
    const long sof = findSegment(d, n, 0xC0);
    ASSERT_GT(sof, 0);
    // The frame height must be that of the page, not the 128 lines each strip's own header gives.
    EXPECT_EQ(be16(d + sof + 5), 1280);
    const long com = findSegment(d, n, 0xFE);
    ASSERT_GT(com, 0);
    EXPECT_EQ(be16(d + com + 2), 58);
    const Decoded out = decodeJpeg(d, static_cast<unsigned long>(n));
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.height, 1280);
    EXPECT_GT(psnr(out.pixels, image.pixels), 30.0);
}

TEST(JfifStitcher, IntervalFollowsTheFirstStripsSampling) {
    struct Case {
        bool h2v2;
        int interval;
    };
    // The MCUs across are rounded up: 1000 / 16 gives 63, times 128 / 16 = 8 rows; without
    // subsampling it is 1000 / 8 = 125 times 16 rows.
    const Case cases[] = {{true, 63 * 8}, {false, 125 * 16}};  // 1000 px: 4:2:0 and 4:4:4
    for (const Case& c : cases) {
        const TestPage image = makeTestPage(1000, 300, 3);
        Page p = startPage(image.width, image.height);
        ASSERT_EQ(stitch(p, image, 128, c.h2v2), 1);
        const long dri = findSegment(p.buffer.data(), p.rec.nJFIFSize, 0xDD);
        ASSERT_GT(dri, 0);
        EXPECT_EQ(be16(p.buffer.data() + dri + 4), c.interval);
        const Decoded out = decodeJpeg(p.buffer.data(), static_cast<unsigned long>(p.rec.nJFIFSize));
        ASSERT_TRUE(out.ok);
        EXPECT_GT(psnr(out.pixels, image.pixels), 30.0);
    }
}

TEST(JfifStitcher, OneStripPageHasNoRestartMarkers) {
    const TestPage image = makeTestPage(300, 100, 1);
    Page p = startPage(image.width, image.height);
    p.rec.nBitPerPixel = 8;
    ASSERT_EQ(stitch(p, image, 128, false), 1);
    EXPECT_EQ(countRestartMarkers(p.buffer.data(), p.rec.nJFIFSize), 0);
    EXPECT_EQ(findSegment(p.buffer.data(), p.rec.nJFIFSize, 0xDD), -1);
    const Decoded out = decodeJpeg(p.buffer.data(), static_cast<unsigned long>(p.rec.nJFIFSize));
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.height, 100);
}

TEST(JfifStitcher, RefusedCalls) {
    const TestPage image = makeTestPage(256, 240, 3);
    {
        Page p = startPage(256, 240);
        EXPECT_EQ(jpgJFIFWrite(&p.rec, nullptr, 0, 1), -2);  // no strip before the final call
    }
    {
        Page p = startPage(256, 240);
        p.rec.nHeightStrip = 120;
        for (long y = 0; y < 240; y += 120) {
            const std::vector<uint8_t> s = encodeStrip(image, y, 120, 80, true);
            // The strips themselves are accepted; the refusal comes only with the final call.
            ASSERT_EQ(jpgJFIFWrite(&p.rec, s.data(), static_cast<int>(s.size()), 0), 1);
        }
        EXPECT_EQ(jpgJFIFWrite(&p.rec, nullptr, 0, 1), -2);  // 120 lines are no whole MCU rows of 16
    }
    {
        const std::vector<uint8_t> s = encodeStrip(image, 0, 128, 80, true);
        Page p = startPage(256, 240, static_cast<int>(1024 + s.size()));
        EXPECT_EQ(jpgJFIFWrite(&p.rec, s.data(), static_cast<int>(s.size()), 0), -6);  // does not fit
    }
    {
        // A JPEG frame header stores the width in 16 bits, so 65535 is the most it can state.
        Page p = startPage(70000, 240);
        EXPECT_EQ(jpgJFIFWrite(&p.rec, nullptr, 0, 0), -2);
    }
    EXPECT_EQ(jpgJFIFWrite(nullptr, nullptr, 0, 0), -2);
}

TEST(JfifStitcher, GetDriTable) {
    struct Case {
        int sampling, bits, width, height, out, interval;
    };
    // In the last case 8192 * 16 = 131072 exceeds the 16 bits of a DRI value: the call is refused
    // but the interval is still written. Grey ignores the sampling code and counts MCUs of 8 by 8.
    const Case cases[] = {
        {0x30, 24, 2048, 128, 1, 1024}, {0x10, 24, 1000, 128, 1, 63 * 16}, {0x20, 24, 1000, 128, 1, 125 * 8},
        {0x00, 24, 1000, 128, 1, 125 * 16}, {0x30, 8, 1000, 128, 1, 125 * 16}, {0x30, 24, 1000, 120, -2, 0},
        {0x30, 1, 1000, 128, -4, 0}, {0x40, 24, 1000, 128, -2, 0}, {0x00, 24, 65535, 128, -2, 8192 * 16}};
    for (const Case& c : cases) {
        // Starting from -1 shows that refused calls write 0 themselves.
        int interval = -1;
        EXPECT_EQ(jpgJFIFGetDRI(c.sampling, c.bits, c.width, c.height, &interval), c.out) << c.width;
        EXPECT_EQ(interval, c.interval) << c.width;
    }
}

// A strip whose data lack their EOI still gets one; the page decodes.
TEST(JfifStitcher, MissingEoiIsAdded) {
    const TestPage image = makeTestPage(200, 256, 1);
    Page p = startPage(200, 256);
    p.rec.nBitPerPixel = 8;
    for (long y = 0; y < 256; y += 128) {
        std::vector<uint8_t> s = encodeStrip(image, y, 128, 80, false);
        // Cuts off the FF D9 that ends each encoded strip.
        s.resize(s.size() - 2);
        ASSERT_EQ(jpgJFIFWrite(&p.rec, s.data(), static_cast<int>(s.size()), 0), 1);
    }
    ASSERT_EQ(jpgJFIFWrite(&p.rec, nullptr, 0, 1), 1);
    const uint8_t* end = p.buffer.data() + p.rec.nJFIFSize - 2;
    EXPECT_EQ(end[0], 0xFF);
    EXPECT_EQ(end[1], 0xD9);
    const Decoded out = decodeJpeg(p.buffer.data(), static_cast<unsigned long>(p.rec.nJFIFSize));
    ASSERT_TRUE(out.ok);
    EXPECT_GT(psnr(out.pixels, image.pixels), 30.0);
}
}  // namespace
