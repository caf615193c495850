// Pages from image files, one per side (binary PNM P5/P6 with 8-bit samples,
// or JPEG). The image spans the sheet's width; its aspect gives the length.
#ifndef KS_SIM_IMAGE_FILE_PAGE_H
#define KS_SIM_IMAGE_FILE_PAGE_H

#include <string>
#include <vector>

#include "pages/page_source.h"

namespace emu::zod {

struct RgbImage {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// Throws std::runtime_error when the file cannot be read or is not a supported image.
RgbImage loadImageFile(const std::string& path);

class ImageFilePage : public PageSource {
public:
    // An empty rear path gives a blank rear (paper colour).
    ImageFilePage(const std::string& frontPath, const std::string& rearPath, uint32_t sheetWidth,
                  uint32_t paperColour);

    uint32_t sheetWidth() const override { return width_; }
    uint32_t sheetLength() const override { return length_; }
    void render(unsigned sheet, int side, const RenderRequest& request, uint8_t* rgb) const override;

private:
    RgbImage sides_[2];
    uint32_t width_, length_;
    uint8_t paper_[3];
};

}  // namespace emu::zod

#endif
