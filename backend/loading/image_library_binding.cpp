/*
 * Loads the image library, fills one global pointer per name in KS_PV_NAMES and offers start and
 * end calls that cope with missing functions. The same name list generates the pointers and the
 * lookup table, so a name added there is defined and bound together. LoadPictavo has to run before
 * InitPictavo, which works only through the bound pointers.
 */
#include "image_library_binding.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "backend_state.h"
#include "sanei/sanei_debug.h"

#define KS_DEFINE_PV(name, type) type g_##name = nullptr;
KS_PV_NAMES(KS_DEFINE_PV)
#undef KS_DEFINE_PV

void* g_hPictavoLib = nullptr;

namespace {

struct PvEntry {
  const char* name;
  void* slot;
};
// The looked-up symbol has no prefix: "TerminateLib" is stored in g_TerminateLib.
#define KS_PV_ENTRY(name, type) {#name, reinterpret_cast<void*>(&g_##name)},
const PvEntry kPvEntries[] = {KS_PV_NAMES(KS_PV_ENTRY)};
#undef KS_PV_ENTRY

const char* const kPictavoFiles[] = {"zizEvidero.so_x64_1.0_kestova_ds", "zizEvidero.so_x64_kestova_ds"};

void BindAll(void* library) {
  for (const PvEntry& e : kPvEntries) {
    void* symbol = library ? dlsym(library, e.name) : nullptr;
    std::memcpy(e.slot, &symbol, sizeof symbol);
  }
}

}  // namespace

bool LoadPictavo() {
  DBG(2, "=>LoadPictavo()\n");
  g_hPictavoLib = nullptr;
  char path[512] = {};
  // Each file name is tried in the backend's folder and then in the system folder before the next
  // name; the first handle obtained stops further attempts.
  for (const char* file : kPictavoFiles) {
    if (!g_hPictavoLib && g_szBackendCurrentPath[0]) {
      std::snprintf(path, sizeof path, "%s%s/%s", g_szBackendCurrentPath, KS_BACKEND_NAME, file);
      g_hPictavoLib = dlopen(path, RTLD_LAZY);
    }
    if (!g_hPictavoLib) {
      std::snprintf(path, sizeof path, "/usr/local/lib64/sane/%s/%s", KS_BACKEND_NAME, file);
      g_hPictavoLib = dlopen(path, RTLD_LAZY);
    }
  }
  DBG(3, "Pictavo Path = %s\n", path);
  DBG(3, "dlopen(g_hPictavoLib<%p>)\n", g_hPictavoLib);
  BindAll(g_hPictavoLib);
  if (!g_hPictavoLib) return false;
  DBG(2, "<=LoadPictavo()\n");
  return true;
}

// The mask is zeroed first, so a library without either entry point reports no functions and
// status 0.
long InitPictavo(uint32_t* mask) {
  *mask = 0;
  char unused[] = "";
  if (g_InitializeLibEx) return g_InitializeLibEx(unused, mask);
  if (g_InitializeLibEx2) return g_InitializeLibEx2(unused, nullptr, nullptr, nullptr, mask);
  DBG(1, "image library has no initialisation; no feature enabled\n");
  return 0;
}

void ClearPictavoBindings() { BindAll(nullptr); }

long PV_TerminateLib() { return g_TerminateLib ? g_TerminateLib() : PV_FUNCTION_NOT_BOUND; }

long PV_FreeMemory(void* buffer) { return g_FreeMemory ? g_FreeMemory(buffer) : PV_FUNCTION_NOT_BOUND; }
