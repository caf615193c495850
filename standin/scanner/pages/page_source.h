// Where the emulated scanner's page images come from: a generated test page
// or image files, rendered as 8-bit RGB at the window's resolution and area.
#ifndef KS_SIM_PAGE_SOURCE_H
#define KS_SIM_PAGE_SOURCE_H

#include <cstdint>
#include <vector>

namespace emu::zod {

struct RenderRequest {
    uint16_t xRes = 300, yRes = 300;
    uint32_t left = 0, top = 0;  // 1/300 inch from the sheet's corner
    uint32_t pixels = 0;         // per line
    uint32_t lines = 0;
    uint8_t outside[3] = {0, 0, 0};  // what the sensor sees beyond the sheet
};

class PageSource {
public:
    virtual ~PageSource() = default;
    // Sheet size in 1/300 inch.
    virtual uint32_t sheetWidth() const = 0;
    virtual uint32_t sheetLength() const = 0;
    // Fills rgb (pixels * lines * 3 bytes) with side 0 (front) or 1 (rear) of a sheet.
    virtual void render(unsigned sheet, int side, const RenderRequest& request, uint8_t* rgb) const = 0;
};

}  // namespace emu::zod

#endif
