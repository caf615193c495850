// A printed halftone: a grey area made of round black dots on a square
// screen of a given ruling (lines per inch), covering half of its area,
// as a picture in a printed magazine or newspaper shows under the sensor.
// The dots are drawn at the resolution the sensor scans at, each pixel
// the mean of sixteen samples over its area, so a finer scan sees rounder
// dots, as a real one does.
#ifndef KS_SIM_SCREENED_SHEET_H
#define KS_SIM_SCREENED_SHEET_H

#include <cstdint>

#include "pages/page_source.h"

namespace emu::zod {

class ScreenedSheet : public PageSource {
public:
    ScreenedSheet(uint32_t width, uint32_t length, unsigned linesPerInch, uint32_t paperColour);
    uint32_t sheetWidth() const override { return width_; }
    uint32_t sheetLength() const override { return length_; }
    void render(unsigned sheet, int side, const RenderRequest& request, uint8_t* rgb) const override;

    // The screened area: this far (1/300 inch) inside every edge of the sheet.
    static constexpr uint32_t kInset = 150;

private:
    uint32_t width_, length_;
    unsigned lpi_;
    uint8_t paper_[3];
};

}  // namespace emu::zod

#endif
