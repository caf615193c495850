/*
 * Opens an optional library from the backend's own folder or, failing that, from the fixed system
 * folder, and resolves four functions into global pointers. A pointer is null when the library or
 * the single name is absent, so each one is tested by itself.
 */
#include "colour_library_binding.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "backend_state.h"
#include "sanei/sanei_debug.h"

void* g_hColorMatchLib = nullptr;
KS_Icc_SetProfile_t KS_Icc_SetProfile = nullptr;
KS_Icc_SetIntent_t KS_Icc_SetIntent = nullptr;
KS_Icc_Adjust_t KS_Icc_Adjust = nullptr;
KS_Icc_Convert2_t KS_Icc_Convert2 = nullptr;

namespace {
template <typename T>
void Bind(void* library, const char* name, T* slot) {
  void* symbol = library ? dlsym(library, name) : nullptr;
  // Copying the bytes avoids casting an object pointer to a function pointer; both must have the
  // same size.
  std::memcpy(slot, &symbol, sizeof symbol);
}
}  // namespace

bool LoadColorMatchLib() {
  DBG(2, "=>LoadColorMatchLib()\n");
  g_hColorMatchLib = nullptr;
  char path[512] = {};
  if (g_szBackendCurrentPath[0]) {
    std::snprintf(path, sizeof path, "%s%s/zudEREDI.so_x64", g_szBackendCurrentPath, KS_BACKEND_NAME);
    g_hColorMatchLib = dlopen(path, RTLD_LAZY);
  }
  if (!g_hColorMatchLib) {
    std::snprintf(path, sizeof path, "/usr/local/lib64/sane/%s/zudEREDI.so_x64", KS_BACKEND_NAME);
    g_hColorMatchLib = dlopen(path, RTLD_LAZY);
  }
  DBG(3, "ColorMatch lib Path = %s\n", path);
  DBG(3, "dlopen(g_hColorMatchLib<%p>)\n", g_hColorMatchLib);
  // Binding also runs after a failed load: a null library sets all four pointers to null.
  Bind(g_hColorMatchLib, "KS_Icc_SetProfile", &KS_Icc_SetProfile);
  Bind(g_hColorMatchLib, "KS_Icc_SetIntent", &KS_Icc_SetIntent);
  Bind(g_hColorMatchLib, "KS_Icc_Adjust", &KS_Icc_Adjust);
  Bind(g_hColorMatchLib, "KS_Icc_Convert2", &KS_Icc_Convert2);
  if (!g_hColorMatchLib) {
    // Bind makes no dlsym call for a null library, so the message still belongs to the last
    // dlopen.
    const char* err = dlerror();
    DBG(3, "!g_hColorMatchLib : %s\n", err ? err : "");
    return false;
  }
  DBG(2, "<=LoadColorMatchLib()\n");
  return true;
}

void ClearColorMatchBindings() {
  KS_Icc_SetProfile = nullptr;
  KS_Icc_SetIntent = nullptr;
  KS_Icc_Adjust = nullptr;
  KS_Icc_Convert2 = nullptr;
}
