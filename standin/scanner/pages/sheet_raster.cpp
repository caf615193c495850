/*
 * Turns page sources into whole-side 300 dpi rasters and paints those rasters, shifted and
 * rotated, into a request of another resolution or window. TurnedSheet and FlatbedDocuments share
 * one path: fill the request with its outside colour, take a raster of the inner page with
 * rasterOf, then let paintTurned lay it on top. The fill has to come first, since paintTurned
 * leaves pixels off the sheet as they are and mixes the sheet's edge with what is already there.
 */
#include "pages/sheet_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace emu::zod {
namespace {
// Room around a turned sheet on the feeder, 1/300 inch.
constexpr uint32_t kFeederMargin = 60;
}  // namespace

SheetRaster rasterOf(const PageSource& source, unsigned sheet, int side, const uint8_t outside[3]) {
    SheetRaster r;
    r.width = source.sheetWidth();
    r.height = source.sheetLength();
    RenderRequest q;
    q.xRes = q.yRes = 300;
    q.pixels = r.width;
    q.lines = r.height;
    std::memcpy(q.outside, outside, 3);
    r.rgb.resize(size_t(r.width) * r.height * 3);
    source.render(sheet, side, q, r.rgb.data());
    return r;
}

SheetRaster turnedQuarters(const SheetRaster& r, int quarters) {
    // Brings negative counts into 0 to 3: -1 gives (-1 % 4) + 4 = 3, one turn back as three
    // forward.
    quarters = ((quarters % 4) + 4) % 4;
    if (quarters == 0) return r;
    SheetRaster t;
    t.width = quarters == 2 ? r.width : r.height;
    t.height = quarters == 2 ? r.height : r.width;
    t.rgb.resize(r.rgb.size());
    for (uint32_t y = 0; y < t.height; ++y)
        for (uint32_t x = 0; x < t.width; ++x) {
            // Where the pixel of the turned raster comes from.
            uint32_t sx, sy;
            // Works back from the target pixel, so none stays unset. After one clockwise turn (0,
            // 0) comes from (0, r.height - 1), the bottom left of the original.
            if (quarters == 1) {
                sx = y, sy = r.height - 1 - x;
            } else if (quarters == 2) {
                sx = r.width - 1 - x, sy = r.height - 1 - y;
            } else {
                sx = r.width - 1 - y, sy = x;
            }
            std::memcpy(&t.rgb[(size_t(y) * t.width + x) * 3], r.at(sx, sy), 3);
        }
    return t;
}

void paintTurned(const SheetRaster& sheet, double cx, double cy, double degrees, const RenderRequest& q,
                 uint8_t* rgb) {
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    const double sx = 300.0 / q.xRes, sy = 300.0 / q.yRes;
    for (uint32_t j = 0; j < q.lines; ++j) {
        uint8_t* line = rgb + size_t(j) * q.pixels * 3;
        const double py = q.top + (j + 0.5) * sy;
        for (uint32_t i = 0; i < q.pixels; ++i) {
            const double px = q.left + (i + 0.5) * sx;
            // Into the sheet's frame: turned back about its centre.
            const double dx = px - cx, dy = py - cy;
            // The half converts a distance from the sheet's edge into a count of pixel centres.
            // For an unturned sheet at 300 dpi with its left edge at 0, pixel 7 has px = 7.5 and u
            // = 7 exactly, so it is copied without blur.
            const double u = dx * c + dy * s + sheet.width / 2.0 - 0.5;
            const double v = -dx * s + dy * c + sheet.height / 2.0 - 0.5;
            if (u < -1 || v < -1 || u > sheet.width || v > sheet.height) continue;
            const int u0 = int(std::floor(u)), v0 = int(std::floor(v));
            const double fu = u - u0, fv = v - v0;
            double acc[3] = {0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                const int uu = u0 + (k & 1), vv = v0 + (k >> 1);
                const double w = ((k & 1) ? fu : 1 - fu) * ((k >> 1) ? fv : 1 - fv);
                const bool in = uu >= 0 && vv >= 0 && uu < int(sheet.width) && vv < int(sheet.height);
                // A neighbour off the sheet counts as the colour now in the request: at u = -0.25
                // column 0 weighs 0.75 and the backing 0.25.
                const uint8_t* p = in ? sheet.at(uint32_t(uu), uint32_t(vv)) : line + size_t(i) * 3;
                for (int ch = 0; ch < 3; ++ch) acc[ch] += w * p[ch];
            }
            for (int ch = 0; ch < 3; ++ch) line[size_t(i) * 3 + ch] = uint8_t(std::lround(acc[ch]));
        }
    }
}

TurnedSheet::TurnedSheet(std::unique_ptr<PageSource> inner, double degrees, int quarters)
    : inner_(std::move(inner)), degrees_(degrees), quarters_(((quarters % 4) + 4) % 4) {
    innerWidth_ = quarters_ % 2 ? inner_->sheetLength() : inner_->sheetWidth();
    innerLength_ = quarters_ % 2 ? inner_->sheetWidth() : inner_->sheetLength();
    const double a = std::fabs(degrees_) * M_PI / 180;
    const uint32_t margin = degrees_ != 0 ? kFeederMargin : 0;
    // The upright box of a sheet turned by up to 90 degrees either way. 2550 by 3300 at 5 degrees
    // gives 2828 + 120 = 2948 across and 3510 + 120 = 3630 down; at 0 degrees the size stays
    // exact.
    width_ = uint32_t(std::ceil(innerWidth_ * std::cos(a) + innerLength_ * std::sin(a))) + 2 * margin;
    length_ = uint32_t(std::ceil(innerWidth_ * std::sin(a) + innerLength_ * std::cos(a))) + 2 * margin;
}

void TurnedSheet::render(unsigned sheet, int side, const RenderRequest& q, uint8_t* rgb) const {
    const SheetRaster upright = turnedQuarters(rasterOf(*inner_, sheet, side, q.outside), quarters_);
    for (size_t i = 0; i < size_t(q.pixels) * q.lines; ++i) std::memcpy(rgb + i * 3, q.outside, 3);
    paintTurned(upright, width_ / 2.0, length_ / 2.0, degrees_, q, rgb);
}

FlatbedDocuments::FlatbedDocuments(std::vector<PlacedDocument> docs, Maker make, uint32_t paper, uint32_t glassWidth,
                                   uint32_t glassLength)
    : docs_(std::move(docs)), glassWidth_(glassWidth), glassLength_(glassLength) {
    // Reads docs_, as docs has been moved from. render relies on pages_[k] belonging to docs_[k].
    for (const PlacedDocument& d : docs_) pages_.push_back(make(d.width, d.length, paper));
}

void FlatbedDocuments::render(unsigned sheet, int side, const RenderRequest& q, uint8_t* rgb) const {
    for (size_t i = 0; i < size_t(q.pixels) * q.lines; ++i) std::memcpy(rgb + i * 3, q.outside, 3);
    for (size_t k = 0; k < docs_.size(); ++k) {
        const PlacedDocument& d = docs_[k];
        // Document k shows sheet number sheet + k, and a later document covers an earlier one
        // where they overlap.
        paintTurned(rasterOf(*pages_[k], sheet + unsigned(k), side, q.outside), d.cx, d.cy, d.degrees, q, rgb);
    }
}

}  // namespace emu::zod
