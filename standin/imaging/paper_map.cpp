#include "paper_map.h"

#include <algorithm>
#include <vector>

#include "page_image.h"

namespace {
// Paper is found in tiles of about a thirtieth by a twentieth of an inch,
// by each tile's median level (the paper where less than half of it is
// print, and not lifted by a bright band that covers a corner of it).
// Tiles at least this light are paper wherever they lie...
constexpr int kLightPaper = 100;
// ...and darker tiles are paper where the paper darkens into them from
// there gradually (DarkensGradually). A solid area stands off from the
// paper around it at its edge by far more (a dark grey or red title by
// half or more), so it stays out of the map and the paper around it is
// filled in over it.
// A page whose paper is darker than kLightPaper over most of it (a grey,
// brown or dark coloured sheet) has its own level for that: the level
// that half of its tiles reach, so that the paper is found on the page
// itself rather than followed from a lighter one that does not lead to it.
// Below this, most of the page is print or a black sheet, not paper.
constexpr int kDarkestPaper = 32;

struct TileGrid {
  uint32_t sx, sy;  // the size of a tile
  uint32_t nx, ny;  // whole tiles across and down
};

// The median level of every whole tile, row by row, taken from every
// second pixel of every second line of it (enough to tell the paper of a
// tile from its print, at a quarter of the reading).
std::vector<BYTE> TileMedians(const LumaPlane& levels, const TileGrid& g) {
  std::vector<BYTE> medians(size_t{g.nx} * g.ny);
  std::vector<BYTE> samples(size_t{(g.sx + 1) / 2} * ((g.sy + 1) / 2));
  const auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
  for (uint32_t i = 0; i < g.ny; ++i)
    for (uint32_t j = 0; j < g.nx; ++j) {
      BYTE* s = samples.data();
      for (uint32_t k = 0; k < g.sy; k += 2) {
        const BYTE* line = levels.Line(i * g.sy + k) + size_t{j} * g.sx;
        for (uint32_t x = 0; x < g.sx; x += 2) *s++ = line[x];
      }
      std::nth_element(samples.begin(), middle, samples.end());
      medians[size_t{i} * g.nx + j] = *middle;
    }
  return medians;
}

// The level from which a tile is paper wherever it lies: kLightPaper, or
// the page's own paper level where most of the page is darker than that.
int SeedLevel(std::vector<BYTE> medians) {
  if (medians.empty()) return kLightPaper;
  const auto middle = medians.begin() + static_cast<std::ptrdiff_t>(medians.size() / 2);
  std::nth_element(medians.begin(), middle, medians.end());
  const int page = *middle;
  return page < kLightPaper && page >= kDarkestPaper ? page : kLightPaper;
}

// Which tiles hold paper: the light ones, and the darker ones that the
// paper reaches from them through neighbouring tiles (left, right, above,
// below) step by step.
std::vector<uint8_t> PaperTiles(const std::vector<BYTE>& level, const TileGrid& g) {
  std::vector<uint8_t> paper(level.size(), 0);
  std::vector<uint32_t> reached;
  const int seed = SeedLevel(level);
  for (uint32_t t = 0; t < level.size(); ++t)
    if (level[t] >= seed) paper[t] = 1, reached.push_back(t);
  for (size_t q = 0; q < reached.size(); ++q) {
    const uint32_t t = reached[q], x = t % g.nx, y = t / g.nx;
    const auto reach = [&](uint32_t n) {
      if (paper[n] || !DarkensGradually(level[t], level[n])) return;
      paper[n] = 1;
      reached.push_back(n);
    };
    if (x > 0) reach(t - 1);
    if (x + 1 < g.nx) reach(t + 1);
    if (y > 0) reach(t - g.nx);
    if (y + 1 < g.ny) reach(t + g.nx);
  }
  return paper;
}

// The paper's level a tile (one map pixel a tile, the partial tiles at
// the right and bottom edge included): the paper tiles' medians, every
// other tile filled in from the paper next to it (Leptonica's map filling:
// down each column, then across from the column beside); null when no
// tile holds paper.
PixPtr PaperLevels(const LumaPlane& levels, const TileGrid& g) {
  const std::vector<BYTE> medians = TileMedians(levels, g);
  const std::vector<uint8_t> paper = PaperTiles(medians, g);
  const uint32_t wd = (levels.width + g.sx - 1) / g.sx, hd = (levels.height + g.sy - 1) / g.sy;
  PixPtr map(pixCreate(static_cast<l_int32>(wd), static_cast<l_int32>(hd), 8));  // 0: not known
  if (!map) return nullptr;
  l_uint32* data = pixGetData(map.get());
  const l_int32 wpl = pixGetWpl(map.get());
  bool any = false;
  for (uint32_t i = 0; i < g.ny; ++i)
    for (uint32_t j = 0; j < g.nx; ++j) {
      const size_t t = size_t{i} * g.nx + j;
      if (!paper[t]) continue;
      SET_DATA_BYTE(data + static_cast<int64_t>(i) * wpl, j, std::max<BYTE>(1, medians[t]));
      any = true;
    }
  if (!any || pixFillMapHoles(map.get(), static_cast<l_int32>(g.nx), static_cast<l_int32>(g.ny), L_FILL_BLACK) != 0)
    return nullptr;
  return map;
}
}  // namespace

PixPtr PaperNormalised(const LumaPlane& levels, WORD xres, WORD yres) {
  const uint32_t sx = std::max(8, xres / 30), sy = std::max(8, yres / 20);
  if (levels.width < 2u * sx || levels.height < 2u * sy) return nullptr;
  PageImage grey_page;
  grey_page.data = levels.levels.data();
  grey_page.width = levels.width;
  grey_page.height = levels.height;
  grey_page.stride = levels.width;
  grey_page.bits = 8;
  PixPtr grey = PixFromPage(grey_page);
  PixPtr map = grey ? PaperLevels(levels, TileGrid{sx, sy, levels.width / sx, levels.height / sy}) : nullptr;
  // The map is smoothed over five tiles across and three down, as
  // Leptonica's background normalisation does.
  PixPtr inverse = map ? PixPtr(pixGetInvBackgroundMap(map.get(), kPaperLevel, 2, 1)) : nullptr;
  if (!inverse) return nullptr;
  return PixPtr(pixApplyInvBackgroundGrayMap(grey.get(), inverse.get(), static_cast<l_int32>(sx),
                                             static_cast<l_int32>(sy)));
}
