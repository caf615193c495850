// Pixel-format and colour stages on small arrays, against values worked out
// by hand from the stages' formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "halftone_table.h"
#include "image/chain/image_process.h"
#include "image/chain/image_process_parameters.h"
#include "stage_test_support.h"

namespace {

// Runs one stage at a time through OneStage and compares its output bytes with literals or with a
// plain scalar model. A test fills a parameter struct, builds the stage from a stage id and that
// struct, checks Ok, then feeds blocks to Run. Stages that carry bits, matrix rows or errors from
// block to block keep them until Reset, so the order of Run calls within a test matters. The last
// tests call the bit comparison and the YCC decode tables directly, without a stage. Refused
// parameters are expected to show as a false Ok, in most of these tests with the error code below.
constexpr INT kParameterError = -2005;

// ---- depth doubling ------------------------------------------------------

TEST(DepthDoubling, EveryByteIsWrittenTwice) {
    // Doubling works byte by byte, so the colour and the grey stage must give the same output for
    // the same input. An empty block gives an empty result, not an error.
    for (DWORD id : {DWORD(KS_STAGE_C24_TO_C48), DWORD(KS_STAGE_G8_TO_G16)}) {
        OneStage<CImageProcess_Parameter_Pixel> stage(id, CImageProcess_Parameter_Pixel{1});
        ASSERT_TRUE(stage.Ok());
        EXPECT_EQ(stage.Run(Bytes{1, 255, 0}), (Bytes{1, 1, 255, 255, 0, 0})) << id;
        EXPECT_EQ(stage.Run(Bytes{}), Bytes{}) << id;
    }
}

// ---- colour to grey ------------------------------------------------------

CImageProcess_Parameter_ColorToGray Grey(BYTE filter, double r = 0.212671, double g = 0.71516, double b = 0.072169) {
    CImageProcess_Parameter_ColorToGray p{};
    // With one pixel per line a test can pass any number of pixels and still send whole lines.
    p.Pixel = 1;
    p.CofficientR = r;
    p.CofficientG = g;
    p.CofficientB = b;
    p.ColorFilter = filter;
    return p;
}

// Filter 0 mixes the channels by r, g and b. Filters 1, 2 and 3 copy the first, second or third
// channel, which is why their cases can leave the weights at 0.
struct GreyCase {
    BYTE filter;
    double r, g, b;
    Bytes in;
    Bytes grey;  // one byte per whole pixel
};

// Each weight is cut to an integer number of ten-thousandths before the sum, and the quotient is
// cut again: 18.59 becomes 18. The result is narrowed to a byte without clamping, so weights that
// add up to more than 1 wrap around.
TEST(ColorToGray, WeightsAreTruncatedToTenThousandths) {
    const GreyCase cases[] = {
        // 2126, 7151 and 721 sum to 9998, so white becomes 254.
        {0, 0.212671, 0.71516, 0.072169, {255, 255, 255}, {254}},
        // (2126*10 + 7151*20 + 721*30) / 10000 = 185910 / 10000
        {0, 0.212671, 0.71516, 0.072169, {10, 20, 30, 0, 0, 0}, {18, 0}},
        // the sum 765 keeps its low byte
        {0, 1.0, 1.0, 1.0, {255, 255, 255}, {253}},
        {1, 0, 0, 0, {10, 20, 30, 40, 50, 60}, {10, 40}},
        {2, 0, 0, 0, {10, 20, 30, 40, 50, 60}, {20, 50}},
        {3, 0, 0, 0, {10, 20, 30, 40, 50, 60}, {30, 60}},
        // an incomplete pixel is ignored
        {3, 0, 0, 0, {10, 20, 30, 40}, {30}},
    };
    for (const GreyCase& c : cases) {
        OneStage<CImageProcess_Parameter_ColorToGray> g8(KS_STAGE_C24_TO_G8, Grey(c.filter, c.r, c.g, c.b));
        OneStage<CImageProcess_Parameter_ColorToGray> g16(KS_STAGE_C24_TO_G16, Grey(c.filter, c.r, c.g, c.b));
        ASSERT_TRUE(g8.Ok() && g16.Ok());
        EXPECT_EQ(g8.Run(c.in), c.grey);
        // The 16-bit grey output is the 8-bit value written into both bytes, so one expected array
        // serves both stages.
        Bytes doubled;
        for (BYTE v : c.grey) {
            doubled.push_back(v);
            doubled.push_back(v);
        }
        EXPECT_EQ(g16.Run(c.in), doubled);
    }
}

TEST(ColorToGray, UnusableParametersAreRefused) {
    // Filter 4 is the first value past the valid range. The others spoil one weight each: a
    // negative first, a huge second and a NaN third. NaN compares false with everything, so a
    // range check has to be written to reject it.
    for (const CImageProcess_Parameter_ColorToGray& p : {Grey(4), Grey(0, -0.5), Grey(0, 0.2, 1e9), Grey(0, 0.2, 0.7, std::nan(""))}) {
        OneStage<CImageProcess_Parameter_ColorToGray> stage(KS_STAGE_C24_TO_G8, p);
        EXPECT_FALSE(stage.Ok());
        EXPECT_EQ(stage.Error(), kParameterError);
    }
}

// ---- threshold -----------------------------------------------------------

CImageProcess_Parameter_G8ToLineart Lineart(DWORD pixel, BYTE threshold) {
    CImageProcess_Parameter_G8ToLineart p{};
    p.Pixel = pixel;
    p.bThreshold = threshold;
    return p;
}

// A set bit is black, and the first pixel goes to the highest bit. The comparison includes the
// threshold itself, so threshold 0 still blackens value 0 and threshold 255 blackens everything.
TEST(Lineart, ValuesUpToTheThresholdAreBlack) {
    struct Case {
        DWORD pixel;
        BYTE threshold;
        Bytes in;
        Bytes out;
    };
    const Case cases[] = {
        {8, 128, {128, 129, 0, 255, 127, 128, 200, 1}, {0xAD}},  // 1 0 1 0 1 1 0 1
        {8, 0, {0, 1, 0, 1, 0, 1, 0, 1}, {0xAA}},
        {8, 255, {255, 255, 0, 0, 255, 255, 0, 0}, {0xFF}},
        // one-pixel lines: eight lines make one byte
        {1, 100, {0, 200, 0, 200, 0, 200, 200, 0}, {0xA9}},
    };
    for (const Case& c : cases) {
        OneStage<CImageProcess_Parameter_G8ToLineart> stage(KS_STAGE_G8_TO_LINEART, Lineart(c.pixel, c.threshold));
        ASSERT_TRUE(stage.Ok());
        EXPECT_EQ(stage.Run(c.in), c.out);
    }
}

// Lines are not padded to whole bytes. Bits that do not fill a byte stay in the stage and lead the
// next block's output; in the notes below the part after the last bar is what is held over.
TEST(Lineart, TheBitStreamRunsOnAcrossBlocks) {
    // Five-pixel lines: two lines make one byte and two bits held over.
    OneStage<CImageProcess_Parameter_G8ToLineart> stage(KS_STAGE_G8_TO_LINEART, Lineart(5, 128));
    ASSERT_TRUE(stage.Ok());
    EXPECT_EQ(stage.Run(Bytes{128, 129, 0, 255, 128, 0, 0, 0, 0, 0}), (Bytes{0xAF}));  // 10101 111 | 11
    EXPECT_EQ(stage.Run(Bytes(10, 255)), (Bytes{0xC0}));                              // 11 000000 | 0000
    EXPECT_EQ(stage.Run(Bytes(5, 0)), (Bytes{0x0F}));                                 // 0000 1111 | 1
    // A new page starts a new stream.
    ASSERT_TRUE(stage.Reset());
    // Reset must drop the one black bit still held. Five black and three white pixels then give
    // 11111 000 = F8; with the old bit in front the byte would be FC.
    EXPECT_EQ(stage.Run(Bytes{0, 0, 0, 0, 0, 255, 255, 255, 0, 0}), (Bytes{0xF8}));
}

// The page as one bit stream, one bit per pixel, packed by hand.
Bytes PackedStream(const Bytes& page, BYTE threshold, size_t bits) {
    // Rounds down, because the stage also keeps an incomplete last byte to itself. The 780 pixels
    // of the test below give 97 bytes, and the last 4 bits appear in neither result. bits must not
    // exceed the page size.
    Bytes out(bits / 8, 0);
    for (size_t i = 0; i < out.size() * 8; ++i) {
        if (page[i] <= threshold) {
            // Pixel 10 lands in byte 1 under mask 0x20, the third bit from the top.
            out[i / 8] |= static_cast<BYTE>(0x80 >> (i % 8));
        }
    }
    return out;
}

TEST(Lineart, AnyBlockSizesGiveThePagesBitStream) {
    // Thirteen-pixel lines in blocks of 1, 2, 3, ... lines.
    const DWORD pixel = 13;
    Bytes page(pixel * 60);
    for (size_t i = 0; i < page.size(); ++i) {
        page[i] = static_cast<BYTE>((i * 89 + i / 7) % 256);
    }
    OneStage<CImageProcess_Parameter_G8ToLineart> stage(KS_STAGE_G8_TO_LINEART, Lineart(pixel, 100));
    ASSERT_TRUE(stage.Ok());
    Bytes joined;
    size_t at = 0;
    for (size_t lines = 1; at < page.size(); ++lines) {
        // Blocks of 1 to 10 lines use up 55 of the 60 lines, so the eleventh is cut to the 5 that
        // remain.
        const size_t n = std::min(lines * pixel, page.size() - at);
        joined = Concat(joined, stage.Run(Bytes(page.begin() + long(at), page.begin() + long(at + n))));
        at += n;
    }
    EXPECT_EQ(joined, PackedStream(page, 100, page.size()));
}

// A line length of 0 must be refused when the stage is set up, before any data is run.
TEST(Lineart, ZeroPixelLinesAreRefused) {
    OneStage<CImageProcess_Parameter_G8ToLineart> stage(KS_STAGE_G8_TO_LINEART, Lineart(0, 128));
    EXPECT_FALSE(stage.Ok());
    EXPECT_EQ(stage.Error(), kParameterError);
}

// ---- ordered halftone ----------------------------------------------------

CImageProcess_Parameter_G8ToHalftone Halftone(DWORD pixel, BYTE custom, BYTE index) {
    CImageProcess_Parameter_G8ToHalftone p{};
    p.Pixel = pixel;
    p.blCustomHalftoneTable = custom;
    p.bTableIndex = index;
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            // Row in the tens and column in the units, 0 to 77, so an output bit shows which
            // matrix cell it was compared with. The matrix is filled even when custom is 0 and a
            // shared pattern is expected instead.
            p.bHalftoneTable[r * 8 + c] = static_cast<BYTE>(r * 10 + c);
        }
    }
    return p;
}

// As with the fixed threshold, a pixel is black when its value is at most the matrix entry. The
// matrix row moves on with each line and carries over to the next Run; Reset takes it back to row
// 0.
TEST(Halftone, MatrixRowsFollowThePageAcrossBlocks) {
    OneStage<CImageProcess_Parameter_G8ToHalftone> stage(KS_STAGE_G8_TO_HALFTONE, Halftone(8, 1, 0));
    ASSERT_TRUE(stage.Ok());
    // Rows 0-2 (thresholds up to 27) turn 35 white.
    EXPECT_EQ(stage.Run(Bytes(24, 35)), (Bytes{0x00, 0x00, 0x00}));
    // Rows 3-5: row 3 is 30..37, so columns 5-7 stay black; rows 4 and 5 all black.
    EXPECT_EQ(stage.Run(Bytes(24, 35)), (Bytes{0x07, 0xFF, 0xFF}));
    ASSERT_TRUE(stage.Reset());
    EXPECT_EQ(stage.Run(Bytes(24, 35)), (Bytes{0x00, 0x00, 0x00}));
}

TEST(Halftone, ColumnsFollowTheOutputBit) {
    // Three-pixel lines of 5: line 0 uses row 0 columns 0-2 (white), line 1
    // row 1 columns 3-5 (13..15, black), line 2 row 2 columns 6, 7 and 0
    // (26, 27, 20: black); the ninth bit waits for the next block.
    OneStage<CImageProcess_Parameter_G8ToHalftone> stage(KS_STAGE_G8_TO_HALFTONE, Halftone(3, 1, 0));
    ASSERT_TRUE(stage.Ok());
    // Bits 000 111 11. The matrix column follows the position in the output byte and not the
    // position in the line, so it does not restart at 0 with each short line.
    EXPECT_EQ(stage.Run(Bytes(9, 5)), (Bytes{0x1F}));
}

TEST(Halftone, SharedPatternsAreUsed) {
    // Pattern 1, row 0: 127 140 130 144 134 147 124 137.
    OneStage<CImageProcess_Parameter_G8ToHalftone> stage(KS_STAGE_G8_TO_HALFTONE, Halftone(8, 0, 1));
    ASSERT_TRUE(stage.Ok());
    // 128 is above only the entries 127 and 124, so bits 0 and 6 are white: 01111101 = 7D.
    EXPECT_EQ(stage.Run(Bytes(8, 128)), (Bytes{0x7D}));
}

Bytes Gradient(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        // 37 is odd, so any 256 consecutive bytes hold every value exactly once; shorter runs have
        // no repeats.
        b[i] = static_cast<BYTE>((i * 37) % 256);
    }
    return b;
}

Bytes HalftoneOf(BYTE index, const Bytes& in) {
    // A new stage for each call starts at matrix row 0, so two results differ only through the
    // pattern index.
    OneStage<CImageProcess_Parameter_G8ToHalftone> stage(KS_STAGE_G8_TO_HALFTONE, Halftone(16, 0, index));
    return stage.Run(in);
}

TEST(Halftone, IndexBeyondTheTableFallsBackToPatternZero) {
    // Sixteen pixels by eight lines meet every cell of the 8x8 matrix twice, each time with a
    // different grey value.
    const Bytes in = Gradient(16 * 8);
    EXPECT_EQ(HalftoneOf(16, in), HalftoneOf(0, in));
    EXPECT_EQ(HalftoneOf(255, in), HalftoneOf(0, in));
    EXPECT_NE(HalftoneOf(1, in), HalftoneOf(0, in));
    // Indices 8 to 11 repeat patterns 3 to 6, and 12 repeats pattern 0. The check against pattern
    // 1 above shows that the index does change the output.
    for (BYTE i = 8; i <= 11; ++i) {
        EXPECT_EQ(HalftoneOf(i, in), HalftoneOf(static_cast<BYTE>(i - 5), in));
    }
    EXPECT_EQ(HalftoneOf(12, in), HalftoneOf(0, in));
}

TEST(Halftone, BlockSizesDoNotChangeThePage) {
    const DWORD pixel = 13;
    const Bytes page = Gradient(pixel * 40);
    OneStage<CImageProcess_Parameter_G8ToHalftone> whole(KS_STAGE_G8_TO_HALFTONE, Halftone(pixel, 0, 2));
    OneStage<CImageProcess_Parameter_G8ToHalftone> pieces(KS_STAGE_G8_TO_HALFTONE, Halftone(pixel, 0, 2));
    ASSERT_TRUE(whole.Ok() && pieces.Ok());
    const Bytes expected = whole.Run(page);
    // 13 x 40 = 520 pixels make exactly 65 bytes, so no bits are left in either stage and the
    // whole page is compared.
    EXPECT_EQ(expected.size(), page.size() / 8);
    Bytes joined;
    size_t at = 0;
    // Block heights run 3, 4, 5, 1, 2 and round again, so blocks begin at changing matrix rows and
    // bit positions. The last block is cut to the 3 lines left.
    for (size_t lines = 3; at < page.size(); lines = lines % 5 + 1) {
        const size_t n = std::min(lines * pixel, page.size() - at);
        joined = Concat(joined, pieces.Run(Bytes(page.begin() + long(at), page.begin() + long(at + n))));
        at += n;
    }
    EXPECT_EQ(joined, expected);
}

// ---- error diffusion -----------------------------------------------------

TEST(ErrorDiffusion, FlatGreyFollowsTheWorkedOutErrors) {
    // Two-pixel lines of 128, four lines in one block. Worked out by hand:
    // line 0: v = 126 white, then 54 + 127 = 181 black;
    // line 1: 25 + 127 black, 25 + 127 black;
    // line 2: -96 + 127 = 31 white, -44 + 127 = 83 white;
    // line 3: 18 + 127 black, -30 + 127 = 97 white.
    OneStage<CImageProcess_Parameter_Pixel> stage(KS_STAGE_G8_TO_ERROR_DIFFUSION, CImageProcess_Parameter_Pixel{2});
    ASSERT_TRUE(stage.Ok());
    // Two bits per line, 01 11 00 10, make 0x72. The stage works on darkness, 255 minus the grey
    // value, so 128 enters as the 127 in the sums above; a v of 127 or less is white.
    EXPECT_EQ(stage.Run(Bytes(8, 128)), (Bytes{0x72}));
}

TEST(ErrorDiffusion, TheFirstPixelOfAPageSeesTheStoreAtMinusOne) {
    // The first pixel of a page sees the error store at -1: (-16) / 16 + 127 = 126.
    OneStage<CImageProcess_Parameter_Pixel> a(KS_STAGE_G8_TO_ERROR_DIFFUSION, CImageProcess_Parameter_Pixel{8});
    ASSERT_TRUE(a.Ok());
    const Bytes out = a.Run(Bytes(8, 128));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0] & 0x80, 0);  // white
}

TEST(ErrorDiffusion, EdgesSwitchTheDiffusionOff) {
    // [0, 255]: the edge sum 510 leaves v = d = 255 (black); the white pixel
    // gets (-9) / 16 = 0, so v = 0 (white).
    OneStage<CImageProcess_Parameter_Pixel> stage(KS_STAGE_G8_TO_ERROR_DIFFUSION, CImageProcess_Parameter_Pixel{2});
    ASSERT_TRUE(stage.Ok());
    // Each of the four lines gives the bits 1 0, so no error from one line may reach the next:
    // 10101010 = AA.
    EXPECT_EQ(stage.Run(Bytes{0, 255, 0, 255, 0, 255, 0, 255}), (Bytes{0xAA}));
}

TEST(ErrorDiffusion, AnEdgeSumOfSeventyStillDiffuses) {
    // First pixel 127 (darkness 128) next to 162 (93): edge sum 35 + 35 = 70,
    // so the store's -1 diffuses: v = 127, white. Next to 163 the sum is 72:
    // no diffusion, v = 128, black.
    OneStage<CImageProcess_Parameter_Pixel> on(KS_STAGE_G8_TO_ERROR_DIFFUSION, CImageProcess_Parameter_Pixel{2});
    OneStage<CImageProcess_Parameter_Pixel> off(KS_STAGE_G8_TO_ERROR_DIFFUSION, CImageProcess_Parameter_Pixel{2});
    ASSERT_TRUE(on.Ok() && off.Ok());
    // Darkness 128 lies one step above the limit for white, so the -1 from the store decides the
    // colour, and the first bit shows whether diffusion took place.
    EXPECT_EQ(on.Run(Bytes{127, 162, 127, 162, 127, 162, 127, 162})[0] & 0x80, 0);
    EXPECT_EQ(off.Run(Bytes{127, 163, 127, 163, 127, 163, 127, 163})[0] & 0x80, 0x80);
}

TEST(ErrorDiffusion, ResetRestartsThePage) {
    OneStage<CImageProcess_Parameter_Pixel> stage(KS_STAGE_G8_TO_ERROR_DIFFUSION, CImageProcess_Parameter_Pixel{2});
    ASSERT_TRUE(stage.Ok());
    const Bytes first = stage.Run(Bytes(8, 128));
    // Forty pixels fill five whole bytes and leave no bits waiting, so a difference after Reset
    // would point to errors or a position left over from this block.
    stage.Run(Gradient(40));
    ASSERT_TRUE(stage.Reset());
    EXPECT_EQ(stage.Run(Bytes(8, 128)), first);
}

// A one-pixel line has no neighbour on either side, the extreme case for indexing the error store.
// Pure black and pure white must still come out unbroken, also when white follows black in the
// same page.
TEST(ErrorDiffusion, OnePixelLinesStayInsideTheStore) {
    OneStage<CImageProcess_Parameter_Pixel> stage(KS_STAGE_G8_TO_ERROR_DIFFUSION, CImageProcess_Parameter_Pixel{1});
    ASSERT_TRUE(stage.Ok());
    EXPECT_EQ(stage.Run(Bytes(8, 0)), (Bytes{0xFF}));
    EXPECT_EQ(stage.Run(Bytes(8, 255)), (Bytes{0x00}));
}

// ---- 2x2 YCC -------------------------------------------------------------

CImageProcess_Parameter_YCCToC24 YccDecode(DWORD pixel, bool gamma) {
    CImageProcess_Parameter_YCCToC24 p{};
    p.Pixel = pixel;
    p.fYCCRPart = 0.299;
    p.fYCCGPart = 0.587;
    p.fYCCBPart = 0.114;
    p.blApplyGamma = gamma ? 1 : 0;
    for (int t = 0; t < 4; ++t) {
        for (int v = 0; v < 256; ++v) {
            // Every table inverts, so expected output with gamma is 255 minus the output without
            // it: 203 becomes 52.
            p.bGammaTable[t][v] = static_cast<BYTE>(255 - v);
        }
    }
    return p;
}

TEST(Q9YCCToC24, BlocksBecomeTwoRgbLines) {
    // c0 = 2804, c2 = -1428, c3 = -688, c5 = 3544 for Kr 0.299, Kb 0.114.
    // Block: Y00 255, Y10 100, Y01 100, Y11 0, Cr 200, Cb 128.
    OneStage<CImageProcess_Parameter_YCCToC24> stage(KS_STAGE_Q9YCC_TO_C24, YccDecode(2, false));
    ASSERT_TRUE(stage.Ok());
    // Y 255: R (510000 + 201888) / 2000 = 355 -> 255, G 203, B 255.
    // Y 100: R 200, G (200000 - 102816) / 2000 = 48, B 100.
    // Y 0:   R 100, G -51 -> 0, B 0.
    EXPECT_EQ(stage.Run(Bytes{255, 100, 100, 0, 200, 128}),
              (Bytes{255, 203, 255, 200, 48, 100, 200, 48, 100, 100, 0, 0}));
}

TEST(Q9YCCToC24, GammaTablesOneToThreeServeTheChannels) {
    OneStage<CImageProcess_Parameter_YCCToC24> stage(KS_STAGE_Q9YCC_TO_C24, YccDecode(2, true));
    ASSERT_TRUE(stage.Ok());
    EXPECT_EQ(stage.Run(Bytes{255, 100, 100, 0, 200, 128}),
              (Bytes{0, 52, 0, 55, 207, 155, 55, 207, 155, 155, 255, 255}));
}

TEST(Q9YCCToC24, OddWidthsAndZeroGreenWeightAreRefused) {
    // A chroma pair serves two columns, so with three pixels the last column would have no
    // partner. The green weight is a divisor in the green coefficients and cannot be 0.
    auto odd = YccDecode(3, false);
    auto noGreen = YccDecode(2, false);
    noGreen.fYCCGPart = 0;
    for (const CImageProcess_Parameter_YCCToC24& p : {odd, noGreen}) {
        OneStage<CImageProcess_Parameter_YCCToC24> stage(KS_STAGE_Q9YCC_TO_C24, p);
        EXPECT_FALSE(stage.Ok());
        EXPECT_EQ(stage.Error(), kParameterError);
    }
}

CImageProcess_Parameter_C24ToQ9YCC YccEncode(DWORD pixel) {
    CImageProcess_Parameter_C24ToQ9YCC p{};
    p.Pixel = pixel;
    p.fYCCRPart = 0.299;
    p.fYCCGPart = 0.587;
    p.fYCCBPart = 0.114;
    return p;
}

TEST(C24ToQ9YCC, ChromaIsTheMeanOfTheBlock) {
    // Y, Cr, Cb: red 76 255 84, green 149 21 43, (10,20,30) 18 122 134,
    // (200,100,50) 124 182 86.
    OneStage<CImageProcess_Parameter_C24ToQ9YCC> stage(KS_STAGE_C24_TO_Q9YCC, YccEncode(2));
    ASSERT_TRUE(stage.Ok());
    const Bytes in = {255, 0, 0, 0, 255, 0, 10, 20, 30, 200, 100, 50};
    // Luma goes down the first column and then down the second: red, (10,20,30), green,
    // (200,100,50). The chroma means are cut, not rounded: 580 / 4 = 145 and 347 / 4 = 86.75,
    // which gives 86.
    EXPECT_EQ(stage.Run(in), (Bytes{76, 18, 149, 124, (255 + 122 + 21 + 182) / 4, (84 + 134 + 43 + 86) / 4}));
}

TEST(C24ToQ9YCC, AnOddLineOrPixelIsNotCoded) {
    OneStage<CImageProcess_Parameter_C24ToQ9YCC> stage(KS_STAGE_C24_TO_Q9YCC, YccEncode(3));
    ASSERT_TRUE(stage.Ok());
    Bytes in(27, 0);  // 3 x 3 black pixels
    in[6] = in[7] = in[8] = 255;  // the dropped third pixel of line 0 is white
    EXPECT_EQ(stage.Run(in), (Bytes{0, 0, 0, 0, 128, 128}));
}

TEST(C24ToQ9YCC, WeightsThatDivideByZeroAreRefused) {
    auto p = YccEncode(2);
    // The red-difference divisor is 2 - 2 * Kr, which is 0 for a weight of 1.
    p.fYCCRPart = 1.0;
    OneStage<CImageProcess_Parameter_C24ToQ9YCC> stage(KS_STAGE_C24_TO_Q9YCC, p);
    EXPECT_FALSE(stage.Ok());
}

// ---- plane YCC -----------------------------------------------------------

TEST(TolvaYCC422ToC24, PlanesShareChromaPerPixel) {
    // Each pair of lines arrives as four planes of Pixel bytes: two luma lines, then one Cb and
    // one Cr line used by both. Chroma is halved only vertically, so each column has its own pair
    // and 8 bytes become 12.
    OneStage<CImageProcess_Parameter_YCCToC24> stage(KS_STAGE_TOLVA_YCC422_TO_C24, YccDecode(2, false));
    ASSERT_TRUE(stage.Ok());
    // Y0 [255 100], Y1 [50 0], Cb [128 0], Cr [200 255].
    const Bytes in = {255, 100, 50, 0, 128, 0, 200, 255};
    EXPECT_EQ(stage.Run(in), (Bytes{255, 203, 255, 255, 53, 0, 150, 0, 50, 178, 0, 0}));
}

TEST(TolvaYCC422ToC24, GammaCoversTheClampedRange) {
    OneStage<CImageProcess_Parameter_YCCToC24> stage(KS_STAGE_TOLVA_YCC422_TO_C24, YccDecode(2, true));
    ASSERT_TRUE(stage.Ok());
    const Bytes in = {255, 100, 50, 0, 128, 0, 200, 255};
    // The gamma table is indexed after clamping: the second pixel's red of 278 becomes 255 and
    // then 0. Unclamped it would lie beyond the 256 entries.
    EXPECT_EQ(stage.Run(in), (Bytes{0, 52, 0, 0, 202, 255, 105, 255, 205, 77, 255, 255}));
}

TEST(TolvaYCC422ToTrueGray, LumaPlanesAreTheGreyLines) {
    CImageProcess_Parameter_TolvaYCC422ToTrueGray p{};
    p.Pixel = 3;
    for (int v = 0; v < 256; ++v) {
        p.bGammaTable[v] = static_cast<BYTE>(v * 2);
    }
    // With 3 pixels a line pair takes 12 bytes, and only the first 6, the two luma lines, are
    // copied. The chroma planes and the thirteenth byte leave no output.
    const Bytes in = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};  // one pair and a stray byte
    OneStage<CImageProcess_Parameter_TolvaYCC422ToTrueGray> plain(KS_STAGE_TOLVA_YCC422_TO_TRUE_GRAY, p);
    EXPECT_EQ(plain.Run(in), (Bytes{1, 2, 3, 4, 5, 6}));
    p.blApplyGamma = 1;
    OneStage<CImageProcess_Parameter_TolvaYCC422ToTrueGray> gamma(KS_STAGE_TOLVA_YCC422_TO_TRUE_GRAY, p);
    EXPECT_EQ(gamma.Run(in), (Bytes{2, 4, 6, 8, 10, 12}));
}

// ---- colour orders and gamma ---------------------------------------------

TEST(ColorOrder, PlanesAndPixelsConvertBothWays) {
    // The planes alternate line by line, not over the whole page: 1 2, 3 4, 5 6 are the three
    // channels of the first two-pixel line, and the second line starts at 11.
    const Bytes planes = {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16};
    const Bytes pixels = {1, 3, 5, 2, 4, 6, 11, 13, 15, 12, 14, 16};
    OneStage<CImageProcess_Parameter_Pixel> pack(KS_STAGE_KH20_COLOR_PACK, CImageProcess_Parameter_Pixel{2});
    OneStage<CImageProcess_Parameter_Pixel> unpack(KS_STAGE_BACKGROUND_COLOR_UNPACK, CImageProcess_Parameter_Pixel{2});
    ASSERT_TRUE(pack.Ok() && unpack.Ok());
    EXPECT_EQ(pack.Run(planes), pixels);
    EXPECT_EQ(unpack.Run(pixels), planes);
}

TEST(SWGamma, EachChannelHasItsTable) {
    CImageProcess_Parameter_SWGamma p{};
    p.dwChannels = 3;
    p.dwPixels = 2;
    for (int v = 0; v < 256; ++v) {
        p.bGammaTable[0][v] = static_cast<BYTE>(v + 1);
        p.bGammaTable[1][v] = static_cast<BYTE>(v + 2);
        p.bGammaTable[2][v] = static_cast<BYTE>(255 - v);
    }
    OneStage<CImageProcess_Parameter_SWGamma> colour(KS_STAGE_SW_GAMMA, p);
    // The seventh byte is an incomplete pixel and gives no output. 10, 20 and 30 go through tables
    // 0, 1 and 2 to 11, 22 and 225; with a single channel only table 0 is used.
    EXPECT_EQ(colour.Run(Bytes{10, 20, 30, 0, 0, 255, 7}), (Bytes{11, 22, 225, 1, 2, 0}));
    p.dwChannels = 1;
    p.dwPixels = 3;
    OneStage<CImageProcess_Parameter_SWGamma> grey(KS_STAGE_SW_GAMMA, p);
    EXPECT_EQ(grey.Run(Bytes{10, 20, 30}), (Bytes{11, 21, 31}));
    p.dwChannels = 4;
    OneStage<CImageProcess_Parameter_SWGamma> bad(KS_STAGE_SW_GAMMA, p);
    EXPECT_FALSE(bad.Ok());
}

}  // namespace

namespace {

// The encoder's formulas written out directly, in double precision.
BYTE ReferenceY(const BYTE* rgb) {
    const double y = 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
    // The fraction is cut off, not rounded: red gives 76.245 and so 76.
    return static_cast<BYTE>(static_cast<INT>(std::min(std::max(y, 0.0), 255.0)));
}
INT ReferenceCr(const BYTE* rgb) {
    const double y = 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
    // 128 is added before the cut, which matters for negative differences: (10,20,30) gives -5.81
    // + 128 = 122.19, so 122, while cutting first would give 123.
    return static_cast<INT>((rgb[0] - y) / (2 - 2 * 0.299) + 128);
}
INT ReferenceCb(const BYTE* rgb) {
    const double y = 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
    return static_cast<INT>((rgb[2] - y) / (2 - 2 * 0.114) + 128);
}

TEST(C24ToQ9YCC, MatchesTheFormulasOnEveryGreyAndOnNoise) {
    // Two lines of 512 pixels: every grey level and pseudo-random colours.
    constexpr DWORD kPixels = 512;
    Bytes in(2 * 3 * kPixels);
    uint32_t x = 99;
    for (size_t i = 0; i < in.size(); ++i) {
        x = x * 1103515245u + 12345u;
        in[i] = i < 3 * 256 ? static_cast<BYTE>(i / 3) : static_cast<BYTE>(x >> 16);
    }
    CImageProcess_Parameter_C24ToQ9YCC p{};
    p.Pixel = kPixels;
    p.fYCCRPart = 0.299;
    p.fYCCGPart = 0.587;
    p.fYCCBPart = 0.114;
    OneStage<CImageProcess_Parameter_C24ToQ9YCC> stage(KS_STAGE_C24_TO_Q9YCC, p);
    ASSERT_TRUE(stage.Ok());
    const Bytes out = stage.Run(in);
    ASSERT_EQ(out.size(), 3u * kPixels);
    const BYTE* line0 = in.data();
    const BYTE* line1 = in.data() + 3 * kPixels;
    for (DWORD b = 0; b < kPixels / 2; ++b) {
        // Same order as the luma bytes of a block, down the left column and then the right, so
        // index k fits both arrays.
        const BYTE* px[4] = {line0 + 6 * b, line1 + 6 * b, line0 + 6 * b + 3, line1 + 6 * b + 3};
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(out[6 * b + k], ReferenceY(px[k])) << b;
        }
        // Each pixel's chroma is cut to an integer before summing and the mean is cut again.
        // Averaging the unrounded values could come out one higher.
        INT cr = 0, cb = 0;
        for (const BYTE* q : px) {
            cr += ReferenceCr(q);
            cb += ReferenceCb(q);
        }
        ASSERT_EQ(out[6 * b + 4], static_cast<BYTE>(cr / 4)) << b;
        ASSERT_EQ(out[6 * b + 5], static_cast<BYTE>(cb / 4)) << b;
    }
}

}  // namespace

#include "image/stages/bitonal/bit_compare8.h"

namespace {

TEST(BlackBits8, MatchesByteByByteComparison) {
    // Every value against every threshold, and lanes that differ.
    auto check = [](const BYTE* values, const BYTE* thresholds) {
        BYTE expected = 0;
        for (int k = 0; k < 8; ++k) {
            if (values[k] <= thresholds[k]) {
                expected |= static_cast<BYTE>(0x80 >> k);
            }
        }
        return BlackBits8(LoadEight(values), LoadEight(thresholds)) == expected;
    };
    for (int t = 0; t < 256; ++t) {
        BYTE thresholds[8];
        std::memset(thresholds, t, 8);
        // Eight consecutive values per call, 32 calls per threshold, cover all 65536 pairs of
        // value and threshold.
        for (int v = 0; v < 256; v += 8) {
            BYTE values[8];
            for (int k = 0; k < 8; ++k) {
                values[k] = static_cast<BYTE>(v + k);
            }
            ASSERT_TRUE(check(values, thresholds)) << t << " " << v;
        }
    }
    // Random values and thresholds in all eight lanes show whether the result of one lane disturbs
    // its neighbour, which equal thresholds might hide.
    uint32_t x = 7;
    for (int n = 0; n < 20000; ++n) {
        BYTE values[8], thresholds[8];
        for (int k = 0; k < 8; ++k) {
            x = x * 1103515245u + 12345u;
            values[k] = static_cast<BYTE>(x >> 16);
            thresholds[k] = static_cast<BYTE>(x >> 24);
        }
        ASSERT_TRUE(check(values, thresholds)) << n;
    }
}

}  // namespace

#include "image/ycc/ycc_decode_tables.h"

namespace {

INT TruncDiv(INT a, INT b) {
    return a / b;  // C++ division truncates toward zero
}

BYTE Clamped(INT v) {
    // Has to clamp before narrowing: 355 cast straight to a byte would be 99 instead of 255.
    return static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

TEST(YccDecodeTables, EveryInputMatchesTheFixedPointFormulas) {
    // c0 2804, c2 -1428, c3 -688, c5 3544 for Kr 0.299, Kg 0.587, Kb 0.114.
    YccDecodeTables t;
    // The coefficients are scaled by 2000 and cut to integers: c0 is 2 * (1 - 0.299) * 2000 =
    // 2804, and c2 is that factor 1.402 * 0.299 / 0.587 * 2000, about 1428, taken as negative.
    ASSERT_TRUE(t.Build(0.299, 0.587, 0.114, nullptr));
    for (INT y = 0; y < 256; ++y) {
        for (INT c = 0; c < 256; ++c) {
            BYTE rgb[3];
            // Red depends on Cr alone and blue on Cb alone, so passing c as both checks the two
            // channels in one call.
            t.Decode(y, c, c, rgb);
            ASSERT_EQ(rgb[0], Clamped(TruncDiv(2000 * y + 2804 * (c - 128), 2000))) << y << " " << c;
            ASSERT_EQ(rgb[2], Clamped(TruncDiv(2000 * y + 3544 * (c - 128), 2000))) << y << " " << c;
            // Green needs both chroma values. Taking every fifth cb from c % 5 keeps the run
            // short, yet any five consecutive c values together cover every cb.
            for (INT cb = c % 5; cb < 256; cb += 5) {
                t.Decode(y, c, cb, rgb);
                ASSERT_EQ(rgb[1], Clamped(TruncDiv(2000 * y - 1428 * (c - 128) - 688 * (cb - 128), 2000)));
            }
        }
    }
}

}  // namespace

namespace {

TEST(YccDecodeTables, EveryChromaPairMatchesTheFormulasForOtherWeights) {
    // Kr 0.2126, Kg 0.7152, Kb 0.0722: c0 3149, c2 -936, c3 -374, c5 3711.
    // Every chroma pair, at luma values near the clamps and in the middle.
    YccDecodeTables t;
    // These weights do not scale to whole numbers, so the cut shows: 2 * (1 - 0.2126) * 2000 =
    // 3149.6 becomes 3149, and 374.6 becomes 374.
    ASSERT_TRUE(t.Build(0.2126, 0.7152, 0.0722, nullptr));
    // Ten luma values with all 65536 chroma pairs. Here no cb is skipped, so green is checked for
    // every pair at both ends of the clamp.
    for (INT y : {0, 1, 2, 100, 127, 128, 200, 253, 254, 255}) {
        for (INT cr = 0; cr < 256; ++cr) {
            for (INT cb = 0; cb < 256; ++cb) {
                BYTE rgb[3];
                t.Decode(y, cr, cb, rgb);
                ASSERT_EQ(rgb[0], Clamped(TruncDiv(2000 * y + 3149 * (cr - 128), 2000))) << y << " " << cr;
                ASSERT_EQ(rgb[1], Clamped(TruncDiv(2000 * y - 936 * (cr - 128) - 374 * (cb - 128), 2000)))
                    << y << " " << cr << " " << cb;
                ASSERT_EQ(rgb[2], Clamped(TruncDiv(2000 * y + 3711 * (cb - 128), 2000))) << y << " " << cb;
            }
        }
    }
}

}  // namespace
