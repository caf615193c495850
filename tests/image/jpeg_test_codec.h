// libjpeg-turbo as the reference codec of the writer's tests: it encodes the
// strips a device would send and decodes the streams the writer assembles.
#ifndef KS_JPEG_TEST_CODEC_H
#define KS_JPEG_TEST_CODEC_H

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct TestImage {
    int width = 0;
    int height = 0;
    int components = 0;
    Bytes pixels;
};

struct EncodeOptions {
    int sampling = 0;          // 0 = 1x1, 1 = H2V1, 2 = H1V2, 3 = H2V2 (colour only)
    const uint8_t* luma = nullptr;    // natural order
    const uint8_t* chroma = nullptr;
    std::string comment;       // a COM segment when not empty
    bool adobe = false;        // an APP14 segment instead of JFIF
};

// A complete JPEG of the image.
Bytes EncodeJpeg(const TestImage& image, const EncodeOptions& options);
// The entropy-coded data of a complete JPEG (after its start of scan, before
// its end marker).
Bytes EntropyData(const Bytes& jpeg);

struct DecodeResult {
    bool ok = false;
    int warnings = 0;
    std::string message;
    TestImage image;
};

// Decodes with integer IDCT and without fancy upsampling, so that strips
// decoded alone match the rows of the assembled page exactly.
DecodeResult DecodeJpeg(const Bytes& jpeg);

// A test image whose values vary in both directions.
TestImage Pattern(int width, int height, int components, int seed);

#endif
