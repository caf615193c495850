#include "status_mapping.h"

#include <cstddef>

#include "loading/lld_binding.h"
#include "sanei/sanei_debug.h"

namespace {

struct CodeRow {
  int64_t code;
  KsStatus status;
};

const CodeRow kNewerTable[] = {
    {0, SANE_STATUS_GOOD},
    {-2014, SANE_STATUS_COVER_OPEN},   {-2026, SANE_STATUS_COVER_OPEN},
    {-2013, SANE_STATUS_JAMMED},       {-2025, SANE_STATUS_JAMMED},
    {-2019, SANE_STATUS_INVAL},
    {-2015, SANE_STATUS_NO_DOCS},
    {-2010, SANE_STATUS_CANCELLED},
    {-2009, SANE_STATUS_DEVICE_BUSY},  {-2001, SANE_STATUS_DEVICE_BUSY}, {-2000, SANE_STATUS_DEVICE_BUSY},
    {-2006, SANE_STATUS_NO_MEM},
};

const CodeRow kFlatTable[] = {
    {0, SANE_STATUS_GOOD},
    {129, SANE_STATUS_INVAL},          {2019, SANE_STATUS_INVAL},
    {2000, SANE_STATUS_DEVICE_BUSY},   {2001, SANE_STATUS_DEVICE_BUSY},  {2002, SANE_STATUS_DEVICE_BUSY},
    {2009, SANE_STATUS_DEVICE_BUSY},   {-2000, SANE_STATUS_DEVICE_BUSY},
    {2006, SANE_STATUS_NO_MEM},
    {2010, SANE_STATUS_CANCELLED},
    {2013, SANE_STATUS_JAMMED},        {2025, SANE_STATUS_JAMMED},       {2029, SANE_STATUS_JAMMED},
    {3205, SANE_STATUS_JAMMED},        {3206, SANE_STATUS_JAMMED},       {3207, SANE_STATUS_JAMMED},
    {3301, SANE_STATUS_JAMMED},        {3399, SANE_STATUS_JAMMED},
    {2014, SANE_STATUS_COVER_OPEN},    {2028, SANE_STATUS_COVER_OPEN},
    // The front door and the flatbed's cover are covers too: the user has
    // to close them, as the newer interface's table tells for the door.
    {2026, SANE_STATUS_COVER_OPEN},    {3007, SANE_STATUS_COVER_OPEN},
    {2015, SANE_STATUS_NO_DOCS},
};

const char* const kStatusNames[] = {
    "SANE_STATUS_GOOD",     "SANE_STATUS_UNSUPPORTED", "SANE_STATUS_CANCELLED", "SANE_STATUS_DEVICE_BUSY",
    "SANE_STATUS_INVAL",    "SANE_STATUS_EOF",         "SANE_STATUS_JAMMED",    "SANE_STATUS_NO_DOCS",
    "SANE_STATUS_COVER_OPEN", "SANE_STATUS_IO_ERROR",  "SANE_STATUS_NO_MEM",    "SANE_STATUS_ACCESS_DENIED",
};

template <size_t N>
KsStatus Lookup(const CodeRow (&table)[N], int64_t code) {
  for (const CodeRow& row : table)
    if (row.code == code) return row.status;
  return static_cast<KsStatus>(code);
}

// Reads and clears the flat driver's last code; false when it offers neither call.
bool ReadFlatLastCode(int64_t* code) {
  long last = 0;
  if (GetLastStatusCode) {
    GetLastStatusCode(nullptr, &last);
  } else if (GetScannerStatusEx) {
    GetScannerStatusEx(nullptr, nullptr, nullptr, &last);
  } else {
    return false;
  }
  *code = last;
  return true;
}

// The lamp errors of the status codes (either interface's sign) and the
// newer driver's "lamp off at the job start".
bool IsLampFailure(KsStatus status) {
  static const KsStatus kLampCodes[] = {2007, 3005, 3006, 3010};
  if (status == -2041) return true;
  for (KsStatus code : kLampCodes)
    if (status == code || status == -code) return true;
  return false;
}

}  // namespace

KsStatus MapDriverCode(int64_t error_code, bool newer_interface) {
  return newer_interface ? Lookup(kNewerTable, error_code) : Lookup(kFlatTable, error_code);
}

KsStatus LLDToSaneErrorCode(int64_t error_code) { return MapDriverCode(error_code, g_bNewKsApi != 0); }

KsStatus GetSaneStatus(int type, int64_t* pInOutErrorCode) {
  DBG(3, "=>GetSaneStatus()\n");
  int64_t code = pInOutErrorCode ? *pInOutErrorCode : 0;
  KsStatus status;
  switch (type) {
    case ERR_TYPE_PICTAVO:
      status = static_cast<KsStatus>(code);
      break;
    case ERR_TYPE_NEWAPI:
      status = LLDToSaneErrorCode(code);
      break;
    case ERR_TYPE_API:
      ReadFlatLastCode(&code);
      DBG(3, "Last status code = %lld\n", static_cast<long long>(code));
      status = LLDToSaneErrorCode(code);
      if (pInOutErrorCode) *pInOutErrorCode = code;
      break;
    default:
      status = SANE_STATUS_IO_ERROR;
      break;
  }
  DBG(3, "<=GetSaneStatus(), status = %s\n", get_error_string(status));
  return status;
}

const char* get_error_string(KsStatus status) {
  const unsigned index = static_cast<unsigned>(status);
  if (index < sizeof kStatusNames / sizeof kStatusNames[0]) return kStatusNames[index];
  return "SANE_STATUS_UNKNOWN";
}

KsStatus FrontendStatusCode(KsStatus status, bool allow_multifeed_ask) {
  if (allow_multifeed_ask && status == KS_STATUS_MULTIFEED_ASK) return status;
  // A multi-feed that stopped the scan is a feeding fault, as a double feed
  // is for every SANE feeder backend.
  if (status == KS_STATUS_MULTIFEED_ASK || status == KS_STATUS_FLAT_MULTIFEED) {
    DBG(1, "multi-feed detected: the scan stops (driver status %d)\n", static_cast<int>(status));
    return SANE_STATUS_JAMMED;
  }
  // So is a sheet that went in skewed: it stopped in the feeder's path, and
  // the user has to straighten it and feed it again.
  if (status == KS_STATUS_SKEW || status == KS_STATUS_FLAT_SKEW) {
    DBG(1, "sheet fed skewed: the scan stops (driver status %d)\n", static_cast<int>(status));
    return SANE_STATUS_JAMMED;
  }
  if (static_cast<uint32_t>(status) <= SANE_STATUS_ACCESS_DENIED) return status;
  // SANE has no status for a lamp that failed: the user learns it from
  // the log without asking for one, since an I/O error alone points at
  // the cable.
  if (IsLampFailure(status))
    DBG(0, "the scanner's lamp failed (driver status %d); if the next scan fails too, the lamp needs service\n",
        static_cast<int>(status));
  DBG(1, "driver status %d has no SANE status; reported as SANE_STATUS_IO_ERROR\n", static_cast<int>(status));
  return SANE_STATUS_IO_ERROR;
}

SANE_Status FrontendStatus(KsStatus status, bool) {
  return static_cast<SANE_Status>(FrontendStatusCode(status, false));
}
