// The own encoder's fixed output: quantisation tables from the quality
// curve, the header layout and sizes, byte stuffing, the block coder's end
// of block, zero runs and quantiser, and the Exif segment bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "codec/codec_interface.h"
#include "codec/codec_tables.h"
#include "codec/encoder.h"
#include "facade/facade.h"
#include "jpeg_bytes.h"
#include "runtime/memory.h"
#include "test_images.h"

using jpgtest::Bytes;

namespace {

// One expected entry pair: natural is row * 8 + column in the 8x8 table, so 7 is the end of the
// first row and 63 the last entry.
struct QuantCase {
    int quality;
    int natural;
    int lum, chrom;
};

// Entries of the two tables at natural positions, from the library's curve.
const QuantCase kQuant[] = {
    {49, 0, 5, 6},   {50, 0, 14, 14}, {74, 0, 5, 6},  {75, 0, 5, 5},
    {0, 0, 255, 255}, {0, 63, 255, 255}, {100, 0, 1, 1}, {100, 63, 1, 1},
    {72, 0, 6, 6},   {72, 1, 5, 7},   {72, 2, 4, 9},  {72, 3, 6, 18},
    {72, 4, 10, 41}, {72, 5, 16, 41}, {72, 6, 22, 43}, {72, 7, 26, 43},
};

TEST(QuantCurve, TablesFollowTheQualityCurve) {
    for (const QuantCase& c : kQuant) {
        JPGQUANTTABLE lum{}, chrom{};
        // Slot 0 receives the luminance table and slot 1 the chrominance table; the two unused
        // slots are null.
        JPGQUANTTABLE* t[4] = {&lum, &chrom, nullptr, nullptr};
        // The cases at 49/50 and 74/75 hold both sides of a step: luminance entry 0 jumps from 5
        // to 14 at 50, so a limit moved by one fails here.
        ASSERT_EQ(jpgInitBaselineDCTQuantTb(t, c.quality), 1);
        EXPECT_EQ(lum.quant[c.natural], c.lum) << "q" << c.quality << " @" << c.natural;
        EXPECT_EQ(chrom.quant[c.natural], c.chrom) << "q" << c.quality << " @" << c.natural;
    }
}

TEST(QuantCurve, QualityHundredKeepsTwoOnlyForTheLargestLuminanceEntries) {
    JPGQUANTTABLE lum{}, chrom{};
    JPGQUANTTABLE* t[4] = {&lum, &chrom, nullptr, nullptr};
    jpgInitBaselineDCTQuantTb(t, 100);
    for (int i = 0; i < 64; ++i) {
        // jpgStdLumQuant is indexed like quant, so the expected value comes from the base entry at
        // the same position.
        const int base = jpgStdLumQuant[i];
        EXPECT_EQ(lum.quant[i], (base == 113 || base == 120 || base == 121) ? 2 : 1) << i;
        EXPECT_EQ(chrom.quant[i], 1) << i;
    }
}

// Encodes a synthetic image without gaps between its lines and returns a copy of the file. A fill
// of 0 asks for the pattern below, so an all-black image cannot be requested through it.
Bytes encode(int w, int h, int bits, int channel, int qualityByte, uint8_t fill = 0) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * bits / 8, fill);
    // The shifted term changes every 32 bytes, so the pattern does not merely repeat: byte 32 is
    // 224 ^ 1 = 225.
    if (!fill)
        for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>((i * 7) ^ (i >> 5));
    void* out = nullptr;
    unsigned long size = 0;
    long st = 0;
    // EXPECT is used because ASSERT cannot return from a function with a result. The unequal
    // densities 300 and 200 let the APP0 test notice swapped axes.
    EXPECT_EQ(jpgEncoder(px.data(), &out, 0, qualityByte, bits, channel, w, h, w * bits / 8, 300, 200, &size, &st), 0);
    Bytes b(static_cast<uint8_t*>(out), static_cast<uint8_t*>(out) + size);
    // The encoder allocated this buffer, so it goes back through the codec's own release call,
    // after the copy above.
    jpgFreeCallerMemory(out);
    return b;
}

// Counts everything up to the end of the SOS segment, so the result is also the offset of the
// first entropy-coded byte.
size_t headerBytes(const Bytes& j) {
    const size_t sos = jpgtest::findSegment(j, 0xDA);
    return jpgtest::segmentEnd(j, sos);
}

TEST(Header, SizesAndMarkerOrder) {
    // The grey size adds up as SOI 2, APP0 18, COM 61, DQT 69, SOF 13, DHT 33 + 183 and SOS 10,
    // together 389. Untransformed RGB carries APP14 instead of APP0, which is two bytes shorter:
    // 682 against 684.
    struct {
        int bits, channel;
        size_t header;
        uint8_t app;
    } cases[] = {{8, 0, 389, 0xE0}, {24, 1, 684, 0xE0}, {24, 0, 682, 0xEE}, {32, 2, 684, 0xE0}};
    for (const auto& c : cases) {
        // In the quality byte the low four bits choose the quality and the bits above them the
        // sampling; here 10 and 1.
        const Bytes j = encode(24, 20, c.bits, c.channel, 0x1A);
        ASSERT_GT(j.size(), 4u);
        EXPECT_EQ(headerBytes(j), c.header) << c.bits << "/" << c.channel;
        EXPECT_EQ(j[0], 0xFF);
        EXPECT_EQ(j[1], 0xD8);
        EXPECT_EQ(j[3], c.app);
        EXPECT_EQ(j[j.size() - 2], 0xFF);
        EXPECT_EQ(j[j.size() - 1], 0xD9);
        // COM of 57 bytes right after the APPn segment.
        const size_t com = jpgtest::findSegment(j, 0xFE);
        // Marker, length field and text: the length field counts itself but not the marker.
        EXPECT_EQ(jpgtest::segmentEnd(j, com) - com, 2u + 2u + 57u);
    }
}

TEST(Header, App0CarriesDotsPerInch) {
    const Bytes j = encode(16, 16, 8, 0, 0x0A);
    // Skips the two SOI bytes and takes 18: the marker plus the 16 that the length field states.
    const Bytes app0(j.begin() + 2, j.begin() + 20);
    // After the name and version, unit 1 means dots per inch; 0x012C is 300 and 0x00C8 is 200,
    // high byte first. The last two zeros say that there is no thumbnail.
    const Bytes expect = {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 0, 1, 0x01, 0x2C, 0x00, 0xC8, 0, 0};
    EXPECT_EQ(app0, expect);
}

TEST(Header, FrameListsSamplingOfTheQualityByte) {
    struct {
        int byte;
        // Horizontal factor in the high nibble, vertical in the low one: 0x21 is two luminance
        // blocks across and one down.
        uint8_t hv;
    } cases[] = {{0x0A, 0x21}, {0x1A, 0x11}, {0x2A, 0x12}, {0x3A, 0x22}};
    for (const auto& c : cases) {
        const Bytes j = encode(40, 40, 24, 1, c.byte);
        const size_t sof = jpgtest::findSegment(j, 0xC0);
        // From the marker on, ten bytes precede the components (marker, length, precision, height,
        // width, count). Each component takes three: id, factors, table. The factors are therefore
        // at 11, 14 and 17.
        EXPECT_EQ(j[sof + 11], c.hv) << std::hex << c.byte;
        EXPECT_EQ(j[sof + 14], 0x11);
        EXPECT_EQ(j[sof + 17], 0x11);
    }
}

TEST(EntropyData, EveryFfIsStuffed) {
    const Bytes j = encode(200, 120, 24, 1, 0x1F);
    // The bound keeps i off the closing EOI marker, whose 0xFF is rightly followed by 0xD9.
    for (size_t i = headerBytes(j); i + 2 < j.size(); ++i)
        if (j[i] == 0xFF) EXPECT_EQ(j[i + 1], 0x00) << i;
}

// Coding of hand-made coefficient blocks (natural order), read back as bits.
std::string bitsOf(const int16_t* coef) {
    JPGHUFFTABLE dc{}, ac{};
    JPGHUFFTABLE* d[4] = {&dc, nullptr, nullptr, nullptr};
    JPGHUFFTABLE* a[4] = {&ac, nullptr, nullptr, nullptr};
    jpgInitBaselineDCTHuffmanTb(d, a);
    // The code lookup is derived from the standard tables filled in just above, so the order
    // matters.
    jpgBuildHuffTb(&dc);
    jpgBuildHuffTb(&ac);
    uint8_t data[256] = {};
    JPGECS seg{};
    seg.data = data;
    uint16_t at[64];
    uint64_t mask = 0;
    for (int k = 0; k < 64; ++k) {
        // Tells the coder where in coef the k-th zig-zag coefficient lies; for a natural-order
        // block that is the zig-zag map itself.
        at[k] = pZz2Org[k];
        // Bit k stands for zig-zag position k. The cast comes before the shift because positions
        // above 31 need 64 bits.
        mask |= static_cast<uint64_t>(coef[pZz2Org[k]] != 0) << k;
    }
    const JpgCodedBlock block{coef, at, mask, 0};
    const JPGHUFFTABLE* dcs[1] = {&dc};
    const JPGHUFFTABLE* acs[1] = {&ac};
    jpgEncodeBlocks(&seg, &block, 1, dcs, acs);
    // Counted before the flush, which pads the last byte; otherwise the padding would show up as
    // code bits.
    const int bits = static_cast<int>(seg.bytePos * 8) + seg.accBits;
    jpgFlushBits(&seg, true);
    std::string s;
    // Bits are read from the top of each byte down, the order in which JPEG packs them.
    for (int i = 0; i < bits; ++i) s += ((data[i / 8] >> (7 - i % 8)) & 1) ? '1' : '0';
    return s;
}

TEST(BlockCoder, EndOfBlockOnlyWhenTrailingZeros) {
    int16_t coef[64] = {};
    // DC 0 (category 0: "00"), all AC zero: end of block "1010".
    EXPECT_EQ(bitsOf(coef), "001010");
    // Last zig-zag coefficient non-zero: no end of block.
    coef[pZz2Org[63]] = 1;
    // 62 zeros come before the last coefficient: three zero runs of 16, then a code for run 14,
    // size 1, and the value bit.
    const std::string last = bitsOf(coef);
    EXPECT_NE(last.substr(last.size() - 4), "1010");
}

// The expected 20 bits pack into 0x3F, 0xE4 and a partial byte, so no stuffed zero disturbs the
// comparison.
TEST(BlockCoder, SixteenZerosWriteOneZeroRun) {
    int16_t coef[64] = {};
    coef[pZz2Org[17]] = 1;  // 16 zeros (positions 1..16), then 1
    // DC "00", ZRL (11111111001), run 0 size 1 ("00") value "1", EOB "1010".
    EXPECT_EQ(bitsOf(coef), std::string("00") + "11111111001" + "00" + "1" + "1010");
}

TEST(Quantiser, NegativeQuotientsAreLoweredByOne) {
    JPGQUANTTABLE q{};
    for (int i = 0; i < 64; ++i) q.quant[i] = 16;
    jpgBuildQuantTb(1, &q, 11);
    // A flat block of value v gives DC = 64 v; the divisor is
    // (16 * 16384 + 1024) >> 11 = 128.
    struct {
        // Sample -3 gives -192 / 128, which truncates to -1 and is lowered to -2. Sample -1 gives
        // -64 / 128, which truncates to 0 and stays 0: only quotients still negative after
        // truncation are lowered.
        int sample, dc;
    } cases[] = {{-2, -2}, {-16, -9}, {-1, 0}, {2, 1}, {-3, -2}, {0, 0}};
    for (const auto& c : cases) {
        int16_t samples[64];
        for (int16_t& s : samples) s = static_cast<int16_t>(c.sample);
        int16_t coef[64];
        const uint64_t mask = jpgForwardDctQuantizeBlock(samples, 8, &q, coef);
        EXPECT_EQ(coef[0], c.dc) << c.sample;
        EXPECT_EQ(mask, c.dc != 0 ? 1u : 0u) << c.sample;  // no AC term
    }
}

TEST(Exif, SegmentBytes) {
    uint8_t rec[512] = {};
    uint8_t out[1024];
    uint32_t pos = 0;
    ASSERT_EQ(jpgWriteEXIFAPP1(rec, out, &pos), 1);
    // With both texts empty there are no entries: marker 2, length 2, "Exif" and two zeros 6, TIFF
    // header 8, entry count 2, next-directory offset 4. The length field leaves out the marker,
    // hence 22.
    EXPECT_EQ(pos, 24u);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 22);
    std::memcpy(rec + 256, "Me", 2);
    pos = 0;
    jpgWriteEXIFAPP1(rec, out, &pos);
    const Bytes got(out, out + pos);
    // One 12-byte entry and three text bytes bring the total to 39, length 37. The text offset 26
    // is counted from "MM": 8 + 2 + 12 + 4. The count 3 includes the terminating zero.
    const Bytes expect = {0xFF, 0xE1, 0, 37, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 0x2A, 0, 0, 0, 8, 0, 1,
                          0x01, 0x3B, 0, 2, 0, 0, 0, 3, 0, 0, 0, 26, 0, 0, 0, 0, 'M', 'e', 0};
    EXPECT_EQ(got, expect);
    // Fills the field to its last byte with no terminator; the writer still has to add one, so the
    // count becomes 257.
    std::memset(rec, 'S', 256);
    pos = 0;
    jpgWriteEXIFAPP1(rec, out, &pos);
    // The first entry begins at byte 20, and its count takes bytes 4 to 7 after the tag and type.
    EXPECT_EQ(out[20 + 6], 1);  // Software count 257 (0x101)
    EXPECT_EQ(out[20 + 7], 1);
}

TEST(Exif, InsertedAfterApp0AndReadBack) {
    const Bytes j = encode(32, 16, 8, 0, 0x0A);
    ExifInfo info{};
    std::strcpy(info.Software, "scan");
    std::memset(info.Artist, 'A', 300 > 256 ? 256 : 300);  // fills the field
    void* dst = nullptr;
    unsigned long size = 0;
    long st = 0;
    ASSERT_EQ(jpgWriteEXIFImageInfo(j.data(), j.size(), &dst, &size, &info, &st), 0);
    const Bytes w(static_cast<uint8_t*>(dst), static_cast<uint8_t*>(dst) + size);
    EXPECT_EQ(w[2 + 18 + 1], 0xE1);  // right after APP0
    ExifInfo back{};
    ASSERT_EQ(jpgReadEXIFImageInfo(dst, size, &back, &st), 0);
    EXPECT_STREQ(back.Software, "scan");
    // Compared with an explicit length because a full field has no terminator to stop at.
    EXPECT_EQ(std::string(back.Artist, 256), std::string(256, 'A'));
    // Writing again replaces the segment instead of adding one.
    void* again = nullptr;
    unsigned long size2 = 0;
    // The first result is the input here, so dst may be freed only after this call.
    ASSERT_EQ(jpgWriteEXIFImageInfo(dst, size, &again, &size2, &info, &st), 0);
    EXPECT_EQ(size2, size);
    jpgFreeCallerMemory(dst);
    jpgFreeCallerMemory(again);
}

TEST(Interface, CodecArgumentChecks) {
    int32_t id = 0;
    // Bad sampling or quality gives -2; a bad pixel format or size gives -4.
    EXPECT_EQ(PVJPGJpegEncoder(&id, 0, 0x08, 50, 8, 0, 10, 10, 300, 300), -2);
    EXPECT_EQ(PVJPGJpegEncoder(&id, 0, 0x00, 101, 8, 0, 10, 10, 300, 300), -2);
    EXPECT_EQ(PVJPGJpegEncoder(&id, 0, 0x00, 50, 16, 0, 10, 10, 300, 300), -4);
    EXPECT_EQ(PVJPGJpegEncoder(&id, 0, 0x00, 50, 24, 6, 10, 10, 300, 300), -4);
    EXPECT_EQ(PVJPGJpegEncoder(&id, 0, 0x00, 50, 8, 0, 65536, 10, 300, 300), -4);
    // A height of 0 is accepted and stored as the largest height a JPEG frame can state.
    ASSERT_EQ(PVJPGJpegEncoder(&id, 0, 0x00, 50, 8, 0, 10, 0, 300, 300), 1);
    EXPECT_EQ(jpgCodecObject(id)->height, 65535);
    PVJPGResetJpeg(&id);
    // Bands: a first band of 100 lines of 1000 is refused and ends the image.
    std::vector<uint8_t> px(10 * 1000, 128);
    unsigned long size = 0;
    ASSERT_EQ(PVJPGJpegEncoder(&id, 0, 0x00, 50, 8, 0, 10, 1000, 300, 300), 1);
    EXPECT_EQ(PVJPGWriteStrip(&id, px.data(), 0, 100, 10, &size), -2);
    EXPECT_EQ(id, 0);
    ASSERT_EQ(PVJPGJpegEncoder(&id, 0, 0x00, 50, 8, 0, 10, 1000, 300, 300), 1);
    // 992 is 124 whole block rows; the remaining 8 lines complete the image, and size is then
    // checked.
    EXPECT_EQ(PVJPGWriteStrip(&id, px.data(), 0, 992, 10, &size), 1);
    EXPECT_EQ(PVJPGWriteStrip(&id, px.data(), 992, 8, 10, &size), 1);
    EXPECT_GT(size, 0u);
    EXPECT_EQ(PVJPGWriteStrip(&id, px.data(), 992, 8, 10, &size), -6);  // already finished
    ASSERT_EQ(PVJPGJpegEncoderImage(&id, px.data(), 0, 0, 50, 8, 0, 10, 1000, 10, 300, 300, &size), 1);
    // One byte too few: the read is refused, and the image is released with it.
    std::vector<uint8_t> out(size - 1);
    EXPECT_EQ(PVJPGReadJFIF(&id, out.data(), out.size()), -2);
    EXPECT_EQ(jpgCodecObject(id), nullptr);
}

TEST(Interface, IdPoolRunsDryAfter64) {
    std::vector<int32_t> ids(64, 0);
    for (int32_t& id : ids) ASSERT_EQ(jpgAssignImageId(&id), 1);
    int32_t extra = 0;
    EXPECT_EQ(jpgAssignImageId(&extra), -8);
    EXPECT_EQ(extra, 0);
    // An id of -1 releases every image at once, after which the pool can hand out ids again.
    int32_t all = -1;
    EXPECT_EQ(PVJPGResetJpeg(&all), 1);
    EXPECT_EQ(all, 0);
    EXPECT_EQ(jpgAssignImageId(&extra), 1);
    PVJPGResetJpeg(&extra);
    // An id beyond the pool is no error for a reset; it is simply set to 0.
    int32_t far = 70;
    EXPECT_EQ(PVJPGResetJpeg(&far), 1);
    EXPECT_EQ(far, 0);
}
}  // namespace

namespace {
// With 2x2 sampling an MCU is 16 lines high, so bands of 32 end on MCU borders. Six full bands
// cover 192 lines and the last one brings the remaining 11.
TEST(Interface, BandsGiveTheSameJpegAsOneImage) {
    const jpgtest::Image img = jpgtest::photoLike(70, 203, 3, 12);
    unsigned long wholeSize = 0, bandSize = 0;
    int32_t id = 0;
    ASSERT_EQ(PVJPGJpegEncoderImage(&id, img.pixels.data(), 1, 0x30, 80, 24, 1, 70, 203, 210, 300, 300, &wholeSize), 1);
    std::vector<uint8_t> whole(wholeSize);
    ASSERT_EQ(PVJPGReadJFIF(&id, whole.data(), whole.size()), 1);
    ASSERT_EQ(PVJPGJpegEncoder(&id, 1, 0x30, 80, 24, 1, 70, 203, 300, 300), 1);
    for (long y = 0; y < 203; y += 32)
        ASSERT_EQ(PVJPGWriteStrip(&id, img.pixels.data() + y * 210, y, std::min<long>(32, 203 - y), 210, &bandSize), 1);
    // After the last band bandSize holds the size of the finished file.
    std::vector<uint8_t> banded(bandSize);
    ASSERT_EQ(PVJPGReadJFIF(&id, banded.data(), banded.size()), 1);
    EXPECT_EQ(banded, whole);
}
}  // namespace
