#include "colour_dropout.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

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

int HueDistance(int a, int b) {
  const int d = std::abs(a - b) % 360;
  return std::min(d, 360 - d);
}

int LightestChannel(const int rgb[3]) {
  return static_cast<int>(std::max_element(rgb, rgb + 3) - rgb);
}

// Colours are looked up in a cube of 64 levels a channel.
constexpr int kCubeShift = 2;
constexpr int kCubeSide = 256 >> kCubeShift;
int CubeIndex(int r, int g, int b) {
  return ((r >> kCubeShift) * kCubeSide + (g >> kCubeShift)) * kCubeSide + (b >> kCubeShift);
}
int CubeCentre(int level) { return (level << kCubeShift) | (1 << (kCubeShift - 1)); }

template <class Visit>
void ForSampledPixels(const PageImage& page, Visit visit) {
  for (uint32_t y = 0; y < page.height; y += 2) {
    const BYTE* line = page.Line(y);
    for (uint32_t x = 0; x < page.width; x += 2) visit(line + 3u * x);
  }
}

// The hue that most coloured pixels of the page share; none when too few
// pixels are coloured to speak of a form.
bool DominantHue(const PageImage& rgb, int* hue, int rgb_out[3]) {
  std::vector<uint32_t> cube(static_cast<size_t>(kCubeSide) * kCubeSide * kCubeSide, 0);
  long seen = 0;
  ForSampledPixels(rgb, [&](const BYTE* p) {
    ++cube[CubeIndex(p[0], p[1], p[2])];
    ++seen;
  });
  long bins[kAutoBins] = {};
  double sums[kAutoBins][3] = {};
  for (int i = 0; i < kCubeSide * kCubeSide * kCubeSide; ++i) {
    if (!cube[i]) continue;
    const int r = CubeCentre(i / (kCubeSide * kCubeSide)), g = CubeCentre(i / kCubeSide % kCubeSide),
              b = CubeCentre(i % kCubeSide);
    int chroma = 0;
    const int hh = HueOf(r, g, b, &chroma);
    if (chroma < kAutoMinChroma) continue;
    const int bin = hh * kAutoBins / 360;
    bins[bin] += cube[i];
    sums[bin][0] += double(r) * cube[i], sums[bin][1] += double(g) * cube[i], sums[bin][2] += double(b) * cube[i];
  }
  const int best = static_cast<int>(std::max_element(bins, bins + kAutoBins) - bins);
  if (bins[best] == 0 || bins[best] * 1000 < seen) return false;  // under 0.1 % of the page
  for (int c = 0; c < 3; ++c) rgb_out[c] = static_cast<int>(sums[best][c] / bins[best]);
  int chroma = 0;
  *hue = HueOf(rgb_out[0], rgb_out[1], rgb_out[2], &chroma);
  return true;
}

Target TargetOf(const PageImage& rgb, const DropRequest& request) {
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

// What becomes of a colour: kept as its luma, dropped to the paper, or
// (quality method) kept as the colour's lightest channel.
enum Fate : uint8_t { kKeep, kDrop, kChannelLevel };

std::vector<uint8_t> FateCube(const Target& t, const DropRequest& request, int min_chroma) {
  std::vector<uint8_t> fate(static_cast<size_t>(kCubeSide) * kCubeSide * kCubeSide, kKeep);
  for (int i = 0; i < kCubeSide * kCubeSide * kCubeSide; ++i) {
    const int rgb[3] = {CubeCentre(i / (kCubeSide * kCubeSide)), CubeCentre(i / kCubeSide % kCubeSide),
                        CubeCentre(i % kCubeSide)};
    if (!OfTarget(t, rgb[0], rgb[1], rgb[2], min_chroma)) continue;
    fate[i] = request.method == DropMethod::kQuality && rgb[t.channel] < kInkLevel ? kChannelLevel : kDrop;
  }
  return fate;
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

ColourDropper::ColourDropper(const PageImage& rgb, const DropRequest& request) : request_(request) {
  const Target target = TargetOf(rgb, request);
  any_ = target.any;
  channel_ = target.channel;
  by_channel_ = any_ && request.method == DropMethod::kChannel;
  if (any_ && !by_channel_) fate_ = FateCube(target, request, 8 + 2 * std::clamp(request.threshold, 0, 20));
}

void ColourDropper::Line(const BYTE* rgb, uint32_t width, BYTE* grey) const {
  for (uint32_t x = 0; x < width; ++x, rgb += 3) {
    if (by_channel_) {
      grey[x] = rgb[channel_];
      continue;
    }
    const uint8_t fate = fate_.empty() ? uint8_t{kKeep} : fate_[CubeIndex(rgb[0], rgb[1], rgb[2])];
    if (fate == kDrop)
      grey[x] = request_.paper;
    else if (fate == kChannelLevel)
      grey[x] = rgb[channel_];
    else
      grey[x] = LumaOf(rgb);
  }
}
