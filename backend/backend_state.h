// Process-wide state of the backend: the start-up flags, the backend's own
// folder, the language number and the identity of the opened device.
#ifndef KS_BACKEND_STATE_H
#define KS_BACKEND_STATE_H

#include "ks_base_types.h"

#define KS_BACKEND_NAME "kestova_ds"

// Which start-up step succeeded; CloseDriver undoes exactly these.
struct InitStatusStuff {
  int32_t loadLLD_success;
  int32_t loadPV_success;
  int32_t init_PV_success;
  int32_t init_driver_success;
  int32_t init_device_success;
  int32_t loadCM_success;
};

enum { KS_LANG_ENGLISH = 0, KS_LANG_ZH_TW = 1, KS_LANG_ZH_CN = 2 };

struct Kestova_Scanner;

extern InitStatusStuff* g_pInitStatus;
extern char g_szBackendCurrentPath[256];
extern DWORD g_dwLangId;
extern Kestova_Scanner* g_pCurrentScanner;

// Identity of the opened device.
extern DWORD g_HDevice;
extern unsigned g_nVid, g_nPid, g_nBusNumber, g_nDeviceAddress;
extern char g_szDriverVer[30];
extern char g_szDeviceInfo[128];
extern char g_szBornDate[16];
extern int g_bSupportDuplex;

// The process-wide image-library feature flags, set from the library's mask
// at open and never cleared.
#define KS_FEATURE_FLAGS(X)                                                                          \
  X(GRAYSCALE, 0x1) X(CROP_DESKEW, 0x2) X(ADV_COLORDROPOUT, 0x4) X(EDGE_CLEANUP, 0x8)                \
  X(AUTO_COLOR_DETECTION, 0x10) X(BLANKPAGE_REMOVAL, 0x20) X(AUTO_ORIENTATION, 0x40)                 \
  X(PUNCH_HOLE_REMOVAL, 0x80) X(DESPECKLE, 0x100) X(BG_PROCESS, 0x200) X(BG_COLOR_SETTING, 0x400)    \
  X(MERGE_TWO_SIDES, 0x800) X(BINARIZATION, 0x2000) X(MULTISTREAM, 0x4000)                           \
  X(COLOR_REGISTRATION, 0x8000) X(PATCH_CODE_DETECTION, 0x80000) X(ADV_COLORDROPOUT_2, 0x200000)     \
  X(FORM_LINE_REMOVAL, 0x400000) X(BOOK_SCAN_CORRECTION, 0x2000000)

#define KS_DECLARE_FEATURE(name, bit) extern int g_IMAGE_PROCESS_ENABLE_##name;
KS_FEATURE_FLAGS(KS_DECLARE_FEATURE)
#undef KS_DECLARE_FEATURE

// Sets the feature flags for every bit of `mask` (flags are only ever set).
void ApplyImageLibraryMask(DWORD mask);

#endif
