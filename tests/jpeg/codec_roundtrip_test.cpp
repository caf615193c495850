// Round trips between the own codec and libjpeg-turbo in both directions on
// generated document pages and photograph-like images.
#include <gtest/gtest.h>

#include <cstring>

#include "facade/facade.h"
#include "runtime/memory.h"
#include "test_images.h"

using jpgtest::Image;

namespace {

// Checks the own JPEG codec against libjpeg-turbo by encoding generated images with one and
// decoding with the other, then measuring the loss as PSNR. A table of cases sets image kind,
// size, quality byte and the lowest PSNR accepted, and three parameterised tests run over it.
// ownEncode and ownDecode wrap the codec's calls and copy its buffers into vectors before freeing
// them. Decoding in strips must match decoding at once byte for byte, and the last test repeats
// the work on several threads.
struct Case {
    const char* name;
    bool photo;
    int channels;
    int width, height;
    int qualityByte;  // level in bits 0..3, sampling index in bits 4..6
    double minPsnr;
};

Image makeImage(const Case& c) {
    return c.photo ? jpgtest::photoLike(c.width, c.height, c.channels, 7)
                   : jpgtest::documentPage(c.width, c.height, c.channels, 7);
}

// Returns an empty vector when the encoder reports an error. `status` starts at 1 so that an
// encoder which never writes it fails the check for 0.
std::vector<uint8_t> ownEncode(const Image& img, int qualityByte) {
    void* out = nullptr;
    unsigned long size = 0;
    long status = 1;
    const long msg = jpgEncoder(img.pixels.data(), &out, 0, qualityByte, img.channels * 8,
                                img.channels == 1 ? 0 : 1, img.width, img.height, img.bytesPerLine(),
                                300, 300, &size, &status);
    EXPECT_EQ(msg, 0);
    EXPECT_EQ(status, 0);
    std::vector<uint8_t> jpeg;
    if (msg == 0) jpeg.assign(static_cast<uint8_t*>(out), static_cast<uint8_t*>(out) + size);
    jpgFreeCallerMemory(out);
    return jpeg;
}

// Decodes with the own codec in strips of `strip` lines (0: whole image).
bool ownDecode(const std::vector<uint8_t>& jpeg, int strip, Image* out, long* lastStatus) {
    // Starts at 0 and is handed back to the decoder on each pass, which ties the strips to one
    // image.
    BYTE id = 0;
    long bits = 0, width = 0, height = 0, bpl = 0, xr = 0, yr = 0;
    long status = 0;
    std::vector<uint8_t> all;
    for (long y = 0;;) {
        void* band = nullptr;
        const long msg = jpgDecoder(&id, jpeg.data(), &band, jpeg.size(), y, strip, 0, &bits, &width,
                                    &height, &bpl, &xr, &yr, &status);
        *lastStatus = status;
        if (msg != 0) return false;
        // The height is known only after the first call. The last strip is shorter when the height
        // is no multiple: 1100 lines in strips of 32 give 34 full strips and one of 12. With strip
        // 0 the single pass takes the whole height.
        const long lines = strip == 0 ? height : std::min<long>(strip, height - y);
        all.insert(all.end(), static_cast<uint8_t*>(band), static_cast<uint8_t*>(band) + lines * bpl);
        jpgFreeCallerMemory(band);
        y += lines;
        if (y >= height) break;
    }
    out->width = static_cast<int>(width);
    out->height = static_cast<int>(height);
    out->channels = static_cast<int>(bits / 8);
    out->pixels = std::move(all);
    return id == 0;  // the last strip released the id
}

// In the quality byte 0x3A, level is 10 and sampling index 3, while 0x0A has the same level with
// index 0. Widths such as 333, 501 and 257 are not multiples of 8, and the tiny images are smaller
// than one block, so partly filled blocks are covered too.
const Case kCases[] = {
    {"doc_grey_l10", false, 1, 848, 1100, 0x0A, 31.5},
    {"doc_grey_l15", false, 1, 640, 480, 0x0F, 35},
    {"doc_rgb_1x1_l10", false, 3, 848, 1100, 0x1A, 30.5},
    {"doc_rgb_2x2_l10", false, 3, 848, 1100, 0x3A, 30},
    {"doc_rgb_2x1_l10", false, 3, 333, 211, 0x0A, 26},
    {"photo_grey_l5", true, 1, 501, 377, 0x05, 33},
    {"photo_rgb_2x2_l3", true, 3, 640, 480, 0x33, 31},
    {"photo_rgb_1x1_l15", true, 3, 257, 129, 0x1F, 38.5},
    {"tiny_rgb_2x2", true, 3, 1, 1, 0x3A, 40},
    {"tiny_grey", true, 1, 3, 2, 0x0A, 16},
};

class RoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(RoundTrip, OwnEncoderThroughLibjpegDecoder) {
    const Case& c = GetParam();
    const Image img = makeImage(c);
    const std::vector<uint8_t> jpeg = ownEncode(img, c.qualityByte);
    ASSERT_FALSE(jpeg.empty());
    Image back;
    ASSERT_TRUE(jpgtest::refDecode(jpeg, &back));
    // Sizes must agree before the PSNR of the two images means anything, so these checks stop the
    // test.
    ASSERT_EQ(back.width, img.width);
    ASSERT_EQ(back.height, img.height);
    ASSERT_EQ(back.channels, img.channels);
    EXPECT_GE(jpgtest::psnr(img, back), c.minPsnr);
}

TEST_P(RoundTrip, LibjpegEncoderThroughOwnDecoder) {
    const Case& c = GetParam();
    const Image img = makeImage(c);
    const int samp = (c.qualityByte >> 4) & 7;
    // Turns the sampling index into factors for libjpeg: 0 is 2x1, 1 is 1x1, 2 is 1x2 and 3 is
    // 2x2.
    const int h = (samp == 0 || samp == 3) ? 2 : 1, v = (samp == 2 || samp == 3) ? 2 : 1;
    // Maps levels 0 to 15 onto qualities 20 to 98 in integer steps; level 10 gives 780 / 15 + 20 =
    // 72.
    const std::vector<uint8_t> jpeg = jpgtest::refEncode(img, (c.qualityByte & 15) * 78 / 15 + 20, h, v);
    ASSERT_FALSE(jpeg.empty());
    Image own, ref;
    long status = 0;
    ASSERT_TRUE(ownDecode(jpeg, 0, &own, &status));
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(jpgtest::refDecode(jpeg, &ref));
    ASSERT_EQ(own.pixels.size(), img.pixels.size());
    EXPECT_GE(jpgtest::psnr(img, own), c.minPsnr);
    // Same stream, two decoders: they differ only by IDCT rounding and
    // chroma upsampling.
    EXPECT_GE(jpgtest::psnr(ref, own), c.channels == 1 ? 34 : 28);
}

// Compares bytes, not PSNR: both results come from the same decoder and stream, so a difference
// can only come from cutting the image into strips. Images under 32 lines high take one short
// strip.
TEST_P(RoundTrip, StripDecodeEqualsWholeDecode) {
    const Case& c = GetParam();
    const Image img = makeImage(c);
    const std::vector<uint8_t> jpeg = ownEncode(img, c.qualityByte);
    Image whole, strips;
    long status = 0;
    ASSERT_TRUE(ownDecode(jpeg, 0, &whole, &status));
    ASSERT_TRUE(ownDecode(jpeg, 32, &strips, &status));
    EXPECT_EQ(whole.pixels, strips.pixels);
}

INSTANTIATE_TEST_SUITE_P(Pages, RoundTrip, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace

#include <thread>

namespace {
TEST(Concurrency, ImagesOnSeveralThreadsKeepApart) {
    // Each thread works on its own image under its own ids; the results are
    // those of the same work done alone.
    const Case& c = kCases[3];
    const Image img = makeImage(c);
    const std::vector<uint8_t> alone = ownEncode(img, c.qualityByte);
    Image ref;
    long st = 0;
    // Decoded in strips of 32 while the threads use 16, so the comparison also relies on the
    // result not depending on strip height.
    ASSERT_TRUE(ownDecode(alone, 32, &ref, &st));
    std::vector<int> ok(6, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        // `t` is captured by value because the loop goes on changing it. The shared images are
        // only read, and each thread writes its own element of `ok`, so no lock is needed.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                const std::vector<uint8_t> j = ownEncode(img, c.qualityByte);
                Image back;
                long s = 0;
                if (j == alone && ownDecode(j, 16, &back, &s) && back.pixels == ref.pixels) ++ok[t];
            }
        });
    }
    // All threads must end before `ok` is read and before the locals they refer to go away.
    for (auto& th : threads) th.join();
    for (int t = 0; t < 6; ++t) EXPECT_EQ(ok[t], 3) << t;
}
}  // namespace
