#include "reduced_search.h"

#include <algorithm>
#include <vector>

#include "band_lines.h"

namespace {
// The reduced copy stands for about this many pixels an inch.
constexpr int kReducedDpi = 75;
constexpr int kMostFactor = 8;
// A reduced copy smaller than this each way would lose the documents.
constexpr int kLeastReducedSide = 48;
// The band around a coarse document's edge in which the fine mask is
// measured: one reduced pixel outward (a block that the document covers
// only in part may still match the background), two inward.
constexpr int kBandOut = 1;
constexpr int kBandIn = 2;

// The box around the mask's set pixels and the mask cut to it, moved by
// (x0, y0); a mask that fills its box is kept as it is.
bool ClippedPart(PixPtr mask, int x0, int y0, DocumentPart* part) {
  BOX* box = nullptr;
  if (pixClipToForeground(mask.get(), nullptr, &box) != 0 || !box) return false;
  boxGetGeometry(box, &part->x, &part->y, &part->w, &part->h);
  if (part->x != 0 || part->y != 0 || part->w != pixGetWidth(mask.get()) || part->h != pixGetHeight(mask.get()))
    mask.reset(pixClipRectangle(mask.get(), box, nullptr));
  boxDestroy(&box);
  if (!mask) return false;
  part->x += x0;
  part->y += y0;
  part->mask = std::move(mask);
  return true;
}

struct Region {
  int x0, y0, w, h;  // on the page
};

// Whether each grey level differs from the background, as a table.
struct Differs {
  explicit Differs(int background) {
    for (int level = 0; level < 256; ++level) set[level] = DiffersFromBackground(level, background);
  }
  l_uint32 set[256];
};

// The band's bits of one line whose page level differs from the
// background, for a page of kBits bits a pixel. A word with any band
// pixel is looked at whole (up to the page's edge) and then masked.
template <int kBits>
void ThresholdLineOf(const BYTE* src, uint32_t page_width, const Differs& differs, int x0, const l_uint32* band,
                     l_int32 wpl, l_uint32* out) {
  for (l_int32 word = 0; word < wpl; ++word) {
    const l_uint32 bits = band[word];
    if (!bits) {
      out[word] = 0;
      continue;
    }
    const uint32_t base = static_cast<uint32_t>(x0 + word * 32);
    const uint32_t n = std::min<uint32_t>(32, page_width - base);
    l_uint32 kept = 0;
    for (uint32_t b = 0; b < n; ++b) {
      const uint32_t x = base + b;
      BYTE level;
      if constexpr (kBits == 24) {
        level = LumaOf(src + 3u * x);
      } else if constexpr (kBits == 8) {
        level = src[x];
      } else {
        level = (src[x / 8] & (0x80u >> (x % 8))) ? 255 : 0;
      }
      kept |= differs.set[level] << (31 - b);
    }
    out[word] = kept & bits;
  }
}

void ThresholdLine(const PageImage& page, const BYTE* src, const Differs& differs, int x0, const l_uint32* band,
                   l_int32 wpl, l_uint32* out) {
  if (page.bits == 24) return ThresholdLineOf<24>(src, page.width, differs, x0, band, wpl, out);
  if (page.bits == 8) return ThresholdLineOf<8>(src, page.width, differs, x0, band, wpl, out);
  ThresholdLineOf<1>(src, page.width, differs, x0, band, wpl, out);
}

// Whether lines a and b of a 1-bpp mask are alike.
bool SameLine(PIX* mask, int a, int b) {
  const l_int32 wpl = pixGetWpl(mask);
  const l_uint32* data = pixGetData(mask);
  return std::equal(data + static_cast<int64_t>(a) * wpl, data + static_cast<int64_t>(a + 1) * wpl,
                    data + static_cast<int64_t>(b) * wpl);
}

// The band of the coarse document (reduced mask padded by kBandOut and
// grown by it, less the mask shrunk by kBandIn) at full resolution over
// `r`, holding the pixels whose level differs from the background, with
// thin streaks down the page (runs under three pixels across) removed as
// in DocumentMask; `inside` gets the part that lies wholly inside the
// document. Both are written line by line from the reduced masks (see
// band_lines.h).
bool Band(const PageImage& page, int background, PIX* coarse, int factor, const Region& r, int origin_x,
          int origin_y, PixPtr* band, PixPtr* inside) {
  PixPtr padded(pixAddBorder(coarse, kBandOut, 0));
  if (!padded) return false;
  // Ink as dark as the backing leaves holes in the coarse mask; inside the
  // document they are no edge.
  PixPtr solid(pixHolesByFilling(padded.get(), 4));
  if (!solid) return false;
  pixOr(solid.get(), solid.get(), padded.get());
  PixPtr outer(pixDilateBrick(nullptr, padded.get(), 2 * kBandOut + 1, 2 * kBandOut + 1));
  PixPtr inner(pixErodeBrick(nullptr, solid.get(), 2 * kBandIn + 1, 2 * kBandIn + 1));
  band->reset(pixCreateNoInit(r.w, r.h, 1));
  inside->reset(pixCreateNoInit(r.w, r.h, 1));
  if (!outer || !inner || !*band || !*inside) return false;
  const l_int32 wpl = pixGetWpl(band->get());
  std::vector<l_uint32> outer_line(static_cast<size_t>(wpl)), inner_line(static_cast<size_t>(wpl));
  const int shift_x = r.x0 - origin_x, shift_y = r.y0 - origin_y;
  const Differs differs(background);
  int coarse_y = -1;
  for (int y = 0; y < r.h; ++y) {
    l_uint32* band_line = pixGetData(band->get()) + static_cast<int64_t>(y) * wpl;
    l_uint32* inside_line = pixGetData(inside->get()) + static_cast<int64_t>(y) * wpl;
    if ((y + shift_y) / factor != coarse_y) {
      const int next = (y + shift_y) / factor;
      // Down the sides of a document one reduced line is like the last.
      if (coarse_y < 0 || !SameLine(outer.get(), coarse_y, next) || !SameLine(inner.get(), coarse_y, next)) {
        ReplicatedLine(outer.get(), next, factor, shift_x, r.w, outer_line.data(), wpl);
        ReplicatedLine(inner.get(), next, factor, shift_x, r.w, inner_line.data(), wpl);
        for (l_int32 i = 0; i < wpl; ++i) outer_line[static_cast<size_t>(i)] &= ~inner_line[static_cast<size_t>(i)];
      }
      coarse_y = next;
    }
    std::copy(inner_line.begin(), inner_line.end(), inside_line);
    ThresholdLine(page, page.Line(static_cast<uint32_t>(r.y0 + y)), differs, r.x0, outer_line.data(), wpl, band_line);
    OpenLineByThree(band_line, wpl);
  }
  return true;
}

// The reduced copy's line `ry` from the middle line of its blocks, for a
// page of kBits bits a pixel: `samples` levels `step` pixels apart from
// the start of each block, their mean from `mean` (indexed by their sum).
template <int kBits>
void ReduceLine(const PageImage& page, const BYTE* line, uint32_t f, uint32_t step, const BYTE* mean,
                uint32_t samples, uint32_t w, l_uint32* out) {
  const auto level = [&](uint32_t x) -> uint32_t {
    if constexpr (kBits == 24) return LumaOf(line + 3u * x);
    if constexpr (kBits == 8) return line[x];
    return (line[x / 8] & (0x80u >> (x % 8))) ? 255 : 0;
  };
  const uint32_t whole = page.width / f;  // blocks wholly on the page
  for (uint32_t bx = 0; bx < whole; ++bx) {
    uint32_t sum = 0;
    for (uint32_t k = 0, x = bx * f; k < samples; ++k, x += step) sum += level(x);
    SET_DATA_BYTE(out, bx, mean[sum]);
  }
  for (uint32_t bx = whole; bx < w; ++bx) {
    uint32_t sum = 0, count = 0;
    for (uint32_t x = bx * f; x < page.width; x += step, ++count) sum += level(x);
    SET_DATA_BYTE(out, bx, (sum + count / 2) / count);
  }
}
}  // namespace

int ReductionFactor(const PageImage& page, int dpi) {
  const int factor = std::min(kMostFactor, dpi / kReducedDpi);
  if (factor < 2) return 1;
  if (page.width / static_cast<uint32_t>(factor) < kLeastReducedSide ||
      page.height / static_cast<uint32_t>(factor) < kLeastReducedSide)
    return 1;
  return factor;
}

PixPtr ReducedGreyPix(const PageImage& page, int factor) {
  const uint32_t f = static_cast<uint32_t>(factor);
  const uint32_t w = (page.width + f - 1) / f, h = (page.height + f - 1) / f;
  PixPtr pix(pixCreateNoInit(static_cast<l_int32>(w), static_cast<l_int32>(h), 8));
  if (!pix) return nullptr;
  // Two samples across a block on one of its lines are enough to tell
  // paper from backing.
  const uint32_t step = std::max(1u, f / 2);
  const uint32_t samples = (f + step - 1) / step;
  // The mean of a whole block's samples by their sum, without a division
  // per block.
  std::vector<BYTE> mean(255 * samples + 1);
  for (uint32_t sum = 0; sum < mean.size(); ++sum) mean[sum] = static_cast<BYTE>((sum + samples / 2) / samples);
  l_uint32* data = pixGetData(pix.get());
  const l_int32 wpl = pixGetWpl(pix.get());
  for (uint32_t ry = 0; ry < h; ++ry) {
    // The block's middle line.
    const BYTE* line = page.Line(ry * f + (std::min(page.height, ry * f + f) - ry * f) / 2);
    l_uint32* out = data + static_cast<int64_t>(ry) * wpl;
    if (page.bits == 24) {
      ReduceLine<24>(page, line, f, step, mean.data(), samples, w, out);
    } else if (page.bits == 8) {
      ReduceLine<8>(page, line, f, step, mean.data(), samples, w, out);
    } else {
      ReduceLine<1>(page, line, f, step, mean.data(), samples, w, out);
    }
  }
  return pix;
}

bool FineDocumentPart(const PageImage& page, int background, int speck, int factor, const DocumentPart& coarse,
                      DocumentPart* fine) {
  // The coarse box with the band's margin, on the page.
  const int origin_x = (coarse.x - kBandOut) * factor, origin_y = (coarse.y - kBandOut) * factor;
  const int end_x = (coarse.x + coarse.w + kBandOut) * factor, end_y = (coarse.y + coarse.h + kBandOut) * factor;
  Region r;
  r.x0 = std::max(0, origin_x);
  r.y0 = std::max(0, origin_y);
  r.w = std::min(static_cast<int>(page.width), end_x) - r.x0;
  r.h = std::min(static_cast<int>(page.height), end_y) - r.y0;
  if (r.w <= 0 || r.h <= 0) return false;
  PixPtr band, inside;
  if (!Band(page, background, coarse.mask.get(), factor, r, origin_x, origin_y, &band, &inside)) return false;
  // Specks near the edge are no document, as in DocumentMask.
  PixPtr kept = WithoutSpecks(std::move(band), speck);
  if (!kept) return false;
  pixOr(kept.get(), kept.get(), inside.get());
  return ClippedPart(std::move(kept), r.x0, r.y0, fine);
}
