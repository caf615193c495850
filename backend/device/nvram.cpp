/*
 * Fills the handle's non-volatile record through the driver interface that g_bNewKsApi selects,
 * and picks the pixel bound from the matching ability record. On the new interface the driver
 * hands out a record, which is normalised into newNvmdata200, released and then logged; on the
 * other the driver writes straight into nvmdata.
 */
#include "nvram.h"

#include <cstddef>
#include <cstring>

#include "backend_state.h"
#include "record_dumps.h"
#include "ks_build_settings.h"
#include "loading/lld_binding.h"
#include "sanei/sanei_debug.h"
#include "status/status_mapping.h"

void NormaliseNvmRecord(const void* record, NVMDATA_VER200* out) {
  std::memset(out, 0, sizeof *out);
  const BYTE version = static_cast<const BYTE*>(record)[2];
  if (version == 100) {
    const NVMDATA_VER100* v100 = static_cast<const NVMDATA_VER100*>(record);
    out->CtrlID = v100->CtrlID;
    out->Version = 200;
    out->Size = sizeof(NVMDATA_VER200);
    // The fields keep their order; the version-200 additions stay 0.
    std::memcpy(reinterpret_cast<BYTE*>(out) + offsetof(NVMDATA_VER200, PadScanCount),
                reinterpret_cast<const BYTE*>(v100) + offsetof(NVMDATA_VER100, PadScanCount),
                sizeof(NVMDATA_VER100) - offsetof(NVMDATA_VER100, PadScanCount));
  } else {
    // Every version but 100 lands here, so the record must be at least as large as NVMDATA_VER200.
    std::memcpy(out, record, sizeof *out);
  }
}

int ReadScannerNVRAM(Kestova_Scanner* s, KsStatus* status) {
  *status = SANE_STATUS_GOOD;
  if (g_bNewKsApi) {
    // A driver without this entry point counts as success, and the handle's record keeps its
    // earlier content.
    if (!KSReadNVMData) return 1;
    void* record = nullptr;
    DBG(3, "=>KSReadNVMData()\n");
    const LONG ret = KSReadNVMData(KS_APPLICATION_ID, &g_HDevice, &record, 0);
    DBG(3, "<=KSReadNVMData(), ret = %ld\n", ret);
    if (ret != 0 || !record) {
      // A success without a record is a failure all the same.
      int64_t code = ret;
      *status = ret != 0 ? GetSaneStatus(ERR_TYPE_NEWAPI, &code) : SANE_STATUS_IO_ERROR;
      DBG(1, "the device's non-volatile record could not be read (driver status %ld)\n", ret);
      return 0;
    }
    NormaliseNvmRecord(record, &s->newNvmdata200);
    // Released only after the copy; the handle keeps no pointer into the driver's record.
    if (KSMemFree) KSMemFree(KS_APPLICATION_ID, record);
    LogNvmRecord(s->newNvmdata200);
    return 1;
  }
  if (!ReadNVMData) return 1;
  if (!ReadNVMData(&s->nvmdata)) {
    int64_t code = 0;
    *status = GetSaneStatus(ERR_TYPE_API, &code);
    DBG(1, "the device's non-volatile record could not be read (driver status %lld)\n", static_cast<long long>(code));
    return 0;
  }
  LogFlatNvmRecord(s->nvmdata);
  return 1;
}

int get_pixel_boundary(Kestova_Scanner* s) {
  BYTE lineart, gray, color;
  if (g_bNewKsApi) {
    lineart = s->newAbility.LineartPixelBound;
    gray = s->newAbility.GrayPixelBound;
    color = s->newAbility.ColorPixelBound;
  } else {
    lineart = s->ability_ex.LineartPixelBound;
    gray = s->ability_ex.GrayPixelBound;
    color = s->ability_ex.ColorPixelBound;
  }
  // A nonzero value overrides c_mode: 0x10 has a high bit set and gives the colour bound, 0x01
  // gives the grey one.
  const BYTE internal = s->adv_setting.MultistreamInternal;
  if (internal) return (internal & 0xF0) ? color : gray;
  if (s->c_mode == 0) return lineart;
  if (s->c_mode == 1) return gray;
  // Automatic detection (3) shares the colour bound with mode 2.
  return color;
}
