#include "band_lines.h"

#include <algorithm>

int NextPixelWith(const l_uint32* line, int x, int w, bool set) {
  while (x < w) {
    const l_uint32 word = set ? line[x / 32] : ~line[x / 32];
    const l_uint32 rest = word & (~0u >> (x % 32));
    if (rest) return std::min(w, (x / 32) * 32 + __builtin_clz(rest));
    x = (x / 32 + 1) * 32;
  }
  return w;
}

void SetRun(l_uint32* line, int x0, int x1) {
  while (x0 < x1) {
    const int word = x0 / 32, bit = x0 % 32, n = std::min(32 - bit, x1 - x0);
    const l_uint32 run = n == 32 ? ~0u : ((1u << n) - 1) << (32 - bit - n);
    line[word] |= run;
    x0 += n;
  }
}

void ReplicatedLine(PIX* coarse, int coarse_y, int factor, int shift, int width, l_uint32* out, l_int32 wpl) {
  std::fill(out, out + wpl, 0u);
  const l_uint32* line = pixGetData(coarse) + static_cast<int64_t>(coarse_y) * pixGetWpl(coarse);
  const int blocks = pixGetWidth(coarse);
  // Run by run of set pixels: a document's mask is mostly one long run.
  for (int start = NextPixelWith(line, 0, blocks, true); start < blocks;) {
    const int end = NextPixelWith(line, start, blocks, false);
    const int x0 = std::max(0, start * factor - shift), x1 = std::min(width, end * factor - shift);
    if (x0 < x1) SetRun(out, x0, x1);
    start = NextPixelWith(line, end, blocks, true);
  }
}

void OpenLineByThree(l_uint32* line, l_int32 wpl) {
  // A pixel stays when it and two neighbours on one side or one on each
  // side are set. Neighbours come from the words before and after; the
  // original words are kept while the line is rewritten.
  l_uint32 prev = 0;
  for (l_int32 i = 0; i < wpl; ++i) {
    const l_uint32 w = line[i];
    const l_uint32 next = i + 1 < wpl ? line[i + 1] : 0;
    if (w) {
      const l_uint32 l1 = (w >> 1) | (prev << 31), l2 = (w >> 2) | (prev << 30);
      const l_uint32 r1 = (w << 1) | (next >> 31), r2 = (w << 2) | (next >> 30);
      line[i] = w & ((l2 & l1) | (l1 & r1) | (r1 & r2));
    }
    prev = w;
  }
}
