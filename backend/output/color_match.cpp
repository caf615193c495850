#include "color_match.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "backend_state.h"
#include "color_match_curves.h"
#include "imageops/byte_table.h"
#include "loading/colour_library_binding.h"
#include "output_image.h"
#include "sanei/sanei_debug.h"

namespace {

constexpr size_t kProfilePathSize = 256;
constexpr char kSystemProfileFolder[] = "/usr/share/color/icc";

// The library conversions: tone curve, rendering intent and target space.
struct IccConversion {
  int mode;
  const char* trace;
  const BYTE* curve;
  uint32_t intent;
  uint32_t color_space;
};
constexpr IccConversion kIccConversions[] = {
    {KS_COLOR_MATCH_PHOTO, "Photo Mode\n", kPhotoCurve, KS_ICC_INTENT_PERCEPTUAL, KS_ICC_SRGB_MAKER_PHOTO},
    {KS_COLOR_MATCH_MIX, "MIX Mode\n", kMixCurve, KS_ICC_INTENT_ABSOLUTE, KS_ICC_SRGB_MAKER_MIX},
};

const IccConversion* FindConversion(int mode) {
  for (const IccConversion& c : kIccConversions)
    if (c.mode == mode) return &c;
  return nullptr;
}

bool IsRearDuplexPage(const Kestova_Scanner* s) { return s->source_mode == KS_ADF_DUPLEX && !s->bFrontScan; }

// The folders that may hold the device profiles: the one the installation
// put beside the backend first, so that a prefix install uses its own, then
// the system's fixed folder.
size_t ProfileFolders(char folders[2][kProfilePathSize]) {
  size_t n = 0;
  if (g_szBackendCurrentPath[0]) {
    const int len =
        std::snprintf(folders[n], kProfilePathSize, "%s%s", g_szBackendCurrentPath, KS_PROFILE_DIR_FROM_BACKEND);
    if (len > 0 && static_cast<size_t>(len) < kProfilePathSize) ++n;
  }
  std::snprintf(folders[n++], kProfilePathSize, "%s", kSystemProfileFolder);
  return n;
}

// The first existing profile of `model` in the folders; the rear side's own
// profile before the front one within each folder.
bool FindExistingProfile(const Kestova_Scanner* s, char* path) {
  char folders[2][kProfilePathSize];
  const size_t n = ProfileFolders(folders);
  const bool rear = IsRearDuplexPage(s);
  for (size_t i = 0; i < n; ++i) {
    for (int side = rear ? 1 : 0; side >= 0; --side) {
      if (!BuildIccProfilePath(path, kProfilePathSize, folders[i], s->szModelName, side == 1)) continue;
      if (access(path, F_OK) == 0) return true;
      DBG(3, side == 1 ? "[ %s ] not exist. try front version\n" : "[ %s ] not exist.\n", path);
    }
  }
  return false;
}

// The profile for this page in path; false when none could be named. A
// missing file is only traced: the library reports it.
bool ChooseProfile(const Kestova_Scanner* s, char* path) {
  if (FindExistingProfile(s, path)) {
    DBG(3, "ICC file : [ %s ]\n", path);
    return true;
  }
  if (!BuildIccProfilePath(path, kProfilePathSize, kSystemProfileFolder, s->szModelName, false)) return false;
  DBG(3, "ICC file : [ %s ]\n", path);
  return true;
}

bool ColourLibraryBound() {
  return KS_Icc_SetProfile && KS_Icc_SetIntent && KS_Icc_Adjust && KS_Icc_Convert2;
}

long ConvertThroughProfile(Kestova_Scanner* s, const char* path, const IccConversion& c) {
  DBG(3, "%s", c.trace);
  if (!ColourLibraryBound()) return -1;
  if (KS_Icc_SetProfile(path, nullptr, c.intent, KS_ICC_FORMAT_RGB, c.color_space) == KS_ICC_UNKNOWN_COLOR_SPACE)
    return -1;
  KS_Icc_SetIntent(c.intent, KS_ICC_FORMAT_RGB, c.color_space);
  KS_Icc_Adjust(0.0, 0.0, 0.0, c.curve, c.curve, c.curve, 256);
  const Image_Info& info = s->imageInfo;
  BYTE* line = WorkingImage(s);
  for (DWORD y = 0; y < info.Height; ++y, line += info.BytesPerLine) KS_Icc_Convert2(line, line, info.Width);
  return 0;
}

}  // namespace

bool BuildIccProfilePath(char* path, size_t size, const char* folder, const char* model, bool rear) {
  // The model name comes from a configuration file: it names a file inside
  // the profile folder and never a way out of it.
  if (!model || !*model || std::strchr(model, '/') || std::strstr(model, "..")) {
    DBG(1, "DoColorMatch: model name not usable in a profile path\n");
    return false;
  }
  const char* format = rear ? "%s/%s/%sR.icc" : "%s/%s/%s.icc";
  const int n = std::snprintf(path, size, format, folder, KS_BACKEND_NAME, model);
  if (n < 0 || static_cast<size_t>(n) >= size) {
    DBG(1, "DoColorMatch: profile path too long\n");
    return false;
  }
  return true;
}

long DoColorMatch(Kestova_Scanner* s, int mode, const ByteTable** deferred_curve) {
  DBG(3, "=>DoColorMatch(), mode = %d\n", mode);
  long lRet = -1;
  char path[kProfilePathSize] = "";
  const bool have_profile = ChooseProfile(s, path);
  if (mode == KS_COLOR_MATCH_DOCUMENT) {
    DBG(3, "Document Mode\n");
    if (deferred_curve)
      *deferred_curve = &kDocumentCurve;
    else
      ApplyByteTable(WorkingImage(s), ImageBytes(s->imageInfo), kDocumentCurve);
    lRet = 0;
  } else if (const IccConversion* c = FindConversion(mode)) {
    if (have_profile) lRet = ConvertThroughProfile(s, path, *c);
  }
  DBG(3, "<=DoColorMatch(), lRet = %ld\n", lRet);
  return lRet;
}
