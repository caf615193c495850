/*
 * Holds the single process-wide copy of the backend's state and turns the image library's
 * capability mask into feature flags. One flag list expands here into both the variables and the
 * table that ties each bit to its variable, so the two stay in step.
 */
#include "backend_state.h"

#include "sanei/sanei_debug.h"

InitStatusStuff* g_pInitStatus = nullptr;
char g_szBackendCurrentPath[256] = {};
DWORD g_dwLangId = KS_LANG_ENGLISH;
Kestova_Scanner* g_pCurrentScanner = nullptr;

DWORD g_HDevice = 0;
unsigned g_nVid = 0, g_nPid = 0, g_nBusNumber = 0, g_nDeviceAddress = 0;
char g_szDriverVer[30] = {};
char g_szDeviceInfo[128] = {};
char g_szBornDate[16] = {};
int g_bSupportDuplex = 0;

#define KS_DEFINE_FEATURE(name, bit) int g_IMAGE_PROCESS_ENABLE_##name = 0;
KS_FEATURE_FLAGS(KS_DEFINE_FEATURE)
#undef KS_DEFINE_FEATURE

namespace {
struct FeatureBit {
  const char* name;
  DWORD bit;
  int* flag;
};
#define KS_FEATURE_ROW(name, bit) {"g_IMAGE_PROCESS_ENABLE_" #name, bit, &g_IMAGE_PROCESS_ENABLE_##name},
const FeatureBit kFeatureBits[] = {KS_FEATURE_FLAGS(KS_FEATURE_ROW)};
#undef KS_FEATURE_ROW
}  // namespace

void ApplyImageLibraryMask(DWORD mask) {
  for (const FeatureBit& f : kFeatureBits) {
    // A clear bit leaves its flag alone, so successive masks add up: 0x1 and later 0x2 leave
    // GRAYSCALE and CROP_DESKEW both at 1.
    if (mask & f.bit) *f.flag = 1;
    DBG(3, "%s = %d\n", f.name, *f.flag);
  }
}
