#include "upright_document.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "document_outline.h"

namespace {
// Below this skew a turn would only blur the page.
constexpr double kLeastSkew = 0.03 * M_PI / 180;
// Sampling positions in 1/65536 pixel.
constexpr int kFracBits = kSampleFracBits;
constexpr int64_t kOne = kSampleOne;

struct Rect {
  int x0, y0, x1, y1;  // x1, y1 exclusive
};

// The margins as they may grow: outward no further than the page's edge
// as seen from the upright document (for an unturned document exactly the
// page's edge), inward at most to one pixel of document.
Rect WithMargins(int w, int h, const NIDATA_ADJCROP& m, const double room[4]) {
  const auto grow = [](int margin, double space) {
    return margin > 0 ? std::min<int>(margin, static_cast<int>(std::max(0.0, std::floor(space + 0.5)))) : margin;
  };
  Rect r{-grow(m.Left, room[0]), -grow(m.Top, room[1]), w + grow(m.Right, room[2]), h + grow(m.Bottom, room[3])};
  r.x0 = std::min(r.x0, w - 1), r.y0 = std::min(r.y0, h - 1);
  r.x1 = std::max(r.x1, r.x0 + 1), r.y1 = std::max(r.y1, r.y0 + 1);
  return r;
}

void PutFill(OutputImage* out, uint32_t x, uint32_t y, const Fill& fill) {
  BYTE* line = out->Line(y);
  if (out->bits == 24) {
    std::copy(fill.rgb, fill.rgb + 3, line + 3u * x);
  } else if (out->bits == 8) {
    line[x] = fill.grey;
  } else if (fill.grey >= 128) {
    line[x / 8] |= static_cast<BYTE>(0x80u >> (x % 8));
  }
}

// An unturned document on whole pixels: its line is the page's, with the
// same edge rules as the bilinear samples below (one pixel beyond the page
// repeats the edge pixel, further out is fill).
template <int kChannels>
void CopyLine(const PageImage& page, int64_t x0, int64_t y0, uint32_t count, uint32_t first, const Fill& fill,
              OutputImage* out, uint32_t y) {
  const int64_t w = page.width, h = page.height;
  if (y0 < -1 || y0 >= h) {
    for (uint32_t i = 0; i < count; ++i) PutFill(out, first + i, y, fill);
    return;
  }
  const BYTE* line = page.Line(static_cast<uint32_t>(y0 < 0 ? 0 : y0));
  BYTE* o = out->Line(y) + static_cast<uint64_t>(first) * kChannels;
  const int64_t n = count;
  // Output pixels [lo, hi) lie on the page.
  const int64_t lo = std::min(n, std::max<int64_t>(0, -x0)), hi = std::max(lo, std::min(n, w - x0));
  for (int64_t i = 0; i < lo; ++i) {
    if (x0 + i == -1) {
      std::copy(line, line + kChannels, o + i * kChannels);
    } else {
      PutFill(out, first + static_cast<uint32_t>(i), y, fill);
    }
  }
  std::copy(line + (x0 + lo) * kChannels, line + (x0 + hi) * kChannels, o + lo * kChannels);
  for (int64_t i = hi; i < n; ++i) PutFill(out, first + static_cast<uint32_t>(i), y, fill);
}

// The nearest pixel of a 1-bit page for one output line, as above.
void SampleBitLine(const PageImage& page, int64_t sx, int64_t sy, int64_t dx, int64_t dy, uint32_t count,
                   uint32_t first, const Fill& fill, OutputImage* out, uint32_t y) {
  const int64_t w = page.width, h = page.height;
  BYTE* line = out->Line(y);
  for (uint32_t i = 0; i < count; ++i, sx += dx, sy += dy) {
    const uint32_t ox = first + i;
    const int64_t x = (sx + kOne / 2) >> kFracBits, yy = (sy + kOne / 2) >> kFracBits;
    if (x < 0 || yy < 0 || x >= w || yy >= h) {
      PutFill(out, ox, y, fill);
    } else if (page.Line(static_cast<uint32_t>(yy))[x / 8] & (0x80u >> (x % 8))) {
      line[ox / 8] |= static_cast<BYTE>(0x80u >> (ox % 8));
    }
  }
}

struct Point {
  double x, y;
};

void SampleAny(const PageImage& page, int64_t sx, int64_t sy, int64_t dx, int64_t dy, uint32_t count, uint32_t first,
               const Fill& fill, OutputImage* out, uint32_t y) {
  if (page.bits == 1) return SampleBitLine(page, sx, sy, dx, dy, count, first, fill, out, y);
  if (dx == kOne && dy == 0 && !(sx & (kOne - 1)) && !(sy & (kOne - 1))) {
    if (page.bits == 24) return CopyLine<3>(page, sx >> kFracBits, sy >> kFracBits, count, first, fill, out, y);
    return CopyLine<1>(page, sx >> kFracBits, sy >> kFracBits, count, first, fill, out, y);
  }
  const uint64_t channels = page.bits == 24 ? 3 : 1;
  ::SampleLine(page, sx, sy, dx, dy, count, fill, out->Line(y) + first * channels);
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

bool UprightDocument(const PageImage& page, const DocumentPart& part, const NIDATA_ADJCROP& margins, const Fill& fill,
                     OutputImage* out) {
  Outline o = OutlineOf(part.mask.get());
  int w = part.w, h = part.h;
  double cx = part.x + part.w / 2.0, cy = part.y + part.h / 2.0;
  if (o.found && std::fabs(o.angle) >= kLeastSkew) {
    // The outline runs through the document's edge pixels, which blend
    // with the backing: half a pixel in on every side keeps them out.
    cx = part.x + o.cx, cy = part.y + o.cy;
    w = std::max(1, static_cast<int>(std::floor(o.width - 1)));
    h = std::max(1, static_cast<int>(std::floor(o.height - 1)));
  } else {
    o.angle = 0;
  }
  const double room[4] = {cx - w / 2.0, cy - h / 2.0, page.width - (cx + w / 2.0), page.height - (cy + h / 2.0)};
  const Rect want = WithMargins(w, h, margins, room);
  if (!MakeOutput(out, page.bits, static_cast<uint32_t>(want.x1 - want.x0), static_cast<uint32_t>(want.y1 - want.y0)))
    return false;
  // Output pixel (u, v) of the document's rectangle lies at
  // centre + turn(angle) * (u - w/2 + 1/2, v - h/2 + 1/2) on the page.
  const double c = std::cos(o.angle), s = std::sin(o.angle);
  const auto fixed = [](double v) { return static_cast<int64_t>(std::llround(v * kOne)); };
  // Columns of the output that hold the document; the rest is fill.
  const int dx0 = std::max(0, -want.x0), dx1 = std::min(want.x1 - want.x0, w - want.x0);
  // Where the first document pixel of output line v lies on the page.
  const auto start_of = [&](int v) {
    const double du = want.x0 + dx0 - w / 2.0 + 0.5, dv = v - h / 2.0 + 0.5;
    return Point{cx + du * c - dv * s - 0.5, cy + du * s + dv * c - 0.5};
  };
  for (int row = 0; row < want.y1 - want.y0; ++row) {
    const int v = want.y0 + row;
    const bool document_line = v >= 0 && v < h && dx1 > dx0;
    for (int col = 0; col < want.x1 - want.x0; ++col) {
      if (document_line && col == dx0) col = dx1;  // sampled below
      if (col < want.x1 - want.x0) PutFill(out, static_cast<uint32_t>(col), static_cast<uint32_t>(row), fill);
    }
  }
  // The document line by line: the next output line reads nearly the same
  // page lines as this one, so they are still in the cache (blocks of
  // columns measured slower).
  const int v_end = dx1 > dx0 ? std::min(h, want.y1) : 0;
  for (int v = std::max(0, want.y0); v < v_end; ++v) {
    const Point at = start_of(v);
    SampleAny(page, fixed(at.x), fixed(at.y), fixed(c), fixed(s), static_cast<uint32_t>(dx1 - dx0),
              static_cast<uint32_t>(dx0), fill, out, static_cast<uint32_t>(v - want.y0));
  }
  return true;
}
