// The encoder's vector kernels against its portable loops: each kernel and
// whole encoded files, once for every instruction set that Highway compiled
// and this processor has, and once with the portable loops forced. Widths
// lie around the vector widths; samples are noise, flat and extreme.
//
// The comparisons are gtest cases run once per instruction set (Highway's
// per-target suites restrict its choice to the case's target), so that a
// mismatch names its target in the case's name.
#include <gtest/gtest.h>
#include <hwy/targets.h>
#include <hwy/tests/hwy_gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codec/codec_interface.h"
#include "codec/codec_tables.h"
#include "codec/codec_vector_path.h"
#include "codec/encoder.h"
#include "codec/encoder_vector_kernels.h"
#include "portable_path.h"

namespace {

using Bytes = std::vector<uint8_t>;

const int kWidths[] = {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 34, 35, 63, 64, 65, 66, 127, 128, 129, 257, 1001};

uint32_t nextRandom(uint32_t* s) {
    *s = *s * 1664525u + 1013904223u;
    return *s >> 8;
}

Bytes noise(size_t n, uint32_t seed) {
    Bytes b(n);
    for (auto& v : b) v = static_cast<uint8_t>(nextRandom(&seed));
    return b;
}

bool hasVectors(int64_t target) { return (target & (HWY_SCALAR | HWY_EMU128)) == 0; }

// The kernels themselves, once per target.
class EncoderVectorKernels : public hwy::TestWithParamTarget {
protected:
    bool targetHasVectors() const { return hasVectors(GetParam()); }
};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(EncoderVectorKernels);

// Whole files through the codec's interface, once per target.
class EncoderVectorFiles : public hwy::TestWithParamTarget {};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(EncoderVectorFiles);

// ---- forward transform and quantisation ----

struct QuantTables {
    JPGQUANTTABLE lum{}, chrom{};
    explicit QuantTables(int quality) {
        JPGQUANTTABLE* t[4] = {&lum, &chrom, nullptr, nullptr};
        jpgInitBaselineDCTQuantTb(t, quality);
        jpgBuildQuantTb(1, &lum, 11);
        jpgBuildQuantTb(1, &chrom, 11);
    }
};

// A row of `blocks` blocks, 8 lines of samples in [-128, 127].
struct BlockRowSamples {
    int blocks;
    std::vector<int16_t> s;
    explicit BlockRowSamples(int n) : blocks(n), s(static_cast<size_t>(n) * 64) {}
    int stride() const { return blocks * 8; }
    int16_t& at(int block, int y, int x) { return s[static_cast<size_t>(y) * stride() + block * 8 + x]; }
};

// Blocks whose signs follow the basis function of one coefficient, at the
// extremes: these reach the largest sums of both passes.
void fillExtremeBlocks(BlockRowSamples* r) {
    for (int b = 0; b < r->blocks; ++b) {
        const int u = b % 8, v = (b / 8) % 8;
        const bool invert = (b / 64) % 2 != 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // cos((2x + 1) u pi / 16) has the sign of this term's parity pattern.
                const int cu = ((2 * x + 1) * u) % 32, cv = ((2 * y + 1) * v) % 32;
                const bool pu = cu < 8 || cu > 24, pv = cv < 8 || cv > 24;
                r->at(b, y, x) = static_cast<int16_t>((pu == pv) != invert ? 127 : -128);
            }
    }
}

struct DctResult {
    std::vector<int16_t> coef;  // natural order, block by block, only the masked positions
    std::vector<uint64_t> masks;
    int64_t vectorBlocks = 0;
};

// Every block's masked coefficients in natural order, whatever layout the
// kernel used.
DctResult forwardDct(BlockRowSamples& r, const JPGQUANTTABLE& table, bool vector) {
    std::vector<int16_t> raw(static_cast<size_t>(r.blocks) * 64 + 64, 0x5555);
    DctResult out;
    out.masks.assign(static_cast<size_t>(r.blocks), 0);
    JpgDctLayout layout;
    if (vector) {
        JpgVectorQuant q;
        jpgBuildVectorQuant(&table, &q);
        EXPECT_TRUE(q.usable);
        out.vectorBlocks = jpgVectorForwardDct(r.s.data(), r.stride(), r.blocks, q, raw.data(), out.masks.data(), &layout);
        EXPECT_LE(layout.grouped, out.vectorBlocks);
        EXPECT_EQ(layout.grouped % layout.group, 0);
    }
    const int64_t group = layout.group;
    for (int64_t b = out.vectorBlocks; b < r.blocks; ++b)
        out.masks[b] = jpgForwardDctQuantizeBlock(r.s.data() + b * 8, r.stride(), &table, raw.data() + b * 64);
    out.coef.assign(raw.size(), 0);
    for (int64_t b = 0; b < r.blocks; ++b) {
        for (int k = 0; k < 64; ++k) {
            if (!((out.masks[b] >> k) & 1)) continue;
            const int i = pZz2Org[k], row = i / 8, col = i % 8;
            const int64_t at = b < layout.grouped ? (b / group) * 64 * group + row * 8 * group + (b % group) * 8 + col
                                                    : b * 64 + i;
            out.coef[b * 64 + i] = raw[at];
        }
    }
    return out;
}

// The kernel on the target Highway is restricted to against the plain
// loop; `vectors` says whether that target must take blocks itself.
void expectDctAgrees(BlockRowSamples& r, bool vectors, const std::string& what) {
    for (int quality : {0, 35, 72, 100}) {
        const QuantTables tables(quality);
        for (const JPGQUANTTABLE* table : {&tables.lum, &tables.chrom}) {
            const DctResult plain = forwardDct(r, *table, false);
            const DctResult vec = forwardDct(r, *table, true);
            const std::string where = what + " q" + std::to_string(quality);
            if (vectors && r.blocks >= 4) EXPECT_GT(vec.vectorBlocks, 0) << where;
            EXPECT_EQ(vec.masks, plain.masks) << where;
            EXPECT_EQ(vec.coef, plain.coef) << where;
        }
    }
}

TEST(EncoderVectorPath, EveryCompiledTargetIsTried) {
    // A build that compiled only the one-lane forms would compare the
    // portable loops with themselves.
    const std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
    ASSERT_FALSE(targets.empty());
    EXPECT_TRUE(hasVectors(targets.front())) << hwy::TargetName(targets.front());
}

TEST_P(EncoderVectorKernels, ChosenOnTargetsWithVectorsUnlessForced) {
    EXPECT_EQ(JpegVectorKernelsEnabled(), targetHasVectors());
    PortablePath force;
    EXPECT_FALSE(JpegVectorKernelsEnabled());
}

TEST_P(EncoderVectorKernels, TransformOfNoiseFlatAndExtremeBlocks) {
    const bool vectors = targetHasVectors();
    for (int blocks : {1, 2, 3, 4, 5, 7, 8, 9, 17, 33, 130}) {
        BlockRowSamples r(blocks);
        uint32_t seed = static_cast<uint32_t>(blocks);
        for (auto& v : r.s) v = static_cast<int16_t>(static_cast<int>(nextRandom(&seed) % 256) - 128);
        expectDctAgrees(r, vectors, "noise " + std::to_string(blocks));
        // Soft content: small steps, so most coefficients quantise to zero
        // and the masks are sparse.
        for (auto& v : r.s) v = static_cast<int16_t>(static_cast<int>(nextRandom(&seed) % 7) - 3);
        expectDctAgrees(r, vectors, "soft " + std::to_string(blocks));
        for (int16_t flat : {int16_t(-128), int16_t(-1), int16_t(0), int16_t(1), int16_t(127)}) {
            for (auto& v : r.s) v = flat;
            expectDctAgrees(r, vectors, "flat " + std::to_string(flat) + " " + std::to_string(blocks));
        }
    }
    BlockRowSamples extreme(128);
    fillExtremeBlocks(&extreme);
    expectDctAgrees(extreme, vectors, "extreme");
}

// ---- colour conversion and sampling of a line ----

// The plain loop's definition of a plane sample of component c from a pixel.
int16_t expectedSample(const JpgLineJob& job, int c, const uint8_t* px) {
    if (job.mode == JpgLineJob::kGrey) return static_cast<int16_t>(px[0] - 128);
    if (job.mode == JpgLineJob::kRaw) return static_cast<int16_t>(px[job.place[c]] - 128);
    const JpgRgbTables& t = jpgCreateRGBToYCbCr();
    return static_cast<int16_t>(
        ((t.r[c][px[job.place[0]]] + t.g[c][px[job.place[1]]] + t.b[c][px[job.place[2]]]) >> 12) - 128);
}

JpgLineJob yccJob() {
    JpgLineJob job;
    const JpgRgbTables& t = jpgCreateRGBToYCbCr();
    job.mode = JpgLineJob::kYcc;
    for (int c = 0; c < 3; ++c) {
        job.weight[c][0] = t.r[c][1];
        job.weight[c][1] = t.g[c][1];
        job.weight[c][2] = t.b[c][1] - t.b[c][0];
        job.bias[c] = static_cast<int16_t>(t.b[c][0] / 4096 - 128);
    }
    return job;
}

// The kernel on the target Highway is restricted to against the plain
// loop's definition; `vectors` says whether that target must take pixels
// itself.
void expectLineAgrees(JpgLineJob job, const Bytes& line, bool vectors, const std::string& what) {
    const int components = job.mode == JpgLineJob::kGrey ? 1 : 3;
    job.src = line.data();
    std::vector<std::vector<int16_t>> rows(3, std::vector<int16_t>(static_cast<size_t>(job.pixels) + 64, 0x5555));
    for (int c = 0; c < 3; ++c) job.row[c] = c < components ? rows[c].data() : nullptr;
    const int64_t done = jpgVectorConvertLine(job);
    ASSERT_LE(done, job.pixels) << what;
    ASSERT_EQ(done % job.chromaStep, 0) << what;
    if (vectors && job.pixels >= 256) EXPECT_GT(done, 0) << what;
    for (int c = 0; c < components; ++c) {
        const int64_t step = c == 0 ? 1 : job.chromaStep, n = done / step;
        for (int64_t s = 0; s < n; ++s)
            ASSERT_EQ(rows[c][s], expectedSample(job, c, line.data() + s * step * job.bytesPerPixel))
                << what << " component " << c << " sample " << s;
        EXPECT_EQ(rows[c][n], 0x5555) << what << ": written beyond what it reports";
    }
}

TEST_P(EncoderVectorKernels, LineOfEveryModeAndStep) {
    const bool vectors = targetHasVectors();
    struct Layout {
        int bytesPerPixel, place[3];
    } layouts[] = {{3, {0, 1, 2}}, {3, {2, 1, 0}}, {4, {0, 1, 2}}, {4, {2, 1, 0}}, {4, {1, 2, 3}}};
    for (int w : kWidths) {
        const Bytes pixels = noise(static_cast<size_t>(w) * 4, static_cast<uint32_t>(w));
        JpgLineJob grey;
        grey.pixels = w;
        expectLineAgrees(grey, pixels, vectors, "grey " + std::to_string(w));
        for (const Layout& l : layouts) {
            for (int step : {1, 2}) {
                for (bool raw : {false, true}) {
                    if (raw && l.bytesPerPixel != 3) continue;  // untransformed is three-byte only
                    JpgLineJob job = raw ? JpgLineJob{} : yccJob();
                    if (raw) job.mode = JpgLineJob::kRaw;
                    job.bytesPerPixel = l.bytesPerPixel;
                    for (int c = 0; c < 3; ++c) job.place[c] = l.place[c];
                    job.chromaStep = step;
                    job.pixels = w;
                    const std::string what = std::string(raw ? "raw " : "ycc ") + std::to_string(l.bytesPerPixel) +
                                             "/" + std::to_string(l.place[0]) + " step " + std::to_string(step) +
                                             " width " + std::to_string(w);
                    expectLineAgrees(job, pixels, vectors, what);
                    for (uint8_t v : {uint8_t(0), uint8_t(255)})
                        expectLineAgrees(job, Bytes(pixels.size(), v), vectors, what + " flat " + std::to_string(v));
                }
            }
        }
    }
}

// ---- whole files ----

Bytes encodeFile(const Bytes& px, int w, int h, long bits, unsigned long seq, unsigned long sampling, int quality) {
    int32_t id = 0;
    unsigned long size = 0;
    const long bpl = w * bits / 8 + 3;  // lines with a gap after them
    Bytes in(static_cast<size_t>(bpl) * h);
    for (int y = 0; y < h; ++y)
        for (long i = 0; i < w * bits / 8; ++i) in[static_cast<size_t>(y) * bpl + i] = px[static_cast<size_t>(y) * w * bits / 8 + i];
    if (PVJPGJpegEncoderImage(&id, in.data(), 0, sampling, quality, bits, seq, w, h, bpl, 300, 300, &size) != 1)
        return {};
    Bytes out(size);
    if (PVJPGReadJFIF(&id, out.data(), out.size()) != 1) return {};
    return out;
}

// The file with the portable loops forced against the file on the target
// Highway is restricted to.
void expectFilesAgree(const Bytes& px, int w, int h, long bits, unsigned long seq, unsigned long sampling,
                      int quality, const std::string& what) {
    Bytes plain;
    {
        PortablePath force;
        plain = encodeFile(px, w, h, bits, seq, sampling, quality);
    }
    ASSERT_FALSE(plain.empty()) << what;
    EXPECT_EQ(encodeFile(px, w, h, bits, seq, sampling, quality), plain) << what;
}

struct Format {
    long bits;
    unsigned long seq;
};
const Format kFormats[] = {{8, 0}, {24, 0}, {24, 1}, {24, 3}, {32, 2}, {32, 4}, {32, 5}};
const unsigned long kSamplings[] = {0x00, 0x10, 0x20, 0x30};

TEST_P(EncoderVectorFiles, FilesOfEveryFormatSamplingAndWidth) {
    // Fewer widths than the kernels take: each file costs a whole encoder.
    for (int w : {1, 7, 9, 15, 17, 33, 63, 66, 129, 257}) {
        for (int h : {1, 17}) {
            for (const Format& f : kFormats) {
                const Bytes px = noise(static_cast<size_t>(w) * h * f.bits / 8, static_cast<uint32_t>(w * 31 + h));
                for (unsigned long sampling : kSamplings) {
                    if (f.bits == 8 && sampling != 0) continue;  // grey has one sampling
                    const std::string what = std::to_string(w) + "x" + std::to_string(h) + " bits " +
                                             std::to_string(f.bits) + " seq " + std::to_string(f.seq) + " sampling " +
                                             std::to_string(sampling);
                    expectFilesAgree(px, w, h, f.bits, f.seq, sampling, 75, what);
                }
            }
        }
    }
}

TEST_P(EncoderVectorFiles, FilesOfFlatExtremeAndLargeImages) {
    for (const Format& f : kFormats) {
        for (unsigned long sampling : kSamplings) {
            if (f.bits == 8 && sampling != 0) continue;
            const std::string what = "bits " + std::to_string(f.bits) + " seq " + std::to_string(f.seq) +
                                     " sampling " + std::to_string(sampling);
            for (uint8_t v : {uint8_t(0), uint8_t(255), uint8_t(128)}) {
                const Bytes flat(static_cast<size_t>(67) * 35 * f.bits / 8, v);
                for (int quality : {0, 100}) expectFilesAgree(flat, 67, 35, f.bits, f.seq, sampling, quality, what + " flat");
            }
            // Extremes: a pixel-wide checkerboard of 0 and 255.
            Bytes board(static_cast<size_t>(129) * 33 * f.bits / 8);
            for (size_t i = 0; i < board.size(); ++i) board[i] = ((i / (f.bits / 8)) + (i / (129 * f.bits / 8))) % 2 ? 255 : 0;
            for (int quality : {0, 50, 100}) expectFilesAgree(board, 129, 33, f.bits, f.seq, sampling, quality, what + " board");
            const Bytes large = noise(static_cast<size_t>(1001) * 37 * f.bits / 8, 7);
            expectFilesAgree(large, 1001, 37, f.bits, f.seq, sampling, 100, what + " large");
        }
    }
}

}  // namespace
