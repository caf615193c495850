#include "scan/request/scan_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "device/nvram.h"
#include "options/option_helpers.h"
#include "start/option_reading.h"

namespace {

constexpr DWORD kMaxDeviceRes = 600;

DWORD Resolution(const Kestova_Scanner* s, DWORD floor_res) {
  const DWORD requested = static_cast<DWORD>(std::max(s->val[OPT_RESOLUTION].w, 0));
  const DWORD res = std::max(requested, floor_res);
  if (IsOn(s, OPT_DESCREEN)) return res < 300 ? 300 : 600;
  return std::min(res, kMaxDeviceRes);
}

// The device's pixel boundary, widened when descreening scans finer than
// asked: the page is reduced to the asked resolution afterwards, and when
// that reduction is by a whole factor the pixel count is rounded to that
// many boundaries, so that the reduced page is as wide as one scanned at
// the asked resolution (not a few pixels wider from rounding at the finer
// one).
int64_t PixelBoundary(Kestova_Scanner* s, DWORD res) {
  const int64_t bound = get_pixel_boundary(s);
  const int64_t asked = s->val[OPT_RESOLUTION].w;
  if (!IsOn(s, OPT_DESCREEN) || asked <= 0 || res <= asked || res % asked != 0) return bound;
  return bound * (res / asked);
}

struct Area {
  double left, top, right, bottom;  // millimetres
};

bool WholeRange(const Kestova_Scanner* s) { return IsOn(s, OPT_AUTO_CROP_DESKEW) || s->adv_setting.MergeTwoSides; }

Area AreaOf(const Kestova_Scanner* s) {
  if (WholeRange(s))
    return {FixedMillimetres(s->hw->x_range.min), FixedMillimetres(s->hw->y_range.min),
            FixedMillimetres(s->hw->x_range.max), FixedMillimetres(s->hw->y_range.max)};
  return {FixedMillimetres(s->val[OPT_TL_X].w), FixedMillimetres(s->val[OPT_TL_Y].w),
          FixedMillimetres(s->val[OPT_BR_X].w), FixedMillimetres(s->val[OPT_BR_Y].w)};
}

// Base units back to millimetres, through the fixed-point form the options use.
double UnitsToMillimetres(DWORD units, DWORD base) {
  return FixedMillimetres(SANE_FIX(static_cast<double>(units) * 25.4 / base));
}

// With the source "Automatic" the window is clipped to the smaller of the
// two paths the device may take.
void ClipAutomatic(const Kestova_Scanner* s, const WindowLimits& l, Area* a) {
  const int64_t width = MillimetresToDots(a->right - a->left, l.base);
  const int64_t height = MillimetresToDots(a->bottom - a->top, l.base);
  const bool flatbed = s->source_mode == KS_NORMAL;
  const DWORD own_w = flatbed ? l.flatbed_width : l.adf_width, other_w = flatbed ? l.adf_width : l.flatbed_width;
  const DWORD own_l = flatbed ? l.flatbed_length : l.adf_length, other_l = flatbed ? l.adf_length : l.flatbed_length;
  if (own_w < other_w && own_w < width) {
    a->right = UnitsToMillimetres(own_w, l.base);
    a->left = 0;
  }
  const bool clip_length = own_l < other_l || (flatbed && IsOn(s, OPT_LONG_PAPER_SCAN));
  if (clip_length && own_l < height) {
    a->bottom = UnitsToMillimetres(own_l, l.base);
    a->top = 0;
  }
}

DWORD UnitsOf(int64_t pixels, DWORD base, DWORD res) {
  return static_cast<DWORD>(std::max<int64_t>(int64_t{base} * pixels / res, 0));
}

// Rounding the window to whole pixels can push its far edge a unit or two
// past the area when the user's window ends at the area's edge (the start
// is truncated at the base unit, the size at the resolution). Such a window
// is moved back inside by that overshoot; a window that lies outside the
// area by more than rounding is left for the device to refuse.
DWORD StartInsideArea(DWORD start, DWORD size, DWORD area, DWORD base, DWORD res) {
  const uint64_t end = uint64_t{start} + size;
  if (end <= area) return start;
  const uint64_t overshoot = end - area;
  const uint64_t rounding = (uint64_t{base} + res - 1) / res + 1;
  if (overshoot > rounding) return start;
  return start > overshoot ? static_cast<DWORD>(start - overshoot) : 0;
}

void AddOverscan(const Kestova_Scanner* s, DWORD res, ScanWindow* w, int64_t* right, int64_t* bottom) {
  if (!WantsOverscan(s)) return;
  if (s->bSupportVertOverScan) {
    w->over_top = FixedMillimetres(s->hw->overscan_top_range.max);
    w->over_bottom = FixedMillimetres(s->hw->overscan_bottom_range.max);
    *bottom += MillimetresToDots(w->over_top, res) + MillimetresToDots(w->over_bottom, res);
  }
  if (s->bSupportHorzOverScan) {
    w->over_left = FixedMillimetres(s->hw->overscan_left_range.max);
    w->over_right = FixedMillimetres(s->hw->overscan_right_range.max);
    *right += MillimetresToDots(w->over_left, res) + MillimetresToDots(w->over_right, res);
  }
}

}  // namespace

double FixedMillimetres(SANE_Word value) { return std::round(SANE_UNFIX(value) * 1000.0) / 1000.0; }

int64_t MillimetresToDots(double mm, DWORD res) { return static_cast<int64_t>(std::trunc(res * mm / 25.4)); }

bool WantsOverscan(const Kestova_Scanner* s) {
  return (IsOn(s, OPT_AUTO_CROP_DESKEW) && s->source_mode != KS_NORMAL) || s->adv_setting.MergeTwoSides;
}

DWORD OverscanLines(double mm, DWORD optical_res) {
  return static_cast<DWORD>(std::trunc(std::fabs(mm) / 25.4 * optical_res));
}

bool LengthDetectionApplies(const Kestova_Scanner* s) {
  return s->source_mode != KS_NORMAL && !IsOn(s, OPT_AUTO_CROP_DESKEW) && !s->adv_setting.MergeTwoSides &&
         !StringValueIs(s, OPT_ADDITIONAL_LENGTH_DETECTION, "Disable");
}

double GeometryLength(const Kestova_Scanner* s, DWORD base) {
  const double mm = FixedMillimetres(s->val[OPT_BR_Y].w) - FixedMillimetres(s->val[OPT_TL_Y].w);
  return static_cast<double>(MillimetresToDots(mm, base));
}

namespace {
// The single channel the grey or black-and-white output is taken from: 1 to 3, 0 none.
BYTE ChannelDropout(const Kestova_Scanner* s) {
  const Kestova_AdvancedSetting& a = s->adv_setting;
  for (BYTE filter = 1; filter <= 3; ++filter)
    if ((a.Gray.ColorDropOut == filter && !a.Gray.AdvanceDrop) || (a.BW.ColorDropOut == filter && !a.BW.AdvanceDrop))
      return filter;
  return 0;
}
}  // namespace

bool ChannelDropoutAfterCrop(const Kestova_Scanner* s) { return WholeRange(s) && ChannelDropout(s) != 0; }

BYTE DeviceColorFilter(const Kestova_Scanner* s) { return ChannelDropoutAfterCrop(s) ? 0 : ChannelDropout(s); }

WORD ScanMethodOf(int source_mode) {
  static const WORD kMethod[] = {
      0,  // KS_NORMAL: flatbed
      2,  // KS_TRANSPARENT
      1,  // KS_ADF: feeder front
      5,  // KS_ADF_REAR
      4,  // KS_ADF_DUPLEX
      0,  // KS_AUTOMATIC (resolved before a job)
      4,  // KS_MERGE_TWO_SIDES
  };
  return source_mode >= 0 && source_mode < 7 ? kMethod[source_mode] : 0;
}

ScanWindow ComputeScanWindow(Kestova_Scanner* s, const WindowLimits& l) {
  ScanWindow w{};
  w.res = Resolution(s, l.floor_res);
  if (w.res == 0) return w;  // an empty window, refused by the builders
  w.from_geometry = !WholeRange(s);
  Area a = AreaOf(s);
  if (StringValueIs(s, OPT_SOURCE, "Automatic")) ClipAutomatic(s, l, &a);
  const int64_t left = MillimetresToDots(a.left, w.res), top = MillimetresToDots(a.top, w.res);
  int64_t right = MillimetresToDots(a.right, w.res), bottom = MillimetresToDots(a.bottom, w.res);
  const DWORD plain_width = UnitsOf(right - left, l.base, w.res);
  const DWORD plain_length = UnitsOf(bottom - top, l.base, w.res);
  AddOverscan(s, w.res, &w, &right, &bottom);
  const int64_t bound = PixelBoundary(s, w.res);
  const int64_t pixels = std::max<int64_t>(right - left, 0);
  w.PixelNum = bound > 0 ? static_cast<DWORD>(pixels / bound * bound) : 0;
  w.LineNum = static_cast<DWORD>(std::max<int64_t>(bottom - top, 0));
  w.Width = UnitsOf(right - left, l.base, w.res);
  w.Length = static_cast<DWORD>(uint64_t{w.LineNum} * l.base / w.res);
  w.Left = static_cast<DWORD>(std::max<int64_t>(MillimetresToDots(a.left, l.base), 0));
  w.Top = static_cast<DWORD>(std::max<int64_t>(MillimetresToDots(a.top, l.base), 0));
  const bool flatbed = s->source_mode == KS_NORMAL;
  const DWORD max_w = flatbed ? l.flatbed_width : l.adf_width;
  const DWORD max_l = flatbed ? l.flatbed_length : l.adf_length;
  w.Left = StartInsideArea(w.Left, plain_width, max_w, l.base, w.res);
  w.Top = StartInsideArea(w.Top, plain_length, max_l, l.base, w.res);
  if (s->bCenterAlignment) {
    w.Left = (max_w > plain_width ? max_w - plain_width : plain_width - max_w) / 2;
  }
  return w;
}
