// The strip engine on a raw page held in one piece: document detection on
// small exact pages, the 64000-line limit of a JPEG strip, the raw strip
// lowered to fit its buffer, and a page made without its work buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "crop/crop_types.h"
#include "crop/page_output.h"
#include "crop/strip_crop_engine.h"
#include "crop_test_pages.h"
#include "ks_jpeg.h"
#include "runtime/memory.h"

namespace {

// A grey page queued as the one raw piece of a crop record.
struct RawPage {
    TestPage page;
    JPGIMAGE piece{};
    JPGCROP rec{};

    RawPage(TestPage p, long xRes, long yRes) : page(std::move(p)) {
        piece.pMemory = page.pixels.data();
        piece.nImageSize = static_cast<int32_t>(page.pixels.size());
        piece.nLines = static_cast<int32_t>(page.height);
        rec.pFirst = &piece;
        rec.nChannels = 1;
        rec.nDepth = 8;
        rec.nResolutionX = static_cast<int32_t>(xRes);
        rec.nResolutionY = static_cast<int32_t>(yRes);
        rec.nImageWidth = static_cast<int32_t>(page.width);
        rec.nImageHeight = static_cast<int32_t>(page.height);
        rec.nImageWidthStep = static_cast<int32_t>(page.width);
        rec.nImageStripNum = 1;
    }
};

// One call of the engine and what it gives back; the strip is freed with it.
struct Strip {
    long msg = -1, status = 1, lines = -1, width = 0, height = 0, bpl = 0;
    unsigned long size = 0;
    void* des = nullptr;
    ~Strip() { FreeMemory(des); }
    const uint8_t* bytes() const { return static_cast<const uint8_t*>(des); }
};

std::unique_ptr<Strip> nextStrip(JPGCROP& rec, long doCrop, long outJpeg, int request) {
    auto s = std::make_unique<Strip>();
    s->msg = JPGKSJpegCropStrip(1, doCrop, 0, 0, &rec, outJpeg, request, outJpeg ? 0x3A : 0, &s->des, &s->size, 0,
                                nullptr, &s->lines, &s->width, &s->height, &s->bpl, &s->status);
    return s;
}

// Lines [y0, y0 + n) and columns [x0, x0 + w) of a grey page.
std::vector<uint8_t> region(const TestPage& p, long x0, long y0, long w, long n) {
    std::vector<uint8_t> out;
    for (long y = y0; y < y0 + n; ++y)
        out.insert(out.end(), p.pixels.begin() + y * p.width + x0, p.pixels.begin() + y * p.width + x0 + w);
    return out;
}

struct DetectCase {
    const char* name;
    long height;
    long docLeft, docRight, docTop, docBottom;  // the dark rectangle, end exclusive
    long left, right, top, bottom;              // the area found
};

void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

// At 10 dpi: one inch is 10 pixels, the window three wide (t = 1) and 8
// content pixels in it are enough. The document's pixels differ from the
// background; the background line just above the document differs from
// the line below it, so the area starts one line above the document, and
// the window adds one column and line on each side.
class StripDetection : public ::testing::TestWithParam<DetectCase> {};

TEST_P(StripDetection, FindsTheArea) {
    const DetectCase& c = GetParam();
    TestPage p;
    p.width = 100, p.height = c.height, p.channels = 1;
    p.pixels.assign(static_cast<size_t>(p.width * p.height), 230);
    for (long y = c.docTop; y < c.docBottom; ++y)
        for (long x = c.docLeft; x < c.docRight; ++x) p.pixels[y * p.width + x] = static_cast<uint8_t>(40 + (x + y) % 50);
    RawPage raw(p, 10, 10);
    auto s = nextStrip(raw.rec, 1, 0, 0);
    ASSERT_EQ(s->msg, 0);
    EXPECT_EQ(s->status, 0);
    EXPECT_EQ(raw.rec.nRangeLeft, c.left);
    EXPECT_EQ(raw.rec.nRangeRight, c.right);
    EXPECT_EQ(raw.rec.nRangeTop, c.top);
    EXPECT_EQ(raw.rec.nRangeBottom, c.bottom);
    ASSERT_EQ(s->width, c.right - c.left);
    ASSERT_EQ(s->height, c.bottom - c.top);
    ASSERT_EQ(s->lines, c.bottom - c.top);
    const std::vector<uint8_t> want = region(raw.page, c.left, c.top, s->width, s->height);
    EXPECT_EQ(std::vector<uint8_t>(s->bytes(), s->bytes() + want.size()), want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StripDetection,
    ::testing::Values(DetectCase{"documentInside", 80, 30, 70, 20, 60, 29, 71, 18, 61},
                      // Seven columns give a span of nine: under an inch, all columns stay.
                      // Seven pixels a line: the lines next to the document no longer
                      // reach 8 in their window.
                      DetectCase{"underAnInchKeepsTheWholeWidth", 80, 40, 47, 20, 60, 0, 100, 19, 60},
                      DetectCase{"exactlyAnInchIsKept", 80, 40, 48, 20, 60, 39, 49, 18, 61},
                      // Across the two detection strips (128 and 12 lines) to the last line.
                      DetectCase{"reachingTheLastLines", 140, 30, 70, 124, 140, 29, 71, 122, 140}),
    [](const ::testing::TestParamInfo<DetectCase>& i) { return std::string(i.param.name); });

TEST(StripEngineLimits, JpegStripsStopAt64000Lines) {
    RawPage raw(makeTestPage(16, 70000, 1), 300, 300);
    const long want[2][3] = {{64000, -1036, 0}, {6000, 0, 64000}};
    for (const auto& w : want) {
        auto s = nextStrip(raw.rec, 0, 1, 65520);
        ASSERT_EQ(s->msg, 0);
        EXPECT_EQ(s->lines, w[0]);
        EXPECT_EQ(s->status, w[1]);
        const Decoded out = decodeJpeg(s->bytes(), s->size);
        ASSERT_TRUE(out.ok);
        EXPECT_EQ(out.width, 16);
        ASSERT_EQ(out.height, w[0]);
        EXPECT_GT(psnr(out.pixels, region(raw.page, 0, w[2], 16, w[0])), 30.0);
    }
}

// A page of 8500 lines of 8192 bytes: one raw strip would need 8516 lines
// of buffer, above 64 MiB.
class RawStripBuffer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { page_ = new TestPage(makeTestPage(8192, 8500, 1)); }
    static void TearDownTestSuite() {
        delete page_;
        page_ = nullptr;
    }
    void TearDown() override { jpg::setAllocationLimit(0); }

    // Reads the page strip by strip; the strip heights, each strip exact.
    std::vector<long> strips(RawPage& raw) {
        std::vector<long> heights;
        long at = 0;
        for (int i = 0; i < 10; ++i) {
            auto s = nextStrip(raw.rec, 0, 0, 0);
            EXPECT_EQ(s->msg, 0);
            if (s->msg != 0) break;
            heights.push_back(s->lines);
            EXPECT_EQ(std::memcmp(s->bytes(), page_->pixels.data() + at * 8192, s->lines * 8192), 0) << at;
            at += s->lines;
            EXPECT_EQ(s->status, at < 8500 ? -1036 : 0);
            if (s->status == 0) break;
        }
        return heights;
    }
    static TestPage* page_;
};

TestPage* RawStripBuffer::page_ = nullptr;

TEST_F(RawStripBuffer, IsLoweredBy512LinesUntilItFits) {
    RawPage raw(*page_, 300, 300);
    // 8500 - 512, down to a multiple of 16: 7984 lines, 8000 with the spare 16, fit.
    EXPECT_EQ(strips(raw), (std::vector<long>{7984, 516}));
}

TEST_F(RawStripBuffer, ShortMemoryLowersItFurther) {
    RawPage raw(*page_, 300, 300);
    jpg::setAllocationLimit(32u << 20);
    // 7984, 7472, ... 3888 (3904 lines of buffer fit in 32 MiB); the rest:
    // 4612 lowered to 4096 and then 3584; the last 1028.
    EXPECT_EQ(strips(raw), (std::vector<long>{3888, 3584, 1028}));
}

TEST_F(RawStripBuffer, FailsWhenEvenTheLastTryFails) {
    RawPage raw(*page_, 300, 300);
    jpg::setAllocationLimit(8u << 20);  // not even 2048 lines fit
    auto s = nextStrip(raw.rec, 0, 0, 0);
    EXPECT_EQ(s->msg, -4001);
    EXPECT_EQ(s->status, -1012);
    EXPECT_EQ(s->des, nullptr);
    EXPECT_EQ(raw.rec.nNowPosOfImage, 0);
    jpg::setAllocationLimit(0);
    // The same call succeeds once memory is there again.
    auto again = nextStrip(raw.rec, 0, 0, 0);
    ASSERT_EQ(again->msg, 0);
    EXPECT_EQ(again->lines, 7984);
    EXPECT_EQ(std::memcmp(again->bytes(), page_->pixels.data(), 7984 * 8192), 0);
}

// A JPEG page under 42 inches whose work buffer cannot be had is still made,
// and says so with Status -1035.
TEST(OneShotPage, WithoutItsWorkBufferIsMadeAllTheSame) {
    const TestPage page = makeTestPage(64, 4000, 1);  // 13 inches; a work buffer of 256000 bytes
    std::vector<uint8_t> jpeg = encodeStrip(page, 0, page.height, 90, false);
    const Decoded reference = decodeJpeg(jpeg.data(), jpeg.size());
    ASSERT_TRUE(reference.ok);
    for (const bool short_of_memory : {false, true}) {
        NIDATA ni;
        std::memset(&ni, 0, sizeof ni);
        ni.InImage.ScanMode = NI_SCANMODE_JPEG | NI_MODE_GRAY;
        ni.InImage.XRes = ni.InImage.YRes = 300;
        ni.OutImage.OutMode = NI_MODE_GRAY;  // raw grey out: the engine decodes the page
        std::vector<uint8_t> out(page.pixels.size(), 0);
        void* des = out.data();
        unsigned long size = 0;
        long status = 1;
        jpg::setAllocationLimit(short_of_memory ? 128u << 10 : 0);
        const long msg = jpgPVJpegCrop(1, 0, 0, jpeg.data(), jpeg.size(), nullptr, 0, 0, &des, &size, &ni, nullptr,
                                       &status);
        jpg::setAllocationLimit(0);
        ASSERT_EQ(msg, 0) << short_of_memory;
        EXPECT_EQ(status, short_of_memory ? -1035 : 0);
        EXPECT_EQ(des, out.data());
        EXPECT_EQ(+ni.OutImage.ImageWidth, 64u);
        EXPECT_EQ(+ni.OutImage.ImageHeight, 4000u);
        EXPECT_GT(psnr(out, reference.pixels), 40.0) << short_of_memory;
    }
}

}  // namespace
