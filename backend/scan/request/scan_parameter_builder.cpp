/*
 * Turns the handle's options into a complete scan request, with one builder for each driver
 * interface. A builder checks the mode, lets ComputeScanWindow work out the window within the
 * device's limits, fills a zeroed local structure and copies it out at the end, so a refused
 * request leaves the caller's structure untouched. The newer request carries the overscan in its
 * own fields, whereas the flat builder sends it to the driver at once through TuneScanLength.
 */
#include "scan/request/scan_parameter_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "backend_state.h"
#include "loading/lld_binding.h"
#include "options/option_helpers.h"
#include "sanei/sanei_debug.h"
#include "scan/request/scan_parameter_log.h"
#include "scan/worker/scan_state.h"
#include "scan/request/scan_window.h"
#include "start/option_reading.h"

namespace {

// Has to pass before FillNew or FillFlat runs, since both index a three-entry table with the mode
// and do not check it again.
bool ValidMode(int mode, SANE_Status* status) {
  if (mode == KS_THRESHOLDED || mode == KS_GRAYSCALE || mode == KS_TRUECOLOR) return true;
  DBG(1, "Invalid mode. %d\n", mode);
  *status = SANE_STATUS_INVAL;
  return false;
}

bool Reject(SANE_Status* status) {
  DBG(1, "empty scan window\n");
  *status = SANE_STATUS_INVAL;
  return false;
}

bool IsEnabled(const Kestova_Scanner* s, int option) { return StringValueIs(s, option, "Enable"); }
bool Preview(const Kestova_Scanner* s) { return IsOn(s, OPT_PREVIEW); }
bool NoCache(const Kestova_Scanner* s) { return s->adv_setting.CacheMode.Mode == 0; }

// Overscan at the optical resolution; bit 15 marks an extension.
WORD TuneField(double mm, DWORD optical_res) {
  // The mask keeps the line count out of the direction bit. At an optical resolution of 600, 12.7
  // mm is 300 lines and gives 0x812C, while -12.7 mm gives 0x012C.
  const DWORD lines = OverscanLines(mm, optical_res) & 0x7FFF;
  return static_cast<WORD>(lines | (mm > 0 ? 0x8000 : 0));
}

// ---- newer interface ----

struct NewModeFields {
  DWORD scan_mode, jpeg_scan_mode;
  BYTE bits;
  DWORD bytes_per_pixel;
};
// Bilevel is scanned as grey; the backend makes the black and white.
const NewModeFields kNewModes[] = {
    {0x2, 0x6000002, 8, 1},  // KS_THRESHOLDED
    {0x2, 0x6000002, 8, 1},  // KS_GRAYSCALE
    {0x4, 0x5000004, 24, 3},  // KS_TRUECOLOR
};

// The result is in base units, and 0 means that length detection is off, which NewMultifeed relies
// on. The additional length is in inches: a geometry length of 3300 at base 300 with 1 extra inch
// gives (11 + 1) * 300 = 3600. Without an extra, one unit is added so that the limit lies just
// above the window's length.
DWORD NewFeedLength(const Kestova_Scanner* s, DWORD base, DWORD length) {
  if (!LengthDetectionApplies(s)) return 0;
  const double extra = SANE_UNFIX(s->val[OPT_ADDITIONAL_LENGTH_DETECTION_LENGTH].w);
  if (extra == 0) return length + 1;
  return static_cast<DWORD>(std::trunc(base * (GeometryLength(s, base) / base + extra)));
}

// Mode 0 sets 0x20; another mode sets 0x10 together with the 0x8000 selection bit. For the
// ultrasonic check that last bit depends on the device's ability, for length detection it does
// not.
void NewStopBits(const Kestova_Scanner* s, SCANPARAMETER_VER200* p, bool ask_needs_ability) {
  if (!IsOn(s, OPT_STOP_SCANNING_AFTER_MULTIFEED)) return;
  if (s->adv_setting.StopScanMultifeedMode == 0) {
    p->ExtParam0 |= 0x20;
    return;
  }
  p->ExtParam0 |= 0x10;
  if (!ask_needs_ability || (s->newAbility.ShowSelectionsLCD & 0x8000)) p->ShowSelectionsLCD |= 0x8000;
}

void NewCache(const Kestova_Scanner* s, SCANPARAMETER_VER200* p) {
  if (s->source_mode == KS_NORMAL) return;
  const auto& c = s->adv_setting.CacheMode;
  if (c.Mode == 1) {
    p->CacheMode = 1;
    p->CacheSize = c.PageNumber;
  } else if (c.Mode == 2) {
    p->CacheMode = 0;
    // The size is sent in bytes. 4095 << 20 is 0xFFF00000, the largest whole step that fits 32
    // bits; 4096 would not fit, so from there on 0 is sent.
    p->CacheSize = c.MemorySize <= 4095 ? c.MemorySize << 20 : 0;
  }
}

void NewMultifeed(const Kestova_Scanner* s, SCANPARAMETER_VER200* p) {
  if (IsEnabled(s, OPT_ULTRASONIC)) {
    p->UltrasonicSensitivity = s->adv_setting.UltrasonicSensitivity;
    p->ExtParam0 |= 0x8;
    NewStopBits(s, p, true);
  }
  if (IsEnabled(s, OPT_ADDITIONAL_LENGTH_DETECTION) && p->DetectFeedLength != 0) NewStopBits(s, p, false);
}

// Expects a zeroed structure: flag bits are OR-ed in, and fields not written here go to the driver
// as 0.
void FillNew(Kestova_Scanner* s, const ScanWindow& w, int mode, SCANPARAMETER_VER200* p) {
  const bool jpeg = g_bScannerSupportJpegScan != 0;
  const NewModeFields& m = kNewModes[mode];
  p->Version = 200;
  p->Size = 116;
  p->BaseRes = s->newAbility.BaseRes;
  p->Left = w.Left;
  p->Top = w.Top;
  p->Width = w.Width;
  p->Length = w.Length;
  p->PixelNum = w.PixelNum;
  p->LineNum = w.LineNum;
  p->XRes = p->YRes = static_cast<WORD>(w.res);
  // Counts the bytes of an unpacked line, also when JPEG is asked for: 2544 colour pixels make
  // 7632.
  p->BytesPerLine = w.PixelNum * m.bytes_per_pixel;
  p->ScanMode = jpeg ? m.jpeg_scan_mode : m.scan_mode;
  p->BitsPerPixel = m.bits;
  p->Compression = jpeg ? 0x84 : 0;
  p->ScanMethod = ScanMethodOf(s->source_mode);
  p->Highlight = 255;
  p->Threshold = 128;
  p->ColorFilter = DeviceColorFilter(s);
  const bool page_by_page = Preview(s) || (NoCache(s) && s->source_mode != KS_NORMAL) ||
                            IsOn(s, OPT_STOP_EJECT_AFTER_SCAN_LENGTH);
  // A long sheet's page ends where the paper ends: the area's length is only
  // the longest it may be, so the request never fixes it.
  const bool fixed_length = w.from_geometry && !IsOn(s, OPT_LONG_PAPER_SCAN);
  p->CtrlMode = static_cast<WORD>((page_by_page ? 0x1 : 0) | (fixed_length ? 0x2 : 0));
  NewCache(s, p);
  p->DetectFeedLength = NewFeedLength(s, s->newAbility.BaseRes, w.Length);
  // ComputeScanWindow enlarges the window under the same two support flags, so the window and
  // these fields must keep agreeing on which edges are extended.
  if (s->bSupportVertOverScan) {
    p->TuneScanLengthTop = TuneField(w.over_top, s->newAbility.OpticalRes);
    p->TuneScanLengthBottom = TuneField(w.over_bottom, s->newAbility.OpticalRes);
  }
  if (s->bSupportHorzOverScan) {
    p->TuneScanLengthLeft = TuneField(w.over_left, s->newAbility.OpticalRes);
    p->TuneScanLengthRight = TuneField(w.over_right, s->newAbility.OpticalRes);
  }
  // Must follow the assignment of DetectFeedLength, which it reads to decide on the stop bits.
  NewMultifeed(s, p);
  if (IsOn(s, OPT_EJECT_PAPER_OPPOSITE_SIDE)) p->ExtParam0 |= 0x1;
  if (IsOn(s, OPT_LONG_PAPER_SCAN)) p->ExtParam0 |= 0x400;
  if (IsOn(s, OPT_STOP_EJECT_AFTER_SCAN_LENGTH)) p->ExtParam0 |= 0x8000;
}

// ---- flat interface ----

constexpr DWORD kFlatBase = 300;
constexpr DWORD kFlatFloor = 150;

struct FlatModeFields {
  BYTE scan_mode, bits, jpeg_scan_mode, jpeg_bits;
};
// Indexed by the mode. The JPEG columns of the bilevel entry equal the grey ones, because JPEG has
// no 1-bit pixels.
const FlatModeFields kFlatModes[] = {
    {0x00, 1, 0x0B, 8},   // KS_THRESHOLDED: the device scans bilevel
    {0x02, 8, 0x0B, 8},   // KS_GRAYSCALE
    {0x04, 24, 0x08, 24},  // KS_TRUECOLOR
};

// Units of 1/1200 inch; a length beyond the word saturates rather than
// wrapping to a short page that would stop every scan as a multi-feed.
WORD FlatPaperLength(const Kestova_Scanner* s) {
  if (!LengthDetectionApplies(s)) return 0;
  const double extra = SANE_UNFIX(s->val[OPT_ADDITIONAL_LENGTH_DETECTION_LENGTH].w);
  const double inches = GeometryLength(s, kFlatBase) / kFlatBase;
  // For 11 inches this gives 13201 without an extra and 13800 with half an inch. An area of 60
  // inches would give 72001 and is held at 65535.
  const double length = extra != 0 ? std::trunc((inches + extra) * 1200) : std::trunc(inches * 1200) + 1;
  return static_cast<WORD>(std::clamp(length, 0.0, 65535.0));
}

// Exactly one of 0x8 and 0x400 goes with an active detection, and neither is set when both
// detections are off. Ultrasonic detection with stopping gives 0x18.
WORD FlatMultifeed(const Kestova_Scanner* s, WORD paper_length) {
  const WORD stop_or_continue = IsOn(s, OPT_STOP_SCANNING_AFTER_MULTIFEED) ? 0x8 : 0x400;
  WORD bits = 0;
  if (IsEnabled(s, OPT_ULTRASONIC)) bits |= 0x10 | stop_or_continue;
  if (IsEnabled(s, OPT_ADDITIONAL_LENGTH_DETECTION) && paper_length != 0) bits |= stop_or_continue;
  return bits;
}

void FillFlat(Kestova_Scanner* s, const ScanWindow& w, int mode, SCANPARAMETER* p) {
  const bool jpeg = g_bScannerSupportJpegScan != 0;
  const FlatModeFields& m = kFlatModes[mode];
  p->Left = static_cast<WORD>(w.Left);
  p->Top = static_cast<WORD>(w.Top);
  p->Width = static_cast<WORD>(w.Width);
  p->Length = static_cast<WORD>(w.Length);
  p->PixelNum = static_cast<WORD>(w.PixelNum);
  p->LineNum = static_cast<WORD>(w.LineNum);
  // The plain fields keep the low 16 bits and these take the rest: 70000 lines are sent as 4464
  // here below and 1 in the high word.
  p->HiWordLength = static_cast<WORD>(w.Length >> 16);
  p->HiWordLineNum = static_cast<WORD>(w.LineNum >> 16);
  p->ScanMode = jpeg ? m.jpeg_scan_mode : m.scan_mode;
  p->BitsPerPixel = jpeg ? m.jpeg_bits : m.bits;
  p->ScanMethod = static_cast<BYTE>(ScanMethodOf(s->source_mode));
  p->HTPatternNo = 1;
  p->Highlight = 255;
  p->ColorFilter = DeviceColorFilter(s);
  p->wPaperLength = FlatPaperLength(s);
  WORD ext = 0x9000;
  if (jpeg && g_IMAGE_PROCESS_ENABLE_CROP_DESKEW && !IsOn(s, OPT_AUTO_CROP_DESKEW)) ext |= 0x0001;
  if (Preview(s)) ext |= 0x4000;
  // Needs wPaperLength to be set already, as 0 there switches the length check off.
  p->ExtScanParam = ext | FlatMultifeed(s, p->wPaperLength);
  p->RExposure = p->GExposure = p->BExposure = 100;
  p->XRes = p->YRes = static_cast<WORD>(w.res);
  const bool single = Preview(s) || NoCache(s);
  // A duplex sheet yields two pages, so a single-sheet job asks for 2 there and for 1 otherwise. A
  // batch job sends 0 and sets EnableBatchScan instead.
  p->byTotalpages = single ? (s->source_mode == KS_ADF_DUPLEX ? 2 : 1) : 0;
  p->CompressionArgument = jpeg ? 0x80 : 0;
  p->EnableBatchScan = single ? 0 : 1;
}

// Tells the flat driver the overscan of each supported edge: direction 1
// extends, 0 shortens.
void TuneFlatEdges(const Kestova_Scanner* s, const ScanWindow& w) {
  if (!TuneScanLength) return;
  struct Edge {
    double mm;
    BYTE portion;
  };
  auto send = [&](const Edge& e) {
    const WORD lines = static_cast<WORD>(OverscanLines(e.mm, s->ability_ex.OpticalRes));
    const WORD direction = e.mm < 0 ? 0 : 1;
    DBG(3, "TuneScanLength(%u, %u, %u)\n", direction, lines, e.portion);
    TuneScanLength(direction, lines, e.portion);
  };
  // A supported edge is sent even when its overscan is 0, as direction 1 with 0 lines.
  if (s->bSupportVertOverScan)
    for (const Edge& e : {Edge{w.over_top, 1}, Edge{w.over_bottom, 0}}) send(e);
  if (s->bSupportHorzOverScan)
    for (const Edge& e : {Edge{w.over_left, 2}, Edge{w.over_right, 3}}) send(e);
}

}  // namespace

int BuildNewScanParameter(Kestova_Scanner* s, SCANPARAMETER_VER200* param, int mode, SANE_Status* status) {
  if (!ValidMode(mode, status)) return 0;
  const DEVICEABILITY_VER200& a = s->newAbility;
  const WindowLimits limits{a.BaseRes, a.MinimumRes, a.FlatbedMaxWidth, a.FlatbedMaxLength, a.ADFMaxWidth,
                            a.ADFMaxLength};
  // The base comes from the device's ability record and later serves as a divisor, in
  // NewFeedLength among others, so zero is refused before the window is computed. The flat builder
  // uses a constant base.
  if (limits.base == 0) return Reject(status);
  const ScanWindow w = ComputeScanWindow(s, limits);
  if (!w.PixelNum || !w.LineNum || !w.Width || !w.Length) return Reject(status);
  SCANPARAMETER_VER200 p{};
  FillNew(s, w, mode, &p);
  LogNewScanParameter(p);
  *param = p;
  *status = SANE_STATUS_GOOD;
  return 1;
}

int BuildScanParameter(Kestova_Scanner* s, SCANPARAMETER* param, int mode, SANE_Status* status) {
  if (!ValidMode(mode, status)) return 0;
  const SCANNERABILITYEX& a = s->ability_ex;
  const WindowLimits limits{kFlatBase, kFlatFloor, a.FlatbedMaxWidth, a.FlatbedMaxLength, a.ADFMaxWidth,
                            a.ADFMaxLength};
  const ScanWindow w = ComputeScanWindow(s, limits);
  SCANPARAMETER p{};
  FillFlat(s, w, mode, &p);
  // Comes before TuneFlatEdges, so that a refused window sends no overscan to the driver.
  if (!p.PixelNum || !p.LineNum || !p.Width || !p.Length) return Reject(status);
  TuneFlatEdges(s, w);
  LogFlatScanParameter(p);
  *param = p;
  *status = SANE_STATUS_GOOD;
  return 1;
}
