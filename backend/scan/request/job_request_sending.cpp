/*
 * Puts a job's requests to the driver through the interface that g_bNewKsApi selects and turns a
 * refusal into a KsStatus. The newer interface returns its result code directly, which goes
 * through MapDriverCode; the flat one returns a BOOL, so the reason is fetched afterwards with
 * GetSaneStatus. Of these requests, the scan request alone is repeated, with
 * g_KsScanRequestRetryPause called between tries.
 */
#include "scan/request/job_request_sending.h"

#include <unistd.h>

#include "backend_state.h"
#include "ks_build_settings.h"
#include "loading/lld_binding.h"
#include "scan/request/paper_check.h"
#include "sanei/sanei_debug.h"
#include "scan/request/scan_parameter_log.h"

namespace {

void PauseOneSecond() { sleep(1); }

const char kSeparator[] = "----------------------------------------\n";

// The device is still busy: the newer interface's code, and the flat
// driver's last codes, that make the request worth repeating.
constexpr LONG kNewerBusy = -2009;
const int64_t kFlatBusy[] = {-2000, 2009};

bool IsFlatBusy(int64_t code) {
  for (int64_t busy : kFlatBusy)
    if (code == busy) return true;
  return false;
}

// Cache mode numbers of the job's cache setting.
enum { kCacheNone = 0, kCachePageNumber = 1, kCacheMemorySize = 2 };

KsStatus SendNewerRequest(SCANPARAMETER_VER200* request) {
  LONG ret = 0;
  for (int attempt = 1; attempt <= KS_SCAN_REQUEST_TRIES; ++attempt) {
    DBG(3, "=>KSSetParameter()\n");
    ret = KSSetParameter(KS_APPLICATION_ID, &g_HDevice, request);
    DBG(3, "<=KSSetParameter(), ret = %ld\n", static_cast<long>(ret));
    if (ret == 0) return SANE_STATUS_GOOD;
    // A code other than busy ends the loop at once, and the last try breaks before the pause: 32
    // tries make at most 31 pauses, about 31 seconds with the default one.
    if (ret != kNewerBusy || attempt == KS_SCAN_REQUEST_TRIES) break;
    g_KsScanRequestRetryPause();
  }
  return MapDriverCode(ret, true);
}

KsStatus SendFlatRequest(SCANPARAMETER* request) {
  KsStatus status = SANE_STATUS_GOOD;
  for (int attempt = 1; attempt <= KS_SCAN_REQUEST_TRIES; ++attempt) {
    DBG(3, "=>SetScanParameter()\n");
    const BOOL ok = SetScanParameter(request);
    DBG(3, "<=SetScanParameter(), ret = %d\n", ok);
    if (ok) return SANE_STATUS_GOOD;
    int64_t code = 0;
    // The BOOL says nothing about the cause, so the raw code is read here for the busy test. The
    // mapped status is kept outside the loop, so the caller gets the failure of the last try.
    status = GetSaneStatus(ERR_TYPE_API, &code);
    if (!IsFlatBusy(code) || attempt == KS_SCAN_REQUEST_TRIES) break;
    g_KsScanRequestRetryPause();
  }
  return status;
}

}  // namespace

void (*g_KsScanRequestRetryPause)() = PauseOneSecond;

KsStatus CheckFeederPaper() {
  int64_t code = 0;
  PaperCheck paper = g_bNewKsApi ? CheckPaperNewer(&code) : PaperCheck::kUnavailable;
  // The flat call is also tried under the newer interface when KSSensorStatus is absent.
  if (paper == PaperCheck::kUnavailable) paper = CheckPaperFlat();
  switch (paper) {
    case PaperCheck::kPaper:
      return SANE_STATUS_GOOD;
    case PaperCheck::kNoPaper:
      return SANE_STATUS_NO_DOCS;
    case PaperCheck::kError:
      // The code is filled in by CheckPaperNewer alone. These two conditions are the ones under
      // which its answer was used; otherwise the error came from the flat call.
      return g_bNewKsApi && KSSensorStatus ? MapDriverCode(code, true) : GetSaneStatus(ERR_TYPE_API, nullptr);
    case PaperCheck::kUnavailable:
      break;
  }
  DBG(3, "no paper sensor: the paper check is skipped\n");
  return SANE_STATUS_GOOD;
}

KsStatus SendBatchScanParameter(const Kestova_Scanner* s) {
  const auto& cache = s->adv_setting.CacheMode;
  if (g_bNewKsApi || !SetBatchScanParameter || cache.Mode == kCacheNone) return SANE_STATUS_GOOD;
  BatchScanParameter batch{};
  if (cache.Mode == kCachePageNumber) batch.dwMaximumCachePage = cache.PageNumber;
  if (cache.Mode == kCacheMemorySize) {
    // MemorySize counts units of 2^20 bytes and is widened before the shift, so that 4096 becomes
    // 2^32 and is sent as low half 0, high half 1.
    const uint64_t bytes = static_cast<uint64_t>(cache.MemorySize) << 20;
    batch.dwMaximumCacheSize = static_cast<DWORD>(bytes);
    batch.dwMaximumCacheSizeHighDWORD = static_cast<DWORD>(bytes >> 32);
  }
  DBG(3, "=>SetBatchScanParameter(), dwMaximumCachePage = %u, dwMaximumCacheSize = %u\n",
      static_cast<unsigned>(batch.dwMaximumCachePage), static_cast<unsigned>(batch.dwMaximumCacheSize));
  const BOOL ok = SetBatchScanParameter(&batch);
  DBG(3, "<=SetBatchScanParameter(), ret = %d\n", ok);
  return ok ? SANE_STATUS_GOOD : GetSaneStatus(ERR_TYPE_API, nullptr);
}

// The pointer is cast on g_bNewKsApi alone, so the caller must pass the structure of that same
// interface; a mismatch cannot be detected here.
KsStatus SendScanRequest(void* request) {
  if (g_bNewKsApi) {
    auto* r = static_cast<SCANPARAMETER_VER200*>(request);
    DBG(3, "%s", kSeparator);
    LogNewScanParameter(*r);
    DBG(3, "%s", kSeparator);
    return KSSetParameter ? SendNewerRequest(r) : SANE_STATUS_GOOD;
  }
  auto* r = static_cast<SCANPARAMETER*>(request);
  DBG(3, "%s", kSeparator);
  LogFlatScanParameter(*r);
  DBG(3, "%s", kSeparator);
  return SetScanParameter ? SendFlatRequest(r) : SANE_STATUS_GOOD;
}

// Stops at the first refusal: if channel 2 fails, channel 1 is already set and channel 3 is not
// sent.
KsStatus SendGammaTables(BYTE gamma[4][256]) {
  for (BYTE channel = 1; channel <= 3; ++channel) {
    if (g_bNewKsApi && KSSetGamma) {
      const LONG ret = KSSetGamma(KS_APPLICATION_ID, &g_HDevice, gamma[channel], 256, 8, channel, 0);
      DBG(3, "<=KSSetGamma(), channel = %d, ret = %ld\n", channel, static_cast<long>(ret));
      if (ret != 0) return MapDriverCode(ret, true);
    } else if (!g_bNewKsApi && SetGammaTable) {
      const BOOL ok = SetGammaTable(gamma[channel], channel, 256);
      DBG(3, "<=SetGammaTable(), channel = %d, ret = %d\n", channel, ok);
      if (!ok) return GetSaneStatus(ERR_TYPE_API, nullptr);
    }
  }
  return SANE_STATUS_GOOD;
}
