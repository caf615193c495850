// Stages on lines of many widths and noisy content, against the stages'
// formulas written out per sample. The small hand-worked cases elsewhere
// cover a few pixels; these reach the run-at-a-time inner loops of each
// stage, their remainders and the pixels at both ends of a line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "image/chain/image_process.h"
#include "image/chain/image_process_parameters.h"
#include "stage_test_support.h"

namespace {

// Builds noise pages, works out the expected bytes with plain scalar loops, and compares them with
// what a stage returns through OneStage. Depth doubling, grey and replication get their page in
// one run. Threshold, halftone, mirror, line difference and YCC decoding get it through
// RunInBlocks in growing blocks, so their joined output must not depend on where the page is cut.
// Error diffusion does depend on the cuts, so the stage and ReferenceDiffusion are fed the same
// blocks. Most tests loop over these widths and print the width on a mismatch.
const DWORD kWidths[] = {1, 2, 3, 5, 8, 15, 16, 17, 33, 47, 48, 49, 100, 257, 301};

// Runs `in` through the stage in blocks of 1, 2, 3, ... units (whole lines).
template <class Block>
Bytes RunInBlocks(OneStage<Block>& stage, const Bytes& in, size_t unit) {
    // `unit` must not be zero, or `at` would never advance. It is the smallest piece the stage
    // accepts: one line for most stages, a line pair for the YCC decoders.
    Bytes joined;
    size_t at = 0;
    for (size_t units = 1; at < in.size(); ++units) {
        // The last block takes what is left: 19 lines go in as 1, 2, 3, 4, 5 and 4. It still holds
        // whole units because the callers pass a multiple of `unit`.
        const size_t n = std::min(units * unit, in.size() - at);
        joined = Concat(joined, stage.Run(Bytes(in.begin() + long(at), in.begin() + long(at + n))));
        // EXPECT and not ASSERT, because gtest's ASSERT macros need a function returning void.
        EXPECT_TRUE(stage.LastRunOk());
        at += n;
    }
    return joined;
}

// ---- depth doubling and grey ---------------------------------------------

TEST(WideLines, DepthDoublingWritesEveryByteTwice) {
    for (DWORD w : kWidths) {
        // The same 9 * w bytes serve both stages: three lines of w colour pixels, or nine lines of
        // w grey ones.
        const Bytes in = Noise(3 * w * 3, w);
        Bytes expected;
        for (BYTE v : in) {
            // A byte v becomes the 16-bit sample v * 257, so 0xAB gives 0xABAB. Both halves are
            // equal, which makes the expected bytes independent of byte order.
            expected.insert(expected.end(), {v, v});
        }
        OneStage<CImageProcess_Parameter_Pixel> colour(KS_STAGE_C24_TO_C48, CImageProcess_Parameter_Pixel{w});
        OneStage<CImageProcess_Parameter_Pixel> grey(KS_STAGE_G8_TO_G16, CImageProcess_Parameter_Pixel{w});
        ASSERT_TRUE(colour.Ok() && grey.Ok());
        EXPECT_EQ(colour.Run(in), expected) << w;
        EXPECT_EQ(grey.Run(in), expected) << w;
    }
}

TEST(WideLines, GreyIsTheTruncatedWeightedSum) {
    for (BYTE filter = 0; filter < 4; ++filter) {
        CImageProcess_Parameter_ColorToGray p{};
        p.Pixel = 301;
        p.CofficientR = 0.299;
        p.CofficientG = 0.587;
        p.CofficientB = 0.114;
        p.ColorFilter = filter;
        // Lines of 301 pixels: more than one run of the 16-bit conversion.
        const Bytes in = Noise(3 * 301 * 3, 7 + filter);
        Bytes g8;
        Bytes g16;
        for (size_t i = 0; i + 3 <= in.size(); i += 3) {
            // Filter 0 blends the channels; 1 to 3 copy the first, second or third byte of the
            // pixel. The blend uses integers in ten-thousandths, so truncation is exact: (10, 20,
            // 30) sums to 181500 and gives 18. The weights add up to 10000, so white stays 255.
            const BYTE v = filter != 0 ? in[i + filter - 1]
                                       : static_cast<BYTE>((2990u * in[i] + 5870u * in[i + 1] + 1140u * in[i + 2]) / 10000);
            g8.push_back(v);
            g16.insert(g16.end(), {v, v});
        }
        OneStage<CImageProcess_Parameter_ColorToGray> to8(KS_STAGE_C24_TO_G8, p);
        OneStage<CImageProcess_Parameter_ColorToGray> to16(KS_STAGE_C24_TO_G16, p);
        ASSERT_TRUE(to8.Ok() && to16.Ok());
        EXPECT_EQ(to8.Run(in), g8) << int(filter);
        EXPECT_EQ(to16.Run(in), g16) << int(filter);
    }
}

TEST(WideLines, GreyKeepsTheLowByteOfLargeWeightedSums) {
    // Weights up to the largest allowed (100, that is 1000000 in ten-
    // thousandths): sums up to 7.65e8, whose quotient's low byte is kept.
    CImageProcess_Parameter_ColorToGray p{};
    p.Pixel = 301;
    p.CofficientR = 100.0;
    p.CofficientG = 99.9999;
    p.CofficientB = 37.5;
    Bytes in = Noise(3 * 301 * 2, 11);
    // Makes sure at least one pixel reaches the largest sum for these weights, whatever the noise
    // holds: 255 * 2374999 = 605624745. Its quotient is 60562, whose low byte is 146.
    in[0] = in[1] = in[2] = 255;
    Bytes expected;
    for (size_t i = 0; i + 3 <= in.size(); i += 3) {
        const uint64_t sum = 1000000ull * in[i] + 999999ull * in[i + 1] + 375000ull * in[i + 2];
        // The cast keeps the quotient modulo 256; a clamp to 255 would give other bytes.
        expected.push_back(static_cast<BYTE>(sum / 10000));
    }
    OneStage<CImageProcess_Parameter_ColorToGray> stage(KS_STAGE_C24_TO_G8, p);
    ASSERT_TRUE(stage.Ok());
    EXPECT_EQ(stage.Run(in), expected);
}

// ---- threshold and ordered halftone ---------------------------------------

TEST(WideLines, ThresholdAndHalftoneCompareEveryPixel) {
    for (DWORD w : kWidths) {
        const Bytes in = Noise(size_t(w) * 19, w * 5);
        CImageProcess_Parameter_G8ToLineart lineart{w, 111};
        CImageProcess_Parameter_G8ToHalftone halftone{};
        halftone.Pixel = w;
        halftone.blCustomHalftoneTable = 1;
        for (int k = 0; k < 64; ++k) {
            // 37 is odd, so the 64 thresholds stay distinct after the cut to a byte (k = 7 gives
            // 264, stored as 8). A wrong matrix row or column therefore picks a different
            // threshold.
            halftone.bHalftoneTable[k] = static_cast<BYTE>(k * 37 + 5);
        }
        // The page is one bit stream: the matrix row follows the line, the
        // column the bit's place in its byte.
        Bytes expectedLineart(in.size() / 8, 0);
        Bytes expectedHalftone(in.size() / 8, 0);
        // Stops at the last full byte. With w = 1 the 19 pixels give 2 bytes, and the last 3
        // pixels are not expected in the output.
        for (size_t i = 0; i < expectedLineart.size() * 8; ++i) {
            const BYTE bit = static_cast<BYTE>(0x80 >> (i % 8));
            // The comparison includes the threshold itself: 111 sets the bit, 112 leaves it clear.
            if (in[i] <= 111) {
                expectedLineart[i / 8] |= bit;
            }
            if (in[i] <= halftone.bHalftoneTable[(i / w) % 8 * 8 + i % 8]) {
                expectedHalftone[i / 8] |= bit;
            }
        }
        OneStage<CImageProcess_Parameter_G8ToLineart> toLineart(KS_STAGE_G8_TO_LINEART, lineart);
        OneStage<CImageProcess_Parameter_G8ToHalftone> toHalftone(KS_STAGE_G8_TO_HALFTONE, halftone);
        ASSERT_TRUE(toLineart.Ok() && toHalftone.Ok());
        // At narrow widths the blocks end inside an output byte, so the stage has to carry the
        // pending pixels into its next run for the joined bytes to match.
        EXPECT_EQ(RunInBlocks(toLineart, in, w), expectedLineart) << w;
        EXPECT_EQ(RunInBlocks(toHalftone, in, w), expectedHalftone) << w;
    }
}

// ---- mirror ----------------------------------------------------------------

TEST(WideLines, MirrorReversesPixelsOfAnyDepth) {
    for (DWORD w : kWidths) {
        for (DWORD depth : {1u, 2u, 3u, 4u}) {
            const size_t line = size_t(w) * depth;
            const Bytes in = Noise(line * 4, w * 10 + depth);
            Bytes expected(in.size());
            for (size_t l = 0; l < 4; ++l) {
                for (size_t j = 0; j < w; ++j) {
                    for (size_t b = 0; b < depth; ++b) {
                        // Pixels swap places but the bytes inside a pixel keep their order: with w
                        // = 3 and depth 2, output bytes 0 and 1 come from input bytes 4 and 5.
                        expected[l * line + j * depth + b] = in[l * line + (w - 1 - j) * depth + b];
                    }
                }
            }
            OneStage<CImageProcess_Parameter_HorizontalMirror> stage(KS_STAGE_HORIZONTAL_MIRROR,
                                                                     CImageProcess_Parameter_HorizontalMirror{w, depth});
            ASSERT_TRUE(stage.Ok());
            EXPECT_EQ(RunInBlocks(stage, in, line), expected) << w << " " << depth;
        }
    }
}

// ---- pixel replication -----------------------------------------------------

uint64_t ReplicatedSource(uint64_t i, uint64_t sourceCount, uint64_t destCount) {
    // Multiplies before dividing, so at these sizes only the division can round. Output pixel 5 of
    // 10 from 3 source pixels gives 1.5, hence source pixel 1.
    const uint64_t index = static_cast<uint64_t>(static_cast<double>(i) * sourceCount / destCount);
    // Keeps the index on the last source pixel should the quotient round up to sourceCount.
    // sourceCount must be at least 1, as the unsigned subtraction would wrap.
    return std::min(index, sourceCount - 1);
}

TEST(WideLines, ReplicationCopiesTheSourcePixelOfEveryOutputPixel) {
    for (DWORD w : kWidths) {
        for (DWORD bpp : {8u, 24u}) {
            // Covers an unchanged width, an exact doubling and ratios that are not whole numbers;
            // w = 3 gives 3, 6, 10 and 8.
            for (DWORD destW : {w, 2 * w, 3 * w + 1, w * 5 / 2 + 1}) {
                CImageProcess_Parameter_Scale p{};
                p.dwSrcWidth = w;
                p.dwSrcLength = 4;
                p.dwDestWidth = destW;
                p.dwDestLength = 8;
                p.dwBitsPerPixel = bpp;
                const uint64_t n = bpp / 8;
                const Bytes in = Noise(n * w * 4, w + destW);
                Bytes expected;
                for (uint64_t i = 0; i < 8; ++i) {
                    const uint64_t line = ReplicatedSource(i, 4, 8);
                    for (uint64_t j = 0; j < destW; ++j) {
                        const uint64_t px = ReplicatedSource(j, w, destW);
                        for (uint64_t c = 0; c < n; ++c) {
                            expected.push_back(in[(line * w + px) * n + c]);
                        }
                    }
                }
                OneStage<CImageProcess_Parameter_Scale> stage(KS_STAGE_HIGH_QUALITY_SCALE_UP, p);
                ASSERT_TRUE(stage.Ok());
                EXPECT_EQ(stage.Run(in), expected) << w << " " << bpp << " " << destW;
            }
        }
    }
}

// ---- line difference -------------------------------------------------------

TEST(WideLines, LineDifferenceTakesEachChannelFromItsOwnLine) {
    const DWORD skips[][3] = {{0, 2, 4}, {4, 2, 0}, {1, 0, 3}, {5, 5, 5}, {0, 7, 1}, {2, 2, 0}, {0, 0, 0}};
    for (DWORD w : kWidths) {
        for (const auto& s : skips) {
            const uint64_t line = 3ull * w;
            const uint64_t lines = 20;
            const Bytes in = Noise(line * lines, w * 7 + s[0] + 3 * s[1] + 9 * s[2]);
            const uint64_t m = std::max({s[0], s[1], s[2]});
            // The first M lines only prime the stage; with no skip, one line.
            const uint64_t priming = m == 0 ? 1 : m;
            Bytes expected;
            for (uint64_t k = 0; k + priming < lines; ++k) {
                const uint64_t late = m == 0 ? 1 : 0;
                for (uint64_t b = 0; b < line; ++b) {
                    expected.push_back(in[(k + s[b % 3] + late) * line + b]);
                }
            }
            CImageProcess_Parameter_LineDifference p{w, {s[0], s[1], s[2]}};
            OneStage<CImageProcess_Parameter_LineDifference> stage(KS_STAGE_LINE_DIFFERENCE, p);
            ASSERT_TRUE(stage.Ok());
            // With a skip of 7 the first three blocks hold only 6 lines, so priming spans several
            // runs, and a run without output must still report success.
            EXPECT_EQ(RunInBlocks(stage, in, line), expected) << w << " " << s[0] << s[1] << s[2];
            // Reset has to bring back the unprimed state: the same page in a single run must then
            // drop its priming lines again and give the same bytes.
            ASSERT_TRUE(stage.Reset());
            EXPECT_EQ(stage.Run(in), expected) << w << " " << s[0] << s[1] << s[2];
        }
    }
}

// ---- YCC decoding ----------------------------------------------------------

BYTE Clamped(INT v) {
    return static_cast<BYTE>(std::min(std::max(v, 0), 255));
}

// R, G, B of one pixel by the fixed-point formulas for Kr 0.299, Kb 0.114
// (c0 2804, c2 -1428, c3 -688, c5 3544), through gamma tables 1 to 3.
void ReferenceRgb(const CImageProcess_Parameter_YCCToC24& p, INT y, INT cr, INT cb, Bytes* out) {
    // Division truncates toward zero, but quotients between -1 and 0 become 0 either way after
    // clamping, so the rounding direction does not show. Example: y 100, cr 200, cb 100 gives R
    // 401888 / 2000 = 200, G 116448 / 2000 = 58 and B 100768 / 2000 = 50.
    const BYTE v[3] = {Clamped((2000 * y + 2804 * (cr - 128)) / 2000),
                       Clamped((2000 * y - 1428 * (cr - 128) - 688 * (cb - 128)) / 2000),
                       Clamped((2000 * y + 3544 * (cb - 128)) / 2000)};
    for (int c = 0; c < 3; ++c) {
        out->push_back(p.blApplyGamma != 0 ? p.bGammaTable[c + 1][v[c]] : v[c]);
    }
}

CImageProcess_Parameter_YCCToC24 Decoder(DWORD pixel, bool gamma) {
    CImageProcess_Parameter_YCCToC24 p{};
    p.Pixel = pixel;
    p.fYCCRPart = 0.299;
    p.fYCCGPart = 0.587;
    p.fYCCBPart = 0.114;
    p.blApplyGamma = gamma ? 1 : 0;
    for (int t = 0; t < 4; ++t) {
        for (int v = 0; v < 256; ++v) {
            // Each table has its own slope and offset, so using a neighbour's table, or table 0,
            // shows up. Table 1 maps 100 to 401, stored as 145.
            p.bGammaTable[t][v] = static_cast<BYTE>(v * (t + 3) + t);
        }
    }
    return p;
}

TEST(WideLines, Q9YccDecodingFollowsTheFormulas) {
    for (DWORD w : kWidths) {
        // Two columns share one 6-byte block, so a line pair takes 3 * w bytes only when w is
        // even.
        if (w % 2 != 0) {
            continue;
        }
        for (bool gamma : {false, true}) {
            const CImageProcess_Parameter_YCCToC24 p = Decoder(w, gamma);
            const uint64_t pairBytes = 3ull * w;
            const Bytes in = Noise(pairBytes * 3, w + gamma);
            Bytes expected;
            for (uint64_t pair = 0; pair < 3; ++pair) {
                for (uint64_t row = 0; row < 2; ++row) {
                    for (uint64_t x = 0; x < w; ++x) {
                        const BYTE* block = in.data() + pair * pairBytes + 6 * (x / 2);
                        // Luma lies column by column in the block, followed by cr and cb. For x =
                        // 5 in the lower row, the block starts at byte 12 of the pair, luma is
                        // byte 15 and chroma bytes 16 and 17.
                        ReferenceRgb(p, block[2 * (x % 2) + row], block[4], block[5], &expected);
                    }
                }
            }
            OneStage<CImageProcess_Parameter_YCCToC24> stage(KS_STAGE_Q9YCC_TO_C24, p);
            ASSERT_TRUE(stage.Ok());
            EXPECT_EQ(RunInBlocks(stage, in, pairBytes), expected) << w << " " << gamma;
        }
    }
}

TEST(WideLines, PlaneYccDecodingFollowsTheFormulas) {
    for (DWORD w : kWidths) {
        for (bool gamma : {false, true}) {
            const CImageProcess_Parameter_YCCToC24 p = Decoder(w, gamma);
            const uint64_t pairBytes = 4ull * w;
            const Bytes in = Noise(pairBytes * 3, 3 * w + gamma);
            Bytes expected;
            for (uint64_t pair = 0; pair < 3; ++pair) {
                const BYTE* planes = in.data() + pair * pairBytes;
                for (uint64_t row = 0; row < 2; ++row) {
                    for (uint64_t x = 0; x < w; ++x) {
                        // A pair is two luma lines, then a cb line, then a cr line; both rows
                        // share the chroma of their column, so odd widths work too. With w = 5, x
                        // = 2 in the lower row reads luma 7, cr 17 and cb 12.
                        ReferenceRgb(p, planes[row * w + x], planes[3 * w + x], planes[2 * w + x], &expected);
                    }
                }
            }
            OneStage<CImageProcess_Parameter_YCCToC24> stage(KS_STAGE_TOLVA_YCC422_TO_C24, p);
            ASSERT_TRUE(stage.Ok());
            EXPECT_EQ(RunInBlocks(stage, in, pairBytes), expected) << w << " " << gamma;
        }
    }
}


// ---- error diffusion -------------------------------------------------------

// The page's diffusion written out one pixel after the other: the store of
// two error rows (with the spare entries behind them) swaps its read and
// written rows from line to line; a pixel's error goes to written[x + 1].
class ReferenceDiffusion {
public:
    explicit ReferenceDiffusion(DWORD pixels) : m_pixels(pixels), m_store(2 * pixels + 45, 0) {
        // Both error rows start at -1, not 0, and this shows in the first line: the weighted sum
        // is -16 / 16 = -1, so a first pixel of 127 in a flat area has d = 128 but v = 127 and
        // stays white.
        std::fill(m_store.begin(), m_store.begin() + 2 * pixels, int16_t(-1));
    }
    // One block of whole lines; the bits of the page so far.
    void Block(const Bytes& in) {
        const size_t lines = in.size() / m_pixels;
        for (size_t k = 0; k < lines; ++k) {
            const BYTE* line = in.data() + k * m_pixels;
            // The last line of a block has no line below it and stands in for it itself. Its edge
            // measure, and so its bits, can change with the block cuts.
            const BYTE* below = k + 1 < lines ? line + m_pixels : line;
            int16_t* rowA = m_store.data();
            int16_t* rowB = rowA + m_pixels;
            // Counts lines over the whole page, not per block, so the row swap carries on
            // correctly after a block with an odd number of lines.
            const bool even = m_lines++ % 2 == 0;
            Line(line, below, even ? rowA : rowB, even ? rowB : rowA);
        }
    }
    Bytes Bits() const {
        // Drops pixels that do not fill a last byte. Bits may be called after any block, but
        // compare it only once the whole page is in.
        Bytes out(m_bits.size() / 8, 0);
        for (size_t i = 0; i < out.size() * 8; ++i) {
            out[i / 8] |= static_cast<BYTE>(m_bits[i] << (7 - i % 8));
        }
        return out;
    }

private:
    void Line(const BYTE* line, const BYTE* below, const int16_t* read, int16_t* written) {
        const DWORD last = m_pixels - 1;
        for (DWORD x = 0; x < m_pixels; ++x) {
            const DWORD next = x < last ? x + 1 : x;
            const int d = 255 - line[x];
            // Sums the four differences around the 2x2 square of this pixel, its right neighbour
            // and the two below. Above 70 the carried error is ignored, though the pixel's own
            // error is still stored.
            const int edge = std::abs(d - (255 - line[next])) + std::abs((255 - below[next]) - (255 - below[x])) +
                             std::abs(d - (255 - below[x])) + std::abs((255 - below[next]) - (255 - line[next]));
            // At the last but one pixel this reads entry m_pixels, one past the row: the first
            // entry of the second row, or the first spare entry behind it.
            const int r2 = x < last ? read[x + 2] : read[x];
            const int diffused = (read[x] + 5 * read[next] + 3 * r2 + 7 * written[x]) / 16;
            const int v = (edge <= 70 ? diffused : 0) + d;
            const bool black = v >= 128;
            m_bits.push_back(black ? 1 : 0);
            // Black stores v - 255 and white stores v, so 200 leaves -55 and 127 leaves 127; a v
            // outside 0 to 255 leaves 0. The last pixel writes one past its row. When the first
            // row is written, that lands in entry 0 of the second, where the next line picks it up
            // as the left error of its first pixel.
            written[x + 1] = static_cast<int16_t>(v >= 0 && v < 256 ? v - (black ? 255 : 0) : 0);
        }
    }

    DWORD m_pixels;
    std::vector<int16_t> m_store;
    std::vector<BYTE> m_bits;
    uint64_t m_lines = 0;
};

TEST(WideLines, ErrorDiffusionFollowsThePixelByPixelOrder) {
    for (DWORD w : kWidths) {
        // Noise, and a page of soft grey that mostly diffuses.
        for (int kind = 0; kind < 2; ++kind) {
            Bytes in = Noise(size_t(w) * 23, w * 3 + kind);
            if (kind == 1) {
                for (BYTE& v : in) {
                    // Values run from 100 to 123, so neighbours differ by at most 23 and the edge
                    // sum by at most 92. Most sums stay within 70, which exercises the diffusing
                    // branch that plain noise seldom reaches.
                    v = static_cast<BYTE>(100 + v % 24);
                }
            }
            OneStage<CImageProcess_Parameter_Pixel> stage(KS_STAGE_G8_TO_ERROR_DIFFUSION,
                                                          CImageProcess_Parameter_Pixel{w});
            ASSERT_TRUE(stage.Ok());
            ReferenceDiffusion reference(w);
            Bytes joined;
            size_t at = 0;
            for (size_t lines = 1; at < in.size(); ++lines) {
                const Bytes block(in.begin() + long(at), in.begin() + long(std::min(in.size(), at + lines * w)));
                joined = Concat(joined, stage.Run(block));
                reference.Block(block);
                at += block.size();
            }
            EXPECT_EQ(joined, reference.Bits()) << w << " " << kind;
        }
    }
}

}  // namespace
