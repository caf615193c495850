#include "band_lines.h"

#include <algorithm>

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
  int cx = 0;
  while (cx < blocks) {
    while (cx < blocks && !GET_DATA_BIT(line, cx)) ++cx;
    const int start = cx;
    while (cx < blocks && GET_DATA_BIT(line, cx)) ++cx;
    if (start == cx) break;
    const int x0 = std::max(0, start * factor - shift), x1 = std::min(width, cx * factor - shift);
    if (x0 < x1) SetRun(out, x0, x1);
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
