/*
 * Turns the device's ability record into the lists, ranges and support flags that the scanner
 * handle and its device entry offer. The global g_bNewKsApi decides which of two record layouts is
 * read, so the interface must be loaded and the ability record filled before these functions run.
 * Values the record does not hold come from the device through GeneralRead, and a failed read ends
 * the calling step with the mapped status. Adding the sources also tests an image-library feature
 * flag, so the library's mask must have been applied by then.
 */
#include "device_features.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "backend_state.h"
#include "ks_build_settings.h"
#include "loading/lld_binding.h"
#include "options/option_helpers.h"
#include "sanei/sanei_debug.h"
#include "status/status_mapping.h"

namespace {

// The position in this array is the mode number handed to add_color_mode, so reordering the names
// would attach them to other modes.
const char* const kColorModes[] = {"Lineart", "Gray", "Color", "Auto Color Detection"};

struct OverscanTag {
  DWORD tag;
  const char* name;
};
// ReadOverscanRanges picks the values by position: attach before truncate, and head before tail.
// The horizontal table keeps the same pattern with left before right.
const OverscanTag kVerticalTags[] = {{1, "TAG_OVERSCAN_MAX_HEAD_ATTACH"},
                                     {2, "TAG_OVERSCAN_MAX_HEAD_TRUNCATE"},
                                     {3, "TAG_OVERSCAN_MAX_TAIL_ATTACH"},
                                     {4, "TAG_OVERSCAN_MAX_TAIL_TRUNCATE"}};
const OverscanTag kHorizontalTags[] = {{5, "TAG_OVERSCAN_MAX_LEFT_ATTACH"},
                                       {6, "TAG_OVERSCAN_MAX_LEFT_TRUNCATE"},
                                       {7, "TAG_OVERSCAN_MAX_RIGHT_ATTACH"},
                                       {8, "TAG_OVERSCAN_MAX_RIGHT_TRUNCATE"}};

// One general read through the loaded interface; false on failure.
bool GeneralRead(DWORD tag, DWORD data_type, DWORD count, void* data, KsStatus* status) {
  if (g_bNewKsApi) {
    // An entry point that is not bound counts as success and leaves the buffer untouched. Callers
    // therefore zero their buffer first, and a zero then reads as "feature absent".
    if (!KSGeneralOperation) return true;
    const LONG ret = KSGeneralOperation(KS_APPLICATION_ID, &g_HDevice, 1, tag, data_type, count, data);
    if (ret != 0) {
      int64_t code = ret;
      *status = GetSaneStatus(ERR_TYPE_NEWAPI, &code);
      DBG(1, "the device's setting %u could not be read (driver status %ld)\n", tag, ret);
      return false;
    }
    return true;
  }
  if (!GeneralOperation) return true;
  // Success is nonzero here, the reverse of the newer interface, where 0 means success. There is
  // no return code to map, so GetSaneStatus gets a variable through which the driver's code comes
  // back for the log.
  if (!GeneralOperation(1, static_cast<WORD>(tag), data_type, static_cast<WORD>(count), data)) {
    int64_t code = 0;
    *status = GetSaneStatus(ERR_TYPE_API, &code);
    DBG(1, "the device's setting %u could not be read (driver status %lld)\n", tag, static_cast<long long>(code));
    return false;
  }
  return true;
}

bool ReadFourTags(const OverscanTag (&tags)[4], WORD values[4], KsStatus* status) {
  for (int i = 0; i < 4; ++i) {
    values[i] = 0;
    // The first failure stops the loop with the later values unset, so a caller must not use the
    // array after false.
    if (!GeneralRead(tags[i].tag, 7, 1, &values[i], status)) return false;
    DBG(3, "%s = %d\n", tags[i].name, values[i]);
  }
  return true;
}

KsStatus ReadLongPageTable(Kestova_Scanner* s) {
  // The caller has checked that this count is above 0. The table is zeroed on allocation, so
  // entries the read does not fill have resolution 0 and are dropped below.
  const unsigned n = s->newAbility.LongPageLengthIndex;
  auto* table = static_cast<LONGPAGELENGTHINDEX*>(std::calloc(n, sizeof(LONGPAGELENGTHINDEX)));
  if (!table) return SANE_STATUS_NO_MEM;
  KsStatus status = SANE_STATUS_GOOD;
  if (!GeneralRead(28, 6, 6 * n, table, &status)) {
    std::free(table);
    return status;
  }
  // Entries of resolution 0 cannot give a length in millimetres; drop them.
  unsigned kept = 0;
  // Compacts the table in place. The write index never passes the read index, so no unread entry
  // is overwritten: resolutions 200, 0, 300 end up as 200, 300 with a count of 2.
  for (unsigned i = 0; i < n; ++i) {
    DBG(3, "Long page length index : Mode = %d, Resolution = %d, Pixels = %d\n", table[i].Description,
        table[i].ResDivideTen * 10, static_cast<int>(table[i].Length));
    if (table[i].ResDivideTen == 0) continue;
    table[kept++] = table[i];
  }
  // The handle owns its table. The old one is released only after the read has succeeded, so a
  // failed read leaves the previous table and count intact.
  std::free(s->pLongPageIndex);
  s->pLongPageIndex = table;
  s->nLongPageIndexCount = kept;
  s->bSupportLongPageScan = kept > 0;
  return SANE_STATUS_GOOD;
}

}  // namespace

// Attach extends the range outwards and truncate pulls it inwards, hence the negative minimum.
// With attach 300 and truncate 150 at 600 dpi the range is -6.35 to 12.7 mm, stored as -416153 to
// 832307. The step of 655 is about 0.01 mm in SANE_Fixed.
SANE_Range OverscanRange(WORD attach, WORD truncate, WORD optical_res) {
  // Without a resolution there is nothing to convert by; the empty range also avoids a division by
  // zero.
  if (optical_res == 0) return {0, 0, 655};
  // Device values; kept within what a SANE_Fixed can hold.
  const double min_mm = std::max(-32767.0, -(static_cast<double>(truncate) / optical_res * 25.4));
  const double max_mm = std::min(32767.0, static_cast<double>(attach) / optical_res * 25.4);
  return {static_cast<SANE_Word>(min_mm * 65536.0), static_cast<SANE_Word>(max_mm * 65536.0), 655};
}

void WriteFirstScanDateIfUnset(Kestova_Scanner* s) {
  const WORD y = g_bNewKsApi ? s->newNvmdata200.FirstScanYear : s->nvmdata.FirstScanYear;
  const WORD m = g_bNewKsApi ? s->newNvmdata200.FirstScanMonth : s->nvmdata.FirstScanMonth;
  const WORD d = g_bNewKsApi ? s->newNvmdata200.FirstScanDay : s->nvmdata.FirstScanDay;
  // A date counts as set only when all three parts are nonzero. A partly filled date is written
  // anew, a complete one is never replaced.
  if (y != 0 && m != 0 && d != 0) return;
  const time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  // The order is month, day, year. The C library counts months from 0 and years from 1900, so
  // tm_mon 2 and tm_year 124 are stored as 3 and 2024.
  WORD date[3] = {static_cast<WORD>(local.tm_mon + 1), static_cast<WORD>(local.tm_mday),
                  static_cast<WORD>(local.tm_year + 1900)};
  DBG(3, "Write first scan date\n");
  DBG(3, "Today is %d-%d-%d\n", date[2], date[0], date[1]);
  if (g_bNewKsApi && KSWriteNVMData) {
    DBG(3, "=>KSWriteNVMData(), WriteFirstScanDate\n");
    // A failed write is only logged, so it does not stop the open. The record in the handle keeps
    // the old date either way.
    const LONG ret = KSWriteNVMData(KS_APPLICATION_ID, &g_HDevice, 3, 6, date, 1);
    DBG(3, "<=KSWriteNVMData(), ret = %ld\n", ret);
  } else if (!g_bNewKsApi && SetNVRAMValue) {
    DBG(3, "=>SetNVRAMValue(), WriteFirstScanDate\n");
    const BOOL ret = SetNVRAMValue(date, 6, 7);
    DBG(3, "<=SetNVRAMValue(), ret = %d\n", ret);
  }
}

void AddColorModes(Kestova_Scanner* s) {
  for (int mode = 0; mode < 4; ++mode) add_color_mode(s->hw, mode, kColorModes[mode]);
}

void InitStatusLists(Kestova_Scanner* s) {
  Kestova_Device* d = s->hw;
  const bool ultrasonic = g_bNewKsApi ? (s->newAbility.ScannerCapability0 & 0x1) != 0
                                      : (s->ability_ex.ScannerCapability2 & 0x4000000) != 0;
  s->bSupportPowerSaving = g_bNewKsApi ? (s->newAbility.ScannerCapability1 & 0x20) != 0
                                       : (s->ability_ex.ScannerCapability & 0x4000) != 0;
  // The older record needs both bits of 0xA00 for power-off support; one of them alone is not
  // enough.
  s->bSupportPoweroff = g_bNewKsApi ? (s->newAbility.ScannerCapability1 & 0x40) != 0
                                    : (s->ability_ex.ScannerCapability3 & 0xA00) == 0xA00;
  struct {
    SANE_String* list;
    bool enabled;
  } lists[] = {{d->ultrasonic_status_list, ultrasonic},
               {d->additional_length_detection_status_list, true},
               {d->powersaving_status_list, s->bSupportPowerSaving != 0},
               {d->poweroff_status_list, s->bSupportPoweroff != 0}};
  for (auto& l : lists) {
    // Releasing the old strings first lets the lists be rebuilt without leaking. The third slot
    // stays null and ends the list; without "Enable" the list already ends at the second.
    for (int i = 0; i < 3; ++i) {
      std::free(l.list[i]);
      l.list[i] = nullptr;
    }
    l.list[0] = strdup("Disable");
    if (l.enabled) l.list[1] = strdup("Enable");
  }
}

KsStatus ReadOverscanRanges(Kestova_Scanner* s) {
  Kestova_Device* d = s->hw;
  const WORD optical = g_bNewKsApi ? s->newAbility.OpticalRes : s->ability_ex.OpticalRes;
  s->bSupportVertOverScan = s->bSupportHorzOverScan = 0;
  // All ranges are reset first, so an axis the device does not support keeps an empty range
  // instead of one from an earlier call.
  d->overscan_top_range = d->overscan_bottom_range = d->overscan_left_range = d->overscan_right_range = {0, 0, 655};
  KsStatus status = SANE_STATUS_GOOD;
  const bool vertical = g_bNewKsApi ? (s->newAbility.ScannerCapability1 & 0x100000) != 0
                                    : (s->ability_ex.DriverFunctionSupport2 & 0x80) != 0;
  if (vertical) {
    s->bSupportVertOverScan = 1;
    WORD v[4];
    if (!ReadFourTags(kVerticalTags, v, &status)) return status;
    // The first two values belong to the top edge and the last two to the bottom, in the order of
    // the tag table.
    d->overscan_top_range = OverscanRange(v[0], v[1], optical);
    d->overscan_bottom_range = OverscanRange(v[2], v[3], optical);
  }
  const bool horizontal = g_bNewKsApi ? (s->newAbility.ScannerCapability1 & 0x80000) != 0
                                      : (s->ability_ex.ScannerCapability2 & 0x400000) != 0;
  if (horizontal) {
    s->bSupportHorzOverScan = 1;
    WORD v[4];
    if (!ReadFourTags(kHorizontalTags, v, &status)) return status;
    d->overscan_left_range = OverscanRange(v[0], v[1], optical);
    d->overscan_right_range = OverscanRange(v[2], v[3], optical);
  }
  return SANE_STATUS_GOOD;
}

// Fills at most six of the eight slots and returns how many. For example, device type 0xA4 with
// scan method 0x50 gives Automatic, Flatbed, ADF Duplex and ADF Front; ADF Back would also need
// 0x20 in the scan method.
size_t SourcesOfNewerDevice(DWORD d, DWORD m, SourceEntry out[8]) {
  size_t n = 0;
  // Automatic needs both bits of 0xA0, while either one is enough for Flatbed, so a device
  // offering Automatic offers Flatbed too.
  if ((d & 0xA0) == 0xA0) out[n++] = {KS_AUTOMATIC, "Automatic", true, false};
  if (d & 0xA0) out[n++] = {KS_NORMAL, "Flatbed", false, false};
  if ((d & 0x4) && (m & 0x40)) out[n++] = {KS_ADF_DUPLEX, "ADF Duplex", true, true};
  if ((d & 0x40) || (d & 0x30)) {
    if (m & 0x90) out[n++] = {KS_ADF, "ADF Front", true, false};
    if (m & 0x20) out[n++] = {KS_ADF_REAR, "ADF Back", true, false};
  }
  if (d & 0x8) out[n++] = {KS_TRANSPARENT, "Transparence", true, false};
  return n;
}

size_t SourcesOfFlatDevice(WORD m, DWORD capability, SourceEntry out[8], bool* long_paper) {
  size_t n = 0;
  if ((m & 0xA0) == 0xA0) out[n++] = {KS_AUTOMATIC, "Automatic", true, false};
  if (m & 0xA0) out[n++] = {KS_NORMAL, "Flatbed", false, false};
  if (m & 0x4) out[n++] = {KS_ADF_DUPLEX, "ADF Duplex", true, true};
  // The duplex bit 0x4 implies both single sides unless 0x100 removes the front or 0x200 the back.
  // So 0x4 gives duplex, front and back, 0x104 gives duplex and back, and 0x304 duplex alone. A
  // bit of 0x50 adds the front in any case.
  if ((m & 0x50) || (m & 0x104) == 0x4) out[n++] = {KS_ADF, "ADF Front", true, false};
  if ((m & 0x204) == 0x4) out[n++] = {KS_ADF_REAR, "ADF Back", true, false};
  if (m & 0x8) out[n++] = {KS_TRANSPARENT, "Transparence", true, false};
  *long_paper = (capability & 0x400) != 0;
  return n;
}

KsStatus AddSourcesAndLongPaper(Kestova_Scanner* s) {
  SourceEntry sources[8];
  bool long_paper = false;
  const size_t n = g_bNewKsApi ? SourcesOfNewerDevice(s->newAbility.DeviceType, s->newAbility.ScanMethod, sources)
                               : SourcesOfFlatDevice(s->ability_ex.ScanMethod, s->ability_ex.ScannerCapability,
                                                     sources, &long_paper);
  // Both results start from 0 because the code below only ever raises them; a value from a device
  // opened earlier would otherwise remain.
  s->bSupportLongPageScan = 0;
  g_bSupportDuplex = 0;
  for (size_t i = 0; i < n; ++i) {
    add_source_mode(s->hw, sources[i].mode, sources[i].name);
    // One source that takes long paper is enough to look up the limits. On the older interface the
    // capability bit may already have set this even when the flatbed is the only source.
    long_paper |= sources[i].long_paper;
    if (sources[i].duplex) g_bSupportDuplex = 1;
  }
  // Merging needs a front and a back image, so the entry is added only when a duplex source was
  // found in the loop above.
  if (g_IMAGE_PROCESS_ENABLE_MERGE_TWO_SIDES && g_bSupportDuplex)
    add_source_mode(s->hw, KS_MERGE_TWO_SIDES, "Merge Two Sides");
  if (long_paper) {
    if (g_bNewKsApi) {
      if (s->newAbility.LongPageLengthIndex > 0) {
        const KsStatus st = ReadLongPageTable(s);
        if (st != SANE_STATUS_GOOD) return st;
      }
    } else {
      KsStatus status = SANE_STATUS_GOOD;
      DWORD length = 0;
      if (!GeneralRead(11, 8, 1, &length, &status)) return status;
      s->dwLongPageLength = length;
      DBG(3, "dwLongPageLength = %u\n", length);
      // Long paper counts as supported only when the device's limit exceeds the normal feeder
      // length. A length left at 0 by an unbound read function therefore means no support.
      s->bSupportLongPageScan = length > s->ability_ex.ADFMaxLength;
    }
  }
  DBG(3, "bSupportLongPageScan = %d\n", s->bSupportLongPageScan);
  return SANE_STATUS_GOOD;
}
