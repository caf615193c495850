/*
 * Fills a zeroed handle from a few device numbers and runs the option setup on it, so that option
 * code can be tested without a scanner. The ability record and the gamma tables are written before
 * the setup calls, which are given nothing but the handle. One static status object serves every
 * handle made here, and the strings are freed before the records that point to them.
 */
#include "option_test_handle.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "backend_state.h"
#include "device/device_features.h"
#include "loading/lld_binding.h"
#include "options/option_table.h"
#include "options/string_lists.h"

void SetAllFeatures(int on) {
#define KS_SET_FEATURE(name, bit) g_IMAGE_PROCESS_ENABLE_##name = on;
  KS_FEATURE_FLAGS(KS_SET_FEATURE)
#undef KS_SET_FEATURE
}

Kestova_Scanner* MakeTestHandle(const TestDevice& device) {
  // Static, since the global pointer set next still refers to it after this function has returned.
  static InitStatusStuff flags;
  g_pInitStatus = &flags;
  flags.loadCM_success = 1;
  g_bNewKsApi = 1;
  RestoreStringLists();
  auto* s = static_cast<Kestova_Scanner*>(std::calloc(1, sizeof(Kestova_Scanner)));
  s->hw = static_cast<Kestova_Device*>(std::calloc(1, sizeof(Kestova_Device)));
  DEVICEABILITY_VER200& a = s->newAbility;
  const DWORD base = device.base_res;
  a.BaseRes = device.base_res;
  a.OpticalRes = 600;
  // Lengths are counted in dots of base_res: 8.5 in is 2550 at 300 and 5100 at 600.
  a.FlatbedMaxWidth = 2550 * base / 300;  // 8.5 in
  a.FlatbedMaxLength = 3508 * base / 300;
  a.ADFMaxWidth = 2550 * base / 300;
  a.ADFMaxLength = 4200 * base / 300;  // 14 in
  a.DeviceType = device.device_type;
  a.ScanMethod = device.scan_method;
  a.HalftoneNum = device.halftones;
  a.LineartPixelBound = a.GrayPixelBound = a.ColorPixelBound = 8;
  a.ScannerCapability1 = device.capability1;
  s->newNvmdata200.PadScanCount = device.pad_count;
  s->newNvmdata200.PowerSavingTime = device.power_saving;
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 256; ++i) s->gamma_table[t][i] = i;
  AddColorModes(s);
  InitStatusLists(s);
  ReadOverscanRanges(s);
  AddSourcesAndLongPaper(s);
  InitDeviceRanges(s);
  InitSANEOptions(s);
  return s;
}

void FreeTestHandle(Kestova_Scanner* s) {
  FreeOptionValues(s);
  // The lists lie inside hw, so their strings go before hw itself. Unused entries need no check,
  // as free accepts null.
  for (auto& e : s->hw->color_list) std::free(e);
  for (auto& e : s->hw->source_list) std::free(e);
  for (SANE_String* list : {s->hw->ultrasonic_status_list, s->hw->additional_length_detection_status_list,
                            s->hw->poweroff_status_list, s->hw->powersaving_status_list})
    for (int i = 0; i < 3; ++i) std::free(list[i]);
  std::free(s->pLongPageIndex);
  std::free(s->hw);
  std::free(s);
}
