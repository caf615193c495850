#include "mask_runs.h"

#include "band_lines.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {
struct Part {
  int parent;
  int x0, x1, y0, y1;  // box, x1 and y1 exclusive
};

int Root(std::vector<Part>& parts, int i) {
  while (parts[static_cast<size_t>(i)].parent != i) {
    Part& p = parts[static_cast<size_t>(i)];
    p.parent = parts[static_cast<size_t>(p.parent)].parent;
    i = p.parent;
  }
  return i;
}

void Join(std::vector<Part>& parts, int a, int b) {
  a = Root(parts, a), b = Root(parts, b);
  if (a == b) return;
  if (a > b) std::swap(a, b);
  Part& keep = parts[static_cast<size_t>(a)];
  const Part& gone = parts[static_cast<size_t>(b)];
  keep.x0 = std::min(keep.x0, gone.x0), keep.x1 = std::max(keep.x1, gone.x1);
  keep.y0 = std::min(keep.y0, gone.y0), keep.y1 = std::max(keep.y1, gone.y1);
  parts[static_cast<size_t>(b)].parent = a;
}
}  // namespace

bool HasSpeck(PIX* mask, int speck) {
  const l_int32 w = pixGetWidth(mask), h = pixGetHeight(mask), wpl = pixGetWpl(mask);
  const l_uint32* data = pixGetData(mask);
  // One part per run to begin with; runs of neighbouring lines that touch,
  // also at a corner, are joined.
  std::vector<Part> parts;
  size_t prev_begin = 0, prev_end = 0;
  for (l_int32 y = 0; y < h; ++y) {
    const l_uint32* line = data + static_cast<int64_t>(y) * wpl;
    const size_t begin = parts.size();
    size_t above = prev_begin;
    for (int x = NextPixelWith(line, 0, w, true); x < w;) {
      const int end = NextPixelWith(line, x, w, false);
      const int self = static_cast<int>(parts.size());
      parts.push_back({self, x, end, y, y + 1});
      // Runs above that end before this one's left neighbour are passed for
      // good: the next runs of this line lie further right.
      while (above < prev_end && parts[above].x1 < x) ++above;
      for (size_t a = above; a < prev_end && parts[a].x0 <= end; ++a) Join(parts, self, static_cast<int>(a));
      x = NextPixelWith(line, end, w, true);
    }
    prev_begin = begin, prev_end = parts.size();
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    const Part& p = parts[i];
    if (p.parent == static_cast<int>(i) && p.x1 - p.x0 < speck && p.y1 - p.y0 < speck) return true;
  }
  return false;
}
