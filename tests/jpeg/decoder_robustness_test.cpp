// The own decoder on malformed, truncated and unusual streams: every case
// ends with the codec's result code, never with a crash or an overflow
// (the suite runs under AddressSanitizer and UndefinedBehaviorSanitizer).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "codec/codec_interface.h"
#include "facade/facade.h"
#include "jpeg_bytes.h"
#include "runtime/jpg_result.h"
#include "runtime/memory.h"
#include "test_images.h"

using jpgtest::Bytes;

namespace {

// Builds small JPEG streams, damages or reshapes single header bytes or segments, and checks the
// exact codes the codec and its facade return. Most streams come from this first helper, which
// encodes a synthetic picture and copies the result so that the codec's own buffer can be freed at
// once; the others come from libjpeg-turbo. A stream then goes either through a bare header parse
// or through strip-by-strip decoding. Both carry an id between calls: it starts at 0, is set by
// the first successful call, and has to be reset unless the codec has already zeroed it on an
// error.
Bytes ownJpeg(int w, int h, int channels, int qualityByte) {
    const jpgtest::Image img = jpgtest::photoLike(w, h, channels, 3);
    void* out = nullptr;
    unsigned long size = 0;
    long st = 0;
    EXPECT_EQ(jpgEncoder(img.pixels.data(), &out, 0, qualityByte, channels * 8, channels == 1 ? 0 : 1, w, h,
                         img.bytesPerLine(), 300, 300, &size, &st), 0);
    Bytes b(static_cast<uint8_t*>(out), static_cast<uint8_t*>(out) + size);
    jpgFreeCallerMemory(out);
    return b;
}

// Returns the parse code unchanged: 1 is success, negative values are refusals. The reset runs in
// both cases, so callers have no id to release.
long parseFull(const Bytes& j) {
    int32_t id = 0;
    JpgFacts f;
    const long r = PVJPGWriteJFIF(&id, j.data(), j.size(), 0, f);
    PVJPGResetJpeg(&id);
    return r;
}

// Decodes with the facade in 16-line strips; returns the last Msg and Status.
std::pair<long, long> decodeAll(const Bytes& j) {
    // The id carries the open image from strip to strip; 0 on the first call tells the decoder to
    // start a new one.
    BYTE id = 0;
    long bits = 0, w = 0, h = 0, bpl = 0, xr = 0, yr = 0, st = 0, msg = 0;
    for (long y = 0;; y += 16) {
        // Set to null each round, so a strip that yields no buffer cannot lead to the previous one
        // being freed twice.
        void* out = nullptr;
        msg = jpgDecoder(&id, j.data(), &out, j.size(), y, 16, 1, &bits, &w, &h, &bpl, &xr, &yr, &st);
        jpgFreeCallerMemory(out);
        // h is filled in by the call itself, so the end test only works after it. With h = 24 the
        // strips start at 0 and 16, and 16 + 16 >= 24 ends the loop. An id of 0 means the image is
        // closed, and another call would start it afresh.
        if (msg != 0 || y + 16 >= h || id == 0) break;
    }
    BYTE leftover = id;
    jpgReset(&leftover, 0);
    return {msg, st};
}

// One damaged stream: make receives a valid stream and returns an altered copy.
struct Mutation {
    const char* name;
    std::function<Bytes(const Bytes&)> make;
    long parseResult;  // MSGOut of a full parse
};

// Edits the frame header's contents only. The + 4 skips two marker and two length bytes, so in the
// edits b[0] is the precision, b[3] and b[4] the width, b[5] the component count, b[7] the first
// component's sampling (horizontal in the high four bits) and b[8] its quantisation table.
Bytes withSof(const Bytes& j, const std::function<void(Bytes&)>& edit) {
    Bytes r = j;
    const size_t at = jpgtest::findSegment(r, 0xC0);
    Bytes body(r.begin() + static_cast<long>(at) + 4, r.begin() + static_cast<long>(jpgtest::segmentEnd(r, at)));
    edit(body);
    return jpgtest::replaced(r, at, jpgtest::segmentEnd(r, at), jpgtest::segment(0xC0, body));
}

// Same approach for the first Huffman table segment: b[0] holds class and table number, b[1] to
// b[16] the number of codes of each length from 1 to 16 bits. Setting b[1] to 3 therefore asks for
// three one-bit codes where only two exist.
Bytes withFirstDht(const Bytes& j, const std::function<void(Bytes&)>& edit) {
    const size_t at = jpgtest::findSegment(j, 0xC4);
    Bytes body(j.begin() + static_cast<long>(at) + 4, j.begin() + static_cast<long>(jpgtest::segmentEnd(j, at)));
    edit(body);
    return jpgtest::replaced(j, at, jpgtest::segmentEnd(j, at), jpgtest::segment(0xC4, body));
}

// The expected codes fall into two groups. -4 answers streams that ask for something the decoder
// does not take, such as progressive coding, 12-bit samples or a sampling factor of 3 or 0; -302
// answers streams whose structure contradicts itself or lacks a part.
const Mutation kMutations[] = {
    {"two_components", [](const Bytes& j) { return withSof(j, [](Bytes& b) { b[5] = 2; }); }, -4},
    {"precision_12", [](const Bytes& j) { return withSof(j, [](Bytes& b) { b[0] = 12; }); }, -4},
    {"sampling_3", [](const Bytes& j) { return withSof(j, [](Bytes& b) { b[7] = 0x31; }); }, -4},
    {"sampling_zero_h", [](const Bytes& j) { return withSof(j, [](Bytes& b) { b[7] = 0x01; }); }, -4},
    {"sampling_zero_v", [](const Bytes& j) { return withSof(j, [](Bytes& b) { b[7] = 0x10; }); }, -4},
    {"quant_selector_5", [](const Bytes& j) { return withSof(j, [](Bytes& b) { b[8] = 5; }); }, -302},
    {"quant_table_missing", [](const Bytes& j) { return withSof(j, [](Bytes& b) { b[8] = 2; }); }, -302},
    {"width_zero", [](const Bytes& j) { return withSof(j, [](Bytes& b) { b[3] = b[4] = 0; }); }, -302},
    {"sof_progressive", [](const Bytes& j) {
         Bytes r = j;
         // Only the marker changes; the segment behind it still has the baseline layout, so the
         // refusal has to come from the marker type.
         r[jpgtest::findSegment(r, 0xC0) + 1] = 0xC2;
         return r;
     }, -4},
    {"sof_arithmetic", [](const Bytes& j) {
         Bytes r = j;
         r[jpgtest::findSegment(r, 0xC0) + 1] = 0xC9;
         return r;
     }, -4},
    {"dht_oversubscribed", [](const Bytes& j) { return withFirstDht(j, [](Bytes& b) { b[1] = 3; }); }, -302},
    {"dht_table_number_7", [](const Bytes& j) { return withFirstDht(j, [](Bytes& b) { b[0] = 0x07; }); }, -302},
    {"dht_class_3", [](const Bytes& j) { return withFirstDht(j, [](Bytes& b) { b[0] = 0x30; }); }, -302},
    {"dht_more_symbols_than_bytes", [](const Bytes& j) { return withFirstDht(j, [](Bytes& b) { b[16] = 200; }); }, -302},
    {"dqt_16bit", [](const Bytes& j) {
         Bytes r = j;
         // The high four bits of a table's first byte give its precision; 1 announces 16-bit
         // entries.
         r[jpgtest::findSegment(r, 0xDB) + 4] = 0x10;
         return r;
     }, -4},
    {"dqt_bad_length", [](const Bytes& j) {
         Bytes r = j;
         const size_t at = jpgtest::findSegment(r, 0xDB);
         r.insert(r.begin() + static_cast<long>(at) + 4, 0x00);
         // The length grows with the inserted byte, so the next segment is still found where
         // expected. What fails is the content, which no longer divides into whole tables of 1 +
         // 64 bytes.
         r[at + 3] += 1;
         return r;
     }, -302},
    {"segment_length_1", [](const Bytes& j) {
         Bytes r = j;
         const size_t at = jpgtest::findSegment(r, 0xE0);
         r[at + 2] = 0;
         // A segment length counts its own two bytes, so 2 is the smallest possible value.
         r[at + 3] = 1;
         return r;
     }, -302},
    {"segment_past_end", [](const Bytes& j) {
         Bytes r = j;
         const size_t at = jpgtest::findSegment(r, 0xE0);
         r[at + 2] = 0xFF;
         // 0xFFF0 is 65520 bytes, far more than a 40 x 24 grey stream holds.
         r[at + 3] = 0xF0;
         return r;
     }, -302},
    {"no_entropy_data", [](const Bytes& j) {
         const size_t sos = jpgtest::findSegment(j, 0xDA);
         // Keeps everything up to the end of the scan header, then closes the image at once with
         // an end marker.
         Bytes r(j.begin(), j.begin() + static_cast<long>(jpgtest::segmentEnd(j, sos)));
         r.push_back(0xFF);
         r.push_back(0xD9);
         return r;
     }, -302},
    {"sos_spectral_not_baseline", [](const Bytes& j) {
         Bytes r = j;
         const size_t sos = jpgtest::findSegment(r, 0xDA);
         // The scan header ends with spectral start, spectral end and approximation, so this is
         // the spectral end. Baseline needs 63 there; 0x20 is 32.
         r[jpgtest::segmentEnd(r, sos) - 2] = 0x20;
         return r;
     }, -4},
    {"huffman_selector_9", [](const Bytes& j) {
         Bytes r = j;
         // Offset 6 passes marker, length, component count and component id, and lands on the byte
         // that picks the DC and AC tables, here number 9 for both.
         r[jpgtest::findSegment(r, 0xDA) + 6] = 0x99;
         return r;
     }, -302},
    {"no_marker_at_all", [](const Bytes&) { return Bytes(64, 0x12); }, -302},
};

class Malformed : public ::testing::TestWithParam<Mutation> {};

TEST_P(Malformed, FullParseGivesTheCodecCode) {
    const Bytes j = GetParam().make(ownJpeg(40, 24, 1, 0x0A));
    EXPECT_EQ(parseFull(j), GetParam().parseResult);
    // And through the facade: a failure, never a crash.
    const auto r = decodeAll(j);
    EXPECT_NE(r.first, 0);
}

INSTANTIATE_TEST_SUITE_P(Streams, Malformed, ::testing::ValuesIn(kMutations),
                         [](const ::testing::TestParamInfo<Mutation>& i) { return std::string(i.param.name); });

TEST(OwnDecoder, TruncatedStreamsDecodeWhatTheyHold) {
    const Bytes whole = ownJpeg(160, 96, 3, 0x3A);
    // The first cut removes just the last two bytes, the end marker, so all picture data is still
    // there; the other two lose entropy-coded data.
    for (size_t cut : {whole.size() - 2, whole.size() / 2, whole.size() - 300}) {
        Bytes j(whole.begin(), whole.begin() + static_cast<long>(cut));
        const auto r = decodeAll(j);
        // Damaged entropy-coded data: a result with a warning Status.
        EXPECT_EQ(r.first, 0) << cut;
        // decodeAll keeps the Status of the last strip, so the warning has to be present there.
        // The shortest cut is left out because its Status is not fixed by this test.
        if (cut < whole.size() - 2) EXPECT_EQ(r.second, jpg::kStWrongArgument) << cut;
    }
}

TEST(OwnDecoder, StreamCutInsideTheHeaderIsRefused) {
    const Bytes whole = ownJpeg(64, 64, 1, 0x0A);
    // Starts at 3 so that the start marker is always whole, and stops before the scan header. Only
    // the sign is checked, since the code may depend on where the cut falls.
    for (size_t cut = 3; cut < jpgtest::findSegment(whole, 0xDA); cut += 37) {
        Bytes j(whole.begin(), whole.begin() + static_cast<long>(cut));
        EXPECT_LT(parseFull(j), 0) << cut;
    }
}

TEST(OwnDecoder, BandsMustFollowEachOtherOnMcuRows) {
    const Bytes j = ownJpeg(64, 96, 3, 0x3A);
    int32_t id = 0;
    JpgFacts f;
    ASSERT_EQ(PVJPGWriteJFIF(&id, j.data(), j.size(), 0, f), 1);
    // Room for one band of 32 lines at 64 x 3 bytes each.
    std::vector<uint8_t> band(64 * 3 * 32);
    // A band that starts off the line where the last one ended is refused
    // (it would be written past its buffer) and ends the image.
    EXPECT_EQ(PVJPGJpegDecoderStrip(&id, band.data(), 24, 1, 8, 16, 64 * 3), -2);
    // The refusal closed the image, so the stream must be parsed again before the next band.
    EXPECT_EQ(id, 0);
    ASSERT_EQ(PVJPGWriteJFIF(&id, j.data(), j.size(), 0, f), 1);
    EXPECT_EQ(PVJPGJpegDecoderStrip(&id, band.data(), 24, 1, 0, 32, 64 * 3), 1);
    EXPECT_EQ(PVJPGJpegDecoderStrip(&id, band.data(), 24, 1, 64, 32, 64 * 3), -2);
}

TEST(OwnDecoder, StripLinesMustBeMultiplesOf16) {
    // 1000 lines leave ample room for a strip of 100, so the refusal can only concern 100 not
    // being a multiple of 16.
    const Bytes j = ownJpeg(32, 1000, 1, 0x0A);
    BYTE id = 0;
    long bits, w, h, bpl, xr, yr, st = 0;
    void* out = nullptr;
    EXPECT_EQ(jpgDecoder(&id, j.data(), &out, j.size(), 0, 100, 0, &bits, &w, &h, &bpl, &xr, &yr, &st),
              jpg::kMsgBadValue);
    // The truncated streams above give this same Status with Msg 0 as a warning. Msg alone tells
    // failure from success.
    EXPECT_EQ(st, jpg::kStWrongArgument);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(id, 0);
}

TEST(OwnDecoder, DecodeBeyondTheHeightDecodesNothing) {
    const Bytes j = ownJpeg(32, 40, 1, 0x0A);
    BYTE id = 0;
    long bits, w, h, bpl, xr, yr, st = 0;
    void* out = nullptr;
    ASSERT_EQ(jpgDecoder(&id, j.data(), &out, j.size(), 0, 32, 0, &bits, &w, &h, &bpl, &xr, &yr, &st), 0);
    jpgFreeCallerMemory(out);
    // Cleared so that the check below shows the second call left it null, rather than finding the
    // freed pointer.
    out = nullptr;
    EXPECT_EQ(jpgDecoder(&id, j.data(), &out, j.size(), 48, 16, 0, &bits, &w, &h, &bpl, &xr, &yr, &st), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(h, 40);
    jpgReset(&id, 0);
}

TEST(OwnDecoder, GreyJpegRefusesColourOutput) {
    const Bytes j = ownJpeg(16, 16, 1, 0x0A);
    int32_t id = 0;
    JpgFacts f;
    ASSERT_EQ(PVJPGWriteJFIF(&id, j.data(), j.size(), 0, f), 1);
    std::vector<uint8_t> buf(16 * 16 * 4);
    // 32 bits per pixel at 64 bytes a line fits 16 pixels exactly, so the buffer is not the reason
    // for the refusal.
    EXPECT_EQ(PVJPGJpegDecoderStrip(&id, buf.data(), 32, 2, 0, 16, 64), -4);
    EXPECT_EQ(id, 0);
}

TEST(OwnDecoder, RestartIntervalsDecodeLikeLibjpeg) {
    // A stream with DRI and RST markers, made by libjpeg-turbo: 10 MCUs per
    // interval on an image 4 MCUs wide, so intervals start mid-row.
    const jpgtest::Image img = jpgtest::photoLike(64, 64, 3, 5);
    // With 2 x 2 sampling an MCU covers 16 x 16 pixels, giving 16 in all. The second interval
    // starts at MCU 10, which is the third MCU of the third row.
    const Bytes j = jpgtest::refEncode(img, 85, 2, 2, 10);
    jpgtest::Image ref, own;
    ASSERT_TRUE(jpgtest::refDecode(j, &ref));
    BYTE id = 0;
    long bits, w, h, bpl, xr, yr, st = 0;
    void* out = nullptr;
    // A line count of 0 asks for the whole image in one call.
    ASSERT_EQ(jpgDecoder(&id, j.data(), &out, j.size(), 0, 0, 1, &bits, &w, &h, &bpl, &xr, &yr, &st), 0);
    EXPECT_EQ(st, 0);
    own = {64, 64, 3, Bytes(static_cast<uint8_t*>(out), static_cast<uint8_t*>(out) + 64 * 64 * 3)};
    jpgFreeCallerMemory(out);
    // Compared by signal-to-noise ratio because two correct decoders may round differently.
    EXPECT_GE(jpgtest::psnr(ref, own), 30);
    long strips = 0, perStrip = 0;
    ASSERT_EQ(jpgGetJFIFImageInfo(j.data(), j.size(), &bits, &w, &h, nullptr, nullptr, nullptr, &strips,
                                  &perStrip, nullptr, nullptr, &st), 0);
    // The lines-per-strip output is checked against the restart interval, which is 10 MCUs here.
    EXPECT_EQ(perStrip, 10);
    jpgReset(&id, 0);
}

TEST(OwnDecoder, ResolutionFromApp0UnitsAndExif) {
    Bytes j = ownJpeg(16, 16, 1, 0x0A);
    const size_t app0 = jpgtest::findSegment(j, 0xE0);
    Bytes body(j.begin() + static_cast<long>(app0) + 4, j.begin() + static_cast<long>(jpgtest::segmentEnd(j, app0)));
    body[7] = 2;  // dots per centimetre
    body[8] = 0;
    // 118 dots per centimetre are 118 x 2.54 = 299.72 per inch, so the expected 300 needs
    // rounding; truncation would give 299.
    body[9] = 118;
    body[10] = 0;
    body[11] = 118;
    Bytes cm = jpgtest::replaced(j, app0, jpgtest::segmentEnd(j, app0), jpgtest::segment(0xE0, body));
    long xr = 0, yr = 0, st = 0;
    ASSERT_EQ(jpgGetJFIFImageInfo(cm.data(), cm.size(), nullptr, nullptr, nullptr, &xr, &yr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, &st), 0);
    EXPECT_EQ(xr, 300);
    EXPECT_EQ(yr, 300);
    // Exif XResolution 300/1 and YResolution 600/2, big-endian TIFF.
    const Bytes exif = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 0x2A, 0, 0, 0, 8, 0, 2,
                        0x01, 0x1A, 0, 5, 0, 0, 0, 1, 0, 0, 0, 38,
                        0x01, 0x1B, 0, 5, 0, 0, 0, 1, 0, 0, 0, 46,
                        0, 0, 0, 0,
                        0, 0, 1, 0x2C, 0, 0, 0, 1, 0, 0, 2, 0x58, 0, 0, 0, 2};
    // The Exif segment takes the place of APP0, so no JFIF density remains in the stream.
    Bytes withExif = jpgtest::replaced(j, app0, jpgtest::segmentEnd(j, app0), jpgtest::segment(0xE1, exif));
    ASSERT_EQ(jpgGetJFIFImageInfo(withExif.data(), withExif.size(), nullptr, nullptr, nullptr, &xr, &yr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, &st), 0);
    EXPECT_EQ(xr, 300);
    EXPECT_EQ(yr, 300);
    // An APP1 that is not Exif is passed over.
    Bytes xmp = jpgtest::replaced(j, app0, app0, jpgtest::segment(0xE1, Bytes{'h', 't', 't', 'p', ':', '/'}));
    // The replaced range was empty, so the foreign segment sits in front of an intact APP0 and the
    // parser has to step over it.
    EXPECT_EQ(parseFull(xmp), 1);
}

TEST(OwnDecoder, HeaderOnlyProgressiveNeedsLibjpeg) {
    const jpgtest::Image img = jpgtest::photoLike(48, 32, 3, 9);
    const Bytes prog = jpgtest::refEncode(img, 80, 2, 2, 0, true);
    long bits = 0, w = 0, h = 0, st = 0;
    // While libjpeg-turbo may take the file, the header facts are read.
    ASSERT_EQ(jpgDoRunLibJPEG(0), 1);
    EXPECT_EQ(jpgGetJFIFImageInfo(prog.data(), prog.size(), &bits, &w, &h, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, &st), 0);
    EXPECT_EQ(w, 48);
    EXPECT_EQ(h, 32);
    EXPECT_EQ(bits, 24);
    // The own parser refuses the same stream whose facts the facade has just reported.
    EXPECT_EQ(parseFull(prog), -4);
}
}  // namespace

#include "codec/decoder.h"

namespace {
// Source and destination are the same buffer, and pixels grow from 3 to 4 bytes. Writing pixel 0
// covers byte 3, the Y of pixel 1, so the conversion must not overwrite samples it has yet to
// read.
TEST(ColourConversion, InPlaceToPaddedPixelsKeepsTheFourthByte) {
    // Two lines of 3 pixels, Y Cb Cr, in a buffer with room for 4-byte pixels.
    std::vector<uint8_t> buf(2 * 12, 0xEE);
    const uint8_t ycc[3][3] = {{128, 128, 128}, {200, 90, 160}, {30, 170, 100}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int k = 0; k < 3; ++k) buf[y * 12 + 3 * x + k] = ycc[x][k];
    ASSERT_EQ(jpgConvertYCbCrToRGB(0, buf.data(), buf.data(), 8, 3, 4, 2, 3, 2, 12, 12), 1);
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(buf[y * 12 + 0], 128);  // grey stays grey
        // The packed source fills bytes 0 to 8 of a line, so byte 11 is the only fourth byte that
        // still holds the fill pattern and can show whether it was written.
        EXPECT_EQ(buf[y * 12 + 11], 0xEE);
        // Y 200, Cb 90, Cr 160: R = 200 + (5743 * 32 >> 12) = 244.
        EXPECT_EQ(buf[y * 12 + 4], 244);
    }
    // One byte per source pixel cannot hold Y, Cb and Cr, which gives -4; a missing source buffer
    // gives -2.
    EXPECT_EQ(jpgConvertYCbCrToRGB(0, buf.data(), buf.data(), 8, 1, 3, 1, 3, 2, 12, 12), -4);
    EXPECT_EQ(jpgConvertYCbCrToRGB(0, nullptr, buf.data(), 8, 3, 3, 1, 3, 2, 12, 12), -2);
}
}  // namespace

namespace {
TEST(OwnDecoder, EveryComponentSampledTwoByTwo) {
    // Twelve blocks to an MCU: each component 2 x 2 (as valid as unusual).
    const jpgtest::Image img = jpgtest::photoLike(40, 24, 3, 4);
    std::vector<uint8_t> j = jpgtest::refEncode(img, 80, 2, 2);
    const size_t sof = jpgtest::findSegment(j, 0xC0);
    // Component entries start at offset 10 and take three bytes each, with sampling in the middle:
    // 11 for Y, 14 and 17 for the chroma. The scan was still coded with six blocks to an MCU,
    // while the decoder now reads twelve.
    j[sof + 14] = 0x22;  // the chroma components too
    j[sof + 17] = 0x22;
    BYTE id = 0;
    long bits, w, h, bpl, xr, yr, st = 0;
    void* out = nullptr;
    // The entropy data no longer fits the frame, so the result is a damaged
    // image; what matters is that the decoder stays inside its buffers.
    EXPECT_EQ(jpgDecoder(&id, j.data(), &out, j.size(), 0, 0, 1, &bits, &w, &h, &bpl, &xr, &yr, &st), 0);
    jpgFreeCallerMemory(out);
    jpgReset(&id, 0);
}
}  // namespace
