// A generated test page: white paper with "SHEET n FRONT" or "SHEET n
// BACK" printed in black near the top left, and a red, a green and a blue
// square below it, so that order, sides and colour channels show on sight
// and can be checked by a test.
#ifndef KS_EMU_MFP_TEST_PAGE_H
#define KS_EMU_MFP_TEST_PAGE_H

#include <cstdint>
#include <string>

namespace emu::mfp {

struct Rgb {
    uint8_t r, g, b;
};

class TestPage {
public:
    // side 0 front, 1 back; resolutions in dots per inch.
    TestPage(unsigned sheet, unsigned side, unsigned xRes, unsigned yRes, Rgb paper = Rgb{255, 255, 255});

    // The colour at pixel x of line y, counted from the top left corner.
    Rgb pixel(uint64_t x, uint64_t y) const;
    const std::string& label() const { return label_; }

    // Where the label starts and how large one font dot is, in pixels.
    uint64_t labelLeft() const { return left_; }
    uint64_t labelTop() const { return top_; }
    uint64_t dotWidth() const { return dotW_; }
    uint64_t dotHeight() const { return dotH_; }

private:
    bool inLabel(uint64_t x, uint64_t y) const;

    std::string label_;
    Rgb paper_;
    unsigned xRes_, yRes_;
    uint64_t left_, top_, dotW_, dotH_;
};

}  // namespace emu::mfp

#endif
