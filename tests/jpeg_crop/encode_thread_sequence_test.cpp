// The job engine's JPEG encode thread: raw packets of a page handed to
// JpegCrop without a destination, the page fetched with a destination and
// the strip-height output, released with FreeMemory, then the reset call.
#include <cstring>
#include <tuple>

#include <gtest/gtest.h>

#include "crop/crop_exports.h"
#include "crop_test_env.h"
#include "crop_test_pages.h"
#include "ks_jpeg.h"

namespace {
::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new CropLibrary);

constexpr long kPacketLines = 200;

NIDATA encodeThreadRecord(const TestPage& page, BYTE quality) {
    NIDATA ni;
    std::memset(&ni, 0, sizeof ni);
    ni.InImage.ScanType = 1;
    ni.InImage.ScanMode = page.channels == 1 ? 2 : 4;
    ni.InImage.BitsPerPixel = static_cast<BYTE>(8 * page.channels);
    ni.InImage.SamplePerPixel = page.channels == 1 ? 1 : 3;
    ni.InImage.Pixel = static_cast<DWORD>(page.width);
    ni.InImage.BytesPerLine = static_cast<DWORD>(page.stride());
    ni.InImage.XRes = ni.InImage.YRes = 300;
    ni.OutImage.OutMode = page.channels == 1 ? 0x2002 : 0x2004;
    ni.OutImage.Gray.Compression = ni.OutImage.Color.Compression = 2;
    ni.OutImage.Gray.JPEGQuality = ni.OutImage.Color.JPEGQuality = quality;
    return ni;
}

struct PageResult {
    long msg = -1, status = -1, height = 0;
    Decoded decoded;
};

// One page through the encode thread's calls.
PageResult runPage(NIDATA& ni, const TestPage& page) {
    PageResult r;
    for (long y = 0; y < page.height; y += kPacketLines) {
        const long n = std::min(kPacketLines, page.height - y);
        ni.InImage.Line = static_cast<DWORD>(n);
        unsigned long size = 0;
        long status = 0, strip = 0;
        const long msg = JpegCrop(const_cast<uint8_t*>(&page.pixels[static_cast<size_t>(y * page.stride())]), nullptr,
                                  &ni, &size, &status, static_cast<unsigned long>(n * page.stride()), &strip);
        EXPECT_EQ(msg, 0) << "packet at line " << y;
        if (msg != 0) return r;
    }
    void* des = nullptr;
    unsigned long size = 0;
    r.msg = JpegCrop(nullptr, &des, &ni, &size, &r.status, 0, &r.height);
    if (r.msg == 0 && des) r.decoded = decodeJpeg(static_cast<uint8_t*>(des), size);
    EXPECT_EQ(FreeMemory(des), 0);
    long status = 0;
    EXPECT_EQ(JpegCrop(nullptr, nullptr, &ni, nullptr, &status, 0, nullptr), 0);
    EXPECT_EQ(ni.OutImage.InternalUse, 0);
    return r;
}

class EncodeThreadSequence : public ::testing::TestWithParam<std::tuple<int, int>> {};

// 2550 pixels give chunks of 8 * floor(65535 / 319) = 1640 lines, which is
// not a whole number of 16-line MCU rows: 1701 lines cross a chunk border.
TEST_P(EncodeThreadSequence, PageDecodesToItsInputWithExactSize) {
    const BYTE quality = static_cast<BYTE>(std::get<0>(GetParam()));
    const long channels = std::get<1>(GetParam());
    const TestPage page = makeTestPage(2550, 1701, channels);
    NIDATA ni = encodeThreadRecord(page, quality);
    const PageResult r = runPage(ni, page);
    ASSERT_EQ(r.msg, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.height, page.height);
    ASSERT_TRUE(r.decoded.ok);
    EXPECT_EQ(r.decoded.width, page.width);
    EXPECT_EQ(r.decoded.height, page.height);
    EXPECT_EQ(r.decoded.channels, channels);
    EXPECT_GT(psnr(r.decoded.pixels, page.pixels), 30.0);
    EXPECT_EQ(static_cast<long>(ni.OutImage.ImageWidth), page.width);
    EXPECT_EQ(static_cast<long>(ni.OutImage.ImageHeight), page.height);
}

INSTANTIATE_TEST_SUITE_P(QualityBytes, EncodeThreadSequence,
                         ::testing::Combine(::testing::Values(0x3A, 0x1A, 0x0A), ::testing::Values(3, 1)));

// Small pages (one chunk) and consecutive pages on one record.
TEST(EncodeThreadPages, ConsecutivePagesReuseTheRecord) {
    const long sizes[][2] = {{1001, 333}, {17, 9}, {1203, 1517}};
    NIDATA ni = encodeThreadRecord(makeTestPage(1, 1, 3), 0x3A);
    for (const auto& s : sizes) {
        const TestPage page = makeTestPage(s[0], s[1], 3);
        ni.InImage.Pixel = static_cast<DWORD>(page.width);
        ni.InImage.BytesPerLine = static_cast<DWORD>(page.stride());
        const PageResult r = runPage(ni, page);
        ASSERT_EQ(r.msg, 0) << s[0] << "x" << s[1];
        ASSERT_TRUE(r.decoded.ok);
        EXPECT_EQ(r.decoded.width, s[0]);
        EXPECT_EQ(r.decoded.height, s[1]);
        EXPECT_GT(psnr(r.decoded.pixels, page.pixels), 27.0);
    }
}

// The quality byte's level reaches the encoder: a higher level gives a
// larger and closer page.
TEST(EncodeThreadPages, QualityLevelReachesTheEncoder) {
    const TestPage page = makeTestPage(640, 480, 3);
    double quality[2];
    const BYTE bytes[2] = {0x12, 0x1F};
    for (int i = 0; i < 2; ++i) {
        NIDATA ni = encodeThreadRecord(page, bytes[i]);
        const PageResult r = runPage(ni, page);
        ASSERT_TRUE(r.decoded.ok);
        quality[i] = psnr(r.decoded.pixels, page.pixels);
    }
    EXPECT_LT(quality[0] + 3.0, quality[1]);
}
}  // namespace
