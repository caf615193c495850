/*
 * Starts the image library and the scanner driver for an open and fills the handle with the
 * device's ability records. StartDriverAndDevice takes one of two routes by g_bNewKsApi; both
 * start the driver, then the device, then read its abilities. Each start that succeeds is noted in
 * g_pInitStatus, which must exist beforehand, so that closing undoes just what was done. An entry
 * point that is not bound is skipped rather than treated as an error. CheckAbilityValues is
 * meaningful only after the ability records have been copied.
 */
#include "device_startup.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backend_state.h"
#include "image_dump_request.h"
#include "log_trust.h"
#include "record_dumps.h"
#include "ks_build_settings.h"
#include "ks_status.h"
#include "loading/image_library_binding.h"
#include "discovery/network_target.h"
#include "discovery/tlk_info.h"
#include "loading/lld_binding.h"
#include "sanei/sanei_debug.h"
#include "status/status_mapping.h"
#include "user_lock_folder.h"

namespace {

// The member pointer lets one loop fill every flag of HW_Ability; a new flag needs only a new row
// in the table below.
struct HwBit {
  int HW_Ability::*field;
  int bit;
  const char* name;
};
const HwBit kHwBits[] = {
    {&HW_Ability::AutoColor, 2, "AutoColor"},
    {&HW_Ability::AutoColor_TwoSidesDiff, 3, "AutoColor_TwoSidesDiff"},
    {&HW_Ability::AutoColor_NonColor_Gray, 4, "AutoColor_NonColor_Gray"},
    {&HW_Ability::AutoColor_NonColor_BW, 5, "AutoColor_NonColor_BW"},
    {&HW_Ability::RemoveBackground, 10, "RemoveBackground"},
    {&HW_Ability::RemoveBackground_TwoSidesDiff, 11, "RemoveBackground_TwoSidesDiff"},
    {&HW_Ability::BlankPageDetection, 12, "BlankPageDetection"},
    {&HW_Ability::BlankPageDetection_TwoSidesDiff, 13, "BlankPageDetection_TwoSidesDiff"},
    {&HW_Ability::Horz_Magnification_Correction, 14, "Horz_Magnification_Correction"},
    {&HW_Ability::Horz_Magnification_Correction_TwoSidesDiff, 15, "Horz_Magnification_Correction_TwoSidesDiff"},
    {&HW_Ability::Vert_Magnification_Correction, 16, "Vert_Magnification_Correction"},
    {&HW_Ability::Vert_Magnification_Correction_TwoSidesDiff, 17, "Vert_Magnification_Correction_TwoSidesDiff"},
    {&HW_Ability::Watermark, 18, "Watermark"},
    {&HW_Ability::Watermark_TwoSidesDiff, 19, "Watermark_TwoSidesDiff"},
    {&HW_Ability::ImageMode, 20, "ImageMode"},
    {&HW_Ability::ImageMode_TwoSidesDiff, 21, "ImageMode_TwoSidesDiff"},
    {&HW_Ability::AutoOrientation, 22, "AutoOrientation"},
    {&HW_Ability::AutoOrientation_TwoSidesDiff, 23, "AutoOrientation_TwoSidesDiff"},
    {&HW_Ability::AutoCrop, 24, "AutoCrop"},
    {&HW_Ability::AutoCrop_TwoSidesDiff, 25, "AutoCrop_TwoSidesDiff"},
    {&HW_Ability::AutoDeskew, 26, "AutoDeskew"},
    {&HW_Ability::AutoDeskew_TwoSidesDiff, 27, "AutoDeskew_TwoSidesDiff"},
    {&HW_Ability::Rotate, 28, "Rotate"},
    {&HW_Ability::Rotate_TwoSidesDiff, 29, "Rotate_TwoSidesDiff"},
    {&HW_Ability::Resize, 30, "Resize"},
    {&HW_Ability::Resize_TwoSidesDiff, 31, "Resize_TwoSidesDiff"},
};

// HOME wins over the password entry. An empty result means no home folder is known, so callers
// must check what they get before writing there.
std::string HomeFolder() {
  if (const char* home = std::getenv("HOME")) return home;
  if (const passwd* pw = getpwuid(getuid())) return pw->pw_dir ? pw->pw_dir : "";
  return "";
}

// The network scanner's own target identifier, with the serial number the
// companion service's file gives when it names this device.
bool NetworkTarget(const DeviceIdentity& id, char* out, size_t size) {
  TLK_Device_Info tlk;
  // The fields of tlk are compared only after the file was read. A file that names another device
  // contributes no serial number, and the search then runs on the identifiers alone.
  const bool have_file = GetTLKInfo(&tlk) && tlk.tlkDevVID == id.vid && tlk.tlkDevPID == id.pid;
  return FindNetworkTarget(KSGetDeviceList, KSMemFree, id.vid, id.pid, have_file ? tlk.tlkDevSerialNumber : "",
                           out, size);
}

KsStatus NewerStatus(LONG ret) {
  int64_t code = ret;
  return GetSaneStatus(ERR_TYPE_NEWAPI, &code);
}

// Why a network scanner could not be opened. The driver reports a link that
// failed as a system error; any other code came from the scanner itself.
const char* NetworkFailure(KsStatus st, LONG ret) {
  if (st == SANE_STATUS_INVAL) return "its service has no such device";
  if (ret == KS_NEG(VAZU_SYSTEM_ERROR)) return "no usable answer on the network link";
  return "the scanner refused the driver's commands";
}

// A busy device, and a network scanner that could not be opened, are named
// in the log: the frontend shows only the status.
KsStatus DeviceStartFailure(const DeviceIdentity& id, LONG ret) {
  // The status is mapped once and returned unchanged; the rest only chooses the log line. A USB
  // failure other than busy is returned without a line here.
  const KsStatus st = NewerStatus(ret);
  if (st == SANE_STATUS_DEVICE_BUSY)
    DBG(1, "%s scanner %s (%04X:%04X) is busy\n", id.network ? "network" : "USB", id.model,
        id.network ? id.vid : id.usb_vid, id.network ? id.pid : id.usb_pid);
  else if (id.network)
    DBG(1, "network scanner %s (%04X:%04X) could not be opened: %s (driver status %ld)\n", id.model, id.vid, id.pid,
        NetworkFailure(st, ret), ret);
  return st;
}

KsStatus StartNewerInterface(Kestova_Scanner* s, const DeviceIdentity& id) {
  if (KSInitializeDriver) {
    DBG(3, "=>KSInitializeDriver()\n");
    const LONG ret = KSInitializeDriver(KS_APPLICATION_ID);
    DBG(3, "<=KSInitializeDriver(), ret = %ld\n", ret);
    if (ret != 0) return NewerStatus(ret);
    // Set only after success, so an early return above leaves nothing for the close to undo for
    // this step.
    g_pInitStatus->init_driver_success = 1;
  }
  if (KSInitializeDevice) {
    char target[256] = {};
    char* target_id = nullptr;
    // A USB target needs both identifiers and a serial number; with any of them missing the target
    // stays null. Identifiers 0x1a2b and 0x3c with serial A1 give "usb:0x1a2b:0x003c:A1".
    if (!id.network && id.usb_vid && id.usb_pid && id.serial[0]) {
      std::snprintf(target, sizeof target, "usb:0x%04x:0x%04x:%s", id.usb_vid, id.usb_pid, id.serial);
      target_id = target;
      DBG(3, "DeviceIdentify = %s\n", target);
    } else if (id.network) {
      // Never a null target: the driver would open its first device, most
      // likely a USB scanner the user did not ask for.
      if (!NetworkTarget(id, target, sizeof target)) UnlistedNetworkTarget(id.vid, id.pid, target, sizeof target);
      target_id = target;
      DBG(3, "DeviceIdentify = %s\n", target);
    } else {
      DBG(3, "DeviceIdentify = NULL\n");
    }
    DBG(3, "=>KSInitializeDevice()\n");
    // Fills g_HDevice, which the later calls of this interface pass to name the device, so the
    // ability cannot be read before this step.
    const LONG ret = KSInitializeDevice(KS_APPLICATION_ID, target_id, &g_HDevice);
    DBG(3, "<=KSInitializeDevice(), ret = %ld\n", ret);
    if (ret != 0) return DeviceStartFailure(id, ret);
    g_pInitStatus->init_device_success = 1;
  }
  if (KSGetDeviceAbility) {
    void* record = nullptr;
    DBG(3, "=>KSGetDeviceAbility()\n");
    const LONG ret = KSGetDeviceAbility(KS_APPLICATION_ID, &g_HDevice, &record);
    DBG(3, "<=KSGetDeviceAbility(), ret = %ld\n", ret);
    if (ret != 0) return NewerStatus(ret);
    // A driver may report success and still hand over no record; copying from it would crash, so
    // this becomes an I/O error.
    if (!record) return SANE_STATUS_IO_ERROR;
    // The record is the driver's memory, so it is copied before being released. The copy is
    // shallow: text pointers inside it still point into the driver.
    std::memcpy(&s->newAbility, record, sizeof s->newAbility);
    if (KSMemFree) KSMemFree(KS_APPLICATION_ID, record);
    // The ability's texts stay owned by the driver until it terminates.
    LogDeviceAbility(s->newAbility);
    // This route alone fills hw_ability, since the bits come from the newer ability record.
    FillHwAbility(s->newAbility.ScannerCapability0, &s->hw_ability);
  }
  return SANE_STATUS_GOOD;
}

// The flat driver serialises the jobs of the user's processes with locks in
// the user's lock folder; when it cannot have that folder it goes on without
// them, which the user is told whatever the log level.
void TellWhenTheJobLockIsOff() {
  std::string why;
  // An empty path is the sign of failure, and the reason is then in the string passed in.
  if (!kslock::PreparedUserLockFolder(&why).empty()) return;
  DBG(0, "the multifunction driver's job lock is off (%s): another program of yours may use the scanner "
         "in the middle of a scan\n",
      why.c_str());
}

// One call of the flat interface between its entry and exit trace lines,
// so that a failed open's log shows which call gave FALSE.
template <typename Call>
BOOL TracedFlatCall(const char* name, Call call) {
  DBG(3, "=>%s()\n", name);
  const BOOL ok = call();
  DBG(3, "<=%s(), ret = %d\n", name, ok);
  return ok;
}

KsStatus StartFlatInterface(Kestova_Scanner* s, const DeviceIdentity& id) {
  TellWhenTheJobLockIsOff();
  if (InitializeDriver) {
    if (!TracedFlatCall("InitializeDriver", [] { return InitializeDriver(); }))
      return GetSaneStatus(ERR_TYPE_API, nullptr);
    g_pInitStatus->init_driver_success = 1;
  }
  if (InitializeScanner) {
    // The choice has to come before InitializeScanner, which takes no argument to say which
    // scanner is meant. With an incomplete identity or no SelectDevice, no choice is made and the
    // driver decides.
    if (SelectDevice && id.usb_vid && id.usb_pid && id.serial[0]) {
      // Large enough even for 8-digit identifiers: 26 characters of prefix and numbers plus a
      // serial of at most 31 and the terminator make 58.
      char target[64] = {};
      std::snprintf(target, sizeof target, "usb:0x%04x:0x%04x:%s", id.usb_vid, id.usb_pid, id.serial);
      DBG(3, "=>SelectDevice(), DeviceIdentify = %s\n", target);
      const BOOL selected = SelectDevice(target);
      DBG(3, "<=SelectDevice(), ret = %d\n", selected);
      if (!selected) {
        int64_t code = 0;
        // The code is fetched through the pointer because this interface returns only TRUE or
        // FALSE. It is kept for the log, where one value gets an explanation of its own.
        const KsStatus st = GetSaneStatus(ERR_TYPE_API, &code);
        DBG(1, "scanner %s with serial number %s could not be chosen among those attached: driver status %lld%s\n",
            id.model, id.serial, static_cast<long long>(code),
            code == VAZU_NOT_FOUND_SCANNER ? " (no single one has that serial number)" : "");
        return st;
      }
    }
    if (!TracedFlatCall("InitializeScanner", [] { return InitializeScanner(); })) {
      int64_t code = 0;
      const KsStatus st = GetSaneStatus(ERR_TYPE_API, &code);
      DBG(1, "scanner %s did not start: driver status %lld\n", id.model, static_cast<long long>(code));
      return st;
    }
    g_pInitStatus->init_device_success = 1;
  }
  // The records are written straight into the handle, so unlike the newer route there is no driver
  // memory to release.
  if (GetScannerAbility && !TracedFlatCall("GetScannerAbility", [s] { return GetScannerAbility(&s->ability); }))
    return GetSaneStatus(ERR_TYPE_API, nullptr);
  if (GetScannerAbilityEx &&
      !TracedFlatCall("GetScannerAbilityEx", [s] { return GetScannerAbilityEx(&s->ability_ex); }))
    return GetSaneStatus(ERR_TYPE_API, nullptr);
  LogScannerAbilityEx(s->ability_ex);
  return SANE_STATUS_GOOD;
}

}  // namespace

void FillHwAbility(DWORD capability0, HW_Ability* out) {
  // Clears members that have no row in the table, so none keeps a value from an earlier device.
  std::memset(out, 0, sizeof *out);
  for (const HwBit& b : kHwBits) {
    // Shifts the wanted bit down to 0 or 1. With 0x1000004, bits 2 and 24 are set, so AutoColor
    // and AutoCrop become 1 and the other listed flags 0.
    out->*b.field = (capability0 >> b.bit) & 1u;
    DBG(3, "hw_ability.%s = %d \n", b.name, out->*b.field);
  }
}

void SetUpImageLibraryLog() {
  // Nothing happens unless the library offers the function and dumps were requested, so an
  // ordinary open never looks at the home folder.
  if (!g_SetDebugMode || !ImageDumpsRequested(kLogConfigPath)) return;
  const std::string home = HomeFolder();
  // HOME may still name another user's folder (sudo keeps it): the copies
  // go only into a home of the user's own.
  if (!kslog::IsOwnFolder(home.c_str())) {
    kslog::ReportLogRefused("kestova_ds", "no image dumps: the home folder is not your own");
    return;
  }
  char folder[256] = {};
  // The path ends in a slash: a home of /home/user gives /home/user/PV_LOG/.
  std::snprintf(folder, sizeof folder, "%s/%s/", home.c_str(), "PV_LOG");
  DBG(3, "PV Log Path : %s\n", folder);
  g_SetDebugMode(0x40000005u, folder);
}

KsStatus StartImageLibrary() {
  uint32_t mask = 0;
  const long ret = InitPictavo(&mask);
  // Only a negative result is a failure; 0 and positive values go on. On failure the mask is not
  // applied, so the feature flags stay as they were.
  if (ret < 0) {
    DBG(1, "image library initialisation failed: %ld\n", ret);
    return SANE_STATUS_IO_ERROR;
  }
  // Has to happen before the sources are added, because the "Merge Two Sides" entry depends on one
  // of these flags.
  ApplyImageLibraryMask(mask);
  // The step is recorded only when one of the library's initialisers is bound, so the close does
  // not try to undo a start that had no function to call.
  if (g_InitializeLibEx || g_InitializeLibEx2) g_pInitStatus->init_PV_success = 1;
  return SANE_STATUS_GOOD;
}

KsStatus StartDriverAndDevice(Kestova_Scanner* s, const DeviceIdentity& id) {
  return g_bNewKsApi ? StartNewerInterface(s, id) : StartFlatInterface(s, id);
}

KsStatus CheckAbilityValues(const Kestova_Scanner* s) {
  const unsigned optical = g_bNewKsApi ? s->newAbility.OpticalRes : s->ability_ex.OpticalRes;
  // The older route uses a fixed base resolution of 300, so this test can fail only for the newer
  // record.
  const unsigned base = g_bNewKsApi ? s->newAbility.BaseRes : 300;
  const unsigned lineart = g_bNewKsApi ? s->newAbility.LineartPixelBound : s->ability_ex.LineartPixelBound;
  const unsigned gray = g_bNewKsApi ? s->newAbility.GrayPixelBound : s->ability_ex.GrayPixelBound;
  const unsigned color = g_bNewKsApi ? s->newAbility.ColorPixelBound : s->ability_ex.ColorPixelBound;
  // One zero is enough to refuse the device. The log line gives all five values, so it shows which
  // of them was missing.
  if (optical == 0 || base == 0 || lineart == 0 || gray == 0 || color == 0) {
    DBG(1, "device reports a resolution or pixel bound of 0 (optical %u, base %u, bounds %u/%u/%u)\n", optical, base,
        lineart, gray, color);
    return SANE_STATUS_IO_ERROR;
  }
  return SANE_STATUS_GOOD;
}
