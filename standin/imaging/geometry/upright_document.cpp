#include "upright_document.h"

#include <algorithm>
#include <cmath>

#include "document_outline.h"

namespace {
// Below this skew a turn would only blur the page.
constexpr double kLeastSkew = 0.03 * M_PI / 180;

struct Rect {
  int x0, y0, x1, y1;  // x1, y1 exclusive
};

PixPtr Clip(PIX* pix, const Rect& r) {
  BOX* box = boxCreate(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
  PixPtr out(pixClipRectangle(pix, box, nullptr));
  boxDestroy(&box);
  return out;
}

// Turns `pix` clockwise by `angle` about its centre, bringing in the fill.
PixPtr Turn(PIX* pix, double angle, const Fill& fill) {
  const l_int32 depth = pixGetDepth(pix);
  if (depth == 32) return PixPtr(pixRotateAMColor(pix, static_cast<l_float32>(angle), FillValue(fill, 32)));
  if (depth == 8) return PixPtr(pixRotateAMGray(pix, static_cast<l_float32>(angle), fill.grey));
  const l_int32 incolor = fill.grey >= 128 ? L_BRING_IN_WHITE : L_BRING_IN_BLACK;
  return PixPtr(pixRotateBySampling(pix, pixGetWidth(pix) / 2, pixGetHeight(pix) / 2, static_cast<l_float32>(angle),
                                    incolor));
}

// A canvas of the fill with `src` placed at (dx, dy).
PixPtr Canvas(PIX* src, int width, int height, int dx, int dy, const Fill& fill) {
  const l_int32 depth = pixGetDepth(src);
  PixPtr out(pixCreate(std::max(1, width), std::max(1, height), depth));
  if (!out) return nullptr;
  if (depth == 32) pixSetSpp(out.get(), 3);
  pixSetAllArbitrary(out.get(), FillValue(fill, depth));
  pixRasterop(out.get(), dx, dy, pixGetWidth(src), pixGetHeight(src), PIX_SRC, src, 0, 0);
  return out;
}

// The margins as they may grow: outward no further than the page's edge
// as seen from the upright document (for an unturned document exactly the
// page's edge), inward at most to one pixel of document.
Rect WithMargins(int w, int h, const NIDATA_ADJCROP& m, const double room[4]) {
  const auto grow = [](int margin, double space) {
    return margin > 0 ? std::min<int>(margin, static_cast<int>(std::max(0.0, std::floor(space + 0.5)))) : margin;
  };
  Rect r{-grow(m.Left, room[0]), -grow(m.Top, room[1]), w + grow(m.Right, room[2]), h + grow(m.Bottom, room[3])};
  if (r.x1 <= r.x0) r.x1 = r.x0 + 1;
  if (r.y1 <= r.y0) r.y1 = r.y0 + 1;
  r.x0 = std::min(r.x0, w - 1), r.y0 = std::min(r.y0, h - 1);
  r.x1 = std::max(r.x1, r.x0 + 1), r.y1 = std::max(r.y1, r.y0 + 1);
  return r;
}
}  // namespace

Fill CropFill(const NIDATA_OUTIMAGE& o) {
  return {{o.Color.BackgroundColorR, o.Color.BackgroundColorG, o.Color.BackgroundColorB}, o.Gray.BackgroundColor};
}

l_uint32 FillValue(const Fill& fill, int depth) {
  if (depth == 32) {
    l_uint32 v = 0;
    composeRGBPixel(fill.rgb[0], fill.rgb[1], fill.rgb[2], &v);
    return v;
  }
  if (depth == 8) return fill.grey;
  return fill.grey >= 128 ? 0 : 1;  // Leptonica's set bit is black
}

UprightResult UprightDocument(PIX* page, const DocumentPart& part, const NIDATA_ADJCROP& margins, const Fill& fill) {
  UprightResult result;
  const int pw = pixGetWidth(page), ph = pixGetHeight(page);
  Outline o = OutlineOf(part.mask.get());
  if (!o.found || std::fabs(o.angle) < kLeastSkew) {
    // Upright already: the document is its box.
    o.angle = 0;
    o.width = part.w, o.height = part.h;
    o.cx = part.w / 2.0, o.cy = part.h / 2.0;
  }
  const double cx = part.x + o.cx, cy = part.y + o.cy;
  int w = std::max(1, static_cast<int>(std::lround(o.width)));
  int h = std::max(1, static_cast<int>(std::lround(o.height)));
  const double room[4] = {cx - o.width / 2, cy - o.height / 2, pw - (cx + o.width / 2), ph - (cy + o.height / 2)};

  PixPtr upright;
  int ux = 0, uy = 0;  // where the upright document's corner lies in `upright`
  if (o.angle == 0) {
    upright = Clip(page, {part.x, part.y, part.x + part.w, part.y + part.h});
  } else {
    // A square around the document's centre that holds it at any turn.
    const int half = static_cast<int>(std::ceil(std::hypot(o.width, o.height) / 2)) + 2;
    const int icx = static_cast<int>(std::lround(cx)), icy = static_cast<int>(std::lround(cy));
    const Rect around{std::max(0, icx - half), std::max(0, icy - half), std::min(pw, icx + half),
                      std::min(ph, icy + half)};
    PixPtr piece = Clip(page, around);
    if (!piece) return result;
    // Centred on the document, the fill where the page ended.
    PixPtr square = Canvas(piece.get(), 2 * half, 2 * half, around.x0 - (icx - half), around.y0 - (icy - half), fill);
    if (!square) return result;
    upright = Turn(square.get(), -o.angle, fill);
    // The turn is about the square's centre (half, half); the document's
    // centre lies off it by the rounding of (cx, cy).
    const double dx = cx - icx, dy = cy - icy;
    const double c = std::cos(-o.angle), s = std::sin(-o.angle);
    const double ox = half + dx * c - dy * s, oy = half + dx * s + dy * c;
    // The outline runs through the document's edge pixels, which the turn
    // blends with the backing: half a pixel in on every side keeps them out.
    ux = static_cast<int>(std::ceil(ox - o.width / 2 + 0.5));
    uy = static_cast<int>(std::ceil(oy - o.height / 2 + 0.5));
    w = std::max(1, static_cast<int>(std::floor(ox + o.width / 2 - 0.5)) - ux);
    h = std::max(1, static_cast<int>(std::floor(oy + o.height / 2 - 0.5)) - uy);
    result.skew_degrees = o.angle * 180 / M_PI;
  }
  if (!upright) return result;
  const Rect want = WithMargins(w, h, margins, room);
  // The document alone, then the margins around it in the fill.
  PixPtr document = Clip(upright.get(), {std::max(0, ux), std::max(0, uy), ux + w, uy + h});
  if (!document) return result;
  const int lost_x = std::max(0, -ux), lost_y = std::max(0, -uy);
  result.image = Canvas(document.get(), want.x1 - want.x0, want.y1 - want.y0, lost_x - want.x0, lost_y - want.y0, fill);
  return result;
}
