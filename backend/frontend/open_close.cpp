// sane_open and sane_close.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "backend_entry.h"
#include "backend_export.h"
#include "backend_state.h"
#include "cancel_thread.h"
#include "deferred_cancel.h"
#include "entry_scope.h"
#include "device/device_features.h"
#include "device/device_identity.h"
#include "device/device_startup.h"
#include "device/driver_version.h"
#include "device/nvram.h"
#include "device/scanner_handle.h"
#include "discovery/device_list.h"
#include "discovery/discovery.h"
#include "loading/close_driver.h"
#include "loading/colour_library_binding.h"
#include "loading/image_library_binding.h"
#include "loading/lld_binding.h"
#include "options/option_table.h"
#include "sanei/sanei_debug.h"
#include "scan/end/job_end.h"
#include "status/status_mapping.h"

namespace {

void FreeDeviceStrings(Kestova_Device* d) {
  for (auto& e : d->color_list) { std::free(e); e = nullptr; }
  for (auto& e : d->source_list) { std::free(e); e = nullptr; }
  for (SANE_String* list : {d->ultrasonic_status_list, d->additional_length_detection_status_list,
                            d->poweroff_status_list, d->powersaving_status_list})
    for (int i = 0; i < 3; ++i) { std::free(list[i]); list[i] = nullptr; }
}

// Releases the handle and everything it owns (not the driver state).
void ReleaseHandle(Kestova_Scanner* s) {
  if (!s) return;
  FreeOptionValues(s);
  std::free(s->pLongPageIndex);
  s->pLongPageIndex = nullptr;
  if (s->hw) {
    FreeDeviceStrings(s->hw);
    std::free(s->hw);
    s->hw = nullptr;
  }
  std::free(s->pLCDItems);
  std::free(s);
}

// The name the open goes by: the given one, or the first listed device.
KsStatus ChooseName(SANE_String_Const devicename, const char** name) {
  if (devicename && devicename[0]) {
    *name = devicename;
    return SANE_STATUS_GOOD;
  }
  DBG(3, "devicename is empty!!\n");
  if (g_NumOfDevices == 0 || !g_pDeviceList || !g_pDeviceList[0]) return SANE_STATUS_INVAL;
  *name = g_pDeviceList[0]->name;
  DBG(3, "Connect first device [ %s ].\n", *name);
  return SANE_STATUS_GOOD;
}

KsStatus LoadLibraries(const char* model) {
  if (!LoadLLD(model)) {
    DBG(1, "Failed to load LLD.\n");
    return SANE_STATUS_INVAL;
  }
  g_pInitStatus->loadLLD_success = 1;
  if (!LoadPictavo()) {
    DBG(1, "Failed to load Pictavo.\n");
    return SANE_STATUS_INVAL;
  }
  g_pInitStatus->loadPV_success = 1;
  g_pInitStatus->loadCM_success = LoadColorMatchLib() ? 1 : 0;
  return SANE_STATUS_GOOD;
}

void SetOpenDefaults(Kestova_Scanner* s) {
  s->pipe = -1;
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 256; ++i) s->gamma_table[t][i] = i;
  Kestova_AdvancedSetting& a = s->adv_setting;
  a.BgSetting = 2;
  a.Gray.GrayQuality = 0;
  a.Gray.Threshold = 230;
  a.CacheMode.Mode = 2;
  a.MultistreamColorType = 0;
  a.MultistreamListMode = 0;
  a.Color.ColorMatch = 1;
  a.BackgroundProcess.BGProcess = 0;
  a.BackgroundProcess.FillColor_Gray = a.BackgroundProcess.FillColor_R = 255;
  a.BackgroundProcess.FillColor_G = a.BackgroundProcess.FillColor_B = 255;
}

// Steps of the open that need the handle; any failure releases it.
KsStatus StartDevice(Kestova_Scanner* s, const DeviceIdentity& id) {
  SetUpImageLibraryLog();
  KsStatus st = StartImageLibrary();
  if (st != SANE_STATUS_GOOD) return st;
  if ((st = StartDriverAndDevice(s, id)) != SANE_STATUS_GOOD) return st;
  if ((st = CheckAbilityValues(s)) != SANE_STATUS_GOOD) return st;
  if (!ReadScannerNVRAM(s, &st)) return st;
  WriteFirstScanDateIfUnset(s);
  SetOpenDefaults(s);
  AddColorModes(s);
  InitStatusLists(s);
  if ((st = ReadOverscanRanges(s)) != SANE_STATUS_GOOD) return st;
  if ((st = AddSourcesAndLongPaper(s)) != SANE_STATUS_GOOD) return st;
  InitDeviceRanges(s);
  return InitSANEOptions(s);
}

KsStatus OpenDevice(SANE_String_Const devicename, SANE_Handle* handle) {
  if (!g_pInitStatus) return SANE_STATUS_INVAL;
  // One handle at a time: a second open would initialise the driver again
  // under the first handle.
  if (g_pCurrentScanner) {
    DBG(1, "a device is already open\n");
    return SANE_STATUS_DEVICE_BUSY;
  }
  if (!g_pDeviceList || !g_pDeviceListEx) {
    DBG(3, "Empty device list.\n");
    UpdateScannerList();
  }
  const char* name = nullptr;
  KsStatus st = ChooseName(devicename, &name);
  if (st != SANE_STATUS_GOOD) return st;
  DeviceIdentity id;
  if ((st = ResolveDeviceIdentity(name, &id)) != SANE_STATUS_GOOD) return st;
  g_nVid = id.network ? id.vid : id.usb_vid;
  g_nPid = id.network ? id.pid : id.usb_pid;
  g_nBusNumber = id.bus;
  g_nDeviceAddress = id.address;
  GetDriverVersion();
  // Steps left in force by an earlier failed open are undone before the
  // libraries are loaded and the driver initialised again.
  CloseDriver();
  if ((st = LoadLibraries(id.model)) != SANE_STATUS_GOOD) return st;

  Kestova_Scanner* s = static_cast<Kestova_Scanner*>(std::calloc(1, sizeof(Kestova_Scanner)));
  Kestova_Device* dev = static_cast<Kestova_Device*>(std::calloc(1, sizeof(Kestova_Device)));
  if (!s || !dev) {
    std::free(s);
    std::free(dev);
    return SANE_STATUS_NO_MEM;
  }
  s->hw = dev;
  std::snprintf(s->szModelName, sizeof s->szModelName, "%s", id.model);
  DBG(3, "szModelName : %s\n", s->szModelName);
  if ((st = StartDevice(s, id)) != SANE_STATUS_GOOD) {
    ReleaseHandle(s);
    return st;
  }
  // Cancels asked for on an earlier handle are none of this one's. Only
  // here, once the open succeeds: a refused open must leave a cancel
  // pending on the open handle to its job end.
  LockEntries();
  ForgetCancels();
  g_pCurrentScanner = s;
  UnlockEntries();
  if (!StartCancelThread()) {
    g_pCurrentScanner = nullptr;
    ReleaseHandle(s);
    return SANE_STATUS_NO_MEM;
  }
  *handle = s;
  return SANE_STATUS_GOOD;
}

}  // namespace

extern "C" KS_EXPORT SANE_Status sane_kestova_ds_open(SANE_String_Const devicename, SANE_Handle* handle) {
  DBG(2, "=>sane_open(), %s\n", devicename ? devicename : "(null)");
  const SANE_Status st = FrontendStatus(handle ? OpenDevice(devicename, handle) : SANE_STATUS_INVAL, false);
  DBG(2, "<=sane_open(), status = %s\n", get_error_string(st));
  return st;
}

extern "C" KS_EXPORT void sane_kestova_ds_close(SANE_Handle handle) {
  EntryScope scope(EntryCall::kClose);
  DBG(2, "=>sane_close()\n");
  Kestova_Scanner* s = static_cast<Kestova_Scanner*>(handle);
  if (s) {
    // Stopped first: it may be waiting for the entry lock. The job ends
    // here in any case; the counters of a handle that goes away need no
    // refresh.
    StopCancelThread();
    scope.Enter(s, false);
    DoEndJob(s);
    FreeScanBuffers(s);
    CloseDriver();
    ReleaseHandle(s);
    if (g_pCurrentScanner == s) g_pCurrentScanner = nullptr;
  }
  DBG(2, "<=sane_close()\n");
}
