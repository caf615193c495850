// Reference encoding and decoding through libjpeg-turbo.
#include "jpeg_test_codec.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <jpeglib.h>
}

namespace {

// Encodes, decodes and takes apart JPEGs in memory, and makes the pixel patterns fed to them.
// EncodeJpeg and DecodeJpeg each keep an ErrorTrap on their own stack, whose jump buffer takes
// OnError out of a failing library call and back into the function that made it. The handlers get
// from the library's error pointer to the trap by a cast, which holds only while mgr is the first
// member.
struct ErrorTrap {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    int warnings;
    char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr cinfo) {
    ErrorTrap* trap = reinterpret_cast<ErrorTrap*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, trap->message);
    // The library requires error_exit not to return, so control goes back to the setjmp of the
    // running encode or decode. The message must be formatted before the jump.
    longjmp(trap->jump, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
    ErrorTrap* trap = reinterpret_cast<ErrorTrap*>(cinfo->err);
    // A negative level is a warning about damaged data; zero and above are trace messages and are
    // dropped. With several warnings the text of the last one stays.
    if (level < 0) {
        ++trap->warnings;
        (*cinfo->err->format_message)(cinfo, trap->message);
    }
}

void Install(ErrorTrap* trap, j_common_ptr) {
    // Has to run after jpeg_std_error, which fills in the whole handler table and would overwrite
    // these two entries.
    trap->mgr.error_exit = OnError;
    trap->mgr.emit_message = OnMessage;
    trap->warnings = 0;
    trap->message[0] = 0;
}

void SetTable(j_compress_ptr c, int slot, const uint8_t* table) {
    unsigned int basic[64];
    for (int i = 0; i < 64; ++i) {
        basic[i] = table[i];
    }
    // A scale of 100 percent leaves the entries as given, and TRUE limits them to the baseline
    // range of 1 to 255.
    jpeg_add_quant_table(c, slot, basic, 100, TRUE);
}

}  // namespace

Bytes EncodeJpeg(const TestImage& image, const EncodeOptions& options) {
    jpeg_compress_struct c;
    ErrorTrap trap;
    c.err = jpeg_std_error(&trap.mgr);
    Install(&trap, reinterpret_cast<j_common_ptr>(&c));
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    if (setjmp(trap.jump)) {
        jpeg_destroy_compress(&c);
        std::free(out);
        return {};
    }
    jpeg_create_compress(&c);
    // With a null buffer and size 0 the library allocates the output itself, and the caller has to
    // free it.
    jpeg_mem_dest(&c, &out, &outSize);
    c.image_width = static_cast<JDIMENSION>(image.width);
    c.image_height = static_cast<JDIMENSION>(image.height);
    c.input_components = image.components;
    c.in_color_space = image.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // Reads in_color_space and input_components, so both are set above; it also resets sampling,
    // tables and header flags, so every option is applied below.
    jpeg_set_defaults(&c);
    c.dct_method = JDCT_ISLOW;
    if (options.adobe) {
        c.write_JFIF_header = FALSE;
        c.write_Adobe_marker = TRUE;
    }
    if (image.components == 3) {
        // Indexed by options.sampling, which must be 0 to 3: 3 gives luma factors 2 and 2 against
        // 1 and 1 for chroma, one chroma sample per 2x2 pixels.
        const int h[4] = {1, 2, 1, 2};
        const int v[4] = {1, 1, 2, 2};
        c.comp_info[0].h_samp_factor = h[options.sampling];
        c.comp_info[0].v_samp_factor = v[options.sampling];
        for (int i = 1; i < 3; ++i) {
            c.comp_info[i].h_samp_factor = 1;
            c.comp_info[i].v_samp_factor = 1;
        }
    }
    if (options.luma != nullptr) {
        SetTable(&c, 0, options.luma);
    }
    if (options.chroma != nullptr) {
        SetTable(&c, 1, options.chroma);
    }
    jpeg_start_compress(&c, TRUE);
    // Extra markers are accepted only between the start of compression and the first scanline.
    if (!options.comment.empty()) {
        jpeg_write_marker(&c, JPEG_COM, reinterpret_cast<const JOCTET*>(options.comment.data()),
                          static_cast<unsigned int>(options.comment.size()));
    }
    const int stride = image.width * image.components;
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.pixels.data() + size_t(c.next_scanline) * stride);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // out and outSize are final only after jpeg_finish_compress has flushed the last bytes.
    Bytes result(out, out + outSize);
    std::free(out);
    return result;
}

Bytes EntropyData(const Bytes& jpeg) {
    size_t pos = 2;
    while (pos + 4 <= jpeg.size()) {
        const uint8_t code = jpeg[pos + 1];
        // The big-endian length counts its own two bytes but not the marker's: 00 10 is 16, so the
        // next marker is 18 bytes on.
        const size_t length = (size_t(jpeg[pos + 2]) << 8) | jpeg[pos + 3];
        if (code == 0xDA) {
            const size_t begin = pos + 2 + length;
            return Bytes(jpeg.begin() + static_cast<long>(begin), jpeg.end() - 2);
        }
        pos += 2 + length;
    }
    return {};
}

DecodeResult DecodeJpeg(const Bytes& jpeg) {
    DecodeResult result;
    jpeg_decompress_struct d;
    ErrorTrap trap;
    d.err = jpeg_std_error(&trap.mgr);
    Install(&trap, reinterpret_cast<j_common_ptr>(&d));
    if (setjmp(trap.jump)) {
        result.message = trap.message;
        jpeg_destroy_decompress(&d);
        return result;
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&d, TRUE);
    // jpeg_read_header sets the decoding defaults, so these choices come after it and before
    // jpeg_start_decompress, which also fixes the output size read below.
    d.dct_method = JDCT_ISLOW;
    d.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&d);
    TestImage& image = result.image;
    image.width = static_cast<int>(d.output_width);
    image.height = static_cast<int>(d.output_height);
    image.components = d.output_components;
    const size_t stride = size_t(image.width) * image.components;
    image.pixels.resize(stride * image.height);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = image.pixels.data() + d.output_scanline * stride;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    result.ok = true;
    result.warnings = trap.warnings;
    result.message = trap.message;
    return result;
}

TestImage Pattern(int width, int height, int components, int seed) {
    TestImage image;
    image.width = width;
    image.height = height;
    image.components = components;
    image.pixels.resize(size_t(width) * height * components);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c) {
                // The product term keeps rows from being shifted copies of each other. For x 7, y
                // 7, c 1 and seed 1 the sum is 28 + 42 + 7 + 40 + 60 = 177; larger sums wrap at
                // 256.
                image.pixels[(size_t(y) * width + x) * components + c] =
                    static_cast<uint8_t>((x * (3 + c) + y * (5 + seed) + (x * y) / 7 + seed * 40 + c * 60) & 0xFF);
            }
        }
    }
    return image;
}
