// Generated test images and helpers shared by the codec tests: document
// pages (text-like strokes on white), photograph-like images (smooth
// gradients with texture and noise), PSNR, and reference encode/decode with
// the system's libjpeg-turbo.
#ifndef KS_TESTS_JPEG_TEST_IMAGES_H
#define KS_TESTS_JPEG_TEST_IMAGES_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace jpgtest {

struct Image {
    int width = 0, height = 0, channels = 0;  // channels 1 or 3 (R, G, B)
    std::vector<uint8_t> pixels;              // rows of width * channels bytes
    long bytesPerLine() const { return static_cast<long>(width) * channels; }
};

Image documentPage(int width, int height, int channels, uint32_t seed);
Image photoLike(int width, int height, int channels, uint32_t seed);
// PSNR in dB of b against a (same geometry).
double psnr(const Image& a, const Image& b);

// Reference codec: the system's libjpeg-turbo, linked directly.
// restartMcus > 0 writes restart markers; progressive makes a SOF2 file.
std::vector<uint8_t> refEncode(const Image& img, int quality, int hSamp, int vSamp,
                               int restartMcus = 0, bool progressive = false);
// How libjpeg-turbo decodes: its defaults (the accurate integer inverse
// transform, smoothing chroma upsampling), or the fast integer transform
// with chroma upsampling by replication, which is the own decoder's method.
enum class RefDecodeMethod { Defaults, FastPlain };
// Decodes to grey or RGB; false when libjpeg reports an error.
bool refDecode(const std::vector<uint8_t>& jpeg, Image* out, RefDecodeMethod method = RefDecodeMethod::Defaults);
// Decodes into the caller's rows of `bytesPerLine` bytes, as a decoder that
// fills a caller's buffer does (nothing else of it is written); false on an
// error or when the image does not fit `size` bytes.
bool refDecodeInto(const std::vector<uint8_t>& jpeg, uint8_t* dst, size_t size, long bytesPerLine,
                   RefDecodeMethod method);

}  // namespace jpgtest

#endif
