#include "upright_document.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "document_outline.h"

namespace {
// Below this skew a turn would only blur the page.
constexpr double kLeastSkew = 0.03 * M_PI / 180;
// Sampling positions in 1/65536 pixel.
constexpr int kFracBits = 16;
constexpr int64_t kOne = int64_t(1) << kFracBits;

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

#if defined(__SSE2__)
uint32_t Load4(const BYTE* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// One bilinear colour sample, the three channels of the four neighbours at
// once, with 7-bit weights (the 16-bit lanes hold a weighted level). `a`
// and `b` are the left neighbours on the two lines; four bytes are read at
// each of a, a + 3, b and b + 3.
void BilinearRgb(const BYTE* a, const BYTE* b, uint32_t fx, uint32_t fy, BYTE* o) {
  const __m128i zero = _mm_setzero_si128();
  const short wx1 = static_cast<short>(fx >> 1), wx0 = static_cast<short>(128 - wx1);
  const short wy1 = static_cast<short>(fy >> 1), wy0 = static_cast<short>(128 - wy1);
  const __m128i wx = _mm_set_epi16(wx1, wx1, wx1, wx1, wx0, wx0, wx0, wx0);
  const __m128i wy = _mm_set_epi16(wy1, wy0, wy1, wy0, wy1, wy0, wy1, wy0);
  __m128i top = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, static_cast<int>(Load4(a + 3)), static_cast<int>(Load4(a))), zero);
  __m128i bottom =
      _mm_unpacklo_epi8(_mm_set_epi32(0, 0, static_cast<int>(Load4(b + 3)), static_cast<int>(Load4(b))), zero);
  top = _mm_mullo_epi16(top, wx);
  bottom = _mm_mullo_epi16(bottom, wx);
  top = _mm_add_epi16(top, _mm_srli_si128(top, 8));
  bottom = _mm_add_epi16(bottom, _mm_srli_si128(bottom, 8));
  __m128i v = _mm_madd_epi16(_mm_unpacklo_epi16(top, bottom), wy);
  v = _mm_srli_epi32(_mm_add_epi32(v, _mm_set1_epi32(1 << 13)), 14);
  v = _mm_packus_epi16(_mm_packs_epi32(v, v), zero);
  const uint32_t rgb = static_cast<uint32_t>(_mm_cvtsi128_si32(v));
  std::memcpy(o, &rgb, 3);
}
#endif

// Bilinear samples of a grey (1 channel) or colour (3 channels) page for
// one output line: pixel i lies at (sx + i * dx, sy + i * dy) on the page,
// in 1/65536 pixel from the centre of pixel (0, 0); beyond the page the
// fill. Nearly every sample of a document lies wholly inside the page and
// takes the short path without clamping; this loop is most of a crop's
// time.
template <int kChannels>
void SampleLine(const PageImage& page, int64_t sx, int64_t sy, int64_t dx, int64_t dy, uint32_t count,
                uint32_t first, const Fill& fill, OutputImage* out, uint32_t y) {
  const int64_t w = page.width, h = page.height;
  // Positions whose pixel and right and lower neighbours all lie on the page.
  const uint64_t inner_x = static_cast<uint64_t>(w - 1) << kFracBits;
  const uint64_t inner_y = static_cast<uint64_t>(h - 1) << kFracBits;
  const uint64_t inner_x_wide = w > 2 ? static_cast<uint64_t>(w - 2) << kFracBits : 0;
  const BYTE* data = page.data;
  const int64_t stride = static_cast<int64_t>(page.stride);
  BYTE* o = out->Line(y) + static_cast<uint64_t>(first) * kChannels;
  if (dx == kOne && dy == 0 && !(sx & (kOne - 1)) && !(sy & (kOne - 1)))
    return CopyLine<kChannels>(page, sx >> kFracBits, sy >> kFracBits, count, first, fill, out, y);
  for (uint32_t i = 0; i < count; ++i, sx += dx, sy += dy, o += kChannels) {
    const int64_t x0 = sx >> kFracBits, y0 = sy >> kFracBits;
    const uint32_t fx = static_cast<uint32_t>(sx & (kOne - 1)) >> 8, fy = static_cast<uint32_t>(sy & (kOne - 1)) >> 8;
#if defined(__SSE2__)
    if constexpr (kChannels == 3) {
      // The four-byte reads stay on the line while x0 + 2 is on the page.
      if (static_cast<uint64_t>(sx) < inner_x_wide && static_cast<uint64_t>(sy) < inner_y) {
        const BYTE* a0 = data + y0 * stride + x0 * kChannels;
        BilinearRgb(a0, a0 + stride, fx, fy, o);
        continue;
      }
    }
#endif
    if (static_cast<uint64_t>(sx) < inner_x && static_cast<uint64_t>(sy) < inner_y) {
      const BYTE* a0 = data + y0 * stride + x0 * kChannels;
      const BYTE* b0 = a0 + stride;
      for (int c = 0; c < kChannels; ++c) {
        const uint32_t top = a0[c] * (256 - fx) + a0[c + kChannels] * fx;
        const uint32_t bottom = b0[c] * (256 - fx) + b0[c + kChannels] * fx;
        o[c] = static_cast<BYTE>((top * (256 - fy) + bottom * fy + (1u << 15)) >> 16);
      }
      continue;
    }
    if (x0 < -1 || y0 < -1 || x0 >= w || y0 >= h) {
      PutFill(out, first + i, y, fill);
      continue;
    }
    // At the page's edge the edge pixel stands in for its missing neighbour.
    const int64_t xa = x0 < 0 ? 0 : x0, xb = x0 + 1 < w ? x0 + 1 : w - 1;
    const int64_t ya = y0 < 0 ? 0 : y0, yb = y0 + 1 < h ? y0 + 1 : h - 1;
    const BYTE* a = data + ya * stride;
    const BYTE* b = data + yb * stride;
    const BYTE* a0 = a + xa * kChannels;
    const BYTE* a1 = a + xb * kChannels;
    const BYTE* b0 = b + xa * kChannels;
    const BYTE* b1 = b + xb * kChannels;
    for (int c = 0; c < kChannels; ++c) {
      const uint32_t top = a0[c] * (256 - fx) + a1[c] * fx, bottom = b0[c] * (256 - fx) + b1[c] * fx;
      o[c] = static_cast<BYTE>((top * (256 - fy) + bottom * fy + (1u << 15)) >> 16);
    }
  }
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
  if (page.bits == 24) return SampleLine<3>(page, sx, sy, dx, dy, count, first, fill, out, y);
  if (page.bits == 8) return SampleLine<1>(page, sx, sy, dx, dy, count, first, fill, out, y);
  SampleBitLine(page, sx, sy, dx, dy, count, first, fill, out, y);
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
