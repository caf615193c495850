// The vector stage kernels against the portable loops on the same input:
// every stage with a vector form runs once for each instruction set that
// Highway compiled and this processor has (one test case per instruction
// set, named after it), and once with the portable path forced, over
// widths around the vector widths (including one-pixel lines), in blocks
// of varying line counts.
#include <gtest/gtest.h>
#include <hwy/targets.h>
#include <hwy/tests/hwy_gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>
#include <functional>

#include "image/chain/image_process.h"
#include "image/chain/image_process_parameters.h"
#include "image/vector/vector_path.h"
#include "stage_test_support.h"

namespace {

const DWORD kWidths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 15, 16, 17, 18, 19, 31, 32, 33, 34, 35, 47,
                         48, 49, 50, 63, 64, 65, 66, 95, 96, 97, 100, 127, 128, 129, 257, 301, 1000};

// Soft grey with a few edges, so error diffusion takes both of its ways.
Bytes SoftGrey(size_t n, uint32_t seed) {
    Bytes b = Noise(n, seed);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<BYTE>(b[i] % 61 == 0 ? b[i] : 90 + b[i] % 30);
    }
    return b;
}

// The stage's output over `in` in blocks of 1, 3, 2, 5 ... units.
template <class Block>
Bytes RunPage(DWORD id, const Block& block, const Bytes& in, size_t unit) {
    OneStage<Block> stage(id, block);
    EXPECT_TRUE(stage.Ok());
    Bytes joined;
    const size_t counts[] = {1, 3, 2, 5, 4, 7};
    size_t at = 0;
    for (size_t k = 0; at < in.size(); ++k) {
        const size_t n = std::min(counts[k % 6] * unit, in.size() - at);
        joined = Concat(joined, stage.Run(Bytes(in.begin() + long(at), in.begin() + long(at + n))));
        EXPECT_TRUE(stage.LastRunOk());
        at += n;
    }
    return joined;
}

class PortablePath {
public:
    PortablePath() { ForceImagePortablePath(true); }
    ~PortablePath() { ForceImagePortablePath(false); }
};

// The page through the portable path and through the vector path on the
// instruction set the case runs on.
template <class Block>
void ExpectBothPathsAgree(DWORD id, const Block& block, const Bytes& in, size_t unit, const std::string& what) {
    Bytes portable;
    {
        PortablePath force;
        portable = RunPage(id, block, in, unit);
    }
    ASSERT_FALSE(portable.empty()) << what;
    EXPECT_EQ(RunPage(id, block, in, unit), portable) << what;
}

TEST(VectorPath, EveryCompiledTargetIsTried) {
    // The processors the suite runs on have at least SSE4 or NEON; a build
    // that compiled only the plain form would compare it with itself.
    const std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
    ASSERT_FALSE(targets.empty());
    EXPECT_NE(targets.front() & ~(HWY_EMU128 | HWY_SCALAR), 0) << hwy::TargetName(targets.front());
    // A run on a chosen vector width (the emulated Arm runs) names the
    // target that width must bring in, so that it cannot pass on another.
    if (const char* expected = std::getenv("KS_EXPECT_HWY_TARGET")) {
        std::vector<std::string> names;
        for (int64_t t : targets) names.push_back(hwy::TargetName(t));
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    }
}

TEST(VectorPath, ForcingThePortablePathIsReported) {
    {
        PortablePath force;
        EXPECT_FALSE(ImageVectorKernelsEnabled());
    }
    EXPECT_TRUE(ImageVectorKernelsEnabled());
}

// Each case runs once for every instruction set Highway compiled and the
// processor has, with Highway's choice restricted to that one, so that a
// difference names the set in the case's name.
class VectorStage : public hwy::TestWithParamTarget {};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(VectorStage);

// The one-lane forms leave the work to the portable loops.
TEST_P(VectorStage, KernelsRunOnlyWhereTheTargetHasVectors) {
    EXPECT_EQ(ImageVectorKernelsEnabled(), (GetParam() & (HWY_SCALAR | HWY_EMU128)) == 0);
}

TEST_P(VectorStage, MirrorOfEveryDepth) {
    for (DWORD w : kWidths) {
        for (DWORD depth : {1u, 3u}) {
            const size_t line = size_t(w) * depth;
            ExpectBothPathsAgree(KS_STAGE_HORIZONTAL_MIRROR, CImageProcess_Parameter_HorizontalMirror{w, depth},
                                 Noise(line * 9, w + depth), line, std::to_string(w) + "x" + std::to_string(depth));
        }
    }
}

TEST_P(VectorStage, ColourOrdersBothWays) {
    for (DWORD w : kWidths) {
        const Bytes in = Noise(3ull * w * 9, w);
        ExpectBothPathsAgree(KS_STAGE_KH20_COLOR_PACK, CImageProcess_Parameter_Pixel{w}, in, 3ull * w,
                             "pack " + std::to_string(w));
        ExpectBothPathsAgree(KS_STAGE_BACKGROUND_COLOR_UNPACK, CImageProcess_Parameter_Pixel{w}, in, 3ull * w,
                             "unpack " + std::to_string(w));
    }
}

TEST_P(VectorStage, GreyOfEveryFilterAndWeight) {
    // Model weights, weights whose sums pass 255 (the low byte is kept),
    // the largest the vector kernel takes and one it leaves to the portable
    // loop.
    const double weights[][3] = {{0.212671, 0.71516, 0.072169}, {0.299, 0.587, 0.114}, {1.0, 1.0, 1.0},
                                 {3.2767, 3.2767, 3.2767},     {3.2768, 0.5, 0.25},   {0, 0, 0}};
    for (DWORD w : kWidths) {
        for (const auto& k : weights) {
            for (BYTE filter = 0; filter < 4; ++filter) {
                CImageProcess_Parameter_ColorToGray p{w, k[0], k[1], k[2], filter};
                const Bytes in = Noise(3ull * w * 5, w * 3 + filter);
                const std::string what = std::to_string(w) + " " + std::to_string(k[0]) + " " + std::to_string(filter);
                ExpectBothPathsAgree(KS_STAGE_C24_TO_G8, p, in, 3ull * w, "g8 " + what);
                ExpectBothPathsAgree(KS_STAGE_C24_TO_G16, p, in, 3ull * w, "g16 " + what);
            }
        }
    }
}

TEST_P(VectorStage, GreyOfTheExtremeSamples) {
    // All-white and all-black lines, where the quotients sit on their
    // largest and smallest values.
    for (BYTE v : {BYTE(0), BYTE(255)}) {
        CImageProcess_Parameter_ColorToGray p{64, 3.2767, 3.2767, 3.2767, 0};
        ExpectBothPathsAgree(KS_STAGE_C24_TO_G8, p, Bytes(3 * 64 * 2, v), 3 * 64, std::to_string(v));
    }
}

TEST_P(VectorStage, ErrorDiffusionOnNoiseAndSoftGrey) {
    for (DWORD w : kWidths) {
        const std::string what = std::to_string(w);
        // Noise is mostly edges; soft grey mostly diffuses.
        ExpectBothPathsAgree(KS_STAGE_G8_TO_ERROR_DIFFUSION, CImageProcess_Parameter_Pixel{w},
                             Noise(size_t(w) * 21, w), w, "noise " + what);
        ExpectBothPathsAgree(KS_STAGE_G8_TO_ERROR_DIFFUSION, CImageProcess_Parameter_Pixel{w},
                             SoftGrey(size_t(w) * 21, w), w, "soft " + what);
    }
}

TEST_P(VectorStage, ErrorDiffusionOfFlatPages) {
    // Flat white, black and mid grey: every pixel diffuses, and the errors
    // reach the limits of the store's values.
    for (BYTE v : {BYTE(0), BYTE(127), BYTE(128), BYTE(255)}) {
        ExpectBothPathsAgree(KS_STAGE_G8_TO_ERROR_DIFFUSION, CImageProcess_Parameter_Pixel{77},
                             Bytes(77 * 13, v), 77, std::to_string(v));
    }
}

TEST_P(VectorStage, ThresholdBitsOfEveryWidth) {
    // Widths that are not a multiple of 8 carry bits from line to line, so
    // the vector loop also starts inside a line; the thresholds include
    // both ends, where every pixel is black or only 0 is.
    CImageProcess_Parameter_G8ToHalftone custom{};
    for (int i = 0; i < 64; ++i) {
        custom.bHalftoneTable[i] = static_cast<BYTE>(i * 37 % 256);
    }
    custom.bHalftoneTable[5] = 0;
    custom.bHalftoneTable[9] = 255;
    custom.blCustomHalftoneTable = 1;
    for (DWORD w : kWidths) {
        const Bytes in = Noise(size_t(w) * 19, w + 11);
        const std::string what = std::to_string(w);
        for (BYTE threshold : {BYTE(0), BYTE(127), BYTE(255)}) {
            ExpectBothPathsAgree(KS_STAGE_G8_TO_LINEART, CImageProcess_Parameter_G8ToLineart{w, threshold}, in, w,
                                 "lineart " + what + " " + std::to_string(threshold));
        }
        custom.Pixel = w;
        ExpectBothPathsAgree(KS_STAGE_G8_TO_HALFTONE, custom, in, w, "custom halftone " + what);
        for (BYTE index : {BYTE(0), BYTE(2)}) {
            CImageProcess_Parameter_G8ToHalftone shared{};
            shared.Pixel = w;
            shared.bTableIndex = index;
            ExpectBothPathsAgree(KS_STAGE_G8_TO_HALFTONE, shared, in, w, "halftone " + what);
        }
    }
}

TEST_P(VectorStage, ThresholdBitsOnTheThresholds) {
    // Pixels one below, on and one above their threshold: a pixel equal to
    // its threshold is black, one above it white. Whole bytes a line, so
    // that pixel x meets matrix column x % 8.
    CImageProcess_Parameter_G8ToHalftone custom{};
    for (int i = 0; i < 64; ++i) {
        custom.bHalftoneTable[i] = static_cast<BYTE>(1 + i * 53 % 254);
    }
    custom.blCustomHalftoneTable = 1;
    for (DWORD w : {64u, 136u, 304u, 1000u}) {
        Bytes in(size_t(w) * 24);
        for (size_t i = 0; i < in.size(); ++i) {
            const size_t line = i / w;
            const BYTE threshold = custom.bHalftoneTable[line % 8 * 8 + i % w % 8];
            in[i] = static_cast<BYTE>(threshold + int((i + line / 8) % 3) - 1);
        }
        custom.Pixel = w;
        ExpectBothPathsAgree(KS_STAGE_G8_TO_HALFTONE, custom, in, w, "halftone " + std::to_string(w));
        for (size_t i = 0; i < in.size(); ++i) {
            in[i] = static_cast<BYTE>(127 + int(i * 7 % 3) - 1);
        }
        ExpectBothPathsAgree(KS_STAGE_G8_TO_LINEART, CImageProcess_Parameter_G8ToLineart{w, 127}, in, w,
                             "lineart " + std::to_string(w));
    }
}

TEST_P(VectorStage, TolvaCisPackOfEveryPixelSizeAndDirection) {
    // 860 or 1720 pixels a segment; windows from the line's start, middle
    // and end, widths that end inside a vector.
    const DWORD spans[][2] = {{0, 2580}, {0, 1}, {1, 17}, {5, 100}, {2500, 80}, {0, 2579}, {7, 2573}};
    for (DWORD resolution : {300u, 600u}) {
        for (DWORD size : {1u, 2u, 3u}) {
            for (bool reverse : {false, true}) {
                for (const auto& span : spans) {
                    CImageProcess_Parameter_TolvaCisPack p{};
                    p.dwResolution = resolution;
                    p.dwPixelSize = size;
                    p.dwLeft = span[0];
                    p.dwPixels = span[1];
                    p.blReverse = reverse ? 1 : 0;
                    const size_t raw = (resolution == 600 ? 5160ull : 2580ull) * size;
                    ExpectBothPathsAgree(KS_STAGE_TOLVA_CIS_PACK, p, Noise(raw * 4, size + span[0]), raw,
                                         std::to_string(resolution) + " " + std::to_string(size) + " " +
                                             std::to_string(reverse) + " " + std::to_string(span[0]));
                }
            }
        }
    }
}

TEST_P(VectorStage, Kh10CisPackOfEveryOrderAndCut) {
    // One- and three-byte pixels go as runs of planes where they can, two
    // bytes always through the planned gather.
    for (DWORD pps : {1u, 4u, 5u, 17u, 33u, 620u}) {
        for (DWORD bpp : {1u, 2u, 3u}) {
            for (int variant = 0; variant < 4; ++variant) {
                CImageProcess_Parameter_KH10RgbCisPack p{};
                p.dwPixelsPerSection = pps;
                p.dwBytesPerPixel = bpp;
                p.dwLeft = variant == 3 ? 1 : 0;
                // Wider than the map in one variant: the rest is 0xFF.
                p.dwPixels = variant == 2 ? 4 * pps + 3 : 4 * pps - p.dwLeft;
                p.blReverse = variant == 1 ? 1 : 0;
                p.blNotReorderSection = variant == 0 ? 1 : 0;
                p.blNotCutUnUsedPixels = variant < 2 ? 1 : 0;
                const BYTE order[4] = {2, 0, 3, 1};
                std::copy(order, order + 4, p.bSectionOrder);
                if (pps > 2 && variant >= 2) {
                    p.bCutSection0Left = 1;
                    p.bCutSection1Right = 1;
                    p.bCutSection3Left = 1;
                    p.bCutSection3Right = 1;
                }
                const size_t raw = 4ull * pps * bpp;
                ExpectBothPathsAgree(KS_STAGE_KH10_RGB_CIS_PACK, p, Noise(raw * 5, pps + bpp), raw,
                                     std::to_string(pps) + " " + std::to_string(bpp) + " " + std::to_string(variant));
            }
        }
    }
}

CImageProcess_Parameter_YCCToC24 YccDecoder(DWORD pixel, const double (&k)[3], bool gamma) {
    CImageProcess_Parameter_YCCToC24 p{};
    p.Pixel = pixel;
    p.fYCCRPart = k[0];
    p.fYCCGPart = k[1];
    p.fYCCBPart = k[2];
    p.blApplyGamma = gamma ? 1 : 0;
    for (int t = 0; t < 4; ++t) {
        for (int v = 0; v < 256; ++v) {
            p.bGammaTable[t][v] = static_cast<BYTE>(255 - v * (t + 1));
        }
    }
    return p;
}

// Luma weights of two standards, an even set with larger chroma
// coefficients, and one whose green terms are beyond the integer division
// steps (the decoders then divide in single precision).
const double kLumaWeights[][3] = {
    {0.299, 0.587, 0.114}, {0.2126, 0.7152, 0.0722}, {0.25, 0.5, 0.25}, {0.1, 0.25, 0.65}};

TEST_P(VectorStage, YccDecodingOfBlocksAndPlanes) {
    for (DWORD w : kWidths) {
        for (const auto& k : kLumaWeights) {
            for (bool gamma : {false, true}) {
                const CImageProcess_Parameter_YCCToC24 p = YccDecoder(w, k, gamma);
                const std::string what = std::to_string(w) + " " + std::to_string(k[0]) + " " + std::to_string(gamma);
                if (w % 2 == 0) {
                    ExpectBothPathsAgree(KS_STAGE_Q9YCC_TO_C24, p, Noise(3ull * w * 7, w + 1), 3ull * w, "q9 " + what);
                }
                ExpectBothPathsAgree(KS_STAGE_TOLVA_YCC422_TO_C24, p, Noise(4ull * w * 7, w + 2), 4ull * w,
                                     "planes " + what);
            }
        }
    }
}

TEST_P(VectorStage, YccDecodingOfEveryChromaPair) {
    // 256 x 256 chroma pairs with luma 0, 128 and 255: every shift, and
    // clamping at both ends.
    for (BYTE y : {BYTE(0), BYTE(128), BYTE(255)}) {
        Bytes planes;  // one pair of lines per Cr value, 256 pixels each
        Bytes blocks;  // the same chroma pairs as 2x2 blocks
        for (int cr = 0; cr < 256; ++cr) {
            Bytes luma(2 * 256, y);
            Bytes cb(256);
            for (int i = 0; i < 256; ++i) {
                cb[i] = static_cast<BYTE>(i);
                blocks.insert(blocks.end(), {y, y, y, y, BYTE(cr), BYTE(i)});
            }
            planes.insert(planes.end(), luma.begin(), luma.end());
            planes.insert(planes.end(), cb.begin(), cb.end());
            planes.insert(planes.end(), 256, BYTE(cr));
        }
        for (const auto& k : kLumaWeights) {
            const std::string what = std::to_string(y) + " " + std::to_string(k[0]);
            ExpectBothPathsAgree(KS_STAGE_TOLVA_YCC422_TO_C24, YccDecoder(256, k, false), planes, 4 * 256,
                                 "planes " + what);
            ExpectBothPathsAgree(KS_STAGE_Q9YCC_TO_C24, YccDecoder(512, k, false), blocks, 3 * 512, "q9 " + what);
        }
    }
}

TEST_P(VectorStage, YccEncodingOfNoiseAndEveryGrey) {
    // The last two have no usable single-precision steps (their chroma
    // leaves 0..255, the block means are negative or past a byte): the
    // vector forms work in double precision throughout.
    const double weights[][3] = {{0.299, 0.587, 0.114}, {0.2126, 0.7152, 0.0722}, {0.25, 0.5, 0.25},
                                 {0.9, 0.05, 0.05},     {0.0, 0.01, 0.99},       {1.0 / 3, 1.0 / 3, 1.0 / 3},
                                 {0.9, 0.9, 0.9},       {0.05, 0.9, 0.6}};
    for (DWORD w : kWidths) {
        // A one-pixel line codes no block.
        for (const auto& k : weights) {
            if (w < 2) {
                continue;
            }
            CImageProcess_Parameter_C24ToQ9YCC p{w, k[0], k[1], k[2]};
            const std::string what = std::to_string(w) + " " + std::to_string(k[0]);
            // Whole pairs, and an odd line at the end that is not coded.
            ExpectBothPathsAgree(KS_STAGE_C24_TO_Q9YCC, p, Noise(3ull * w * 9, w + 5), 6ull * w, what);
        }
    }
    // Every grey and every pure primary: chroma values that sit exactly on
    // integers, where the reciprocal alone could truncate differently.
    Bytes page;
    for (int v = 0; v < 256; ++v) {
        const BYTE b = static_cast<BYTE>(v);
        page.insert(page.end(), {b, b, b, b, 0, 0, 0, 0, b, 0, b, 0});
    }
    for (const auto& k : weights) {
        CImageProcess_Parameter_C24ToQ9YCC p{512, k[0], k[1], k[2]};
        ExpectBothPathsAgree(KS_STAGE_C24_TO_Q9YCC, p, page, 6 * 512, "greys " + std::to_string(k[0]));
    }
}

TEST_P(VectorStage, GammaOfOneToThreeChannels) {
    CImageProcess_Parameter_SWGamma p{};
    const Bytes table = Noise(3 * 256, 99);
    std::copy(table.begin(), table.end(), &p.bGammaTable[0][0]);
    for (DWORD w : kWidths) {
        for (DWORD channels : {1u, 2u, 3u}) {
            p.dwChannels = channels;
            p.dwPixels = w;
            const size_t line = size_t(w) * channels;
            ExpectBothPathsAgree(KS_STAGE_SW_GAMMA, p, Noise(line * 5, w + channels), line,
                                 std::to_string(w) + " " + std::to_string(channels));
        }
    }
    // Every byte value through every table.
    Bytes all(3 * 256);
    for (size_t i = 0; i < all.size(); ++i) {
        all[i] = static_cast<BYTE>(i / 3);
    }
    p.dwChannels = 3;
    p.dwPixels = 256;
    ExpectBothPathsAgree(KS_STAGE_SW_GAMMA, p, all, all.size(), "all values");
    p.dwChannels = 1;
    p.dwPixels = 768;
    ExpectBothPathsAgree(KS_STAGE_SW_GAMMA, p, all, all.size(), "all values, one channel");
    // Two channels: each value through both tables.
    Bytes pairs(2 * 256 * 2);
    for (size_t i = 0; i < pairs.size(); ++i) {
        pairs[i] = static_cast<BYTE>(i < 512 ? i / 2 : 255 - (i - 512) / 2);
    }
    p.dwChannels = 2;
    p.dwPixels = 512;
    ExpectBothPathsAgree(KS_STAGE_SW_GAMMA, p, pairs, pairs.size(), "all values, two channels");
}

TEST_P(VectorStage, BilinearScalingUpAndDown) {
    // Ratios up, down and far down (taps too far apart for the shuffles),
    // at both depths; the last pixels take the last source pixel whole.
    const double ratios[] = {1.0, 2.0, 1.5, 2.0 / 3.0, 0.5, 0.3, 0.1, 3.7};
    for (DWORD w : kWidths) {
        for (DWORD bpp : {8u, 24u}) {
            for (double r : ratios) {
                const DWORD destW = std::max<DWORD>(1, DWORD(w * r));
                const CImageProcess_Parameter_Scale p = Scale(w, 24, destW, 37, bpp);
                const size_t line = size_t(w) * bpp / 8;
                ExpectBothPathsAgree(KS_STAGE_BILINEAR_SCALE, p, Noise(line * 24, w + destW), line,
                                     std::to_string(w) + " " + std::to_string(bpp) + " " + std::to_string(destW));
            }
        }
    }
}

TEST_P(VectorStage, BilinearScalingOfExtremeSamples) {
    // All-white pages: the largest sums of both blends.
    for (DWORD bpp : {8u, 24u}) {
        const CImageProcess_Parameter_Scale p = Scale(100, 10, 170, 23, bpp);
        const size_t line = 100ull * bpp / 8;
        ExpectBothPathsAgree(KS_STAGE_BILINEAR_SCALE, p, Bytes(line * 10, 255), line, std::to_string(bpp));
    }
    // Black and white stripes across and down: every blend between the
    // two ends, up and down, on lines wide enough for the widest vectors.
    for (DWORD bpp : {8u, 24u}) {
        const size_t line = 300ull * bpp / 8;
        Bytes stripes(line * 12);
        for (size_t i = 0; i < stripes.size(); ++i) {
            stripes[i] = ((i % line) / (bpp / 8) + i / line) % 2 == 0 ? 0 : 255;
        }
        for (DWORD destW : {701u, 123u}) {
            ExpectBothPathsAgree(KS_STAGE_BILINEAR_SCALE, Scale(300, 12, destW, 29, bpp), stripes, line,
                                 "stripes " + std::to_string(bpp) + " " + std::to_string(destW));
        }
    }
}

}  // namespace
