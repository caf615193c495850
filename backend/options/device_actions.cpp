/*
 * Applies option writes that reach the scanner at once, without waiting for a scan. A handler
 * takes the value already stored in the option table, adjusts which dependent options are active
 * or settable, and sends the value through one of two driver interfaces, picked by g_bNewKsApi.
 * Driver entry points are function pointers and are tested for null before a call. Setting writes
 * only log the driver's result and report success, while calibration passes its status back to the
 * caller.
 */
#include "device_actions.h"

#include <unistd.h>

#include <cmath>

#include "backend_state.h"
#include "ks_build_settings.h"
#include "loading/lld_binding.h"
#include "option_helpers.h"
#include "sanei/sanei_debug.h"
#include "status/status_mapping.h"

int g_bAPSetGamma = 0;
int g_bAPSetRGBGamma = 0;

namespace {

// Newer interface: non-volatile item write; flat: SetNVRAMValue. The result
// is only logged.
void WriteNvmItem(DWORD ks_tag, DWORD value_type, void* data, int flat_tag, DWORD flat_size, const char* what) {
  // Once the newer interface is chosen, a missing entry point ends the write; there is no fall
  // back to the flat call. The value type has to fit the data: here 1 goes with a BYTE, 2 with a
  // WORD and 3 with a DWORD.
  if (g_bNewKsApi) {
    if (!KSWriteNVMData) return;
    DBG(3, "=>KSWriteNVMData(), %s\n", what);
    const LONG ret = KSWriteNVMData(KS_APPLICATION_ID, &g_HDevice, ks_tag, value_type, data, 1);
    DBG(3, "<=KSWriteNVMData(), ret = %ld\n", ret);
  } else if (flat_tag >= 0 && SetNVRAMValue) {
    // A negative flat_tag marks an item without a flat counterpart, so nothing is sent for it on
    // that interface.
    DBG(3, "=>SetNVRAMValue(), %s\n", what);
    const BOOL ret = SetNVRAMValue(data, flat_size, static_cast<WORD>(flat_tag));
    DBG(3, "<=SetNVRAMValue(), ret = %d\n", ret);
  }
}

// A time of 0 is how the mode handler expresses "Disable"; the option table reads a stored 0 back
// the same way.
void SendPowerSavingTime(WORD t) {
  if (g_bNewKsApi) {
    if (!KSWriteNVMData) return;
    DBG(3, "=>KSWriteNVMData(), PowerSavingTime = %d\n", t);
    const LONG ret = KSWriteNVMData(KS_APPLICATION_ID, &g_HDevice, 6, 2, &t, 1);
    DBG(3, "<=KSWriteNVMData(), ret = %ld\n", ret);
  } else if (SetPowerSavingTime) {
    SetPowerSavingTime(t);
  }
}

void SendPowerOff(WORD t) {
  if (g_bNewKsApi) {
    if (!KSWriteNVMData) return;
    DBG(3, "=>KSWriteNVMData(), PowerOffTime = %d\n", t);
    const LONG ret = KSWriteNVMData(KS_APPLICATION_ID, &g_HDevice, 7, 2, &t, 1);
    DBG(3, "<=KSWriteNVMData(), ret = %ld\n", ret);
  } else if (SendPowerOffTime) {
    SendPowerOffTime(t);
  }
}

// Ties a reset button to the counter it clears, so that one handler can serve the four buttons.
struct CounterReset {
  int button;
  int counter;
  void (*reset)();
};
const CounterReset kCounterResets[] = {
    {OPT_RESET_PADSCAN_COUNT, OPT_PADSCAN_COUNT, OnResetPadScanCount},
    {OPT_RESET_ROLLER_COUNT, OPT_ROLLER_COUNT, OnResetRollerCount},
    {OPT_RESET_REVERSE_ROLLER_COUNT, OPT_REVERSE_ROLLER_COUNT, OnResetReverseRollerCount},
    {OPT_RESET_PICKUP_ROLLER_COUNT, OPT_PICKUP_ROLLER_COUNT, OnResetPickupRollerCount},
};

// GetSaneStatus takes the code by pointer to a 64-bit value, so the LONG is widened into a local
// first.
KsStatus NewerStatus(LONG code) {
  int64_t c = code;
  return GetSaneStatus(ERR_TYPE_NEWAPI, &c);
}

// A device without capability bit 0x10 reports success with nothing done. Otherwise paper must be
// present, the reset call tells how many passes to run, and the first failing pass ends the run
// with its mapped status.
KsStatus CalibrateNewer(Kestova_Scanner* s) {
  if (!(s->newAbility.ScannerCapability1 & 0x10)) return SANE_STATUS_GOOD;
  if (KSSensorStatus) {
    LONG sensor = 0;
    BYTE paper = 0;
    const LONG ret = KSSensorStatus(KS_APPLICATION_ID, &g_HDevice, &sensor, &paper, 0);
    // A failed sensor query is reported in the same way as an empty feeder.
    if (ret != 0 || paper == 0) return SANE_STATUS_NO_DOCS;
  }
  if (!KSResetCalibrationData) return SANE_STATUS_GOOD;
  DWORD passes = 0;
  const LONG ret = KSResetCalibrationData(KS_APPLICATION_ID, &g_HDevice, &passes);
  if (ret != 0) return NewerStatus(ret);
  // The device counts the passes; a bound keeps a bad count from hanging the frontend.
  if (passes > 16) passes = 16;
  // The call blocks for the whole run: 3 passes mean three driver calls with a one-second pause
  // after each. A count of 0 skips the loop and succeeds.
  for (; passes > 0; --passes) {
    if (KSDoCalibrationData) {
      const LONG r = KSDoCalibrationData(KS_APPLICATION_ID, &g_HDevice);
      if (r != 0) return NewerStatus(r);
    }
    sleep(1);
  }
  return SANE_STATUS_GOOD;
}

KsStatus CalibrateFlat(Kestova_Scanner* s) {
  if (!(s->ability_ex.ScannerCapability & 0x100)) return SANE_STATUS_GOOD;
  if (GetADFStatus) {
    BYTE status = 0;
    if (!GetADFStatus(&status) || !(status & 1)) return SANE_STATUS_NO_DOCS;
  }
  if (!ResetCalibrationData) return SANE_STATUS_GOOD;
  WORD passes = 0;
  if (!ResetCalibrationData(&passes)) return GetSaneStatus(ERR_TYPE_API, nullptr);
  if (passes > 16) passes = 16;
  while (passes > 0) {
    // The wait below is entered when a pass fails on a device with bit 0x80000 and the status call
    // is loaded; otherwise the loop simply goes on to the next pass.
    if (DoCalibrationData && !DoCalibrationData() && (s->ability_ex.DriverFunctionSupport2 & 0x80000) &&
        GetLastStatusCode) {
      // Starting from the code that means "still busy" makes the loop poll at least once; 120
      // tries bound the wait to about two minutes.
      long code = -2002;
      // Polled once a second while the device reports it is calibrating; bounded.
      for (int tries = 0; code == -2002 && tries < 120; ++tries) {
        GetLastStatusCode(nullptr, &code);
        if (code == -2002) sleep(1);
      }
      if (code == 0) DoCalibrationData();
      // Together with the decrement below this ends the outer loop, whatever number of passes was
      // left.
      passes = 1;
    }
    sleep(1);
    --passes;
  }
  return SANE_STATUS_GOOD;
}

}  // namespace

void OnResetPadScanCount() {
  DWORD zero = 0;
  WriteNvmItem(4, 3, &zero, 8, 4, "ResetPadScanCount");
}
void OnResetRollerCount() {
  DWORD zero = 0;
  WriteNvmItem(5, 3, &zero, 9, 4, "ResetRollerCount");
}
// With a flat tag of -1 nothing is sent on the flat interface; CounterOf reports this counter as
// invalid there, which keeps its button inactive.
void OnResetReverseRollerCount() {
  DWORD zero = 0;
  WriteNvmItem(11, 3, &zero, -1, 4, "ResetReverseRollerCount");
}
void OnResetPickupRollerCount() {
  DWORD zero = 0;
  WriteNvmItem(12, 3, &zero, -1, 4, "ResetPickupRollerCount");
}

// Disabling sends 0 but leaves the stored time alone, so enabling again sends the time that was
// set before.
KsStatus OnPowerSavingModeChange(Kestova_Scanner* s, int, SANE_Int*) {
  WORD t = 0;
  const bool off = StringValueIs(s, OPT_POWERSAVING, "Disable");
  SetActive(s, OPT_POWERSAVING_TIME, !off);
  if (!off) t = static_cast<WORD>(s->val[OPT_POWERSAVING_TIME].w);
  SendPowerSavingTime(t);
  return SANE_STATUS_GOOD;
}
KsStatus OnPowerSavingTimeChange(Kestova_Scanner* s, int, SANE_Int*) {
  const WORD t = static_cast<WORD>(s->val[OPT_POWERSAVING_TIME].w);
  // The power-off range starts at the power-saving time: after a write of 30 it begins at 30
  // minutes. The descriptor points at this range, so the new minimum shows without a rebuild.
  s->hw->powerofftime_range.min = t;
  SendPowerSavingTime(t);
  return SANE_STATUS_GOOD;
}
KsStatus OnPowerOffModeChange(Kestova_Scanner* s, int, SANE_Int*) {
  WORD t = 0;
  const bool off = StringValueIs(s, OPT_POWEROFF, "Disable");
  SetActive(s, OPT_POWEROFF_TIME, !off);
  if (!off) t = static_cast<WORD>(s->val[OPT_POWEROFF_TIME].w);
  SendPowerOff(t);
  return SANE_STATUS_GOOD;
}
KsStatus OnPowerOffTimeChange(Kestova_Scanner* s, int, SANE_Int*) {
  SendPowerOff(static_cast<WORD>(s->val[OPT_POWEROFF_TIME].w));
  return SANE_STATUS_GOOD;
}

// The shown count is zeroed here because the write is not read back from the device. An option
// that is not in the table changes nothing and still returns success.
KsStatus OnCounterResetButton(Kestova_Scanner* s, int option, SANE_Int*) {
  for (const CounterReset& r : kCounterResets) {
    if (r.button != option) continue;
    r.reset();
    s->val[r.counter].w = 0;
    SetActive(s, r.button, false);  // once per open handle
  }
  return SANE_STATUS_GOOD;
}

KsStatus OnDoCalibration(Kestova_Scanner* s, int, SANE_Int*) {
  DBG(3, "=>OnDoCalibration()\n");
  const KsStatus st = g_bNewKsApi ? CalibrateNewer(s) : CalibrateFlat(s);
  DBG(3, "<=OnDoCalibration(), status = %s\n", get_error_string(st));
  return st;
}

// Sends direction 1 for the opposite side and 2 otherwise. A failure is logged, and the caller
// still gets success.
KsStatus OnEjectPaper(Kestova_Scanner* s, int, SANE_Int*) {
  if (!g_bNewKsApi || !KSReleasePaper) return SANE_STATUS_GOOD;
  const DWORD direction = s->val[OPT_EJECT_PAPER_OPPOSITE_SIDE].w ? 1 : 2;
  const LONG ret = KSReleasePaper(KS_APPLICATION_ID, &g_HDevice, direction, static_cast<DWORD>(-1), 0);
  const KsStatus st = ret ? NewerStatus(ret) : SANE_STATUS_GOOD;
  DBG(3, "<=OnEjectPaper(), status = %s\n", get_error_string(st));
  return SANE_STATUS_GOOD;
}

BYTE PrefeedTimeTenths(SANE_Fixed seconds) {
  // Rounded to the nearest tenth: truncating 2.3 * 10 in binary floating
  // point would give 22.
  const double rounded = std::round(seconds / 65536.0 * 1000.0) / 1000.0;
  // Stored 2.3 s is 150732, or 2.29999; rounding to thousandths gives 2.3 and then 23 tenths. The
  // clamp keeps the result within a BYTE, so a negative time becomes 0 and 30 s becomes 255.
  const long tenths = std::lround(rounded * 10.0);
  return static_cast<BYTE>(tenths < 0 ? 0 : tenths > 255 ? 255 : tenths);
}

// The switch is sent as 1 for on and 2 for off, not as 0, and it also decides whether the time can
// be set.
KsStatus OnPrefeedSetting(Kestova_Scanner* s, int option, SANE_Int*) {
  BYTE b;
  if (option == OPT_PREFEED) {
    const bool on = s->val[OPT_PREFEED].w != 0;
    b = on ? 1 : 2;
    SetSettable(s, OPT_PREFEED_TIME, on);
    WriteNvmItem(8, 1, &b, 14, 1, "PreFeed");
  } else {
    b = PrefeedTimeTenths(s->val[OPT_PREFEED_TIME].w);
    WriteNvmItem(9, 1, &b, 15, 1, "PreFeedTime");
  }
  return SANE_STATUS_GOOD;
}
