// The libjpeg-turbo binding, pointed at the system's libjpeg.so.62: the six
// steps, their result codes, and loading a file that is not libjpeg.
#include <gtest/gtest.h>

#include <cstring>

#include "facade/facade.h"
#include "libjpeg/libjpeg_binding.h"
#include "runtime/jpg_result.h"
#include "runtime/memory.h"
#include "test_images.h"

#ifndef KS_SYSTEM_LIBJPEG
#error "KS_SYSTEM_LIBJPEG names the system library"
#endif

namespace {

// Loads the system library directly, without InitializeLib, and frees it again after each test.
// The load's own result is not looked at; jpgPVIsLibJPEGLoaded decides whether the test may run.
class Binding : public ::testing::Test {
protected:
    void SetUp() override {
        jpgLibJPEGLoadLibrary(KS_SYSTEM_LIBJPEG, nullptr);
        ASSERT_EQ(jpgPVIsLibJPEGLoaded(), 1);
    }
    void TearDown() override {
        jpgReset(nullptr, 1);
        jpgLibJPEGFreeLibrary();
    }
};

// Takes an image through initialize, write and finish. The height announced and the number of
// lines written are separate arguments, so a test can send too many or too few. Status is handed
// to all three steps and left for the caller to judge.
std::vector<uint8_t> compress(const jpgtest::Image& img, uint32_t qualityByte, unsigned long code, long lines,
                              long height, long* status) {
    BYTE id = 0;
    EXPECT_EQ(jpgLibJPEGEncoderInitialize(&id, qualityByte, code, img.channels == 1 ? 8 : (code == 2 || code >= 4 ? 32 : 24),
                                          img.width, height, 300, 300, status), 0);
    EXPECT_NE(id, 0);
    // Must agree with the bit depth passed above: codes 2, 4 and 5 use four bytes per pixel, codes
    // 1 and 3 three, and grey always one.
    const long bpp = img.channels == 1 ? 1 : (code == 2 || code >= 4 ? 4 : 3);
    std::vector<uint8_t> src(static_cast<size_t>(img.width) * bpp * lines);
    // One row per code, giving the byte position of red, green and blue within a pixel. With code
    // 5, red of the third pixel in the first line goes to 2 * 4 + 1 = 9, and byte 8 stays zero as
    // padding.
    static const int kPlace[6][3] = {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {2, 1, 0}, {2, 1, 0}, {1, 2, 3}};
    // Lines past the image's own height start again at its top, so asking for 100 lines of an
    // 80-line image reads no pixel beyond the end.
    for (long y = 0; y < lines; ++y)
        for (int x = 0; x < img.width; ++x)
            for (int c = 0; c < img.channels; ++c)
                src[(y * img.width + x) * bpp + (img.channels == 1 ? 0 : kPlace[code][c])] =
                    img.pixels[(static_cast<size_t>(y % img.height) * img.width + x) * img.channels + c];
    EXPECT_EQ(jpgLibJPEGEncoderWriteStrip(&id, src.data(), lines, img.width * bpp, status), 0);
    void* out = nullptr;
    unsigned long size = 0;
    EXPECT_EQ(jpgLibJPEGEncoderFinish(&id, &out, &size, status), 0);
    EXPECT_EQ(id, 0);
    std::vector<uint8_t> j(static_cast<uint8_t*>(out), static_cast<uint8_t*>(out) + size);
    jpgFreeCallerMemory(out);
    return j;
}

// The same picture goes in under five pixel layouts and is compared with the RGB source each time.
// Exchanged red and blue would push the PSNR below the limit.
TEST_F(Binding, BlueGreenRedInputIsWrittenAsRgb) {
    const jpgtest::Image img = jpgtest::photoLike(64, 32, 3, 5);
    long st = 0;
    for (unsigned long code : {1ul, 2ul, 3ul, 4ul, 5ul}) {
        const auto j = compress(img, 0x1F, code, img.height, img.height, &st);
        jpgtest::Image back;
        ASSERT_TRUE(jpgtest::refDecode(j, &back)) << code;
        EXPECT_GE(jpgtest::psnr(img, back), 38) << code;
    }
}

TEST_F(Binding, LinesBeyondTheHeightAreIgnoredAndMissingLinesShortenTheImage) {
    const jpgtest::Image img = jpgtest::photoLike(40, 80, 1, 6);
    long st = 0;
    auto j = compress(img, 0x0A, 0, 100, 80, &st);
    jpgtest::Image back;
    ASSERT_TRUE(jpgtest::refDecode(j, &back));
    EXPECT_EQ(back.height, 80);
    // Cleared so that the warning checked next can only come from the second, short run.
    st = 0;
    j = compress(img, 0x0A, 0, 60, 80, &st);
    EXPECT_EQ(st, jpg::kStWrongArgument);
    ASSERT_TRUE(jpgtest::refDecode(j, &back));
    EXPECT_EQ(back.height, 60);
    // The pixels are stored line by line, so cutting the vector to 40 * 60 bytes keeps exactly the
    // top 60 lines for the comparison.
    jpgtest::Image first60 = img;
    first60.height = 60;
    first60.pixels.resize(40 * 60);
    EXPECT_GE(jpgtest::psnr(first60, back), 30);
}

TEST_F(Binding, QualityByteSelectsSamplingAndRefusesBit6) {
    BYTE id = 0;
    long st = 0;
    EXPECT_EQ(jpgLibJPEGEncoderInitialize(&id, 0x40, 1, 24, 16, 16, 300, 300, &st), jpg::kMsgBadValue);
    EXPECT_EQ(st, jpg::kStWrongArgument);
    EXPECT_EQ(id, 0);
    const jpgtest::Image img = jpgtest::photoLike(32, 32, 3, 7);
    const auto j = compress(img, 0x0A, 1, 32, 32, &st);  // first component 2 across, 1 down
    // Starts behind the two-byte start marker and steps over whole segments: two marker bytes plus
    // a length that counts itself. Offset 11 of the frame header is the first component's sampling
    // byte, with the horizontal factor in the high half, so 0x21 means 2 across and 1 down.
    size_t sof = 2;
    while (sof + 4 < j.size() && !(j[sof] == 0xFF && j[sof + 1] == 0xC0)) sof += 2 + ((j[sof + 2] << 8) | j[sof + 3]);
    ASSERT_LT(sof + 12, j.size());
    EXPECT_EQ(j[sof + 11], 0x21);
}

TEST_F(Binding, StripsOfAThousandLineImage) {
    const jpgtest::Image img = jpgtest::photoLike(48, 1000, 1, 8);
    const auto j = jpgtest::refEncode(img, 80, 1, 1);
    BYTE id = 0;
    long bits = 0, w = 0, h = 0, xr = 0, yr = 0, st = 0;
    ASSERT_EQ(jpgLibJPEGDecoderInitialize(&id, j.data(), j.size(), 2, &bits, &w, &h, &xr, &yr, &st), 0);
    EXPECT_EQ(bits, 8);  // a grey JPEG asked for code 2 stays grey
    EXPECT_EQ(h, 1000);
    long reads = 0, total = 0;
    // The call does not report how many lines it gave, so the loop counts them itself: 256, 512,
    // 768 and then 1000, which makes four reads. The line size passed is w, as grey takes one byte
    // per pixel.
    while (total < h) {
        void* out = nullptr;
        const long before = total;
        ASSERT_EQ(jpgLibJPEGDecoderReadStrip(&id, &out, 256, w, &st), 0);
        total = std::min<long>(before + 256, h);
        ++reads;
        jpgFreeCallerMemory(out);
    }
    EXPECT_EQ(reads, 4);
    EXPECT_EQ(jpgLibJPEGDecoderFinish(&id, &st), 0);
    EXPECT_EQ(id, 0);
}

TEST_F(Binding, TruncatedJpegGivesTheLinesItHoldsWithAWarning) {
    const jpgtest::Image img = jpgtest::photoLike(64, 64, 3, 9);
    auto j = jpgtest::refEncode(img, 80, 2, 2);
    j.resize(j.size() / 2);
    BYTE id = 0;
    long bits = 0, w = 0, h = 0, xr = 0, yr = 0, st = 0;
    ASSERT_EQ(jpgLibJPEGDecoderInitialize(&id, j.data(), j.size(), 1, &bits, &w, &h, &xr, &yr, &st), 0);
    void* out = nullptr;
    // Zero lines asks for the whole image in one strip. The read succeeds although half the stream
    // is gone, and only the status tells.
    EXPECT_EQ(jpgLibJPEGDecoderReadStrip(&id, &out, 0, w * 3, &st), 0);
    EXPECT_EQ(st, jpg::kStWrongArgument);
    jpgFreeCallerMemory(out);
    jpgLibJPEGDecoderFinish(&id, &st);
}

// The stream ends inside its first segment, so opening fails. The id must stay zero and slot 1
// empty, because the caller has no id with which to finish anything.
TEST_F(Binding, DamagedJpegFailsAndReleasesTheSlot) {
    std::vector<uint8_t> junk = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x05, 0x08, 0x00};
    BYTE id = 0;
    long bits = 0, w = 0, h = 0, xr = 0, yr = 0, st = 0;
    EXPECT_LT(jpgLibJPEGDecoderInitialize(&id, junk.data(), junk.size(), 1, &bits, &w, &h, &xr, &yr, &st), 0);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(jpgLibJPEGSlotType(1), 0);
}

TEST_F(Binding, IdsUpTo64AreServed) {
    // More open compressors than eight: each step accepts its id, and
    // finishing releases every slot.
    std::vector<BYTE> ids(20, 0);
    long st = 0;
    // All twenty are opened before the first is finished, so the slots are in use at the same
    // time.
    for (BYTE& id : ids) ASSERT_EQ(jpgLibJPEGEncoderInitialize(&id, 0x1A, 0, 8, 16, 16, 300, 300, &st), 0);
    std::vector<uint8_t> line(16 * 16, 77);
    for (BYTE& id : ids) {
        ASSERT_GT(id, 0);
        ASSERT_EQ(jpgLibJPEGEncoderWriteStrip(&id, line.data(), 16, 16, &st), 0);
        void* out = nullptr;
        unsigned long size = 0;
        ASSERT_EQ(jpgLibJPEGEncoderFinish(&id, &out, &size, &st), 0);
        EXPECT_GT(size, 0u);
        jpgFreeCallerMemory(out);
    }
    for (int n = 1; n <= 64; ++n) EXPECT_EQ(jpgLibJPEGSlotType(n), 0) << n;
}

// A plain TEST, since the Binding fixture insists on a loaded library. Without one, opening an
// encoder has to return an error code and a status.
TEST(BindingLoad, AFileWithoutTheFunctionsCountsAsMissing) {
    jpgLibJPEGLoadLibrary(KS_STUB_LIBRARY, nullptr);
    EXPECT_EQ(jpgPVIsLibJPEGLoaded(), 0);
    jpgLibJPEGLoadLibrary("relative-name.so", nullptr);  // never searched for
    EXPECT_EQ(jpgPVIsLibJPEGLoaded(), 0);
    BYTE id = 0;
    long st = 0;
    EXPECT_EQ(jpgLibJPEGEncoderInitialize(&id, 0x1A, 0, 8, 16, 16, 300, 300, &st), jpg::kMsgDamaged);
    EXPECT_EQ(st, jpg::kStWrongSequence);
}
}  // namespace
