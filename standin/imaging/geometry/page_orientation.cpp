#include "page_orientation.h"

#include <algorithm>

namespace {
// Leptonica's detection is made for text at 150 to 300 ppi; pages at other
// resolutions are scaled to these.
constexpr int kQuickDpi = 150;
constexpr int kFullDpi = 300;
// Ink: clearly darker than paper.
constexpr int kInkThreshold = 128;
// Leptonica's defaults for the decision (a confidence of 8 and a ratio of
// 2.5 between the two axes) are made for whole pages of text; a
// "Complexity" page also holds pictures, whose parts are taken out first.
constexpr float kMinConfidence = 8.0f;
constexpr float kMinRatio = 2.5f;

PixPtr TextImage(PIX* grey, int dpi, int target_dpi) {
  PixPtr scaled;
  if (dpi > 0 && (dpi < target_dpi * 3 / 4 || dpi > target_dpi * 4 / 3)) {
    const float f = static_cast<float>(target_dpi) / dpi;
    scaled.reset(pixScale(grey, f, f));
    if (!scaled) return nullptr;
    grey = scaled.get();
  }
  return PixPtr(pixThresholdToBinary(grey, kInkThreshold));
}

// Pictures and rules are no text: parts larger than half an inch either way go.
PixPtr WithoutPictures(PIX* text, int dpi) {
  const int limit = std::max(8, dpi / 2);
  return PixPtr(pixSelectBySize(text, limit, limit, 8, L_SELECT_IF_BOTH, L_SELECT_IF_LT, nullptr));
}
}  // namespace

bool OrientationModeOf(BYTE ao_mode, OrientationMode* mode) {
  switch (ao_mode) {
    case 0:
      *mode = OrientationMode::kQuick;
      return true;
    case 1:
      *mode = OrientationMode::kFullText;
      return true;
    case 6:
      *mode = OrientationMode::kComplexity;
      return true;
    default:
      return false;
  }
}

Orientation DetectOrientation(PIX* grey, int dpi, OrientationMode mode) {
  Orientation result;
  const int target = mode == OrientationMode::kQuick ? kQuickDpi : kFullDpi;
  PixPtr text = TextImage(grey, dpi, target);
  if (!text) return result;
  if (mode == OrientationMode::kComplexity) {
    text = WithoutPictures(text.get(), target);
    if (!text) return result;
  }
  l_float32 up = 0, left = 0;
  if (pixOrientDetect(text.get(), &up, &left, 0, 0) != 0) return result;
  l_int32 orient = L_TEXT_ORIENT_UNKNOWN;
  if (makeOrientDecision(up, left, kMinConfidence, kMinRatio, &orient, 0) != 0) return result;
  switch (orient) {
    case L_TEXT_ORIENT_UP:
      result.known = true;
      break;
    case L_TEXT_ORIENT_LEFT:  // the tops of the lines face left
      result.known = true;
      result.clockwise_quarters = 1;
      break;
    case L_TEXT_ORIENT_DOWN:
      result.known = true;
      result.clockwise_quarters = 2;
      break;
    case L_TEXT_ORIENT_RIGHT:
      result.known = true;
      result.clockwise_quarters = 3;
      break;
    default:
      break;
  }
  return result;
}

PixPtr TurnQuarters(PIX* pix, int clockwise_quarters) {
  return PixPtr(pixRotateOrth(pix, ((clockwise_quarters % 4) + 4) % 4));
}
