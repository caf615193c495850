#include "patch_code.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>


const PatchType kPatchTypes[6] = {
    {1, "Patch 1", {1, 1, 0, 0}}, {2, "Patch 2", {1, 0, 0, 1}}, {3, "Patch 3", {1, 0, 1, 0}},
    {4, "Patch 4", {0, 1, 1, 0}}, {5, "Patch T", {0, 1, 0, 1}}, {6, "Patch 6", {0, 0, 1, 1}},
};

namespace {
constexpr int kInkLevel = 128;
constexpr int kStepMils = 40;        // distance between two scan lines: a millimetre
constexpr int kMinLengthMils = 400;  // bars at least this long (a centimetre)

struct Run {
  int start, length;
  bool ink;
};

// One scan line across the bars as ink runs and gaps.
std::vector<Run> Runs(const std::vector<uint8_t>& ink) {
  std::vector<Run> runs;
  for (int i = 0, n = static_cast<int>(ink.size()); i < n;) {
    int j = i;
    while (j < n && ink[j] == ink[i]) ++j;
    runs.push_back({i, j - i, ink[i] != 0});
    i = j;
  }
  return runs;
}

struct Widths {
  int narrow, wide;
};

// 0 narrow, 1 wide, -1 neither.
int BarKind(int length, const Widths& w) {
  if (std::abs(length - w.narrow) * 10 <= w.narrow * 4) return 0;
  if (std::abs(length - w.wide) * 10 <= w.wide * 3) return 1;
  return -1;
}

bool NarrowSpace(int length, const Widths& w) { return std::abs(length - w.narrow) * 10 <= w.narrow * 5; }

int TypeOf(const int bars[4]) {
  for (const PatchType& t : kPatchTypes)
    if (std::equal(bars, bars + 4, t.bars, [](int a, unsigned char b) { return a == b; })) return t.type;
  return 0;
}

struct Hit {
  int type = 0, start = 0;
};

// The patch on one scan line: four bars with narrow spaces and room on both
// sides (a quiet zone of at least a narrow bar, or the page edge).
Hit ReadLine(const std::vector<uint8_t>& ink, const Widths& w) {
  const std::vector<Run> runs = Runs(ink);
  for (size_t i = 0; i + 7 <= runs.size(); ++i) {
    if (!runs[i].ink) continue;
    if (i > 0 && runs[i - 1].length < w.narrow) continue;
    if (i + 7 < runs.size() && runs[i + 7].length < w.narrow) continue;
    int bars[4];
    bool ok = true;
    for (int b = 0; b < 4 && ok; ++b) {
      bars[b] = BarKind(runs[i + 2 * b].length, w);
      ok = bars[b] >= 0 && (b == 3 || NarrowSpace(runs[i + 2 * b + 1].length, w));
    }
    const int type = ok && bars[0] + bars[1] + bars[2] + bars[3] == 2 ? TypeOf(bars) : 0;
    if (type) return {type, runs[i].start};
  }
  return {};
}

bool InkAt(const PageImage& page, uint32_t x, uint32_t y) {
  const BYTE* line = page.Line(y);
  if (page.bits == 24) return LumaOf(line + 3u * x) < kInkLevel;
  if (page.bits == 8) return line[x] < kInkLevel;
  return !(line[x / 8] & (0x80u >> (x % 8)));  // a set bit is white
}

// Scan lines every millimetre; a patch is the same type read at the same
// place on lines that together span the bars' least length.
int ReadDirection(const PageImage& page, bool across_rows, int along_dpi, int step_dpi) {
  const uint32_t lines = across_rows ? page.height : page.width, length = across_rows ? page.width : page.height;
  const Widths widths{kPatchNarrowMils * along_dpi / 1000, kPatchWideMils * along_dpi / 1000};
  if (widths.narrow < 2) return 0;
  const uint32_t step = static_cast<uint32_t>(std::max(1, kStepMils * step_dpi / 1000));
  const int needed = std::max(2, kMinLengthMils / kStepMils);
  std::vector<uint8_t> ink(length);
  Hit last;
  int streak = 0;
  for (uint32_t l = 0; l < lines; l += step) {
    for (uint32_t i = 0; i < length; ++i) ink[i] = across_rows ? InkAt(page, i, l) : InkAt(page, l, i);
    const Hit hit = ReadLine(ink, widths);
    const bool same = hit.type && hit.type == last.type && std::abs(hit.start - last.start) <= widths.narrow / 2;
    streak = hit.type ? (same ? streak + 1 : 1) : 0;
    last = hit;
    if (streak >= needed) return hit.type;
  }
  return 0;
}
}  // namespace

int FindPatchCode(const PageImage& page, int xres, int yres) {
  if (xres <= 0 || yres <= 0) return 0;
  if (const int type = ReadDirection(page, true, xres, yres)) return type;
  return ReadDirection(page, false, yres, xres);
}
