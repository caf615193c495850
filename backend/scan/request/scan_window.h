// The scan window both request builders share: resolution, area, overscan
// and the pixel and base-unit sizes of the request.
#ifndef KS_SCAN_WINDOW_H
#define KS_SCAN_WINDOW_H

#include "device/scanner_handle.h"

// What the interface in use says about the device.
struct WindowLimits {
  DWORD base;       // unit of Left, Top, Width and Length, dpi
  DWORD floor_res;  // lowest resolution the device scans
  DWORD flatbed_width, flatbed_length, adf_width, adf_length;  // base units
};

struct ScanWindow {
  DWORD res;
  bool from_geometry;  // the area came from the four geometry options
  // Overscan per edge in millimetres; all 0 when this job has none.
  double over_top, over_bottom, over_left, over_right;
  DWORD Left, Top, Width, Length, PixelNum, LineNum;
};

// Millimetres of a SANE fixed value, rounded to three decimals.
double FixedMillimetres(SANE_Word value);
// Pixels at `res` of a millimetre length, truncated.
int64_t MillimetresToDots(double mm, DWORD res);

ScanWindow ComputeScanWindow(Kestova_Scanner* s, const WindowLimits& limits);

// Whether the job asks the device for extra length around the page.
bool WantsOverscan(const Kestova_Scanner* s);
// Lines of an overscan at the optical resolution, magnitude only.
DWORD OverscanLines(double mm, DWORD optical_res);
// The extra-length multi-feed detection applies to this job.
bool LengthDetectionApplies(const Kestova_Scanner* s);
// The page length of the geometry options in base units.
double GeometryLength(const Kestova_Scanner* s, DWORD base);
// Whether a dropout of one colour channel waits until the page is cropped:
// the crop tells the sheet from the backing by all three channels (in the
// red channel alone cream paper reads as a light-grey backing), so such a
// job is scanned in colour and the channel taken in the output conversion.
bool ChannelDropoutAfterCrop(const Kestova_Scanner* s);
// The colour dropout the device applies: 1 to 3, 0 none (also when the
// dropout waits for the crop).
BYTE DeviceColorFilter(const Kestova_Scanner* s);
// The request's scan method of the job's source.
WORD ScanMethodOf(int source_mode);

#endif
