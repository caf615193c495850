/*
 * Loads the front and rear of a page from image files into 8-bit RGB buffers and samples them at
 * the resolution and area a request asks for. loadImageFile reads the whole file and picks a
 * decoder by its first bytes; both decoders return the same interleaved three-channel layout and
 * throw std::runtime_error on input they refuse. The constructor derives the sheet's length from
 * the front image, and render stretches either side over that one sheet size.
 */
#include "pages/image_file_page.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <jpeglib.h>

#include "pages/test_page.h"

namespace emu::zod {
namespace {

// Images larger than this are refused rather than allocated.
constexpr uint64_t kMaxImageBytes = 512ull << 20;

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read image " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

RgbImage decodePnm(const std::vector<uint8_t>& data, const std::string& path) {
    // Only the first 256 bytes are parsed as text; the samples are taken from data itself.
    std::string header(data.begin(), data.begin() + long(std::min<size_t>(data.size(), 256)));
    std::istringstream in(header);
    std::string magic;
    uint64_t w = 0, h = 0, maxval = 0;
    in >> magic >> w >> h >> maxval;
    if (!in || (magic != "P5" && magic != "P6") || maxval != 255 || w == 0 || h == 0)
        throw std::runtime_error(path + ": not an 8-bit binary PNM");
    // With P6, 2 2 and 255 on three lines, the stream stops at 10, so the samples begin at byte
    // 11.
    size_t offset = size_t(in.tellg()) + 1;  // one whitespace byte ends the header
    uint64_t channels = magic == "P6" ? 3 : 1;
    if (w * h * 3 > kMaxImageBytes || offset + w * h * channels > data.size())
        throw std::runtime_error(path + ": image data truncated or too large");
    RgbImage img;
    img.width = uint32_t(w);
    img.height = uint32_t(h);
    img.rgb.resize(size_t(w * h * 3));
    const uint8_t* src = data.data() + offset;
    // A P5 sample goes to all three channels: grey 90 becomes 90, 90, 90.
    for (uint64_t i = 0; i < w * h; ++i)
        for (int c = 0; c < 3; ++c) img.rgb[size_t(i * 3 + c)] = src[channels == 3 ? i * 3 + uint64_t(c) : i];
    return img;
}

struct JpegErrorExit : jpeg_error_mgr {
    // libjpeg requires that error_exit does not return. The default one ends the process; this one
    // throws, so decodeJpeg can release its state and add the path to the message.
    static void fail(j_common_ptr cinfo) {
        char text[JMSG_LENGTH_MAX];
        (*cinfo->err->format_message)(cinfo, text);
        throw std::runtime_error(text);
    }
};

RgbImage decodeJpeg(const std::vector<uint8_t>& data, const std::string& path) {
    jpeg_decompress_struct cinfo;
    JpegErrorExit err;
    cinfo.err = jpeg_std_error(&err);
    err.error_exit = &JpegErrorExit::fail;
    jpeg_create_decompress(&cinfo);
    RgbImage img;
    try {
        jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
        jpeg_read_header(&cinfo, TRUE);
        // Has to stand between jpeg_read_header, which sets a default colour space, and
        // jpeg_start_decompress, which acts on it. The row size below counts on three channels.
        cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
        if (uint64_t(cinfo.output_width) * cinfo.output_height * 3 > kMaxImageBytes)
            throw std::runtime_error("image too large");
        img.width = cinfo.output_width;
        img.height = cinfo.output_height;
        img.rgb.resize(size_t(img.width) * img.height * 3);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = img.rgb.data() + size_t(cinfo.output_scanline) * img.width * 3;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
    } catch (const std::exception& e) {
        jpeg_destroy_decompress(&cinfo);
        throw std::runtime_error(path + ": " + e.what());
    }
    jpeg_destroy_decompress(&cinfo);
    return img;
}

}  // namespace

RgbImage loadImageFile(const std::string& path) {
    std::vector<uint8_t> data = readFile(path);
    // FF D8 is the marker that starts a JPEG. Everything else goes to decodePnm, which refuses an
    // unknown magic.
    if (data.size() > 3 && data[0] == 0xFF && data[1] == 0xD8) return decodeJpeg(data, path);
    return decodePnm(data, path);
}

ImageFilePage::ImageFilePage(const std::string& frontPath, const std::string& rearPath, uint32_t sheetWidth,
                             uint32_t paperColour)
    : width_(sheetWidth) {
    paper_[0] = uint8_t(paperColour >> 16);
    paper_[1] = uint8_t(paperColour >> 8);
    paper_[2] = uint8_t(paperColour);
    sides_[0] = loadImageFile(frontPath);
    if (!rearPath.empty()) sides_[1] = loadImageFile(rearPath);
    // A 1700 by 2200 image on a sheet 2550 wide gives 2200 * 2550 / 1700 = 3300. The product is
    // formed in 64 bits before the division.
    length_ = uint32_t(uint64_t(sides_[0].height) * width_ / sides_[0].width);
}

void ImageFilePage::render(unsigned, int side, const RenderRequest& r, uint8_t* rgb) const {
    rasterise(r, width_, length_, paper_, {}, rgb);
    const RgbImage& img = sides_[side == 0 ? 0 : 1];
    // Width 0 means that no rear image was loaded, so the side stays as rasterise left it.
    if (img.width == 0) return;
    // Nearest sample of the image for every pixel that lies on the sheet.
    for (uint32_t y = 0; y < r.lines; ++y) {
        uint64_t pageY = r.top + uint64_t(y) * 300 / r.yRes;
        if (pageY >= length_) break;
        // Row 1650 of a 3300 long sheet reads row 1100 of a 2200 high image. As pageY is below
        // length_, iy stays below the image's height.
        uint64_t iy = pageY * img.height / length_;
        for (uint32_t x = 0; x < r.pixels; ++x) {
            uint64_t pageX = r.left + uint64_t(x) * 300 / r.xRes;
            if (pageX >= width_) break;
            uint64_t ix = pageX * img.width / width_;
            std::memcpy(rgb + (size_t(y) * r.pixels + x) * 3, &img.rgb[size_t(iy * img.width + ix) * 3], 3);
        }
    }
}

}  // namespace emu::zod
