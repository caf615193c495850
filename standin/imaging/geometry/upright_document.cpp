#include "upright_document.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "document_outline.h"
#include "row_bands.h"

namespace {
// Below this skew a turn would only blur the page.
constexpr double kLeastSkew = 0.03 * M_PI / 180;
// Sampling positions in 1/65536 pixel.
constexpr int kFracBits = kSampleFracBits;
constexpr int64_t kOne = kSampleOne;

struct Point {
  double x, y;
};

struct Rect {
  int x0, y0, x1, y1;  // x1, y1 exclusive
};

// The margins as they may grow: outward by the whole margin (what lies
// beyond the page is fill, so a positive margin always enlarges the result
// as a negative one shrinks it), inward at most to one pixel of document.
Rect WithMargins(int w, int h, const NIDATA_ADJCROP& m) {
  Rect r{-m.Left, -m.Top, w + m.Right, h + m.Bottom};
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

UprightPlan PlanUpright(const DocumentPart& part, const NIDATA_ADJCROP& margins) {
  Outline o = OutlineOf(part.mask.get());
  UprightPlan p;
  p.w = part.w, p.h = part.h;
  p.cx = part.x + part.w / 2.0, p.cy = part.y + part.h / 2.0;
  if (o.found && std::fabs(o.angle) >= kLeastSkew) {
    // The outline runs through the document's edge pixels, which blend
    // with the backing: half a pixel in on every side keeps them out.
    p.cx = part.x + o.cx, p.cy = part.y + o.cy;
    p.w = std::max(1, static_cast<int>(std::floor(o.width - 1)));
    p.h = std::max(1, static_cast<int>(std::floor(o.height - 1)));
    p.angle = o.angle;
  }
  const Rect want = WithMargins(p.w, p.h, margins);
  p.x0 = want.x0, p.y0 = want.y0, p.x1 = want.x1, p.y1 = want.y1;
  return p;
}

namespace {
// Where pixel (col, row) of the upright output (margins included) lies on
// the page: centre + turn(angle) * (u - w/2 + 1/2, v - h/2 + 1/2) for the
// document's pixel (u, v), in page pixels from the centre of pixel (0, 0).
Point PagePosition(const UprightPlan& p, double col, double row) {
  const double c = std::cos(p.angle), s = std::sin(p.angle);
  const double du = p.x0 + col - p.w / 2.0 + 0.5, dv = p.y0 + row - p.h / 2.0 + 0.5;
  return Point{p.cx + du * c - dv * s - 0.5, p.cy + du * s + dv * c - 0.5};
}

int64_t Fixed(double v) { return static_cast<int64_t>(std::llround(v * kOne)); }

// The samples i of an output line with first <= i < end taken from
// upright column `a + i * da` (or row, `along_columns` false), the other
// coordinate fixed at `b`; [lo, hi) is the document's range along the
// line's direction. Returns the range of i inside it.
struct Span {
  int first, end;
};
Span DocumentSpan(int a, int da, int lo, int hi, int count) {
  int first = da > 0 ? lo - a : a - hi + 1;
  int end = da > 0 ? hi - a : a - lo + 1;
  first = std::max(first, 0), end = std::min(end, count);
  return {first, std::max(first, end)};
}
}  // namespace

bool SampleUpright(const PageImage& page, const UprightPlan& p, const Fill& fill, int clockwise_quarters,
                   OutputImage* out) {
  const int q = ((clockwise_quarters % 4) + 4) % 4;
  const int W = p.x1 - p.x0, H = p.y1 - p.y0;
  const uint32_t out_w = static_cast<uint32_t>(q % 2 ? H : W), out_h = static_cast<uint32_t>(q % 2 ? W : H);
  if (!MakeOutput(out, page.bits, out_w, out_h)) return false;
  // The document's columns and rows within the upright output; the rest is fill.
  const int col_lo = std::max(0, -p.x0), col_hi = std::min(W, p.w - p.x0);
  const int row_lo = std::max(0, -p.y0), row_hi = std::min(H, p.h - p.y0);
  const double c = std::cos(p.angle), s = std::sin(p.angle);
  // Every output line is sampled on its own and written only to its own
  // row, so bands of lines can go at once.
  const auto lines = [&](uint64_t first, uint64_t end) {
    for (uint32_t y = static_cast<uint32_t>(first); y < end; ++y) {
      // Output pixel (x, y) shows upright pixel (col0 + x * dcol, row0 + x * drow),
      // the page turned clockwise by q quarters.
      const int Y = static_cast<int>(y);
      int col0 = Y, row0 = H - 1, dcol = 0, drow = -1;   // q = 1
      if (q == 0) col0 = 0, row0 = Y, dcol = 1, drow = 0;
      if (q == 2) col0 = W - 1, row0 = H - 1 - Y, dcol = -1, drow = 0;
      if (q == 3) col0 = W - 1 - Y, row0 = 0, dcol = 0, drow = 1;
      Span span{0, 0};
      if (dcol != 0 && row0 >= row_lo && row0 < row_hi) span = DocumentSpan(col0, dcol, col_lo, col_hi, int(out_w));
      if (drow != 0 && col0 >= col_lo && col0 < col_hi) span = DocumentSpan(row0, drow, row_lo, row_hi, int(out_w));
      for (int x = 0; x < static_cast<int>(out_w); ++x) {
        if (x == span.first && span.end > span.first) x = span.end;
        if (x < static_cast<int>(out_w)) PutFill(out, static_cast<uint32_t>(x), y, fill);
      }
      if (span.end <= span.first) continue;
      const Point at = PagePosition(p, col0 + span.first * dcol, row0 + span.first * drow);
      // One step along the output line: a step of the upright column or row on the page.
      const double sx = dcol * c - drow * s, sy = dcol * s + drow * c;
      SampleAny(page, Fixed(at.x), Fixed(at.y), Fixed(sx), Fixed(sy), static_cast<uint32_t>(span.end - span.first),
                static_cast<uint32_t>(span.first), fill, out, y);
    }
  };
  RunRowBands(out_h, static_cast<uint64_t>(out->stride) * out_h, lines);
  return true;
}

bool ReducedUpright(const PageImage& page, const UprightPlan& p, const Fill& fill, uint32_t factor,
                    OutputImage* out) {
  const int f = static_cast<int>(factor);
  const int W = p.x1 - p.x0, H = p.y1 - p.y0;
  const int out_w = std::max(1, W / f), out_h = std::max(1, H / f);
  if (page.bits == 1 || !MakeOutput(out, page.bits, uint32_t(out_w), uint32_t(out_h))) return false;
  const int col_lo = std::max(0, -p.x0), col_hi = std::min(W, p.w - p.x0);
  const int row_lo = std::max(0, -p.y0), row_hi = std::min(H, p.h - p.y0);
  // Reduced pixel (x, y) is the sample at the centre of its block of the
  // upright output, document where that centre is.
  const double half = (f - 1) / 2.0;
  const auto first_in = [&](int lo) { return std::max(0, static_cast<int>(std::ceil((lo - half) / f))); };
  const auto end_in = [&](int hi, int n) { return std::min(n, static_cast<int>(std::floor((hi - 1 - half) / f)) + 1); };
  const int x_first = first_in(col_lo), x_end = std::max(x_first, end_in(col_hi, out_w));
  const double c = std::cos(p.angle), s = std::sin(p.angle);
  for (int y = 0; y < out_h; ++y) {
    const double row = y * f + half;
    const bool document_line = row >= row_lo && row <= row_hi - 1 && x_end > x_first;
    for (int x = 0; x < out_w; ++x) {
      if (document_line && x == x_first) x = x_end;
      if (x < out_w) PutFill(out, uint32_t(x), uint32_t(y), fill);
    }
    if (!document_line) continue;
    const Point at = PagePosition(p, x_first * f + half, row);
    SampleAny(page, Fixed(at.x), Fixed(at.y), Fixed(f * c), Fixed(f * s), uint32_t(x_end - x_first),
              uint32_t(x_first), fill, out, uint32_t(y));
  }
  return true;
}

bool UprightDocument(const PageImage& page, const DocumentPart& part, const NIDATA_ADJCROP& margins, const Fill& fill,
                     OutputImage* out) {
  // The document line by line: the next output line reads nearly the same
  // page lines as this one, so they are still in the cache (blocks of
  // columns measured slower).
  return SampleUpright(page, PlanUpright(part, margins), fill, 0, out);
}
