// The own codec's output against a plain, step-by-step rendering of its
// definition: block extraction with the colour tables, the fast integer DCT
// with a dividing quantiser, and on the way back the inverse DCT, pixel
// replication and the conversion tables. The quantised coefficients of the
// own encoder are read back with libjpeg-turbo's coefficient access; the own
// decoder's pixels must match to the byte.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cmath>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "codec/codec_tables.h"
#include "codec/encoder.h"
#include "facade/facade.h"
#include "runtime/memory.h"
#include "test_images.h"

using jpgtest::Image;

namespace {

// ---- definition of the forward path ----
int32_t m8(int32_t v, int32_t c) { return (v * c) >> 8; }
// One 8-point pass of the fast AAN transform, in place on eight values s apart. The outputs lack
// their final scale factors, which the divisors in q.scaled take in. Input 0 to 7 is read
// completely before the first write, so overwriting is harmless.
void fdct8(int32_t* d, int s) {
    int32_t t0 = d[0] + d[7 * s], t7 = d[0] - d[7 * s], t1 = d[s] + d[6 * s], t6 = d[s] - d[6 * s];
    int32_t t2 = d[2 * s] + d[5 * s], t5 = d[2 * s] - d[5 * s], t3 = d[3 * s] + d[4 * s], t4 = d[3 * s] - d[4 * s];
    int32_t e10 = t0 + t3, e13 = t0 - t3, e11 = t1 + t2, e12 = t1 - t2;
    d[0] = e10 + e11;
    d[4 * s] = e10 - e11;
    // 181 / 256 approximates the square root of one half. m8 shifts, so negative products round
    // down: m8(-1, 181) is -1, not 0. Another rounding here would change coefficients.
    int32_t z1 = m8(e12 + e13, 181);
    d[2 * s] = e13 + z1;
    d[6 * s] = e13 - z1;
    int32_t o10 = t4 + t5, o11 = t5 + t6, o12 = t6 + t7;
    // z5 is shared by z2 and z4, which saves a multiplication; each product is rounded on its own,
    // so regrouping the terms algebraically would alter the result.
    int32_t z5 = m8(o10 - o12, 98), z2 = m8(o10, 139) + z5, z4 = m8(o12, 334) + z5, z3 = m8(o11, 181);
    int32_t z11 = t7 + z3, z13 = t7 - z3;
    d[5 * s] = z13 + z2;
    d[3 * s] = z13 - z2;
    d[s] = z11 + z4;
    d[7 * s] = z11 - z4;
}

// h and v are the luminance sampling factors; chrominance has factor 1 both ways. channelCode 0
// with three channels means that the samples are stored without colour conversion.
struct EncodeSetup {
    int channels, channelCode, h, v, quality;  // quality 0..100 of the own curve
};

// Quantised blocks of one component, in coding order (MCU by MCU).
std::vector<std::vector<int32_t>> referenceBlocks(const Image& img, const EncodeSetup& s) {
    JPGQUANTTABLE q0{}, q1{};
    JPGQUANTTABLE* qt[4] = {&q0, &q1, nullptr, nullptr};
    jpgInitBaselineDCTQuantTb(qt, s.quality);
    // Derives the scaled divisors from quant, so it has to follow the table set-up.
    jpgBuildQuantTb(1, &q0, 11);
    jpgBuildQuantTb(1, &q1, 11);
    const JpgRgbTables& t = jpgCreateRGBToYCbCr();
    const int comps = s.channels == 1 ? 1 : 3;
    // Size of an MCU in pixels. A grey image has one block per MCU whatever sampling the quality
    // byte names.
    const int mw = 8 * (comps == 1 ? 1 : s.h), mh = 8 * (comps == 1 ? 1 : s.v);
    const bool rgbDirect = comps == 3 && s.channelCode == 0;
    // Coordinates past the edge repeat the last column or row, which fills partial MCUs. At width
    // 33 with 16-pixel MCUs, columns 33 to 47 all read column 32.
    auto pixel = [&](int x, int y, int ch) {
        x = std::min(x, img.width - 1);
        y = std::min(y, img.height - 1);
        return static_cast<int>(img.pixels[(static_cast<size_t>(y) * img.width + x) * img.channels + ch]);
    };
    std::vector<std::vector<int32_t>> blocks(comps);
    // Runs while an MCU still starts inside the image, so a partial last one is included.
    for (int my = 0; my * mh < img.height; ++my) {
        for (int mx = 0; mx * mw < img.width; ++mx) {
            for (int c = 0; c < comps; ++c) {
                const int H = c == 0 && comps == 3 ? s.h : 1, V = c == 0 && comps == 3 ? s.v : 1;
                // Pixels per sample of this component: with 2x2 sampling, luminance has 1 and
                // chrominance 16 / 8 / 1 = 2.
                const int hr = mw / 8 / H, vr = mh / 8 / V;
                for (int by = 0; by < V; ++by)
                    for (int bx = 0; bx < H; ++bx) {
                        int32_t d[64];
                        for (int y = 0; y < 8; ++y)
                            for (int x = 0; x < 8; ++x) {
                                // Subsampling picks the top left pixel of each group and does not
                                // average. For chrominance at 2x2, sample 3 of the second MCU
                                // reads column 16 + 3 * 2 = 22.
                                const int px = mx * mw + (8 * bx + x) * hr, py = my * mh + (8 * by + y) * vr;
                                int v;
                                if (comps == 1) v = pixel(px, py, 0) - 128;
                                else if (rgbDirect) v = pixel(px, py, c) - 128;
                                else v = ((t.r[c][pixel(px, py, 0)] + t.g[c][pixel(px, py, 1)] + t.b[c][pixel(px, py, 2)]) >> 12) - 128;
                                d[y * 8 + x] = v;
                            }
                        // Rows first, then columns. Because each pass rounds, the opposite order
                        // could give different coefficients.
                        for (int r = 0; r < 8; ++r) fdct8(d + 8 * r, 1);
                        for (int k = 0; k < 8; ++k) fdct8(d + k, 8);
                        // Only the first component uses the luminance table, also for
                        // untransformed RGB, where green and blue take the second one.
                        const JPGQUANTTABLE& q = c == 0 ? q0 : q1;
                        for (int i = 0; i < 64; ++i) {
                            int32_t v = d[i] / q.scaled[i];  // truncates toward zero
                            // Only quotients that are still negative after truncation are lowered,
                            // so -1 turns into -2 and the value -1 never occurs in the result.
                            if (v < 0) v -= 1;
                            blocks[c].push_back(v);
                        }
                    }
            }
        }
    }
    return blocks;
}

struct ErrorJump {
    // Must stay the first member: onError turns the pointer to it back into a pointer to the whole
    // struct.
    jpeg_error_mgr mgr;
    jmp_buf jump;
};
// libjpeg requires that error_exit does not return; the jump leads back to the setjmp in
// readCoefficients.
void onError(j_common_ptr c) { std::longjmp(reinterpret_cast<ErrorJump*>(c->err)->jump, 1); }

// Quantised coefficients of a JPEG, natural order, per component in coding
// order; with the quantisation tables.
bool readCoefficients(const std::vector<uint8_t>& j, std::vector<std::vector<int32_t>>* out,
                      std::vector<std::vector<int>>* quant, int* mcuW, int* mcuH) {
    jpeg_decompress_struct ds;
    ErrorJump err;
    ds.err = jpeg_std_error(&err.mgr);
    // Set after jpeg_std_error, which fills in the whole manager and would overwrite the handler.
    err.mgr.error_exit = onError;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&ds);
        return false;
    }
    jpeg_create_decompress(&ds);
    jpeg_mem_src(&ds, j.data(), j.size());
    jpeg_read_header(&ds, TRUE);
    // Decodes the entropy data only: the values come back still quantised, without an inverse
    // transform that would hide differences.
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&ds);
    out->assign(ds.num_components, {});
    quant->assign(ds.num_components, std::vector<int>(64));
    *mcuW = 8 * ds.max_h_samp_factor;
    *mcuH = 8 * ds.max_v_samp_factor;
    // Rounds up to whole MCUs: 77 pixels at 16 per MCU give (77 + 15) / 16 = 5.
    const int mcusX = (static_cast<int>(ds.image_width) + *mcuW - 1) / *mcuW;
    const int mcusY = (static_cast<int>(ds.image_height) + *mcuH - 1) / *mcuH;
    for (int c = 0; c < ds.num_components; ++c) {
        jpeg_component_info* ci = &ds.comp_info[c];
        // The component's table is attached when its scan starts, so it is read after
        // jpeg_read_coefficients. libjpeg keeps quantval in natural order.
        for (int i = 0; i < 64; ++i) (*quant)[c][i] = ci->quant_table->quantval[i];
    }
    for (int my = 0; my < mcusY; ++my)
        for (int mx = 0; mx < mcusX; ++mx)
            for (int c = 0; c < ds.num_components; ++c) {
                jpeg_component_info* ci = &ds.comp_info[c];
                for (int by = 0; by < ci->v_samp_factor; ++by) {
                    // The arrays are laid out as the component's block raster, while the output
                    // goes MCU by MCU. With 2x2 factors, MCU column 3, row 1, its lower left block
                    // is block row 1 * 2 + 1 = 3, column 6.
                    JBLOCKARRAY rows = ds.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&ds), arrays[c],
                                                                  my * ci->v_samp_factor + by, 1, FALSE);
                    for (int bx = 0; bx < ci->h_samp_factor; ++bx) {
                        const JCOEF* b = rows[0][mx * ci->h_samp_factor + bx];
                        for (int i = 0; i < 64; ++i) (*out)[c].push_back(b[i]);
                    }
                }
            }
    // The coefficient arrays belong to ds and vanish with it; by now everything has been copied.
    jpeg_finish_decompress(&ds);
    jpeg_destroy_decompress(&ds);
    return true;
}

// Encodes through the facade and returns a copy, so that the codec's buffer can be released at
// once.
std::vector<uint8_t> ownEncode(const Image& img, int qualityByte, int channelCode) {
    void* out = nullptr;
    unsigned long size = 0;
    long st = 0;
    EXPECT_EQ(jpgEncoder(img.pixels.data(), &out, 0, qualityByte, img.channels * 8, channelCode, img.width,
                         img.height, img.bytesPerLine(), 300, 300, &size, &st), 0);
    std::vector<uint8_t> b(static_cast<uint8_t*>(out), static_cast<uint8_t*>(out) + size);
    jpgFreeCallerMemory(out);
    return b;
}

struct ExactCase {
    const char* name;
    bool photo;
    // qualityByte holds the quality step in its low four bits and the sampling choice above them,
    // as the tests below unpack it.
    int channels, width, height, qualityByte, channelCode;
};
// Most sizes are not multiples of the MCU, so that the edge repetition of the encoder and the
// cropping of the decoder are exercised too.
const ExactCase kExact[] = {
    {"grey_doc", false, 1, 131, 67, 0x0A, 0},  {"grey_photo_q15", true, 1, 64, 40, 0x0F, 0},
    {"rgb_2x2", true, 3, 77, 45, 0x3A, 1},     {"rgb_1x1", false, 3, 50, 50, 0x1A, 1},
    {"rgb_2x1", true, 3, 33, 19, 0x05, 1},     {"rgb_1x2", true, 3, 40, 33, 0x2A, 1},
    {"rgb_untransformed", true, 3, 24, 24, 0x1A, 0},
    {"grey_doc_turned", false, 1, 96, 131, 0x0A, 0},  {"rgb_doc_turned_2x2", false, 3, 80, 96, 0x3A, 1},
};

// Text strokes run across instead of down on "turned" pages, so that both
// one-row and one-column coefficient blocks occur.
Image makeImage(const ExactCase& c, uint32_t seed) {
    // The case's name itself selects the turned page, so renaming a case can change its picture.
    const bool turned = std::string(c.name).find("turned") != std::string::npos;
    if (c.photo) return jpgtest::photoLike(c.width, c.height, c.channels, seed);
    if (!turned) return jpgtest::documentPage(c.width, c.height, c.channels, seed);
    // Made with width and height exchanged, then transposed: pixel (x, y) of the result is pixel
    // (y, x) of the source. Both hold the same number of bytes.
    const Image src = jpgtest::documentPage(c.height, c.width, c.channels, seed);
    Image out{c.width, c.height, c.channels, std::vector<uint8_t>(src.pixels.size())};
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            for (int k = 0; k < c.channels; ++k)
                out.pixels[(static_cast<size_t>(y) * c.width + x) * c.channels + k] =
                    src.pixels[(static_cast<size_t>(x) * src.width + y) * c.channels + k];
    return out;
}

class Exact : public ::testing::TestWithParam<ExactCase> {};

TEST_P(Exact, EncoderCoefficientsFollowTheDefinition) {
    const ExactCase& c = GetParam();
    const Image img = makeImage(c, 21);
    // Sampling choices 0 to 3 stand for 2x1, 1x1, 1x2 and 2x2. The low bits map to the curve in
    // integers: 10 gives 10 * 78 / 15 + 20 = 72, and 15 gives 98.
    const int samp = (c.qualityByte >> 4) & 7;
    const EncodeSetup s{c.channels, c.channelCode, (samp == 0 || samp == 3) ? 2 : 1, (samp == 2 || samp == 3) ? 2 : 1,
                  (c.qualityByte & 15) * 78 / 15 + 20};
    const std::vector<uint8_t> j = ownEncode(img, c.qualityByte, c.channelCode);
    std::vector<std::vector<int32_t>> got;
    std::vector<std::vector<int>> quant;
    int mw = 0, mh = 0;
    ASSERT_TRUE(readCoefficients(j, &got, &quant, &mw, &mh));
    const auto want = referenceBlocks(img, s);
    // The sizes are asserted first because the search below indexes both lists with one position.
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); ++k) {
        ASSERT_EQ(got[k].size(), want[k].size());
        // libjpeg hands coefficients in natural order, as the reference.
        size_t first = 0;
        while (first < got[k].size() && got[k][first] == want[k][first]) ++first;
        // first equals the size when nothing differs, hence the guards in the message. Otherwise
        // it names the place: 130 is block 2, index 2 in natural order.
        EXPECT_EQ(first, got[k].size()) << "component " << k << ", block " << first / 64 << ", index "
                                        << first % 64 << ": " << (first < got[k].size() ? got[k][first] : 0)
                                        << " against " << (first < got[k].size() ? want[k][first] : 0);
    }
}

// ---- definition of the backward path ----
int64_t mi(int64_t v, int64_t c) { return (v * c) >> 8; }
// One 8-point inverse pass with separate strides for reading and writing. It expects inputs
// already multiplied by their scale factors, which is what mult does in referenceDecode.
void idct8(const int64_t* in, int is, int64_t* out, int os) {
    int64_t t10 = in[0] + in[4 * is], t11 = in[0] - in[4 * is], t13 = in[2 * is] + in[6 * is];
    int64_t t12 = mi(in[2 * is] - in[6 * is], 362) - t13;
    int64_t e0 = t10 + t13, e3 = t10 - t13, e1 = t11 + t12, e2 = t11 - t12;
    int64_t z13 = in[5 * is] + in[3 * is], z10 = in[5 * is] - in[3 * is], z11 = in[is] + in[7 * is], z12 = in[is] - in[7 * is];
    int64_t t7 = z11 + z13, o11 = mi(z11 - z13, 362), z5 = mi(z10 + z12, 473);
    // The factor -669 is part of the rounding: mi(1, -669) is -3, whereas negating mi(1, 669)
    // would give -2.
    int64_t o10 = mi(z12, 277) - z5, o12 = mi(z10, -669) + z5;
    // Each value builds on the one before it, so these three must stay in this order.
    int64_t t6 = o12 - t7, t5 = o11 - t6, t4 = o10 + t5;
    out[0] = e0 + t7; out[7 * os] = e0 - t7; out[os] = e1 + t6; out[6 * os] = e1 - t6;
    out[2 * os] = e2 + t5; out[5 * os] = e2 - t5; out[4 * os] = e3 + t4; out[3 * os] = e3 - t4;
}

Image referenceDecode(const std::vector<uint8_t>& j, int width, int height, int channels) {
    std::vector<std::vector<int32_t>> coef;
    std::vector<std::vector<int>> quant;
    int mw = 0, mh = 0;
    EXPECT_TRUE(readCoefficients(j, &coef, &quant, &mw, &mh));
    const int comps = static_cast<int>(coef.size());
    const int32_t* aan = jpgAanScales();
    // One spare MCU each way leaves room for the partial ones at the edges: at width 77 the last
    // MCU ends at 80, within 77 + 16.
    std::vector<std::vector<uint8_t>> planes(comps, std::vector<uint8_t>(static_cast<size_t>(width + mw) * (height + mh)));
    const int pw = width + mw;
    // Sampling factors from the block counts per MCU.
    const int mcus = ((width + mw - 1) / mw) * ((height + mh - 1) / mh);
    for (int c = 0; c < comps; ++c) {
        const int blocksPerMcu = static_cast<int>(coef[c].size() / 64 / mcus);
        // Two blocks per MCU can mean 2x1 or 1x2; the MCU width decides. With width 16 they lie
        // side by side, with width 8 one above the other.
        const int H = (c == 0 && blocksPerMcu >= 2 && mw == 16) ? 2 : 1;
        const int V = blocksPerMcu / H;
        const int hr = mw / 8 / H, vr = mh / 8 / V;
        int32_t mult[64];
        // Joins dequantisation and transform scaling, rounded to nearest by adding half of 4096.
        // For a scale of 16384, a quantiser of 16 becomes 64, which leaves two fraction bits.
        for (int i = 0; i < 64; ++i) mult[i] = (quant[c][i] * aan[i] + 2048) >> 12;
        size_t at = 0;
        for (int m = 0; m < mcus; ++m) {
            const int mx = m % ((width + mw - 1) / mw), my = m / ((width + mw - 1) / mw);
            for (int b = 0; b < H * V; ++b, at += 64) {
                int64_t ws[64];
                for (int col = 0; col < 8; ++col) {
                    int64_t in[8];
                    // Columns are transformed before rows here, the reverse of the forward path;
                    // the rounding makes this order part of the definition.
                    for (int r = 0; r < 8; ++r) in[r] = static_cast<int64_t>(coef[c][at + r * 8 + col]) * mult[r * 8 + col];
                    idct8(in, 1, ws + col, 8);
                }
                for (int r = 0; r < 8; ++r) {
                    int64_t o[8];
                    idct8(ws + r * 8, 1, o, 1);
                    for (int x = 0; x < 8; ++x) {
                        // The shift removes the transform's factor 8 and the two fraction bits,
                        // rounding down. 128 undoes the level shift, and values outside a byte are
                        // clamped.
                        int64_t v = (o[x] >> 5) + 128;
                        const uint8_t px = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
                        for (int ry = 0; ry < vr; ++ry)
                            for (int rx = 0; rx < hr; ++rx) {
                                // b counts the blocks of an MCU row by row: with H = 2, block 3 is
                                // the lower right one. Each sample fills hr by vr pixels, without
                                // interpolation.
                                const int X = mx * mw + (b % H) * 8 * hr + x * hr + rx;
                                const int Y = my * mh + (b / H) * 8 * vr + r * vr + ry;
                                planes[c][static_cast<size_t>(Y) * pw + X] = px;
                            }
                    }
                }
            }
        }
    }
    Image out{width, height, channels, std::vector<uint8_t>(static_cast<size_t>(width) * height * channels)};
    // Truncation after adding 0.5 rounds positive factors to nearest but not negative ones: 4096 *
    // -0.34414 is about -1409.6 and becomes -1409, not -1410.
    auto k = [](double f) { return static_cast<int32_t>(std::trunc(4096.0 * f + 0.5)); };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Planes are addressed with their padded width pw, the output with the true width,
            // which crops the padding.
            const size_t p = static_cast<size_t>(y) * pw + x;
            uint8_t* d = &out.pixels[(static_cast<size_t>(y) * width + x) * channels];
            if (comps == 1) {
                d[0] = planes[0][p];
                continue;
            }
            const int Y = planes[0][p], cb = planes[1][p] - 128, cr = planes[2][p] - 128;
            auto cl = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
            d[0] = cl(Y + ((k(1.402) * cr) >> 12));
            // Both products are added before the single shift; shifting each alone could come out
            // one lower.
            d[1] = cl(Y + ((k(-0.34414) * cb + k(-0.71414) * cr) >> 12));
            d[2] = cl(Y + ((k(1.772) * cb) >> 12));
        }
    return out;
}

// The file comes from refEncode, not from the own encoder, so a fault shared by both directions of
// the codec cannot cancel itself out.
TEST_P(Exact, DecoderPixelsFollowTheDefinition) {
    const ExactCase& c = GetParam();
    if (c.channelCode == 0 && c.channels == 3) GTEST_SKIP() << "untransformed images are only rearranged";
    const Image img = makeImage(c, 22);
    const int samp = (c.qualityByte >> 4) & 7;
    const std::vector<uint8_t> j = jpgtest::refEncode(img, (c.qualityByte & 15) * 78 / 15 + 20,
                                                      (samp == 0 || samp == 3) ? 2 : 1, (samp == 2 || samp == 3) ? 2 : 1);
    const Image want = referenceDecode(j, c.width, c.height, c.channels);
    BYTE id = 0;
    long bits, w, h, bpl, xr, yr, st = 0;
    void* out = nullptr;
    ASSERT_EQ(jpgDecoder(&id, j.data(), &out, j.size(), 0, 0, 1, &bits, &w, &h, &bpl, &xr, &yr, &st), 0);
    const std::vector<uint8_t> got(static_cast<uint8_t*>(out), static_cast<uint8_t*>(out) + bpl * h);
    jpgFreeCallerMemory(out);
    // want has no padding between lines, so equality also requires bpl to be exactly width times
    // channels.
    EXPECT_EQ(got, want.pixels);
}

// Each case runs both tests, and its name becomes part of the test's name, so it may contain only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Codec, Exact, ::testing::ValuesIn(kExact),
                         [](const ::testing::TestParamInfo<ExactCase>& i) { return std::string(i.param.name); });
}  // namespace
