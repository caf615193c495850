/*
 * Compresses raw grey or RGB samples into a JPEG held in memory, with quantisation tables given by
 * the caller. encodeJpeg drives libjpeg through its fixed order of setup, scanlines and finish,
 * and addTable installs each table unscaled. libjpeg errors become exceptions, which reach the
 * caller after the compressor is destroyed.
 */
#include "pages/jpeg_page_encoder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>

namespace emu::zod {
namespace {

const uint8_t kStdLuma[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                              14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                              18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                              49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
const uint8_t kStdChroma[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

struct ThrowingErrors : jpeg_error_mgr {
    static void fail(j_common_ptr cinfo) {
        char text[JMSG_LENGTH_MAX];
        (*cinfo->err->format_message)(cinfo, text);
        // Control must not go back to libjpeg after a fatal error, and the default handler would
        // end the process.
        throw std::runtime_error(text);
    }
};

void addTable(jpeg_compress_struct* cinfo, int which, const std::array<uint8_t, 64>& table) {
    unsigned int values[64];
    // A quantiser step of 0 is not valid in JPEG, so it becomes 1, the finest step.
    for (int i = 0; i < 64; ++i) values[i] = table[size_t(i)] ? table[size_t(i)] : 1;
    // A scale of 100 leaves the values as they are; TRUE limits them to the 8-bit range of
    // baseline JPEG.
    jpeg_add_quant_table(cinfo, which, values, 100, TRUE);
}

}  // namespace

QuantTables QuantTables::deviceDefault() {
    QuantTables t;
    // Quality 75 scales the standard tables by one half.
    for (int i = 0; i < 64; ++i) {
        // Adding 1 before halving rounds up: 11 becomes 6, 16 becomes 8 and 99 becomes 50.
        t.luma[size_t(i)] = uint8_t(std::max(1, (kStdLuma[i] + 1) / 2));
        t.chroma[size_t(i)] = uint8_t(std::max(1, (kStdChroma[i] + 1) / 2));
    }
    return t;
}

std::vector<uint8_t> encodeJpeg(const uint8_t* samples, uint32_t width, uint32_t height, int components,
                                int subFormat, const QuantTables& tables) {
    jpeg_compress_struct cinfo;
    ThrowingErrors err;
    cinfo.err = jpeg_std_error(&err);
    err.error_exit = &ThrowingErrors::fail;
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    std::vector<uint8_t> result;
    try {
        jpeg_mem_dest(&cinfo, &out, &outSize);
        cinfo.image_width = width;
        cinfo.image_height = height;
        cinfo.input_components = components;
        cinfo.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
        // Needs in_color_space set beforehand, and overwrites tables and sampling factors, so the
        // caller's choices must follow it.
        jpeg_set_defaults(&cinfo);
        addTable(&cinfo, 0, tables.luma);
        addTable(&cinfo, 1, tables.chroma);
        if (components == 3) {
            // Only luma's factors change; chroma keeps the 1 by 1 that the defaults give it. Luma
            // at 2 by 2 therefore means chroma at half resolution both ways, and 2 by 1 halves it
            // across only.
            cinfo.comp_info[0].h_samp_factor = subFormat == 3 ? 1 : 2;
            cinfo.comp_info[0].v_samp_factor = subFormat == 1 ? 2 : 1;
        }
        cinfo.restart_interval = 0;
        jpeg_start_compress(&cinfo, TRUE);
        size_t stride = size_t(width) * size_t(components);
        while (cinfo.next_scanline < cinfo.image_height) {
            // libjpeg's row type is not const, though the compressor only reads the samples.
            JSAMPROW row = const_cast<uint8_t*>(samples + cinfo.next_scanline * stride);
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        // The buffer's final address and size are stored by jpeg_finish_compress, so the copy has
        // to come after it.
        result.assign(out, out + outSize);
    } catch (...) {
        jpeg_destroy_compress(&cinfo);
        std::free(out);
        throw;
    }
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return result;
}

}  // namespace emu::zod
