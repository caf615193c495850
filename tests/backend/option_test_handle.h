// A handle built the way sane_open builds it, from a made-up device record
// of the newer interface, for tests of the option logic without a driver.
#ifndef KS_OPTION_TEST_HANDLE_H
#define KS_OPTION_TEST_HANDLE_H

#include "device/scanner_handle.h"

struct TestDevice {
  DWORD device_type = 0x4 | 0x40 | 0x80;  // duplex feeder and a flatbed
  DWORD scan_method = 0x10 | 0x20 | 0x40;
  BYTE halftones = 8;
  DWORD capability1 = 0x10 | 0x20 | 0x40;  // calibration, power saving, power off
  DWORD pad_count = 1234;
  WORD power_saving = 30;
  // Dots an inch of the ability record's lengths; the device's areas are
  // the same inches whatever it is.
  WORD base_res = 300;
};

// Sets every image-library feature flag to `on`.
void SetAllFeatures(int on);
Kestova_Scanner* MakeTestHandle(const TestDevice& device = TestDevice());
void FreeTestHandle(Kestova_Scanner* s);

#endif
