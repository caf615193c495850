// The exported interface, built twice: once beside a "libjpeg-turbo.so"
// (linked to the system's libjpeg.so.62) and once without it, so that both
// codec paths serve the same calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "facade/facade.h"
#include "jpeg_bytes.h"
#include "ks_jpeg.h"
#include "libjpeg/libjpeg_binding.h"
#include "runtime/jpg_result.h"
#include "test_images.h"

#ifndef KS_EXPECT_LIBJPEG
#error "KS_EXPECT_LIBJPEG must be 0 or 1"
#endif

using jpgtest::Bytes;

namespace {

// Each TEST_F starts the library once and stops it once, so the calls stay balanced whatever the
// test body does. The Lifecycle tests use plain TEST because they count the starts and stops
// themselves.
class Library : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InitializeLib(nullptr), 0); }
    void TearDown() override { TerminateLib(); }
};

// Describes an unpadded raw image and fills both the Gray and the Color output settings with the
// same values, so the record serves either path. For 32 x 16 with one channel it holds 8 bits per
// pixel and 32 bytes per line. Compression 2 is the value the encoder accepts; kRefusals shows 1
// and 0 being turned down.
NIDATA rawRecord(int w, int h, int channels, int qualityByte) {
    NIDATA ni;
    std::memset(&ni, 0, sizeof ni);
    ni.InImage.ScanMode = channels == 1 ? NI_MODE_GRAY : NI_MODE_RGB24;
    ni.InImage.BitsPerPixel = static_cast<BYTE>(channels * 8);
    ni.InImage.SamplePerPixel = static_cast<BYTE>(channels);
    ni.InImage.Pixel = static_cast<DWORD>(w);
    ni.InImage.Line = static_cast<DWORD>(h);
    ni.InImage.XRes = ni.InImage.YRes = 300;
    ni.InImage.BytesPerLine = static_cast<DWORD>(w * channels);
    ni.OutImage.Gray.Compression = ni.OutImage.Color.Compression = 2;
    ni.OutImage.Gray.JPEGQuality = ni.OutImage.Color.JPEGQuality = static_cast<BYTE>(qualityByte);
    return ni;
}

// Runs the export with a null output pointer, so the library allocates the stream, and copies it
// out before giving the buffer back. The checks are EXPECT because gtest's ASSERT cannot be used
// in a function that returns a value; a failure is recorded and the caller goes on with whatever
// was returned.
Bytes encodeThroughExport(const jpgtest::Image& img, int qualityByte) {
    NIDATA ni = rawRecord(img.width, img.height, img.channels, qualityByte);
    void* out = nullptr;
    unsigned long size = 0;
    // Starts at 1 so that the check for 0 below proves the encoder wrote the status.
    long st = 1;
    EXPECT_EQ(JpegEncoder(const_cast<uint8_t*>(img.pixels.data()), &out, &ni, &size, &st), 0);
    EXPECT_EQ(st, 0);
    // The unary plus hands gtest a plain value instead of a reference to the record's field, and
    // makes byte fields print as numbers.
    EXPECT_EQ(+ni.OutImage.ImageWidth, static_cast<DWORD>(img.width));
    EXPECT_EQ(+ni.OutImage.OutMode & NI_OUTMODE_JPEG, NI_OUTMODE_JPEG);
    Bytes b(static_cast<uint8_t*>(out), static_cast<uint8_t*>(out) + size);
    FreeMemory(out);
    return b;
}

// The text is built from the whole byte range, so zero bytes in the stream do not end the search
// early.
bool madeByOwnCodec(const Bytes& j) {
    const std::string text(j.begin(), j.end());
    return text.find("Kestova DS JPEG codec") != std::string::npos;
}

// Looking into an encoded stream as well as asking the two status calls catches a library that is
// reported as loaded but not used for encoding.
TEST_F(Library, LoadsLibjpegTurboOnlyWhenItLiesBesideTheLibrary) {
    EXPECT_EQ(jpgPVIsLibJPEGLoaded(), KS_EXPECT_LIBJPEG);
    EXPECT_EQ(jpgDoRunLibJPEG(0), KS_EXPECT_LIBJPEG);
    const Bytes j = encodeThroughExport(jpgtest::photoLike(64, 48, 3, 1), 0x3A);
    EXPECT_EQ(madeByOwnCodec(j), KS_EXPECT_LIBJPEG == 0);
}

// Two starts need two stops: the library is still loaded after the first stop and gone after the
// second. The start after the surplus third stop must load it again, so that stop may not leave
// the count below zero.
TEST(Lifecycle, StartsAndStopsByCount) {
    ASSERT_EQ(InitializeLib(nullptr), 0);
    ASSERT_EQ(InitializeLib(nullptr), 0);
    EXPECT_EQ(TerminateLib(), 0);
    EXPECT_EQ(jpgPVIsLibJPEGLoaded(), KS_EXPECT_LIBJPEG);  // still running
    EXPECT_EQ(TerminateLib(), 0);
    EXPECT_EQ(jpgPVIsLibJPEGLoaded(), 0);
    EXPECT_EQ(TerminateLib(), 0);  // a further stop is harmless
    uint32_t word = 0;
    EXPECT_EQ(InitializeLibEx(nullptr, &word), 0);
    EXPECT_EQ(word, 0x60000u);
    EXPECT_EQ(jpgPVIsLibJPEGLoaded(), KS_EXPECT_LIBJPEG);
    TerminateLib();
}

// Filling the buffer with 'x' makes each write visible. With room for 4 the call copies 4
// characters and adds no terminator, so buf[4] keeps its 'x'. With room for 16 it returns 9, the
// text's length, and must have ended the string itself.
TEST(Lifecycle, VersionText) {
    char buf[16];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(GetPictavoVersion(4, buf), 4);
    EXPECT_EQ(std::string(buf, 4), "1.2.");
    EXPECT_EQ(buf[4], 'x');
    EXPECT_EQ(GetPictavoVersion(0, buf), 0);
    EXPECT_EQ(GetPictavoVersion(16, buf), 9);
    EXPECT_STREQ(buf, "1.2.160.0");
    EXPECT_EQ(IdentifyProductSetting(nullptr, nullptr, nullptr), 0);
}

// One change to an otherwise acceptable record, with the expected return value (msg) and the
// expected value of the status argument. The lambdas capture nothing, which lets them convert to
// the plain function pointer.
struct Refusal {
    const char* name;
    void (*edit)(NIDATA*);
    long msg, status;
};
const Refusal kRefusals[] = {
    {"grey_not_jpeg", [](NIDATA* n) { n->OutImage.Gray.Compression = 1; }, -4003, -1006},
    {"sixteen_bits", [](NIDATA* n) { n->InImage.BitsPerPixel = 16; }, -4002, -1014},
    {"bw_mode", [](NIDATA* n) { n->InImage.ScanMode = 1; }, -4003, -1006},
    {"colour_not_jpeg", [](NIDATA* n) {
         // The base record is grey, so it first has to become 24-bit colour; only then does the
         // Color compression decide the outcome instead of the Gray one.
         n->InImage.BitsPerPixel = 24;
         n->InImage.ScanMode = NI_MODE_RGB24;
         n->OutImage.Color.Compression = 0;
     }, -4003, -1006},
};

// Every case starts from a fresh record, so edits do not add up. A refusal must also leave the
// output pointer null, which means the caller has nothing to free.
TEST_F(Library, EncoderRefusesWhatItCannotServe) {
    std::vector<uint8_t> px(32 * 16 * 3, 100);
    for (const Refusal& r : kRefusals) {
        NIDATA ni = rawRecord(32, 16, 1, 0x0A);
        r.edit(&ni);
        void* out = nullptr;
        unsigned long size = 0;
        long st = 0;
        EXPECT_EQ(JpegEncoder(px.data(), &out, &ni, &size, &st), r.msg) << r.name;
        EXPECT_EQ(st, r.status) << r.name;
        EXPECT_EQ(out, nullptr) << r.name;
    }
    NIDATA ni = rawRecord(32, 16, 1, 0x0A);
    unsigned long size = 0;
    long st = 0;
    EXPECT_EQ(JpegEncoder(px.data(), nullptr, &ni, &size, &st), -4007);
    EXPECT_EQ(st, -1018);
    // Output pointer and record are both null here, and the answer is the one for the record, not
    // the -4007 of the call above.
    EXPECT_EQ(JpegEncoder(px.data(), nullptr, nullptr, &size, &st), -4003);
    EXPECT_EQ(st, -1013);
    // A null input and a null output together with an id in InternalUse ask for a reset. It
    // succeeds and clears the id even though this test never opened an encoder under 5.
    ni.OutImage.InternalUse = 5;
    EXPECT_EQ(JpegEncoder(nullptr, nullptr, &ni, &size, &st), 0);  // the reset call
    EXPECT_EQ(st, 0);
    EXPECT_EQ(+ni.OutImage.InternalUse, 0);
}

// Decodes through the export in strips; returns all lines.
Bytes decodeStrips(const Bytes& j, int strip, WORD outMode, NIDATA* ni, long* lastMsg, long* lastStatus) {
    // Clearing the record once, before the loop, starts a new decode. After that the record must
    // be kept between calls, because InternalUse carries the decoder's id from strip to strip.
    std::memset(ni, 0, sizeof *ni);
    ni->OutImage.OutMode = outMode;
    Bytes all;
    for (long y = 0;;) {
        ni->OutImage.Jpeg.JPEGDecodePosY = static_cast<WORD>(y);
        ni->OutImage.Jpeg.JPEGDecodeLines = static_cast<WORD>(strip);
        // Null on each pass, so the library allocates a new buffer for every strip.
        void* out = nullptr;
        unsigned long size = j.size();
        *lastMsg = JpegDecoder(const_cast<uint8_t*>(j.data()), &out, ni, &size, lastStatus);
        if (*lastMsg != 0) {
            FreeMemory(out);
            break;
        }
        // The height is known only after the call has filled the record. For 1000 lines in strips
        // of 256 the last strip starts at 768, and min(256, 232) keeps the copy within the image.
        const long lines = strip == 0 ? ni->InImage.Line : std::min<long>(strip, ni->InImage.Line - y);
        all.insert(all.end(), static_cast<uint8_t*>(out), static_cast<uint8_t*>(out) + lines * ni->InImage.BytesPerLine);
        FreeMemory(out);
        y += lines;
        if (strip == 0 || y >= static_cast<long>(ni->InImage.Line)) break;
    }
    return all;
}

// Compares strips with the whole page byte for byte, so a seam between strips would show. The PSNR
// check against the source then rules out that both decodes are wrong in the same way.
TEST_F(Library, DecoderStripsMatchTheWholeImage) {
    const jpgtest::Image img = jpgtest::documentPage(300, 1000, 3, 4);
    const Bytes j = encodeThroughExport(img, 0x3A);
    NIDATA ni;
    long msg = 0, st = 0;
    const Bytes whole = decodeStrips(j, 0, NI_MODE_RGB24, &ni, &msg, &st);
    ASSERT_EQ(msg, 0);
    EXPECT_EQ(+ni.InImage.BitsPerPixel, 24);
    EXPECT_EQ(+ni.InImage.SamplePerPixel, 3);
    EXPECT_EQ(+ni.InImage.ScanMode & NI_MODE_MASK, NI_MODE_RGB24);
    EXPECT_EQ(+ni.InImage.Line, 1000u);
    EXPECT_EQ(+ni.OutImage.InternalUse, 0);
    const Bytes strips = decodeStrips(j, 256, NI_MODE_RGB24, &ni, &msg, &st);
    ASSERT_EQ(msg, 0);
    EXPECT_EQ(strips, whole);
    EXPECT_EQ(+ni.OutImage.InternalUse, 0);  // the last strip (232 lines) released the id
    jpgtest::Image back{300, 1000, 3, whole};
    EXPECT_GE(jpgtest::psnr(img, back), 28);
}

// In the XRGB layout the padding byte comes first and is zero, so colour c of pixel p sits at 4p +
// 1 + c. For 40 x 32 pixels that is 5120 bytes against 3840; the size is asserted before the loop
// indexes by it.
TEST_F(Library, PaddedPixelLayouts) {
    const jpgtest::Image img = jpgtest::photoLike(40, 32, 3, 8);
    const Bytes j = encodeThroughExport(img, 0x1F);
    NIDATA ni;
    long msg = 0, st = 0;
    const Bytes rgb = decodeStrips(j, 0, NI_MODE_RGB24, &ni, &msg, &st);
    const Bytes xrgb = decodeStrips(j, 0, NI_MODE_XRGB32, &ni, &msg, &st);
    ASSERT_EQ(msg, 0);
    EXPECT_EQ(+ni.InImage.BitsPerPixel, 32);
    EXPECT_EQ(+ni.InImage.ScanMode & NI_MODE_MASK, NI_MODE_XRGB32);
    ASSERT_EQ(xrgb.size(), rgb.size() / 3 * 4);
    for (size_t p = 0; p < rgb.size() / 3; ++p) {
        ASSERT_EQ(xrgb[4 * p], 0);
        ASSERT_EQ(xrgb[4 * p + 1], rgb[3 * p]);
        ASSERT_EQ(xrgb[4 * p + 3], rgb[3 * p + 2]);
    }
}

// A position without a line count is refused, and so is a strip of 24 lines, while 32 lines are
// accepted.
TEST_F(Library, StripRequestsAreChecked) {
    const Bytes j = encodeThroughExport(jpgtest::photoLike(64, 100, 1, 2), 0x0A);
    struct {
        int posY, lines;
        long msg;
    } cases[] = {{32, 0, -4003}, {0, 24, -4003}, {0, 32, 0}};
    for (const auto& c : cases) {
        NIDATA ni;
        std::memset(&ni, 0, sizeof ni);
        ni.OutImage.Jpeg.JPEGDecodePosY = static_cast<WORD>(c.posY);
        ni.OutImage.Jpeg.JPEGDecodeLines = static_cast<WORD>(c.lines);
        void* out = nullptr;
        unsigned long size = j.size();
        long st = 0;
        EXPECT_EQ(JpegDecoder(const_cast<uint8_t*>(j.data()), &out, &ni, &size, &st), c.msg) << c.posY << "/" << c.lines;
        if (c.msg != 0) EXPECT_EQ(st, -1007);
        FreeMemory(out);
        // The accepted case has read only 32 of 100 lines, so the decode is still part-way. Both
        // strip fields return to zero and InternalUse keeps its id for the reset call to release.
        ni.OutImage.Jpeg.JPEGDecodePosY = ni.OutImage.Jpeg.JPEGDecodeLines = 0;
        EXPECT_EQ(JpegDecoder(nullptr, nullptr, &ni, nullptr, &st), 0);  // reset call
        EXPECT_EQ(+ni.OutImage.InternalUse, 0);
    }
}

// A null output pointer asks for the geometry alone. The 210 bytes per line are 70 x 3, which
// shows that lines are not padded to a multiple of four.
TEST_F(Library, HeaderOnlyDecodeFillsTheGeometry) {
    const Bytes j = encodeThroughExport(jpgtest::photoLike(70, 30, 3, 2), 0x1A);
    NIDATA ni;
    std::memset(&ni, 0, sizeof ni);
    unsigned long size = j.size();
    long st = 0;
    EXPECT_EQ(JpegDecoder(const_cast<uint8_t*>(j.data()), nullptr, &ni, &size, &st), 0);
    EXPECT_EQ(+ni.InImage.Pixel, 70u);
    EXPECT_EQ(+ni.InImage.Line, 30u);
    EXPECT_EQ(+ni.InImage.BytesPerLine, 210u);
    EXPECT_EQ(+ni.InImage.XRes, 300);
}

TEST_F(Library, TruncatedAndCorruptStreams) {
    const Bytes good = encodeThroughExport(jpgtest::photoLike(128, 128, 3, 6), 0x3A);
    NIDATA ni;
    long msg = 0, st = 0;
    // Cut in the entropy-coded data: the lines that could be decoded, with
    // the warning Status.
    const Bytes cut(good.begin(), good.begin() + static_cast<long>(good.size() * 2 / 3));
    // The message still reports success, so the status is the only sign that lines are missing; a
    // caller that checks the return value alone would not notice.
    decodeStrips(cut, 0, NI_MODE_RGB24, &ni, &msg, &st);
    EXPECT_EQ(msg, 0);
    EXPECT_EQ(st, -1007);
    // No JPEG at all.
    const Bytes junk(500, 0x5A);
    decodeStrips(junk, 0, NI_MODE_RGB24, &ni, &msg, &st);
    EXPECT_EQ(msg, -4005);
    // Illegal buffer combinations.
    void* out = nullptr;
    // A size of zero and a missing size pointer are told apart: the first gives -4007 with -1018,
    // the second -4003 with -1013.
    unsigned long zero = 0;
    EXPECT_EQ(JpegDecoder(const_cast<uint8_t*>(good.data()), &out, &ni, &zero, &st), -4007);
    EXPECT_EQ(st, -1018);
    EXPECT_EQ(JpegDecoder(const_cast<uint8_t*>(good.data()), &out, &ni, nullptr, &st), -4003);
    EXPECT_EQ(st, -1013);
}

// Two texts of different lengths make a swapped or shortened field visible. Both are longer than
// the four bytes an Exif entry can hold in place, so they are stored through offsets.
TEST_F(Library, ExifTextsTravelThroughTheExports) {
    const jpgtest::Image img = jpgtest::photoLike(32, 32, 1, 3);
    NIDATA ni = rawRecord(32, 32, 1, 0x0A);
    ExifInfo info;
    std::memset(&info, 0, sizeof info);
    std::strcpy(info.Software, "kestova");
    std::strcpy(info.Artist, "an artist text longer than the software text");
    void* out = nullptr;
    unsigned long size = 0;
    long st = 0;
    ASSERT_EQ(JpegEncoderEXIF(const_cast<uint8_t*>(img.pixels.data()), &out, &ni, &info, &size, &st), 0);
    ExifInfo back;
    std::memset(&back, 0, sizeof back);
    NIDATA dn;
    std::memset(&dn, 0, sizeof dn);
    void* pixels = nullptr;
    // The encoder's output and size are the decoder's input here, so that buffer is freed only
    // after the decode.
    ASSERT_EQ(JpegDecoderEXIF(out, &pixels, &dn, &back, &size, &st), 0);
    EXPECT_STREQ(back.Software, "kestova");
    EXPECT_STREQ(back.Artist, info.Artist);
    FreeMemory(pixels);
    FreeMemory(out);
}
}  // namespace
