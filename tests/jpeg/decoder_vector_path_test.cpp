// The own decoder's vector kernels against its portable loops: the inverse
// transform block by block, the colour conversion with its chroma
// upsampling against the conversion's formulas, and whole decoded pages,
// once for each instruction set Highway compiled and this processor has
// and once with the portable loops forced, byte for byte.
//
// The comparisons are gtest cases run once per instruction set (Highway's
// per-target suites restrict its choice to the case's target), so that a
// mismatch names its target in the case's name.
#include <gtest/gtest.h>
#include <hwy/targets.h>
#include <hwy/tests/hwy_gtest.h>

#include <jpeglib.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "codec/codec_interface.h"
#include "codec/codec_vector_path.h"
#include "codec/decoder.h"
#include "codec/decoder_vector_kernels.h"
#include "test_images.h"
#include "portable_path.h"

namespace {
using Bytes = std::vector<uint8_t>;
using jpgtest::Image;

uint32_t next(uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

bool oneLane(int64_t target) { return (target & (HWY_SCALAR | HWY_EMU128)) != 0; }

// The kernels themselves, once per target. The one-lane targets have none
// (the decoder keeps its portable loops there): their cases check only that
// none are chosen.
class DecoderVectorKernels : public hwy::TestWithParamTarget {
protected:
    // The kernels of the case's target; false when the decoder chose none.
    bool choose(JpgDecoderKernels* kernels) const {
        const bool chosen = jpgChooseDecoderKernels(kernels);
        EXPECT_EQ(chosen, !oneLane(GetParam()));
        return chosen;
    }
};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(DecoderVectorKernels);

// Whole decodes through the codec's interface, once per target.
class DecoderVectorPath : public hwy::TestWithParamTarget {};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(DecoderVectorPath);

// ---- inverse transform ----

uint64_t nonZeroMask(const int32_t* coef) {
    uint64_t m = 0;
    for (int i = 0; i < 64; ++i)
        if (coef[i]) m |= 1ull << i;
    return m;
}

// Coefficient blocks: noise of several sizes, sparse blocks (first row or
// column only, one term), and values beyond what dequantisation keeps.
std::vector<std::vector<int32_t>> coefficientBlocks() {
    std::vector<std::vector<int32_t>> blocks;
    uint32_t s = 7;
    const int32_t spans[] = {4, 60, 1024, 40000};
    for (int32_t span : spans) {
        for (int n = 0; n < 40; ++n) {
            std::vector<int32_t> b(64);
            for (int32_t& v : b) v = static_cast<int32_t>(next(s) % (2 * span + 1)) - span;
            blocks.push_back(b);
        }
    }
    for (int n = 0; n < 40; ++n) {
        std::vector<int32_t> row(64, 0), column(64, 0), one(64, 0);
        for (int i = 0; i < 8; ++i) {
            row[i] = static_cast<int32_t>(next(s) % 2001) - 1000;
            column[8 * i] = static_cast<int32_t>(next(s) % 2001) - 1000;
        }
        one[next(s) % 64] = static_cast<int32_t>(next(s) % 4001) - 2000;
        one[0] = static_cast<int32_t>(next(s) % 201) - 100;
        blocks.push_back(row);
        blocks.push_back(column);
        blocks.push_back(one);
    }
    // The extremes: a predictor that wrapped, terms at the limits.
    std::vector<int32_t> high(64, 32767), low(64, -32767), wide(64);
    for (int i = 0; i < 64; ++i) wide[i] = (i % 3 == 0) ? INT32_MAX : ((i % 3 == 1) ? INT32_MIN : 32768);
    blocks.push_back(high);
    blocks.push_back(low);
    blocks.push_back(wide);
    std::vector<int32_t> alternate(64);
    for (int i = 0; i < 64; ++i) alternate[i] = ((i / 8 + i) & 1) ? 30000 : -30000;
    blocks.push_back(alternate);
    return blocks;
}

std::vector<std::vector<int32_t>> multiplierTables() {
    std::vector<std::vector<int32_t>> tables;
    uint32_t s = 11;
    for (int n = 0; n < 3; ++n) {
        std::vector<int32_t> t(64);
        for (int32_t& v : t) v = static_cast<int32_t>(next(s) % 2000);
        tables.push_back(t);
    }
    tables.push_back(std::vector<int32_t>(64, 1));
    tables.push_back(std::vector<int32_t>(64, 1960));  // the largest an 8-bit table gives
    return tables;
}

TEST_P(DecoderVectorKernels, InverseTransformMatchesThePlainLoop) {
    JpgDecoderKernels k{};
    if (!choose(&k)) GTEST_SKIP() << "one lane: the portable loops run";
    const auto blocks = coefficientBlocks();
    const auto tables = multiplierTables();
    const int strides[] = {8, 13, 16, 24};
    bool ran = false;
    for (const auto& mult : tables) {
        for (size_t b = 0; b < blocks.size(); ++b) {
            const std::vector<int32_t>& coef = blocks[b];
            for (int stride : strides) {
                const Bytes before(static_cast<size_t>(8 * stride + 8), 0x5A);
                Bytes plain = before, vector = before;
                jpgInverseDct(coef.data(), mult.data(), plain.data() + 3, stride, nonZeroMask(coef.data()));
                if (!k.inverseDct(coef.data(), mult.data(), nonZeroMask(coef.data()), vector.data() + 3, stride)) {
                    // Left to the plain loop: nothing written.
                    ASSERT_EQ(vector, before) << "block " << b << " stride " << stride;
                    continue;
                }
                ran = true;
                ASSERT_EQ(vector, plain) << "block " << b << " stride " << stride;
            }
        }
    }
    // SSSE3 has no 32-bit multiply: its transform stays the plain loop.
    EXPECT_TRUE(ran || GetParam() == HWY_SSSE3);
}

// ---- colour conversion ----

uint8_t clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// The conversion's formulas with its 12-bit coefficients.
void yccToRgb(int y, int cb, int cr, uint8_t rgb[3]) {
    cb -= 128;
    cr -= 128;
    rgb[0] = clamp(y + ((5743 * cr) >> 12));
    rgb[1] = clamp(y + ((-1409 * cb - 2924 * cr) >> 12));
    rgb[2] = clamp(y + ((7258 * cb) >> 12));
}

struct PixelCase {
    int bytesPerPixel;
    int32_t places[4];
};
const PixelCase kLayouts[] = {
    {3, {0, 1, 2, 0}}, {3, {2, 1, 0, 0}}, {4, {0, 1, 2, 3}}, {4, {2, 1, 0, 3}}, {4, {1, 2, 3, 0}}};

// Plane contents: noise, the extremes side by side, one value.
Bytes planeBytes(int kind, uint32_t seed) {
    Bytes p(16 * 16);
    uint32_t s = seed | 1;
    for (size_t i = 0; i < p.size(); ++i) {
        if (kind == 0) p[i] = static_cast<uint8_t>(next(s));
        else if (kind == 1) p[i] = ((i + i / 16 + seed) & 1) ? 255 : 0;
        else p[i] = static_cast<uint8_t>(seed * 37);
    }
    return p;
}

constexpr uint8_t kUntouched = 0xC3;
constexpr int64_t kLine = 16 * 4 + 7;

// Checks one kernel run: pixels [0, n) follow the formulas (or copy the
// planes), every other byte of the lines is as it was.
void expectConverted(const Bytes& got, const JpgMcuPlanes& p, bool untransformed, int n, int width, int height,
                     const PixelCase& layout, const std::string& what) {
    for (int y = 0; y < 16; ++y) {
        for (int64_t i = 0; i < kLine; ++i) {
            const int x = static_cast<int>(i / layout.bytesPerPixel), byte = static_cast<int>(i % layout.bytesPerPixel);
            uint8_t want = kUntouched;
            if (y < height && x < n) {
                int channel = -1;
                for (int k = 0; k < 3; ++k)
                    if (layout.places[k] == byte) channel = k;
                if (channel >= 0) {
                    int s[3];
                    for (int c = 0; c < 3; ++c) s[c] = p.plane[c][(y / p.vRepl[c]) * p.stride + x / p.hRepl[c]];
                    uint8_t rgb[3] = {static_cast<uint8_t>(s[0]), static_cast<uint8_t>(s[1]), static_cast<uint8_t>(s[2])};
                    if (!untransformed) yccToRgb(s[0], s[1], s[2], rgb);
                    want = rgb[channel];
                }
            }
            ASSERT_EQ(got[static_cast<size_t>(y * kLine + i)], want)
                << what << " line " << y << " pixel " << x << " byte " << byte;
        }
    }
}

TEST_P(DecoderVectorKernels, ColourRowsFollowTheFormulasAtEverySampling) {
    JpgDecoderKernels k{};
    if (!choose(&k)) GTEST_SKIP() << "one lane: the portable loops run";
    const uint8_t repeats[][6] = {
        // hRepl of Y, Cb, Cr, then vRepl of Y, Cb, Cr
        {1, 1, 1, 1, 1, 1}, {1, 2, 2, 1, 1, 1}, {1, 1, 1, 1, 2, 2}, {1, 2, 2, 1, 2, 2}, {2, 1, 1, 2, 1, 1},
        {1, 2, 1, 1, 2, 1}};
    for (const auto& r : repeats) {
        for (int kind = 0; kind < 3; ++kind) {
            const Bytes y = planeBytes(kind, 3), cb = planeBytes(kind, 4), cr = planeBytes(kind, 5);
            const JpgMcuPlanes p{{y.data(), cb.data(), cr.data()}, 16, {r[0], r[1], r[2]}, {r[3], r[4], r[5]}};
            const int mcuWidth = (r[0] == 2 || r[1] == 2 || r[2] == 2) ? 16 : 8;
            for (const PixelCase& layout : kLayouts) {
                for (int untransformed = 0; untransformed < 2; ++untransformed) {
                    for (int width = 1; width <= mcuWidth; ++width) {
                        for (int height : {1, 2, 3, 7, 8, 9, 16}) {
                            Bytes out(16 * kLine, kUntouched);
                            const JpgPixelLayout o{out.data(), kLine, layout.bytesPerPixel, layout.places};
                            const int n = k.colourRows(p, untransformed != 0, width, height, o);
                            const std::string what = "width " + std::to_string(width) + " height " +
                                                     std::to_string(height) + " kind " + std::to_string(kind);
                            // Every whole group of eight pixels goes through the vectors.
                            ASSERT_GE(n, width / 8 * 8) << what;
                            ASSERT_LE(n, width) << what;
                            expectConverted(out, p, untransformed != 0, n, width, height, layout, what);
                        }
                    }
                }
            }
        }
    }
}

TEST_P(DecoderVectorKernels, LumaRowsAddTheChromaOffsetsAndClamp) {
    JpgDecoderKernels k{};
    if (!choose(&k)) GTEST_SKIP() << "one lane: the portable loops run";
    const int chroma[][2] = {{128, 128}, {0, 0}, {255, 255}, {0, 255}, {255, 0}, {90, 200}};
    for (const auto& c : chroma) {
        const int cb = c[0] - 128, cr = c[1] - 128;
        const int16_t off[3] = {static_cast<int16_t>((5743 * cr) >> 12),
                                static_cast<int16_t>((-1409 * cb - 2924 * cr) >> 12),
                                static_cast<int16_t>((7258 * cb) >> 12)};
        for (int kind = 0; kind < 3; ++kind) {
            const Bytes y = planeBytes(kind, 9);
            const Bytes flatCb(16 * 16, static_cast<uint8_t>(c[0])), flatCr(16 * 16, static_cast<uint8_t>(c[1]));
            const JpgMcuPlanes p{{y.data(), flatCb.data(), flatCr.data()}, 16, {1, 1, 1}, {1, 1, 1}};
            for (const PixelCase& layout : kLayouts) {
                for (int width = 1; width <= 16; ++width) {
                    for (int height : {1, 5, 8, 16}) {
                        Bytes out(16 * kLine, kUntouched);
                        const JpgPixelLayout o{out.data(), kLine, layout.bytesPerPixel, layout.places};
                        const int n = k.lumaRows(y.data(), 16, off, width, height, o);
                        const std::string what = "width " + std::to_string(width);
                        ASSERT_GE(n, width / 8 * 8) << what;
                        ASSERT_LE(n, width) << what;
                        expectConverted(out, p, false, n, width, height, layout, what);
                    }
                }
            }
        }
    }
}

// ---- whole pages ----

struct Decoded {
    long result;
    Bytes pixels;
};

// The whole image in one band through the codec's interface, into lines
// with a few spare bytes that hold a pattern beforehand.
Decoded decode(const Bytes& jpeg, int bitsPerPixel, int channelSeq, long width, long height) {
    int32_t id = 0;
    JpgFacts facts;
    Decoded d{PVJPGWriteJFIF(&id, jpeg.data(), jpeg.size(), 0, facts), {}};
    if (d.result != 1) return d;
    const long bpl = width * (bitsPerPixel / 8) + 5;
    d.pixels.assign(static_cast<size_t>(bpl * height), 0xA7);
    d.result = PVJPGJpegDecoderStrip(&id, d.pixels.data(), bitsPerPixel, static_cast<unsigned long>(channelSeq), 0,
                                     height, static_cast<unsigned long>(bpl));
    PVJPGResetJpeg(&id);
    return d;
}

struct Layout {
    int bits, seq;
};
const Layout kColourLayouts[] = {{24, 1}, {24, 3}, {32, 2}, {32, 4}, {32, 5}};
const Layout kGreyLayouts[] = {{8, 0}};

// Decodes `jpeg` with the portable loops forced and on the instruction set
// Highway is restricted to, in each layout; both must agree to the byte.
void expectAllPathsAgree(const Bytes& jpeg, int channels, long width, long height, const std::string& what) {
    const Layout* layouts = channels == 3 ? kColourLayouts : kGreyLayouts;
    const size_t count = channels == 3 ? std::size(kColourLayouts) : std::size(kGreyLayouts);
    for (size_t l = 0; l < count; ++l) {
        Decoded plain;
        {
            PortablePath force;
            plain = decode(jpeg, layouts[l].bits, layouts[l].seq, width, height);
        }
        const Decoded got = decode(jpeg, layouts[l].bits, layouts[l].seq, width, height);
        ASSERT_EQ(got.result, plain.result) << what;
        ASSERT_EQ(got.pixels, plain.pixels) << what << " layout " << layouts[l].bits << "/" << layouts[l].seq;
    }
}

Image noiseImage(int width, int height, int channels, uint32_t seed) {
    Image img{width, height, channels, Bytes(static_cast<size_t>(width) * height * channels)};
    for (uint8_t& v : img.pixels) v = static_cast<uint8_t>(next(seed));
    return img;
}

Image flatImage(int width, int height, int channels, uint8_t value) {
    return Image{width, height, channels, Bytes(static_cast<size_t>(width) * height * channels, value)};
}

TEST_P(DecoderVectorPath, PagesDecodeAlikeWithThePortableLoops) {
    const int sizes[][2] = {{1, 1}, {7, 9}, {17, 15}, {33, 31}, {65, 47}, {129, 67}, {250, 33}};
    const int samplings[][2] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};
    for (int channels : {1, 3}) {
        for (const auto& size : sizes) {
            const int w = size[0], h = size[1];
            const Image images[] = {jpgtest::documentPage(w, h, channels, 5), jpgtest::photoLike(w, h, channels, 6),
                                    noiseImage(w, h, channels, 7), flatImage(w, h, channels, 255),
                                    flatImage(w, h, channels, 77)};
            for (size_t i = 0; i < std::size(images); ++i) {
                for (const auto& samp : samplings) {
                    if (channels == 1 && (samp[0] != 1 || samp[1] != 1)) continue;
                    for (int quality : {25, 92}) {
                        const Bytes j = jpgtest::refEncode(images[i], quality, samp[0], samp[1]);
                        expectAllPathsAgree(j, channels, w, h,
                                            std::to_string(channels) + " channels " + std::to_string(w) + "x" +
                                                std::to_string(h) + " image " + std::to_string(i) + " sampling " +
                                                std::to_string(samp[0]) + "x" + std::to_string(samp[1]) +
                                                " quality " + std::to_string(quality));
                    }
                }
            }
        }
    }
}

// A stream whose coefficients are replaced by large ones (up to the 1023 a
// baseline AC term holds) under tables of 255: the dequantised values pass
// the limit of 32767 and the samples saturate both ways.
Bytes extremeCoefficients(const Bytes& base, uint32_t seed) {
    jpeg_decompress_struct in{};
    jpeg_error_mgr inErr{}, outErr{};
    in.err = jpeg_std_error(&inErr);
    jpeg_create_decompress(&in);
    jpeg_mem_src(&in, base.data(), static_cast<unsigned long>(base.size()));
    jpeg_read_header(&in, TRUE);
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&in);
    for (int c = 0; c < in.num_components; ++c) {
        const jpeg_component_info& comp = in.comp_info[c];
        for (JDIMENSION row = 0; row < comp.height_in_blocks; ++row) {
            JBLOCKARRAY blocks = (*in.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&in), arrays[c], row, 1, TRUE);
            for (JDIMENSION b = 0; b < comp.width_in_blocks; ++b) {
                for (int k = 0; k < 64; ++k) {
                    const uint32_t r = next(seed);
                    int v = static_cast<int>(r % 2047) - 1023;
                    if (r % 5 == 0) v = 0;
                    if (k == 0) v = static_cast<int>(r % 2) ? 1023 : -1023;  // DC differences stay in range
                    blocks[0][b][k] = static_cast<JCOEF>(v);
                }
            }
        }
    }
    jpeg_compress_struct out{};
    out.err = jpeg_std_error(&outErr);
    jpeg_create_compress(&out);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&out, &mem, &size);
    jpeg_copy_critical_parameters(&in, &out);
    for (int t = 0; t < NUM_QUANT_TBLS; ++t)
        if (out.quant_tbl_ptrs[t])
            for (int k = 0; k < DCTSIZE2; ++k) out.quant_tbl_ptrs[t]->quantval[k] = 255;
    jpeg_write_coefficients(&out, arrays);
    jpeg_finish_compress(&out);
    jpeg_destroy_compress(&out);
    jpeg_finish_decompress(&in);
    jpeg_destroy_decompress(&in);
    Bytes j(mem, mem + size);
    std::free(mem);
    return j;
}

TEST_P(DecoderVectorPath, SaturatingCoefficientsDecodeAlikeWithThePortableLoops) {
    const int samplings[][2] = {{1, 1}, {2, 1}, {2, 2}};
    for (int channels : {1, 3}) {
        for (const auto& samp : samplings) {
            if (channels == 1 && samp[0] != 1) continue;
            const Bytes base = jpgtest::refEncode(noiseImage(41, 37, channels, 3), 50, samp[0], samp[1]);
            const Bytes j = extremeCoefficients(base, 17);
            expectAllPathsAgree(j, channels, 41, 37,
                                "extreme " + std::to_string(channels) + " channels sampling " +
                                    std::to_string(samp[0]) + "x" + std::to_string(samp[1]));
        }
    }
}

TEST_P(DecoderVectorPath, DamagedStreamsDecodeAlikeWithThePortableLoops) {
    // Cut short and with bytes of the entropy-coded data altered: whatever
    // each path decodes before the damage, and its result, are the same.
    const Image img = jpgtest::photoLike(150, 90, 3, 4);
    const Bytes j = jpgtest::refEncode(img, 80, 2, 2, 3);
    uint32_t s = 21;
    for (int n = 0; n < 12; ++n) {
        Bytes damaged = j;
        if (n % 3 == 0) damaged.resize(damaged.size() * static_cast<size_t>(5 + n) / 20);
        ASSERT_GT(damaged.size(), 700u);
        for (int k = 0; k < 4; ++k) damaged[600 + next(s) % (damaged.size() - 602)] = static_cast<uint8_t>(next(s));
        expectAllPathsAgree(damaged, 3, 150, 90, "damaged " + std::to_string(n));
    }
}

}  // namespace
