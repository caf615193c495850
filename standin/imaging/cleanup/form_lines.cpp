#include "form_lines.h"

#include <algorithm>

#include "pix_image.h"

namespace {

// The cores of the lines of one direction: the ink of runs at least
// `length` long, found at half the resolution (an ink pixel there stands
// for any ink in its two by two block, so that a line that steps by a row
// as it runs still counts as one), brought back to the page's resolution
// and to the page's own ink.
PixPtr LineCores(PIX* bw, PIX* half, int length, bool horizontal) {
  const int half_length = std::max(2, length / 2 - 1);
  PixPtr runs(horizontal ? pixOpenCompBrickExtendDwa(nullptr, half, half_length, 1)
                         : pixOpenCompBrickExtendDwa(nullptr, half, 1, half_length));
  if (!runs) return nullptr;
  PixPtr full(pixExpandBinaryPower2(runs.get(), 2));
  if (!full) return nullptr;
  // The expansion covers an even width and height: one pixel short of an
  // odd one (where the reduction left the last column or row out).
  const l_int32 w = pixGetWidth(bw), h = pixGetHeight(bw);
  PixPtr fitted(pixCreate(w, h, 1));
  if (!fitted) return nullptr;
  pixRasterop(fitted.get(), 0, 0, std::min(w, pixGetWidth(full.get())), std::min(h, pixGetHeight(full.get())),
              PIX_SRC, full.get(), 0, 0);
  return PixPtr(pixAnd(nullptr, fitted.get(), bw));
}

// Pixel access along a line's direction: `along` runs with the line,
// `across` through it. For horizontal lines along is x, for vertical ones y.
class Lines {
 public:
  Lines(PIX* pix, bool horizontal) : data_(pixGetData(pix)), wpl_(pixGetWpl(pix)), horizontal_(horizontal) {
    along_ = horizontal ? pixGetWidth(pix) : pixGetHeight(pix);
    across_ = horizontal ? pixGetHeight(pix) : pixGetWidth(pix);
  }
  int along() const { return along_; }
  int across() const { return across_; }
  bool Get(int a, int c) const {
    const int x = horizontal_ ? a : c, y = horizontal_ ? c : a;
    return GET_DATA_BIT(data_ + static_cast<int64_t>(y) * wpl_, x) != 0;
  }
  void Clear(int a, int c) {
    const int x = horizontal_ ? a : c, y = horizontal_ ? c : a;
    CLEAR_DATA_BIT(data_ + static_cast<int64_t>(y) * wpl_, x);
  }

 private:
  l_uint32* data_;
  l_int32 wpl_;
  bool horizontal_;
  int along_, across_;
};

// How far along the line a stroke may move while it leaves the line's
// ragged edge, in pixels.
constexpr int kMaxShift = 8;

// Takes one direction's lines out of `out`. Every cross-section of a core
// (its pixels at one place along the line) is looked at on its own: when
// ink that is not the other direction's line goes on for more than the
// ragged edge on both sides of it, a stroke crosses the line there and the
// cross-section stays. Otherwise it goes, and with it, on each side that
// no stroke leaves, the ink within the ragged edge that does not reach
// beyond it (the line's rough edge, also where a white row parts it from
// the line); a stroke that only touches the line from one side keeps its
// own pixels. A cross-section thicker than a line belongs to a solid area
// and stays.
void TakeLines(PIX* bw, PIX* cores, PIX* other, PIX* out, const LineRule& rule, bool horizontal) {
  const Lines page(bw, horizontal), core(cores, horizontal);
  const Lines crossing_line(other ? other : cores, horizontal);
  Lines result(out, horizontal);
  const int across = page.across(), ragged = rule.ragged;
  const auto stroke_ink = [&](int a, int c) {
    return a >= 0 && a < page.along() && c >= 0 && c < across && page.Get(a, c) &&
           !(other && crossing_line.Get(a, c));
  };
  // Stroke ink here or beside it along the line.
  const auto near_ink = [&](int a, int c) { return stroke_ink(a - 1, c) || stroke_ink(a, c) || stroke_ink(a + 1, c); };
  // Whether a stroke leaves the cross-section's edge `edge` going `step`:
  // ink goes on for more than the ragged edge, each pixel beside or next
  // to one before it, so that a slanting stroke that moves along the line
  // as it leaves it counts too.
  const auto stroke_leaves = [&](int a, int edge, int step) {
    constexpr int kSpan = 2 * kMaxShift + 1;
    bool reach[kSpan] = {}, next[kSpan];
    reach[kMaxShift] = true;
    for (int k = 1; k <= ragged + 1; ++k) {
      bool any = false;
      for (int o = 0; o < kSpan; ++o) {
        next[o] = stroke_ink(a + o - kMaxShift, edge + k * step) &&
                  (reach[o] || (o > 0 && reach[o - 1]) || (o + 1 < kSpan && reach[o + 1]));
        any = any || next[o];
      }
      if (!any) return false;
      std::copy(next, next + kSpan, reach);
    }
    return true;
  };
  // Clears the ink within the ragged edge beyond `edge` that does not
  // lead on past it.
  const auto clear_rough_edge = [&](int a, int edge, int step) {
    for (int k = 1; k <= ragged;) {
      if (!stroke_ink(a, edge + k * step)) {
        ++k;
        continue;
      }
      int end = k;
      while (end <= ragged && near_ink(a, edge + (end + 1) * step)) ++end;
      if (end > ragged) return;  // a stroke begins here
      for (; k <= end; ++k)
        if (stroke_ink(a, edge + k * step)) result.Clear(a, edge + k * step);
    }
  };
  for (int a = 0; a < page.along(); ++a) {
    for (int c = 0; c < across;) {
      if (!core.Get(a, c)) {
        ++c;
        continue;
      }
      const int from = c;
      while (c < across && core.Get(a, c)) ++c;
      const int last = c - 1;
      if (c - from > rule.max_thickness) continue;
      const bool above = stroke_leaves(a, from, -1), below = stroke_leaves(a, last, +1);
      if (above && below) continue;
      for (int k = from; k <= last; ++k) result.Clear(a, k);
      if (!above) clear_rough_edge(a, from, -1);
      if (!below) clear_rough_edge(a, last, +1);
    }
  }
}

}  // namespace

PIX* RemoveFormLines(PIX* bw, const LineRule& rule) {
  if (pixGetWidth(bw) < 4 || pixGetHeight(bw) < 4) return pixCopy(nullptr, bw);  // no room for a line
  PixPtr half(pixReduceRankBinary2(bw, 1, nullptr));
  if (!half) return nullptr;
  PixPtr h_cores, v_cores;
  if (rule.horizontal && !(h_cores = LineCores(bw, half.get(), rule.min_width, true))) return nullptr;
  if (rule.vertical && !(v_cores = LineCores(bw, half.get(), rule.min_height, false))) return nullptr;
  PixPtr out(pixCopy(nullptr, bw));
  if (!out) return nullptr;
  // Where lines of both directions meet, neither counts as a stroke
  // crossing the other.
  if (h_cores) TakeLines(bw, h_cores.get(), v_cores.get(), out.get(), rule, true);
  if (v_cores) TakeLines(bw, v_cores.get(), h_cores.get(), out.get(), rule, false);
  return out.release();
}
