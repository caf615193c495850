#include "skewed_sheet.h"

#include <cmath>
#include <limits>

namespace {
constexpr BYTE kBar = 40;

BYTE LevelOf(const Result& r, uint32_t x, uint32_t y) {
  if (r.bits == 24) {
    const BYTE* p = r.Rgb(x, y);
    return static_cast<BYTE>((p[0] + p[1] + p[2]) / 3);
  }
  return r.Level(x, y);
}

// Centre row of the bar in column x, each row weighted by how much darker
// than mid grey it is, within the top third (leaving out the outermost
// lines, where a trace of backing may remain).
double DarkRow(const Result& r, uint32_t x) {
  double sum = 0, n = 0;
  for (uint32_t y = 3; y < r.height / 3; ++y) {
    const int weight = 160 - LevelOf(r, x, y);
    if (weight > 0) sum += (y + 0.5) * weight, n += weight;
  }
  return n > 0 ? sum / n : std::numeric_limits<double>::quiet_NaN();
}
}  // namespace

void PaintSheet(TestPage& page, const SheetPlacement& s, BYTE paper) {
  const double a = s.degrees * M_PI / 180, c = std::cos(a), sn = std::sin(a);
  for (uint32_t y = 0; y < page.height; ++y)
    for (uint32_t x = 0; x < page.width; ++x) {
      // Into the sheet's own frame: turn back by the angle.
      const double dx = x + 0.5 - s.cx, dy = y + 0.5 - s.cy;
      const double u = dx * c + dy * sn + s.width / 2, v = -dx * sn + dy * c + s.height / 2;
      if (u < 0 || v < 0 || u >= s.width || v >= s.height) continue;
      const bool bar = v >= s.height / 10 && v < s.height / 10 + s.height / 50 && u >= s.width / 10 &&
                       u < s.width * 9 / 10;
      page.SetLevel(x, y, bar ? kBar : paper);
    }
}

double BarSlant(const Result& r) {
  // A least-squares line through the bar's centre in every column of its
  // middle, so that the steps of a 1-bit bar average out.
  double sx = 0, sy = 0, sxx = 0, sxy = 0, n = 0;
  for (uint32_t x = r.width * 15 / 100; x < r.width * 85 / 100; ++x) {
    const double y = DarkRow(r, x);
    if (std::isnan(y)) return y;
    sx += x, sy += y, sxx += double(x) * x, sxy += x * y, ++n;
  }
  const double den = n * sxx - sx * sx;
  if (n < 2 || den <= 0) return std::numeric_limits<double>::quiet_NaN();
  return std::atan((n * sxy - sx * sy) / den) * 180 / M_PI;
}
