// ColorRegistration: lays the red and the blue channel of a colour page
// over the green one. Each channel's offset against green is measured on
// the middle of the page (the shift of up to four pixels either way whose
// overlay matches best, refined to a fraction of a pixel) and the channel
// is moved back by it. Leptonica translates only by whole pixels, so the
// measure and the move are our own. Other depths are refused.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "imaging_interface.h"
#include "output_image.h"
#include "page_image.h"
#include "runtime/jpg_result.h"

namespace {
constexpr int kReach = 4;

struct Plane {
  uint32_t w, h;
  std::vector<float> v;
  float At(int x, int y) const { return v[static_cast<size_t>(y) * w + static_cast<size_t>(x)]; }
};

Plane Channel(const PageImage& page, int c) {
  Plane p{page.width, page.height, std::vector<float>(static_cast<size_t>(page.width) * page.height)};
  for (uint32_t y = 0; y < page.height; ++y) {
    const BYTE* line = page.Line(y);
    for (uint32_t x = 0; x < page.width; ++x) p.v[static_cast<size_t>(y) * page.width + x] = line[3u * x + c];
  }
  return p;
}

// Mean squared difference of `moving` at (x + dx, y + dy) against `fixed`
// over the middle of the page, every second pixel.
double Difference(const Plane& fixed, const Plane& moving, int dx, int dy) {
  const int w = static_cast<int>(fixed.w), h = static_cast<int>(fixed.h);
  const int x0 = std::max(kReach, w / 4), x1 = std::min(w - kReach, w * 3 / 4);
  const int y0 = std::max(kReach, h / 4), y1 = std::min(h - kReach, h * 3 / 4);
  double sum = 0;
  long n = 0;
  for (int y = y0; y < y1; y += 2)
    for (int x = x0; x < x1; x += 2) {
      const double d = moving.At(x + dx, y + dy) - fixed.At(x, y);
      sum += d * d;
      ++n;
    }
  return n ? sum / n : 0;
}

// A parabola's lowest point through three neighbouring values.
double Vertex(double a, double b, double c) {
  const double den = a - 2 * b + c;
  return den > 0 ? 0.5 * (a - c) / den : 0;
}

struct Offset {
  double dx = 0, dy = 0;
};

Offset Measure(const Plane& green, const Plane& other) {
  double grid[2 * kReach + 1][2 * kReach + 1];
  int bx = 0, by = 0;
  for (int dy = -kReach; dy <= kReach; ++dy)
    for (int dx = -kReach; dx <= kReach; ++dx) {
      grid[dy + kReach][dx + kReach] = Difference(green, other, dx, dy);
      if (grid[dy + kReach][dx + kReach] < grid[by + kReach][bx + kReach]) bx = dx, by = dy;
    }
  Offset o{static_cast<double>(bx), static_cast<double>(by)};
  const int gx = bx + kReach, gy = by + kReach;
  if (gx > 0 && gx < 2 * kReach) o.dx += Vertex(grid[gy][gx - 1], grid[gy][gx], grid[gy][gx + 1]);
  if (gy > 0 && gy < 2 * kReach) o.dy += Vertex(grid[gy - 1][gx], grid[gy][gx], grid[gy + 1][gx]);
  return o;
}

// The channel read at (x + dx, y + dy), bilinear, the edge repeated.
void MoveInto(const Plane& p, Offset o, int c, OutputImage* image) {
  const int w = static_cast<int>(p.w), h = static_cast<int>(p.h);
  for (int y = 0; y < h; ++y) {
    BYTE* line = image->Line(static_cast<uint32_t>(y));
    const double sy = std::clamp(y + o.dy, 0.0, h - 1.0);
    const int y0 = static_cast<int>(sy), y1 = std::min(h - 1, y0 + 1);
    const double fy = sy - y0;
    for (int x = 0; x < w; ++x) {
      const double sx = std::clamp(x + o.dx, 0.0, w - 1.0);
      const int x0 = static_cast<int>(sx), x1 = std::min(w - 1, x0 + 1);
      const double fx = sx - x0;
      const double v = (p.At(x0, y0) * (1 - fx) + p.At(x1, y0) * fx) * (1 - fy) +
                       (p.At(x0, y1) * (1 - fx) + p.At(x1, y1) * fx) * fy;
      line[3 * x + c] = static_cast<BYTE>(std::lround(std::clamp(v, 0.0, 255.0)));
    }
  }
}
}  // namespace

namespace {
long ColorRegistrationBody(void* src, void** dst, NIDATA* ni, long* status) {
  PageImage page;
  const long msg = ReadPage(src, ni, &page, status);
  if (msg != jpg::kMsgOk) return msg;
  if (page.bits != 24) return RefuseDepth(status);
  OutputImage image;
  if (!CopyRegion(page, 0, 0, page.width, page.height, &image)) return OutOfMemory(status);
  // Pages too small to measure on keep their channels.
  if (page.width > 4u * kReach && page.height > 4u * kReach) {
    const Plane green = Channel(page, 1);
    for (int c : {0, 2}) {
      const Plane other = Channel(page, c);
      MoveInto(other, Measure(green, other), c, &image);
    }
  }
  return DeliverImage(std::move(image), dst, ni, status);
}
}  // namespace

extern "C" __attribute__((visibility("default"))) long ColorRegistration(void* src, void** dst, NIDATA* ni, void*,
                                                                         long* status) {
  return GuardMemory(status, [&] { return ColorRegistrationBody(src, dst, ni, status); });
}
