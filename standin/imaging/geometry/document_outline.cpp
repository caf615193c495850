#include "document_outline.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
struct Point {
  double x, y;
};

double Cross(const Point& o, const Point& a, const Point& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Corners of the first and last set pixel of every line, only the
// outermost on each row of corners (a line's lower corners share a row
// with the next line's upper ones): a corner between two others on its row
// is never a vertex of the hull, and half the corners make the hull's sort
// half the work.
std::vector<Point> EdgeCorners(PIX* mask) {
  const l_int32 w = pixGetWidth(mask), h = pixGetHeight(mask), wpl = pixGetWpl(mask);
  const l_uint32* data = pixGetData(mask);
  const l_uint32 last_word = w % 32 ? ~0u << (32 - w % 32) : ~0u;
  // Leftmost and rightmost corner of each row of corners 0 to h.
  std::vector<l_int32> lo(static_cast<size_t>(h) + 1, w + 1), hi(static_cast<size_t>(h) + 1, -1);
  for (l_int32 y = 0; y < h; ++y) {
    const l_uint32* line = data + static_cast<int64_t>(y) * wpl;
    // Only the outermost words with ink are looked into. Leptonica's
    // pixel 0 of a word is its most significant bit; the bits beyond the
    // width are not part of the image.
    const auto word = [&](l_int32 i) { return i == wpl - 1 ? line[i] & last_word : line[i]; };
    l_int32 first_word = 0, last = wpl - 1;
    while (first_word < wpl && !word(first_word)) ++first_word;
    if (first_word == wpl) continue;
    while (!word(last)) --last;
    const l_int32 first = first_word * 32 + __builtin_clz(word(first_word));
    const l_int32 end = last * 32 + 31 - __builtin_ctz(word(last)) + 1;
    for (size_t row : {static_cast<size_t>(y), static_cast<size_t>(y) + 1}) {
      lo[row] = std::min(lo[row], first);
      hi[row] = std::max(hi[row], end);
    }
  }
  std::vector<Point> points;
  for (size_t row = 0; row < lo.size(); ++row) {
    if (hi[row] < 0) continue;
    points.push_back({static_cast<double>(lo[row]), static_cast<double>(row)});
    points.push_back({static_cast<double>(hi[row]), static_cast<double>(row)});
  }
  return points;
}

// Andrew's monotone chain.
std::vector<Point> Hull(std::vector<Point> p) {
  std::sort(p.begin(), p.end(), [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  p.erase(std::unique(p.begin(), p.end(), [](const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }),
          p.end());
  if (p.size() < 3) return p;
  std::vector<Point> hull(2 * p.size());
  size_t k = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && Cross(hull[k - 2], hull[k - 1], p[i]) <= 0) --k;
    hull[k++] = p[i];
  }
  for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && Cross(hull[k - 2], hull[k - 1], p[i - 1]) <= 0) --k;
    hull[k++] = p[i - 1];
  }
  hull.resize(k - 1);
  return hull;
}

double Fold(double angle) {
  const double quarter = M_PI / 2;
  while (angle >= quarter / 2) angle -= quarter;
  while (angle < -quarter / 2) angle += quarter;
  return angle;
}

// The extents of the hull along a direction and across it.
Outline Fit(const std::vector<Point>& hull, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
  for (const Point& p : hull) {
    const double u = p.x * c + p.y * s, v = -p.x * s + p.y * c;
    u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
  }
  Outline o;
  o.found = true;
  o.angle = angle;
  o.width = u1 - u0;
  o.height = v1 - v0;
  const double mu = (u0 + u1) / 2, mv = (v0 + v1) / 2;
  o.cx = mu * c - mv * s;
  o.cy = mu * s + mv * c;
  return o;
}
bool Set(const l_uint32* data, l_int32 wpl, l_int32 x, l_int32 y) {
  return GET_DATA_BIT(data + static_cast<int64_t>(y) * wpl, x) != 0;
}

// Least-squares slope of b over a, refitted once without the points more
// than two pixels off the first line (a dent or a dog-ear).
bool Slope(const std::vector<Point>& ab, double* slope, size_t* used) {
  std::vector<Point> pts = ab;
  for (int round = 0; round < 2; ++round) {
    if (pts.size() < 8) return false;
    double sa = 0, sb = 0, saa = 0, sab = 0;
    for (const Point& p : pts) sa += p.x, sb += p.y, saa += p.x * p.x, sab += p.x * p.y;
    const double n = static_cast<double>(pts.size());
    const double den = n * saa - sa * sa;
    if (den <= 0) return false;
    const double k = (n * sab - sa * sb) / den, c = (sb - k * sa) / n;
    *slope = k;
    *used = pts.size();
    std::vector<Point> kept;
    for (const Point& p : pts)
      if (std::fabs(p.y - (c + k * p.x)) <= 2.0) kept.push_back(p);
    pts.swap(kept);
  }
  return true;
}

// The first set pixel met from one side along a line or column.
int FirstFrom(const l_uint32* data, l_int32 wpl, int fixed, int from, int to, bool along_x) {
  const int step = from < to ? 1 : -1;
  for (int i = from; i != to; i += step)
    if (along_x ? Set(data, wpl, i, fixed) : Set(data, wpl, fixed, i)) return i;
  return -1;
}

// The skew from the four sides of the outline: each side's edge pixels
// over the middle of its length, fitted by a line. Pixel-corner hulls
// give the angle to a pixel over the side's length; the fits to a
// fraction of that.
double RefinedAngle(PIX* mask, const Outline& o) {
  const l_int32 w = pixGetWidth(mask), h = pixGetHeight(mask), wpl = pixGetWpl(mask);
  const l_uint32* data = pixGetData(mask);
  const double c = std::cos(o.angle), s = std::sin(o.angle);
  // Middle of each side, in mask coordinates: top and bottom by columns,
  // left and right by lines.
  const double half_w = o.width / 2 * 0.7, half_h = o.height / 2 * 0.7;
  double sum = 0, weight = 0;
  for (int side = 0; side < 4; ++side) {
    const bool horizontal = side < 2;
    std::vector<Point> ab;
    const double along = horizontal ? half_w : half_h;
    // The side's middle point and its direction.
    const double nx = horizontal ? -s : c, ny = horizontal ? c : s;  // normal (down or right)
    const double sign = (side % 2) ? 1 : -1;                       // top/left first
    const double mx = o.cx + sign * nx * (horizontal ? o.height : o.width) / 2;
    const double my = o.cy + sign * ny * (horizontal ? o.height : o.width) / 2;
    const double dx = horizontal ? c : -s, dy = horizontal ? s : c;  // along the side
    const int n = static_cast<int>(2 * along);
    for (int i = 0; i <= n; ++i) {
      const double t = -along + i;
      const double px = mx + dx * t, py = my + dy * t;
      if (horizontal) {
        const int x = static_cast<int>(std::floor(px));
        if (x < 0 || x >= w) continue;
        const int y = side == 0 ? FirstFrom(data, wpl, x, 0, h, false) : FirstFrom(data, wpl, x, h - 1, -1, false);
        if (y >= 0) ab.push_back({static_cast<double>(x), static_cast<double>(y)});
      } else {
        const int y = static_cast<int>(std::floor(py));
        if (y < 0 || y >= h) continue;
        const int x = side == 2 ? FirstFrom(data, wpl, y, 0, w, true) : FirstFrom(data, wpl, y, w - 1, -1, true);
        if (x >= 0) ab.push_back({static_cast<double>(y), static_cast<double>(x)});
      }
    }
    double slope = 0;
    size_t used = 0;
    if (!Slope(ab, &slope, &used)) continue;
    const double angle = horizontal ? std::atan(slope) : std::atan(-slope);
    if (std::fabs(angle - o.angle) > M_PI / 90) continue;  // not this side after all
    sum += angle * used;
    weight += used;
  }
  return weight > 0 ? sum / weight : o.angle;
}
}  // namespace

Outline OutlineOf(PIX* mask) {
  const std::vector<Point> hull = Hull(EdgeCorners(mask));
  if (hull.size() < 3) return {};
  Outline best;
  double best_area = 1e300;
  for (size_t i = 0; i < hull.size(); ++i) {
    const Point& a = hull[i];
    const Point& b = hull[(i + 1) % hull.size()];
    if (a.x == b.x && a.y == b.y) continue;
    const Outline o = Fit(hull, Fold(std::atan2(b.y - a.y, b.x - a.x)));
    const double area = o.width * o.height;
    // Equal areas (an upright rectangle fits at 0 and 90 degrees) keep the
    // smaller turn.
    if (area < best_area - 1e-6 || (area < best_area + 1e-6 && std::fabs(o.angle) < std::fabs(best.angle))) {
      best_area = area;
      best = o;
    }
  }
  if (!best.found) return best;
  const Outline refined = Fit(hull, RefinedAngle(mask, best));
  return refined;
}
