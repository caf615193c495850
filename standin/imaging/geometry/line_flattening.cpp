/*
 * Straightens the bent text lines of a spread by moving whole columns. ColumnShifts cuts each half
 * into strips, TrackHalf matches the row profile of each strip with enough ink to the first such
 * strip of its half, and the strip shifts are interpolated to one value per column. RemapColumns
 * resamples an image with these values, so it needs a vector exactly as long as the image is wide.
 */
#include "line_flattening.h"

#include <algorithm>
#include <cmath>

namespace {
// A strip holds text when at least this share of its pixels is ink.
constexpr double kLeastInk = 0.004;

std::vector<double> RowInk(PIX* text, int x0, int x1) {
  const l_int32 h = pixGetHeight(text), wpl = pixGetWpl(text);
  const l_uint32* data = pixGetData(text);
  std::vector<double> rows(static_cast<size_t>(h), 0);
  for (l_int32 y = 0; y < h; ++y) {
    const l_uint32* line = data + static_cast<int64_t>(y) * wpl;
    int n = 0;
    for (int x = x0; x < x1; ++x) n += GET_DATA_BIT(line, x);
    rows[static_cast<size_t>(y)] = n;
  }
  return rows;
}

// The shift d within [lo, hi] that best lays `near` over `far`
// (near[y + d] ~ far[y]), to a fraction of a line by a parabola through
// the best three.
double BestShift(const std::vector<double>& far, const std::vector<double>& near, int lo, int hi) {
  const int h = static_cast<int>(far.size());
  std::vector<double> score;
  for (int d = lo; d <= hi; ++d) {
    double s = 0;
    // Both y and y + d must stay in [0, h): with h = 100, d = 3 runs y over 0..96 and d = -3 over
    // 3..99.
    for (int y = std::max(0, -d); y < std::min(h, h - d); ++y)
      s += far[static_cast<size_t>(y)] * near[static_cast<size_t>(y + d)];
    score.push_back(s);
  }
  const size_t i = static_cast<size_t>(std::max_element(score.begin(), score.end()) - score.begin());
  double frac = 0;
  if (i > 0 && i + 1 < score.size()) {
    const double a = score[i - 1], b = score[i], c = score[i + 1];
    const double den = a - 2 * b + c;
    // Scores 4, 10, 8 give den = -8 and frac = 0.25, toward the higher neighbour. A peak at either
    // end of the range lacks a neighbour and stays whole, and a flat top (den = 0) is not divided.
    if (den < 0) frac = 0.5 * (a - c) / den;
  }
  return lo + static_cast<double>(i) + frac;
}

// Shifts of the strips of one half, from its outer end toward the spine.
void TrackHalf(PIX* text, const std::vector<int>& starts, int strip, int dpi, std::vector<double>* shift,
               std::vector<bool>* known) {
  const int h = pixGetHeight(text);
  const int step = std::max(2, dpi / 30), reach = std::max(4, dpi / 3);
  std::vector<double> reference;
  double last = 0;
  for (size_t k = 0; k < starts.size(); ++k) {
    const std::vector<double> rows = RowInk(text, starts[k], starts[k] + strip);
    double ink = 0;
    for (double v : rows) ink += v;
    if (ink < kLeastInk * strip * h) continue;
    if (reference.empty()) {
      reference = rows;
      (*shift)[k] = 0;
      (*known)[k] = true;
      continue;
    }
    // The window follows the last measured shift, which keeps a strip from matching a neighbouring
    // text line: at 300 dpi step is 10 and reach 100, so last = 12.4 searches 2 to 23. Strips
    // skipped for little ink leave last as it was.
    const int lo = std::max(-reach, static_cast<int>(std::floor(last)) - step);
    const int hi = std::min(reach, static_cast<int>(std::ceil(last)) + step);
    last = BestShift(reference, rows, lo, hi);
    (*shift)[k] = last;
    (*known)[k] = true;
  }
}
}  // namespace

std::vector<double> ColumnShifts(PIX* text, int dpi) {
  const int w = pixGetWidth(text);
  const int strip = std::max(8, dpi / 10);
  if (w < 4 * strip) return {};
  // Strips from each outer edge toward the middle, where the spine lies.
  std::vector<int> left, right;
  for (int x = 0; x + strip <= w / 2; x += strip) left.push_back(x);
  for (int x = w - strip; x >= w / 2; x -= strip) right.push_back(x);
  std::vector<double> ls(left.size(), 0), rs(right.size(), 0);
  std::vector<bool> lk(left.size(), false), rk(right.size(), false);
  TrackHalf(text, left, strip, dpi, &ls, &lk);
  TrackHalf(text, right, strip, dpi, &rs, &rk);
  // Strip centres and shifts in column order; strips without text take
  // the shift of the nearest strip with text on the spine's side beyond.
  std::vector<std::pair<double, double>> points;
  const auto add = [&](const std::vector<int>& starts, const std::vector<double>& s, const std::vector<bool>& k) {
    double carried = 0;
    bool any = false;
    for (size_t i = 0; i < starts.size(); ++i) {
      // Going inward from the outer edge, a strip without text repeats the last known shift, and
      // strips before the first text add no point: unknown, 0, 2, unknown, 5 yields 0, 2, 2, 5.
      if (k[i]) carried = s[i], any = true;
      if (any) points.push_back({starts[i] + strip / 2.0, carried});
    }
    return any;
  };
  const bool left_text = add(left, ls, lk), right_text = add(right, rs, rk);
  if (!left_text && !right_text) return {};
  // The right half was added from its edge inward, thus in descending order, while the walk below
  // needs ascending centres.
  std::sort(points.begin(), points.end());
  std::vector<double> shifts(static_cast<size_t>(w), 0);
  size_t j = 0;
  for (int x = 0; x < w; ++x) {
    while (j + 1 < points.size() && points[j + 1].first <= x) ++j;
    if (x <= points.front().first) {
      shifts[static_cast<size_t>(x)] = points.front().second;
    } else if (j + 1 >= points.size()) {
      shifts[static_cast<size_t>(x)] = points.back().second;
    } else {
      // Centres 15 and 45 with shifts 0 and 3 give column 25 t = 1/3 and a shift of 1.
      const double t = (x - points[j].first) / (points[j + 1].first - points[j].first);
      shifts[static_cast<size_t>(x)] = points[j].second * (1 - t) + points[j + 1].second * t;
    }
  }
  return shifts;
}

PixPtr RemapColumns(PIX* pix, const std::vector<double>& shifts) {
  const l_int32 w = pixGetWidth(pix), h = pixGetHeight(pix), d = pixGetDepth(pix);
  PixPtr out(pixCreateTemplate(pix));
  // An empty result of ColumnShifts passed on unchecked ends here as null.
  if (!out || static_cast<l_int32>(shifts.size()) != w) return nullptr;
  const l_int32 wpl = pixGetWpl(pix);
  const l_uint32* src = pixGetData(pix);
  l_uint32* dst = pixGetData(out.get());
  for (l_int32 x = 0; x < w; ++x) {
    const double s = shifts[static_cast<size_t>(x)];
    for (l_int32 y = 0; y < h; ++y) {
      const double sy = std::clamp(y + s, 0.0, static_cast<double>(h - 1));
      const l_int32 y0 = static_cast<l_int32>(sy), y1 = std::min(h - 1, y0 + 1);
      const double f = sy - y0;
      const l_uint32* a = src + static_cast<int64_t>(y0) * wpl;
      const l_uint32* b = src + static_cast<int64_t>(y1) * wpl;
      l_uint32* o = dst + static_cast<int64_t>(y) * wpl;
      if (d == 1) {
        // The template starts cleared, so only ink is written; a single bit cannot be blended, so
        // the nearer line decides.
        if (GET_DATA_BIT(f < 0.5 ? a : b, x)) SET_DATA_BIT(o, x);
      } else if (d == 8) {
        SET_DATA_BYTE(o, x, static_cast<l_int32>(std::lround(GET_DATA_BYTE(a, x) * (1 - f) + GET_DATA_BYTE(b, x) * f)));
      } else {
        l_int32 r0, g0, b0, r1, g1, b1;
        extractRGBValues(a[x], &r0, &g0, &b0);
        extractRGBValues(b[x], &r1, &g1, &b1);
        composeRGBPixel(static_cast<l_int32>(std::lround(r0 * (1 - f) + r1 * f)),
                        static_cast<l_int32>(std::lround(g0 * (1 - f) + g1 * f)),
                        static_cast<l_int32>(std::lround(b0 * (1 - f) + b1 * f)), &o[x]);
      }
    }
  }
  return out;
}
