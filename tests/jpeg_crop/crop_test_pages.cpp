/*
 * Supplies the crop tests with pages and with ways to judge the results. makeTestPage computes a
 * repeatable picture, and encodeStrip turns a range of its lines into a complete JPEG stream of
 * its own. On the way back, decodeJpeg unpacks what the library produced and psnr tells how close
 * it is to the source. Coding and decoding call libjpeg directly, and the functions share no
 * state.
 */
#include "crop_test_pages.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

TestPage makeTestPage(long width, long height, long channels) {
    TestPage p;
    p.width = width, p.height = height, p.channels = channels;
    p.pixels.resize(static_cast<size_t>(width * height * channels));
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x) {
            uint8_t* px = &p.pixels[static_cast<size_t>((y * width + x) * channels)];
            // Fields of 97 by 61 pixels alternate like a chessboard. Together with the gradients
            // they make shifted or swapped lines lower the PSNR.
            const int band = ((x / 97) + (y / 61)) % 2 ? 60 : 0;
            const int r = static_cast<int>(128 + 100 * std::sin(y * 0.013) + 0.2 * band) & 0xFF;
            // The last column reaches 255; a page one pixel wide divides by 1 instead of 0.
            const int g = static_cast<int>((x * 255) / (width > 1 ? width - 1 : 1));
            // The sum can pass 255 and wraps: 255 + 60 = 315 becomes 59, a hard edge in blue.
            const int b = static_cast<int>(((y * 255) / (height > 1 ? height - 1 : 1) + band) & 0xFF);
            if (channels == 1) px[0] = static_cast<uint8_t>((r + 2 * g + b) / 4);
            else {
                px[0] = static_cast<uint8_t>(r), px[1] = static_cast<uint8_t>(g), px[2] = static_cast<uint8_t>(b);
                if (channels == 4) px[3] = 0x55;
            }
        }
    return p;
}

namespace {
// mgr must stay the first member, because onError casts libjpeg's pointer to it back to the whole
// struct.
struct ErrorExit {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};
// The standard handler ends the process, and libjpeg does not allow this one to return, so it
// jumps back into decodeJpeg.
void onError(j_common_ptr cinfo) { longjmp(reinterpret_cast<ErrorExit*>(cinfo->err)->jump, 1); }
void quiet(j_common_ptr, int) {}
}  // namespace

Decoded decodeJpeg(const uint8_t* data, unsigned long size) {
    Decoded out;
    jpeg_decompress_struct d;
    ErrorExit err;
    d.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = onError;
    err.mgr.emit_message = quiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&d);
        out.ok = false;
        return out;
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, const_cast<unsigned char*>(data), size);
    jpeg_read_header(&d, TRUE);
    // Colour comes out as R, G, B, the byte order of the test pages.
    if (d.num_components != 1) d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    out.width = d.output_width, out.height = d.output_height, out.channels = d.output_components;
    out.pixels.resize(static_cast<size_t>(out.width * out.height * out.channels));
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = &out.pixels[static_cast<size_t>(d.output_scanline * out.width * out.channels)];
        jpeg_read_scanlines(&d, &row, 1);
    }
    // A stream whose data run out is filled with grey by libjpeg and only
    // warned about: count warnings as failure.
    const bool warned = err.mgr.num_warnings != 0;
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    out.ok = !warned;
    return out;
}

std::vector<uint8_t> encodeStrip(const TestPage& page, long y0, long lines, int quality, bool h2v2) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = static_cast<JDIMENSION>(page.width);
    c.image_height = static_cast<JDIMENSION>(lines);
    c.input_components = static_cast<int>(page.channels);
    c.in_color_space = page.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    // Has to follow jpeg_set_defaults, which sets the factors itself. With 2 by 2 an MCU covers 16
    // by 16 pixels, otherwise 8 by 8.
    if (page.channels == 3) {
        c.comp_info[0].h_samp_factor = h2v2 ? 2 : 1;
        c.comp_info[0].v_samp_factor = h2v2 ? 2 : 1;
    }
    c.density_unit = 1;
    c.X_density = c.Y_density = 300;
    jpeg_start_compress(&c, TRUE);
    for (long y = 0; y < lines; ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(&page.pixels[static_cast<size_t>((y0 + y) * page.stride())]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    // buf and size are final only after jpeg_finish_compress. libjpeg allocated the buffer with
    // malloc, so it is copied and then freed here.
    std::vector<uint8_t> out(buf, buf + size);
    free(buf);
    jpeg_destroy_compress(&c);
    return out;
}

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // 0 fails every lower limit the tests set, so a size mismatch cannot pass.
    if (a.size() != b.size() || a.empty()) return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double e = double(a[i]) - double(b[i]);
        sum += e * e;
    }
    // Equal data would divide by zero, so 99 stands for a perfect match. For comparison, every
    // byte off by one gives about 48.
    if (sum == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 * a.size() / sum);
}

int countRestartMarkers(const uint8_t* data, unsigned long size) {
    int n = 0;
    // Coded data follow an FF byte with 00, so FF with D0 to D7 in the scan is a real restart
    // marker.
    for (unsigned long i = 0; i + 1 < size; ++i)
        if (data[i] == 0xFF && data[i + 1] >= 0xD0 && data[i + 1] <= 0xD7) ++n;
    return n;
}
