/*
 * Draws repeatable test images, measures how far two images differ, and encodes and decodes with
 * libjpeg as a reference. Both generators take their randomness from one small generator seeded by
 * the caller, so the same arguments give the same pixels. Both codec directions turn a libjpeg
 * error into a longjmp back to the function that set it up, which frees its state and reports
 * failure. The two decode functions share one loop and differ just in where the rows are stored.
 */
#include "test_images.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace jpgtest {
namespace {
// An xorshift step. A state of 0 would stay 0 for good, so callers start from `seed | 1`; seeds 4
// and 5 therefore give the same image.
uint32_t next(uint32_t* s) {
    *s ^= *s << 13;
    *s ^= *s >> 17;
    *s ^= *s << 5;
    return *s;
}

// `mgr` must stay the first member: libjpeg knows only the address of `mgr`, and onError casts it
// back to the whole struct.
struct ErrorJump {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};
// libjpeg requires that error_exit does not return, so this jumps to the setjmp of the running
// encode or decode.
void onError(j_common_ptr c) { std::longjmp(reinterpret_cast<ErrorJump*>(c->err)->jump, 1); }
void quiet(j_common_ptr) {}
}  // namespace

Image documentPage(int width, int height, int channels, uint32_t seed) {
    Image img{width, height, channels, std::vector<uint8_t>(static_cast<size_t>(width) * height * channels, 255)};
    uint32_t s = seed | 1;
    // Lines of "words": dark rectangles of stroke-like columns, a coloured
    // heading bar and a logo block.
    const int lineHeight = height / 40 > 6 ? height / 40 : 6;
    // The step of two line heights leaves a white gap under each text line. A height of 400 gives
    // lines of 10 rows starting at 10, 30, 50 and so on.
    for (int y0 = lineHeight; y0 + lineHeight < height; y0 += lineHeight * 2) {
        int x = width / 12;
        while (x < width - width / 12) {
            // A word has 3 to 11 strokes, each two pixels wide and three apart, so one white
            // column stays between them.
            const int word = 3 + next(&s) % 9;
            for (int c = 0; c < word && x < width - width / 12; ++c, x += 3) {
                const int h = lineHeight - 1 - static_cast<int>(next(&s) % 3);
                for (int y = y0; y < y0 + h && y < height; ++y)
                    for (int xx = x; xx < x + 2 && xx < width; ++xx)
                        for (int k = 0; k < channels; ++k)
                            img.pixels[(static_cast<size_t>(y) * width + xx) * channels + k] = 20 + k * 10;
            }
            // Some words get a bar across (letters have horizontal parts too).
            if (next(&s) % 3 == 0) {
                // The bar lies between y0 and y0 + lineHeight - 2, inside the text line.
                // lineHeight is at least 6, so the divisor is not 0.
                const int bar = y0 + static_cast<int>(next(&s) % static_cast<uint32_t>(lineHeight - 1));
                // A word cut short at the margin moved x by less than word * 3, so the bar can
                // start left of it; hence the check of xx against 0.
                for (int xx = x - word * 3; xx < x && xx < width; ++xx)
                    for (int k = 0; k < channels; ++k)
                        if (xx >= 0) img.pixels[(static_cast<size_t>(bar) * width + xx) * channels + k] = 20 + k * 10;
            }
            x += 6;
        }
        // A ruled line under every fourth text line, as in forms and tables.
        if ((y0 / lineHeight) % 8 == 1 && y0 + lineHeight < height)
            for (int xx = width / 12; xx < width - width / 12; ++xx)
                for (int k = 0; k < channels; ++k)
                    img.pixels[(static_cast<size_t>(y0 + lineHeight) * width + xx) * channels + k] = 60;
    }
    // The heading fills the rows above the first text line, which starts at lineHeight, so it
    // covers no words.
    for (int y = 0; y < lineHeight && y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < channels; ++k)
                img.pixels[(static_cast<size_t>(y) * width + x) * channels + k] =
                    static_cast<uint8_t>(channels == 3 ? (k == 0 ? 200 : (k == 1 ? 60 : 40)) : 90);
    return img;
}

Image photoLike(int width, int height, int channels, uint32_t seed) {
    Image img{width, height, channels, std::vector<uint8_t>(static_cast<size_t>(width) * height * channels)};
    uint32_t s = seed | 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double fx = static_cast<double>(x) / width, fy = static_cast<double>(y) / height;
            for (int k = 0; k < channels; ++k) {
                // The channel number shifts the phase, so that the channels differ from each
                // other.
                double v = 128 + 80 * std::sin(6.0 * fx + 2.0 * k) * std::cos(4.0 * fy - k) +
                           30 * std::sin(40.0 * fx * fy + k);
                // Adds noise from -8 to 8; the cast comes before the subtraction because an
                // unsigned value would wrap. The sum stays between 128 - 80 - 30 - 8 = 10 and 246,
                // so the clamp below matters only if these amplitudes grow.
                v += static_cast<int>(next(&s) % 17) - 8;
                img.pixels[(static_cast<size_t>(y) * width + x) * channels + k] =
                    static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
            }
        }
    }
    return img;
}

// Returns 0 when the sizes differ or are empty, and 99 for equal images, where the formula would
// divide by zero. If each sample is off by 1, the result is 10 * log10(65025), about 48.1 dB.
double psnr(const Image& a, const Image& b) {
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return 0;
    double se = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const double d = static_cast<double>(a.pixels[i]) - b.pixels[i];
        se += d * d;
    }
    if (se == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 * a.pixels.size() / se);
}

// Returns an empty vector on an error. The sampling factors apply to the first component of a
// colour image, so 2 and 2 give 4:2:0; for grey they are ignored.
std::vector<uint8_t> refEncode(const Image& img, int quality, int hSamp, int vSamp, int restartMcus,
                               bool progressive) {
    jpeg_compress_struct cs;
    ErrorJump err;
    cs.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = onError;
    err.mgr.output_message = quiet;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> result;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cs);
        std::free(out);
        return {};
    }
    jpeg_create_compress(&cs);
    jpeg_mem_dest(&cs, &out, &size);
    cs.image_width = static_cast<JDIMENSION>(img.width);
    cs.image_height = static_cast<JDIMENSION>(img.height);
    cs.input_components = img.channels;
    cs.in_color_space = img.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // Needs the input colour space set above, and overwrites the quality and sampling settings, so
    // those have to come after it.
    jpeg_set_defaults(&cs);
    jpeg_set_quality(&cs, quality, TRUE);
    if (img.channels == 3) {
        cs.comp_info[0].h_samp_factor = hSamp;
        cs.comp_info[0].v_samp_factor = vSamp;
    }
    cs.restart_interval = static_cast<unsigned>(restartMcus);
    if (progressive) jpeg_simple_progression(&cs);
    jpeg_start_compress(&cs, TRUE);
    while (cs.next_scanline < cs.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(img.pixels.data() + static_cast<size_t>(cs.next_scanline) * img.bytesPerLine());
        jpeg_write_scanlines(&cs, &row, 1);
    }
    jpeg_finish_compress(&cs);
    // `out` and `size` are final only after jpeg_finish_compress. The buffer came from
    // jpeg_mem_dest and is the caller's to free.
    result.assign(out, out + size);
    jpeg_destroy_compress(&cs);
    std::free(out);
    return result;
}

namespace {
// Decodes into the rows `rowsAt` gives once the geometry is known (nullptr:
// stop); false on an error.
template <typename RowsAt>
bool decodeWith(const std::vector<uint8_t>& jpeg, RefDecodeMethod method, RowsAt rowsAt) {
    jpeg_decompress_struct ds;
    ErrorJump err;
    ds.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = onError;
    err.mgr.output_message = quiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&ds);
        return false;
    }
    jpeg_create_decompress(&ds);
    jpeg_mem_src(&ds, jpeg.data(), jpeg.size());
    jpeg_read_header(&ds, TRUE);
    // Has to come between the header, which gives the component count, and the start, which fixes
    // the output format.
    ds.out_color_space = ds.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    if (method == RefDecodeMethod::FastPlain) {
        ds.dct_method = JDCT_IFAST;
        ds.do_fancy_upsampling = FALSE;
    }
    jpeg_start_decompress(&ds);
    uint8_t* rows = nullptr;
    long bytesPerLine = 0;
    // The output size is known only after the start. A refusal destroys the decoder without
    // finishing it, as finishing before all rows are read is an error.
    if (!rowsAt(static_cast<int>(ds.output_width), static_cast<int>(ds.output_height), ds.output_components, &rows,
                &bytesPerLine)) {
        jpeg_destroy_decompress(&ds);
        return false;
    }
    while (ds.output_scanline < ds.output_height) {
        JSAMPROW row = rows + static_cast<size_t>(ds.output_scanline) * static_cast<size_t>(bytesPerLine);
        jpeg_read_scanlines(&ds, &row, 1);
    }
    jpeg_finish_decompress(&ds);
    jpeg_destroy_decompress(&ds);
    return true;
}
}  // namespace

// An error after the geometry is known leaves `outImg` resized and only partly filled.
bool refDecode(const std::vector<uint8_t>& jpeg, Image* outImg, RefDecodeMethod method) {
    return decodeWith(jpeg, method, [&](int w, int h, int channels, uint8_t** rows, long* bpl) {
        outImg->width = w;
        outImg->height = h;
        outImg->channels = channels;
        outImg->pixels.assign(static_cast<size_t>(w) * h * channels, 0);
        *rows = outImg->pixels.data();
        *bpl = outImg->bytesPerLine();
        return true;
    });
}

bool refDecodeInto(const std::vector<uint8_t>& jpeg, uint8_t* dst, size_t size, long bytesPerLine,
                   RefDecodeMethod method) {
    return decodeWith(jpeg, method, [&](int w, int h, int channels, uint8_t** rows, long* bpl) {
        // Checked before any row is written. For a 10 x 4 RGB image a line needs 30 bytes; with
        // lines of 32 the buffer needs 128. A negative line length fails the first test, before
        // the cast to size_t.
        if (bytesPerLine < static_cast<long>(w) * channels ||
            static_cast<size_t>(bytesPerLine) * static_cast<size_t>(h) > size)
            return false;
        *rows = dst;
        *bpl = bytesPerLine;
        return true;
    });
}

}  // namespace jpgtest
