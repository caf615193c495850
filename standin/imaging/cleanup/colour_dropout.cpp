#include "colour_dropout.h"

#include <algorithm>
#include <cstdlib>

namespace {
constexpr int kHueTolerance = 30;    // degrees either side of the dropped hue
constexpr int kAutoMinChroma = 48;   // what counts as coloured when looking for the form's hue
constexpr int kAutoBins = 36;        // 10 degrees each
constexpr int kNeutralChroma = 16;   // a custom colour below this is a grey
constexpr int kNeutralDistance = 40; // and drops the pixels this close to it
constexpr int kInkLevel = 128;       // darker pixels of the dropped hue are ink (quality method)

struct Target {
  bool any = false;
  bool neutral = false;
  int hue = 0;
  int channel = 0;  // 0 R, 1 G, 2 B: the channel in which the colour is lightest
  int rgb[3] = {0, 0, 0};
};

int LumaOf(int r, int g, int b) { return (299 * r + 587 * g + 114 * b + 500) / 1000; }

int HueDistance(int a, int b) {
  const int d = std::abs(a - b) % 360;
  return std::min(d, 360 - d);
}

int LightestChannel(const int rgb[3]) {
  return static_cast<int>(std::max_element(rgb, rgb + 3) - rgb);
}

// The hue that most coloured pixels of the page share; none when too few
// pixels are coloured to speak of a form.
bool DominantHue(PIX* rgb, int* hue, int rgb_out[3]) {
  long bins[kAutoBins] = {};
  long sums[kAutoBins][3] = {};
  long coloured = 0, seen = 0;
  const l_int32 w = pixGetWidth(rgb), h = pixGetHeight(rgb), wpl = pixGetWpl(rgb);
  const l_uint32* data = pixGetData(rgb);
  for (l_int32 y = 0; y < h; y += 2) {
    const l_uint32* line = data + static_cast<int64_t>(y) * wpl;
    for (l_int32 x = 0; x < w; x += 2, ++seen) {
      l_int32 r, g, b;
      extractRGBValues(line[x], &r, &g, &b);
      int chroma = 0;
      const int hh = HueOf(r, g, b, &chroma);
      if (chroma < kAutoMinChroma) continue;
      const int bin = hh * kAutoBins / 360;
      ++bins[bin], ++coloured;
      sums[bin][0] += r, sums[bin][1] += g, sums[bin][2] += b;
    }
  }
  const int best = static_cast<int>(std::max_element(bins, bins + kAutoBins) - bins);
  if (bins[best] == 0 || bins[best] * 1000 < seen) return false;  // under 0.1 % of the page
  for (int c = 0; c < 3; ++c) rgb_out[c] = static_cast<int>(sums[best][c] / bins[best]);
  int chroma = 0;
  *hue = HueOf(rgb_out[0], rgb_out[1], rgb_out[2], &chroma);
  return true;
}

Target TargetOf(PIX* rgb, const DropRequest& request) {
  static const int kPrimaries[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  Target t;
  switch (request.target) {
    case DropTarget::kRed:
    case DropTarget::kGreen:
    case DropTarget::kBlue:
      std::copy(kPrimaries[static_cast<int>(request.target) - 1], kPrimaries[static_cast<int>(request.target) - 1] + 3,
                t.rgb);
      t.any = true;
      break;
    case DropTarget::kCustom:
      std::copy(request.custom, request.custom + 3, t.rgb);
      t.any = true;
      break;
    case DropTarget::kAuto:
      t.any = DominantHue(rgb, &t.hue, t.rgb);
      break;
    default:
      break;
  }
  if (!t.any) return t;
  int chroma = 0;
  t.hue = HueOf(t.rgb[0], t.rgb[1], t.rgb[2], &chroma);
  t.neutral = chroma < kNeutralChroma;
  t.channel = LightestChannel(t.rgb);
  return t;
}

bool OfTarget(const Target& t, int r, int g, int b, int min_chroma) {
  if (t.neutral)
    return std::abs(r - t.rgb[0]) <= kNeutralDistance && std::abs(g - t.rgb[1]) <= kNeutralDistance &&
           std::abs(b - t.rgb[2]) <= kNeutralDistance;
  int chroma = 0;
  const int hue = HueOf(r, g, b, &chroma);
  return chroma >= min_chroma && HueDistance(hue, t.hue) <= kHueTolerance;
}

uint8_t GreyOf(const Target& t, const DropRequest& request, int min_chroma, int r, int g, int b) {
  if (!t.any) return static_cast<uint8_t>(LumaOf(r, g, b));
  const int rgb[3] = {r, g, b};
  if (request.method == DropMethod::kChannel) return static_cast<uint8_t>(rgb[t.channel]);
  if (!OfTarget(t, r, g, b, min_chroma)) return static_cast<uint8_t>(LumaOf(r, g, b));
  if (request.method == DropMethod::kQuality && rgb[t.channel] < kInkLevel) return static_cast<uint8_t>(rgb[t.channel]);
  return request.paper;
}
}  // namespace

int HueOf(int r, int g, int b, int* chroma) {
  const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
  const int c = hi - lo;
  *chroma = c;
  if (c == 0) return 0;
  int hue;
  if (hi == r)
    hue = 60 * (g - b) / c;
  else if (hi == g)
    hue = 120 + 60 * (b - r) / c;
  else
    hue = 240 + 60 * (r - g) / c;
  return (hue + 360) % 360;
}

PIX* DropColourToGrey(PIX* rgb, const DropRequest& request) {
  if (pixGetDepth(rgb) != 32) return nullptr;
  const Target target = TargetOf(rgb, request);
  const int min_chroma = 8 + 2 * std::clamp(request.threshold, 0, 20);
  const l_int32 w = pixGetWidth(rgb), h = pixGetHeight(rgb);
  PIX* grey = pixCreate(w, h, 8);
  if (!grey) return nullptr;
  const l_int32 swpl = pixGetWpl(rgb), dwpl = pixGetWpl(grey);
  const l_uint32* src = pixGetData(rgb);
  l_uint32* dst = pixGetData(grey);
  for (l_int32 y = 0; y < h; ++y) {
    const l_uint32* in = src + static_cast<int64_t>(y) * swpl;
    l_uint32* out = dst + static_cast<int64_t>(y) * dwpl;
    for (l_int32 x = 0; x < w; ++x) {
      l_int32 r, g, b;
      extractRGBValues(in[x], &r, &g, &b);
      SET_DATA_BYTE(out, x, GreyOf(target, request, min_chroma, r, g, b));
    }
  }
  return grey;
}
