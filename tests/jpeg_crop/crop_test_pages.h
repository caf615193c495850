// Test pages for the crop pipeline and a reference codec to check results.
#ifndef KS_CROP_TEST_PAGES_H
#define KS_CROP_TEST_PAGES_H

#include <cstdint>
#include <vector>

struct TestPage {
    long width = 0, height = 0, channels = 1;
    std::vector<uint8_t> pixels;  // packed lines, channels bytes per pixel
    long stride() const { return width * channels; }
};

// Smooth gradients with a few hard edges; every line differs from the next,
// so a page shifted by even one line is far from the original.
TestPage makeTestPage(long width, long height, long channels);

struct Decoded {
    bool ok = false;
    long width = 0, height = 0, channels = 0;
    std::vector<uint8_t> pixels;
};
// Decodes with the system's libjpeg-turbo, RGB for colour.
Decoded decodeJpeg(const uint8_t* data, unsigned long size);
// Encodes lines [y0, y0 + lines) with the system's libjpeg-turbo (4:2:0 for
// colour when h2v2 is true).
std::vector<uint8_t> encodeStrip(const TestPage& page, long y0, long lines, int quality, bool h2v2);
// Peak signal-to-noise ratio of two images of the same size, in dB.
double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// Counts restart markers (FF D0..D7) in a JFIF.
int countRestartMarkers(const uint8_t* data, unsigned long size);

#endif
