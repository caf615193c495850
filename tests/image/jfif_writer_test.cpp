// The JFIF writer: strips in, one decodable page out.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "jfif_tables.h"
#include "jfif_writer.h"
#include "jpeg_test_codec.h"

namespace {

// A page record released at the end of the test.
struct Page {
    // Starts zeroed. A null pJFIF makes the writer allocate its own buffer on the first strip,
    // which the destructor then releases even when an ASSERT leaves the test early.
    JFIF rec{};
    ~Page() { KSJFIFFree(&rec); }
    // With header 0 the data are only added to the page; with header 1 the same call also
    // completes the page with its header.
    int Write(const Bytes& data, int header = 0) {
        return KSJFIFWrite(&rec, const_cast<BYTE*>(data.data()), static_cast<int>(data.size()), header);
    }
    int Finish() { return KSJFIFWrite(&rec, nullptr, 0, 1); }
    // Gives a whole page only after the header step. Before that the strip data start at offset
    // 1024, behind the room kept for the header.
    Bytes Stream() const { return Bytes(rec.pJFIF, rec.pJFIF + rec.nJFIFSize); }
};

struct Tables {
    BYTE luma[64];
    BYTE chroma[64];
    // ASSERT macros return from the function they stand in and cannot be used in a constructor,
    // hence EXPECT.
    Tables() { EXPECT_EQ(KSJFIFGetQuantTbQuality(50, 0, 3, luma, chroma), 1); }
};

// Cuts out whole rows; first + count must not pass the image height. For 48 pixels of three bytes
// a row has 144 bytes, so row 16 starts at byte 2304.
TestImage Rows(const TestImage& image, int first, int count) {
    TestImage part = image;
    part.height = count;
    const size_t stride = size_t(image.width) * image.components;
    part.pixels.assign(image.pixels.begin() + static_cast<long>(first * stride),
                       image.pixels.begin() + static_cast<long>((first + count) * stride));
    return part;
}

// The page decoded strip by strip, each strip a JPEG of its own.
Bytes DecodedStrips(const TestImage& image, int stripHeight, const EncodeOptions& options) {
    // This is the reference for the joined page: a restart marker resets the DC prediction, so
    // every strip inside the page must decode as it does alone. The height must be a multiple of
    // stripHeight, because Rows does not shorten the last strip.
    Bytes rows;
    for (int y = 0; y < image.height; y += stripHeight) {
        const DecodeResult strip = DecodeJpeg(EncodeJpeg(Rows(image, y, stripHeight), options));
        EXPECT_TRUE(strip.ok) << strip.message;
        rows.insert(rows.end(), strip.image.pixels.begin(), strip.image.pixels.end());
    }
    return rows;
}

size_t Find(const Bytes& hay, const Bytes& needle, size_t from = 0) {
    // The test adds the needle's length instead of subtracting it from the stream's, which would
    // wrap around for a stream shorter than the needle.
    for (size_t i = from; i + needle.size() <= hay.size(); ++i) {
        if (std::memcmp(hay.data() + i, needle.data(), needle.size()) == 0) {
            return i;
        }
    }
    return std::string::npos;
}

size_t Count(const Bytes& hay, const Bytes& needle) {
    size_t n = 0;
    // The search goes on one byte after each match, so overlapping matches are counted too.
    for (size_t at = Find(hay, needle); at != std::string::npos; at = Find(hay, needle, at + 1)) {
        ++n;
    }
    return n;
}

// The restart markers after the start of scan, in stream order.
std::vector<int> RestartMarkers(const Bytes& stream) {
    std::vector<int> found;
    const size_t sos = Find(stream, Bytes{0xFF, 0xDA});
    // Within the coded data a plain FF byte is followed by a stuffed 00, so FF D0 to FF D7 can
    // only be a restart marker there. Earlier segments are skipped because their table bytes could
    // look the same.
    for (size_t i = sos + 2; i + 1 < stream.size(); ++i) {
        if (stream[i] == 0xFF && stream[i + 1] >= 0xD0 && stream[i + 1] <= 0xD7) {
            found.push_back(stream[i + 1] - 0xD0);
        }
    }
    return found;
}

std::vector<int> ExpectedMarkers(int strips) {
    std::vector<int> m;
    // Markers stand between strips, one fewer than there are strips, and their numbers run modulo
    // 8: ten strips give 0 to 7 and then 0 again.
    for (int s = 0; s + 1 < strips; ++s) {
        m.push_back(s % 8);
    }
    return m;
}

struct BareCase {
    int components;
    int sampling;
    int width;
    int stripHeight;
    int strips;
    int interval;  // MCUs per strip
};

class BareStrips : public ::testing::TestWithParam<BareCase> {};

TEST_P(BareStrips, DecodeToTheStripsImages) {
    const BareCase c = GetParam();
    Tables t;
    EncodeOptions options;
    options.sampling = c.sampling;
    options.luma = t.luma;
    options.chroma = t.chroma;
    const TestImage image = Pattern(c.width, c.stripHeight * c.strips, c.components, 3);

    Page page;
    page.rec.nBitPerPixel = 8 * c.components;
    page.rec.nWidth = c.width;
    page.rec.nHeight = image.height;
    page.rec.nHeightStrip = c.stripHeight;
    page.rec.nResolutionX = 300;
    page.rec.nResolutionY = 200;
    page.rec.nSampling = c.sampling;
    // -1 asks the writer to work out the restart interval itself. The result is found in the same
    // field after the header step.
    page.rec.nDRI = -1;
    page.rec.pLumaTable = t.luma;
    page.rec.pChromaTable = t.chroma;
    for (int s = 0; s < c.strips; ++s) {
        // Only the coded data of each strip are passed on, without any segments, so the header has
        // to be built entirely from the fields set above.
        ASSERT_EQ(page.Write(EntropyData(EncodeJpeg(Rows(image, s * c.stripHeight, c.stripHeight), options))), 1);
    }
    ASSERT_EQ(page.Finish(), 1);
    EXPECT_EQ(page.rec.nDRI, c.interval);
    const Bytes stream = page.Stream();
    EXPECT_EQ(stream[0], 0xFF);
    EXPECT_EQ(stream[1], 0xD8);
    // The restart interval segment has the length 4 and a 16-bit interval with the high byte
    // first: 26 is written as 00 1A.
    EXPECT_NE(Find(stream, Bytes{0xFF, 0xDD, 0x00, 0x04, BYTE(c.interval >> 8), BYTE(c.interval & 0xFF)}),
              std::string::npos);
    // The APP0 segment carries the unit 1, dots per inch, followed by the two resolutions: 300 is
    // 01 2C and 200 is 00 C8.
    EXPECT_NE(Find(stream, Bytes{0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 0, 1, 0x01, 0x2C, 0x00, 0xC8}),
              std::string::npos);
    EXPECT_EQ(RestartMarkers(stream), ExpectedMarkers(c.strips));
    EXPECT_EQ(stream[stream.size() - 2], 0xFF);
    EXPECT_EQ(stream[stream.size() - 1], 0xD9);

    const DecodeResult decoded = DecodeJpeg(stream);
    ASSERT_TRUE(decoded.ok) << decoded.message;
    // A decoder can get over a misplaced restart marker with no more than a warning, so success
    // alone would not prove that the markers are right.
    EXPECT_EQ(decoded.warnings, 0) << decoded.message;
    EXPECT_EQ(decoded.image.width, c.width);
    EXPECT_EQ(decoded.image.height, image.height);
    EXPECT_EQ(decoded.image.pixels, DecodedStrips(image, c.stripHeight, options));
}

// Partly filled MCUs count as whole ones. Width 33 with H2V2 needs 3 MCUs of 16 pixels, and 32
// lines need 2 rows, hence 6; with H1V2 the MCU is 8 wide, hence 5 by 1.
INSTANTIATE_TEST_SUITE_P(Formats, BareStrips,
                         ::testing::Values(BareCase{1, 0, 100, 16, 3, 13 * 2},  // grey, width not a multiple of 8
                                           BareCase{3, 0, 40, 8, 2, 5},         // colour 1x1
                                           BareCase{3, 1, 33, 8, 3, 3},         // luma H2V1
                                           BareCase{3, 2, 33, 16, 2, 5},        // luma H1V2
                                           BareCase{3, 3, 33, 32, 2, 6},        // luma H2V2: 3 x 2 MCUs
                                           BareCase{1, 0, 8, 8, 10, 1}));       // ten strips: RST0..RST7, RST0

TEST(JfifWriter, WithoutRestartMarkersStripsAreJoinedDirectly) {
    Tables t;
    Page page;
    page.rec.nBitPerPixel = 8;
    page.rec.nWidth = 16;
    page.rec.nHeight = 16;
    page.rec.nHeightStrip = 8;
    page.rec.pLumaTable = t.luma;
    // The stuffed pair FF 00 must pass through unchanged; it is coded data and not a marker.
    const Bytes a = {0x12, 0x34, 0xFF, 0x00, 0x56};
    const Bytes b = {0x78, 0x9A};
    ASSERT_EQ(page.Write(a), 1);
    ASSERT_EQ(page.Write(b), 1);
    ASSERT_EQ(page.Finish(), 1);
    const Bytes stream = page.Stream();
    // The two strips touch without a byte between them, and the end marker appears once, after the
    // last one.
    const Bytes tail = {0x12, 0x34, 0xFF, 0x00, 0x56, 0x78, 0x9A, 0xFF, 0xD9};
    ASSERT_GE(stream.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), stream.end() - static_cast<long>(tail.size())));
    EXPECT_EQ(Find(stream, Bytes{0xFF, 0xDD}), std::string::npos);
    EXPECT_EQ(page.rec.in.nRSTCount, 0);
}

TEST(JfifWriter, TheDeviceHeaderIsKeptAndCompleted) {
    Tables t;
    EncodeOptions options;
    options.luma = t.luma;
    options.chroma = t.chroma;
    options.comment = "device comment";
    const TestImage image = Pattern(48, 48, 3, 5);
    Page page;
    // Size, depth and tables are left unset on purpose: the writer has to take them from the
    // headers of the device strips.
    page.rec.nDRI = -1;
    page.rec.nResolutionX = page.rec.nResolutionY = 150;
    for (int s = 0; s < 3; ++s) {
        ASSERT_EQ(page.Write(EncodeJpeg(Rows(image, s * 16, 16), options)), 1);
    }
    EXPECT_EQ(page.rec.in.nHasHeader, 1);
    EXPECT_EQ(page.rec.nWidth, 48);
    EXPECT_EQ(page.rec.nHeightStrip, 16);
    EXPECT_EQ(page.rec.nHeight, 48);  // raised by the later strips' frame headers
    ASSERT_EQ(page.Finish(), 1);
    const Bytes stream = page.Stream();
    // One start marker and one APP0 for three complete JPEGs show that the headers of the later
    // strips are dropped.
    EXPECT_EQ(Count(stream, Bytes{0xFF, 0xD8}), 1u);
    EXPECT_EQ(Count(stream, Bytes{0xFF, 0xE0}), 1u);
    // The device's comment is gone and the writer's own stands in its place. Its length 0x44 is 68
    // with the two length bytes included, which leaves 66 bytes of text.
    EXPECT_EQ(Find(stream, Bytes{'d', 'e', 'v', 'i', 'c', 'e'}), std::string::npos);
    EXPECT_NE(Find(stream, Bytes{'K', 'S', ' ', 'J', 'F', 'I', 'F'}), std::string::npos);
    EXPECT_NE(Find(stream, Bytes{0xFF, 0xFE, 0x00, 0x44}), std::string::npos);
    EXPECT_NE(Find(stream, Bytes{0xFF, 0xDD, 0x00, 0x04, 0x00, 12}), std::string::npos);  // 6 x 2 MCUs of 8 x 8
    EXPECT_EQ(RestartMarkers(stream), ExpectedMarkers(3));
    const DecodeResult decoded = DecodeJpeg(stream);
    ASSERT_TRUE(decoded.ok) << decoded.message;
    EXPECT_EQ(decoded.warnings, 0) << decoded.message;
    EXPECT_EQ(decoded.image.height, 48);
    EXPECT_EQ(decoded.image.pixels, DecodedStrips(image, 16, options));
}

TEST(JfifWriter, AnAdobeSegmentIsCarriedOver) {
    Tables t;
    EncodeOptions options;
    options.luma = t.luma;
    options.adobe = true;
    Page page;
    ASSERT_EQ(page.Write(EncodeJpeg(Pattern(16, 16, 1, 1), options), 1), 1);
    EXPECT_EQ(page.rec.nEncoderColorTransform, 1);
    const Bytes stream = page.Stream();
    EXPECT_EQ(Count(stream, Bytes{0xFF, 0xEE}), 1u);
    // A page with the Adobe segment gets no JFIF APP0 segment beside it.
    EXPECT_EQ(Count(stream, Bytes{0xFF, 0xE0}), 0u);
    // The length 14 covers its own two bytes, the five letters, three 16-bit fields and the
    // transform byte, which is the last zero.
    EXPECT_NE(Find(stream, Bytes{0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e', 0, 0, 0, 0, 0, 0, 0}),
              std::string::npos);
    EXPECT_TRUE(DecodeJpeg(stream).ok);
}

TEST(JfifWriter, SegmentLengthsPastTheDataAreRefused) {
    const Bytes cases[] = {
        {0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xFF, 0x00},                     // APP0 longer than the data
        {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x08, 8, 0, 16, 0, 16, 1},       // frame header too short
        {0xFF, 0xD8, 0xFF, 0xDD, 0x00, 0x05, 0, 1, 0},                  // restart segment of the wrong size
        {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x01, 0x00, 0x00},               // length below 2
        {0xFF, 0xD8, 0xFF, 0xC4, 0x00},                                 // cut inside the length
    };
    for (const Bytes& data : cases) {
        // Each case gets a fresh record, so that size 0 and no header flag prove that the refused
        // strip left nothing behind.
        Page page;
        EXPECT_EQ(page.Write(data), -1);
        EXPECT_EQ(page.rec.nJFIFSize, 0);
        EXPECT_EQ(page.rec.in.nHasHeader, 0);
    }
    // A later strip with a bad segment leaves the held data as they were.
    Page page;
    page.rec.nDRI = 1;
    ASSERT_EQ(page.Write(Bytes{1, 2, 3}), 1);
    const int held = page.rec.nJFIFSize;
    EXPECT_EQ(page.Write(Bytes{0xFF, 0xD8, 0xFF, 0xC0, 0x40, 0x00, 1}), -1);
    EXPECT_EQ(page.rec.nJFIFSize, held);
    // Each accepted JPEG strip leaves the held data ending in FF D9, which the next strip
    // replaces. The refused strip must not have removed that ending or counted another restart.
    EXPECT_EQ(page.rec.pJFIF[held - 1], 0xD9);
    EXPECT_EQ(page.rec.in.nRSTCount, 1);
}

TEST(JfifWriter, OneBitPagesGetTheJbigHeader) {
    Page page;
    page.rec.nBitPerPixel = 1;
    page.rec.nWidth = 0x1234;
    page.rec.nHeight = 0x0102;
    ASSERT_EQ(page.Write(Bytes{1, 2, 3}, 1), 1);
    // The 20 bytes before the data hold the width, the height and the 128 lines per stripe as
    // 32-bit values, high byte first. No JPEG end marker follows the data.
    EXPECT_EQ(page.Stream(), (Bytes{0, 0, 1, 0, 0, 0, 0x12, 0x34, 0, 0, 0x01, 0x02, 0, 0, 0, 128, 16, 0, 0, 0x40,
                                    1, 2, 3}));
}

TEST(JfifWriter, TablesAreWrittenInZigzagOrder) {
    BYTE natural[64];
    for (int i = 0; i < 64; ++i) {
        // Every entry differs and tells its own position, so a wrong order cannot go unnoticed.
        natural[i] = static_cast<BYTE>(i + 1);
    }
    for (int sorted : {0, 1}) {
        Page page;
        page.rec.nBitPerPixel = 8;
        page.rec.nWidth = page.rec.nHeight = 8;
        page.rec.pLumaTable = natural;
        page.rec.nIsZigzagSorted = sorted;
        ASSERT_EQ(page.Write(Bytes{0}, 1), 1);
        const Bytes stream = page.Stream();
        // The length 0x43 is 67: two length bytes, the byte with the table number and 64 entries.
        const size_t dqt = Find(stream, Bytes{0xFF, 0xDB, 0x00, 0x43, 0x00});
        ASSERT_NE(dqt, std::string::npos);
        for (int i = 0; i < 64; ++i) {
            // Unsorted tables are reordered: zigzag position 2 takes natural position 8, the value
            // 9. Tables marked as sorted are copied as they are, so position 2 holds 3.
            EXPECT_EQ(stream[dqt + 5 + i], sorted ? natural[i] : natural[ZzToOrg[i]]);
        }
    }
}

TEST(JfifWriter, CallsInTheWrongOrderOrWithBadFieldsAreRefused) {
    EXPECT_EQ(KSJFIFWrite(nullptr, nullptr, 0, 0), -1);
    Page page;
    EXPECT_EQ(KSJFIFWrite(&page.rec, nullptr, 0, -1), -1);
    // The header step before any strip has its own code, -4, apart from the -1 for bad fields.
    EXPECT_EQ(page.Finish(), -4);
    // One more than the 16-bit width field of a frame header can hold.
    page.rec.nWidth = 65536;
    EXPECT_EQ(page.Write(Bytes{1}), -1);
    // The width is made valid again so that the next failure comes from nDRI, for which -1 is the
    // only negative value accepted.
    page.rec.nWidth = 10;
    page.rec.nDRI = -2;
    EXPECT_EQ(page.Write(Bytes{1}), -8);
    page.rec.nDRI = 0;
    page.rec.nBitPerPixel = 24;
    page.rec.nSampling = 4;
    BYTE luma[64] = {};
    page.rec.pLumaTable = luma;
    EXPECT_EQ(page.Write(Bytes{1}, 1), -1);
    page.rec.nBitPerPixel = 12;
    EXPECT_EQ(page.Finish(), -1);
    page.rec.nBitPerPixel = 8;
    page.rec.pLumaTable = nullptr;
    EXPECT_EQ(page.Finish(), -1);
}

TEST(JfifWriter, RestartMarkersWithoutAUsableIntervalAreAFailure) {
    // A strip height that is no whole number of MCU rows gives no interval.
    BYTE luma[64] = {};
    Page page;
    page.rec.nBitPerPixel = 8;
    page.rec.nWidth = 100;
    page.rec.nHeight = 40;
    page.rec.nHeightStrip = 20;
    page.rec.nDRI = -1;
    page.rec.pLumaTable = luma;
    // Both strips are accepted although the interval cannot be worked out; the failure shows only
    // in the header step. Callers have to check that result as well.
    ASSERT_EQ(page.Write(Bytes{1, 2}), 1);
    ASSERT_EQ(page.Write(Bytes{3, 4}), 1);
    EXPECT_EQ(page.Finish(), -8);
}

TEST(JfifWriter, PageHeightsBeyondSixteenBitsAreRefused) {
    Tables t;
    EncodeOptions options;
    options.luma = t.luma;
    const Bytes strip = EncodeJpeg(Pattern(8, 16, 1, 0), options);
    Page page;
    page.rec.nDRI = -1;
    ASSERT_EQ(page.Write(strip), 1);
    page.rec.nHeightStrip = 65530;  // the next frame header claims 65530 + 16 lines
    ASSERT_EQ(page.Write(strip), 1);
    // The raised height is kept in the record as an int, but a frame header has only 16 bits for
    // it, so the header step refuses the page.
    EXPECT_EQ(page.rec.nHeight, 65546);
    EXPECT_EQ(page.Finish(), -1);
}

TEST(JfifWriter, TheBufferGrowsAndKeepsEveryByte) {
    Page page;
    page.rec.nBitPerPixel = 8;
    page.rec.nWidth = 64;
    page.rec.nHeight = 64;
    Bytes expected;
    Bytes piece(3 * 1024 * 1024 + 7);
    for (int n = 0; n < 5; ++n) {
        for (size_t i = 0; i < piece.size(); ++i) {
            // The offset n makes the five pieces differ, so pieces that are swapped or repeated
            // would show up in the comparison.
            piece[i] = static_cast<BYTE>((i * 7 + n) % 250);  // never FF
        }
        ASSERT_EQ(page.Write(piece), 1);
        expected.insert(expected.end(), piece.begin(), piece.end());
    }
    EXPECT_GE(page.rec.nJFIFMemSize, page.rec.nJFIFSize);
    expected.push_back(0xFF);
    expected.push_back(0xD9);
    // No header step has run, so the data still start at 1024. Five writes leave a single end
    // marker, behind the last piece.
    EXPECT_EQ(Bytes(page.rec.pJFIF + 1024, page.rec.pJFIF + page.rec.nJFIFSize), expected);
}

TEST(JfifWriter, TheFirstBufferSizeIsWorkedOutIn64Bits) {
    // 5 MiB x (8192 x 8192 / 135000 + 1) passes 2^31; the size is capped
    // instead of wrapping to a buffer smaller than the strip.
    Page page;
    page.rec.nBitPerPixel = 8;
    page.rec.nWidth = 65535;
    page.rec.nHeight = 65535;
    const Bytes strip(5 * 1024 * 1024, 0x11);
    ASSERT_EQ(page.Write(strip), 1);
    // The factor is 498 here, and 498 x 5242880 is about 2.61 billion, above the largest int of
    // about 2.15 billion.
    EXPECT_EQ(page.rec.nJFIFMemSize, INT_MAX);
    EXPECT_EQ(page.rec.nJFIFSize, 1024 + static_cast<int>(strip.size()) + 2);
}

TEST(JfifWriter, ACallerBufferIsUsedButNotGrown) {
    Bytes own(4096, 0xAA);
    BYTE luma[64] = {};
    JFIF rec{};
    rec.pJFIF = own.data();
    rec.nJFIFMemSize = static_cast<int>(own.size());
    rec.nBitPerPixel = 8;
    rec.nWidth = rec.nHeight = 8;
    rec.pLumaTable = luma;
    BYTE data[3] = {5, 6, 7};
    ASSERT_EQ(KSJFIFWrite(&rec, data, 3, 1), 1);
    EXPECT_EQ(rec.pJFIF, own.data());  // the stream is moved to the buffer's start
    EXPECT_EQ(own[0], 0xFF);
    EXPECT_EQ(own[1], 0xD8);
    EXPECT_EQ(own[rec.nJFIFSize - 1], 0xD9);
    // 4000 bytes do not fit into the 4096-byte buffer beside the stream already there. The writer
    // may not replace memory that belongs to the caller, so it answers -4.
    Bytes big(4000, 1);
    EXPECT_EQ(KSJFIFWrite(&rec, big.data(), static_cast<int>(big.size()), 0), -4);
    // The vector still owns this memory; freeing it here would release it a second time when the
    // vector is destroyed. The record only drops its pointer.
    KSJFIFFree(&rec);  // releases nothing of the caller's
    EXPECT_EQ(rec.pJFIF, nullptr);
    KSJFIFFree(nullptr);
}

struct DriCase {
    int sampling, bpp, width, height;
    int result, interval;
};

TEST(KSJFIFGetDRI, CountsTheMcusOfOneStrip) {
    const DriCase cases[] = {
        {0, 8, 100, 20, -1, 0},       // 20 is no multiple of 8
        {3, 24, 33, 32, 1, 6},        // 3 x 2
        {1, 24, 33, 8, 1, 3},         // 16 x 8 MCUs
        {2, 24, 33, 16, 1, 5},        // 8 x 16 MCUs
        {2, 24, 33, 8, -1, 0},
        {0, 24, 1, 8, 1, 1},          // a one-pixel line
        {5, 24, 16, 16, -1, 0},
        {0, 1, 16, 16, -3, 0},
        {0, 16, 16, 16, -1, 0},
        {0, 8, 0, 16, -1, 0},
        {0, 8, 65535, 128, -8, 8192 * 16},
    };
    for (const DriCase& c : cases) {
        // Starts at a value no case expects, so that the zeros of the refused cases must have been
        // written by the call. In the last case the count 8192 x 16 = 131072 is stored even though
        // it is too large for 16 bits and the result is -8.
        int interval = -5;
        EXPECT_EQ(KSJFIFGetDRI(c.sampling, c.bpp, c.width, c.height, &interval), c.result) << c.width;
        EXPECT_EQ(interval, c.interval) << c.width;
    }
    EXPECT_EQ(KSJFIFGetDRI(0, 8, 8, 8, nullptr), -1);
}

TEST(PutWordBuffer, WritesBigEndian) {
    BYTE b[2] = {};
    PutWordBuffer(0x1234, b);
    EXPECT_EQ(b[0], 0x12);
    EXPECT_EQ(b[1], 0x34);
}

}  // namespace
