// One side of a sheet as a 300-dpi RGB raster (one pixel per 1/300 inch),
// and the page sources built on such rasters: a sheet lying turned on the
// feeder or the glass, with the backing around it, and several documents
// at given places on the glass. Every raster is made once and is the same
// on every run.
#ifndef KS_SIM_SHEET_RASTER_H
#define KS_SIM_SHEET_RASTER_H

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "pages/page_source.h"

namespace emu::zod {

struct SheetRaster {
    uint32_t width = 0, height = 0;  // 1/300 inch
    std::vector<uint8_t> rgb;
    const uint8_t* at(uint32_t x, uint32_t y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

// The whole side of a source at 300 dpi, with the request's outside colour.
SheetRaster rasterOf(const PageSource& source, unsigned sheet, int side, const uint8_t outside[3]);
// The raster turned clockwise by quarter turns.
SheetRaster turnedQuarters(const SheetRaster& r, int quarters);

// Paints `sheet` into a request's raster, its centre at (cx, cy) in 1/300
// inch of the request's frame, turned clockwise by `degrees`; bilinear, so
// its edges blend into what lies below as a sensor sees them.
void paintTurned(const SheetRaster& sheet, double cx, double cy, double degrees, const RenderRequest& request,
                 uint8_t* rgb);

// A source whose sheet lies turned by `degrees` (and whose content is
// turned by `quarters` quarter turns first). The sheet's reported size is
// the upright box around the turned sheet plus a margin, so the feeder
// passes all of it with the backing around.
class TurnedSheet : public PageSource {
public:
    TurnedSheet(std::unique_ptr<PageSource> inner, double degrees, int quarters);
    uint32_t sheetWidth() const override { return width_; }
    uint32_t sheetLength() const override { return length_; }
    void render(unsigned sheet, int side, const RenderRequest& request, uint8_t* rgb) const override;

private:
    std::unique_ptr<PageSource> inner_;
    double degrees_;
    int quarters_;
    uint32_t innerWidth_, innerLength_, width_, length_;
};

// Documents on the glass: each its own sheet of the inner kind at its own
// size, place (centre, 1/300 inch) and turn; the lid shows around them.
struct PlacedDocument {
    uint32_t width, length;
    uint32_t cx, cy;
    double degrees;
};
class FlatbedDocuments : public PageSource {
public:
    using Maker = std::function<std::unique_ptr<PageSource>(uint32_t width, uint32_t length, uint32_t paper)>;
    FlatbedDocuments(std::vector<PlacedDocument> docs, Maker make, uint32_t paper, uint32_t glassWidth,
                     uint32_t glassLength);
    uint32_t sheetWidth() const override { return glassWidth_; }
    uint32_t sheetLength() const override { return glassLength_; }
    void render(unsigned sheet, int side, const RenderRequest& request, uint8_t* rgb) const override;

private:
    std::vector<PlacedDocument> docs_;
    std::vector<std::unique_ptr<PageSource>> pages_;
    uint32_t glassWidth_, glassLength_;
};

}  // namespace emu::zod

#endif
