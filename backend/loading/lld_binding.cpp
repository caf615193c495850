/*
 * Builds the candidate paths for a model's driver library, opens the first one that loads and
 * probes it for one symbol to decide which of two function families to bind. The pointers and
 * their lookup tables come from the same name lists, so they cannot drift apart. After a load only
 * the chosen family can hold non-null pointers, and g_bNewKsApi tells callers which one that is.
 * ClearLldBindings belongs after an unload, because the pointers do not follow the library handle.
 */
#include "lld_binding.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "backend_export.h"
#include "backend_state.h"
#include "discovery/model_code.h"
#include "sanei/sanei_debug.h"

// The pointers of both families are part of the library's exported names.
#define KS_DEFINE_POINTER(name) KS_EXPORT name##_t name = nullptr;
extern "C" {
KS_LLD_NEWER_NAMES(KS_DEFINE_POINTER)
KS_LLD_FLAT_NAMES(KS_DEFINE_POINTER)
}
#undef KS_DEFINE_POINTER

void* g_hDLL = nullptr;
int g_bNewKsApi = 0;

namespace {
// The name is at once the variable and the symbol text, so renaming a pointer also changes what
// dlsym looks for.
#define KS_ENTRY(name) {#name, reinterpret_cast<void*>(&name)},
const LldBindingEntry kNewerEntries[] = {KS_LLD_NEWER_NAMES(KS_ENTRY)};
const LldBindingEntry kFlatEntries[] = {KS_LLD_FLAT_NAMES(KS_ENTRY)};
#undef KS_ENTRY
}  // namespace

const LldBindingEntry* NewerInterfaceBindings(size_t* count) {
  *count = sizeof kNewerEntries / sizeof kNewerEntries[0];
  return kNewerEntries;
}

const LldBindingEntry* FlatInterfaceBindings(size_t* count) {
  *count = sizeof kFlatEntries / sizeof kFlatEntries[0];
  return kFlatEntries;
}

void BindEntries(void* library, const LldBindingEntry* entries, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    void* symbol = library ? dlsym(library, entries[i].name) : nullptr;
    // The slot is a function-pointer variable; copy the address bytes into it.
    std::memcpy(entries[i].slot, &symbol, sizeof symbol);
  }
}

void ClearLldBindings() {
  size_t n = 0;
  const LldBindingEntry* e = NewerInterfaceBindings(&n);
  BindEntries(nullptr, e, n);
  e = FlatInterfaceBindings(&n);
  BindEntries(nullptr, e, n);
}

// Returns how many rows of out were filled: four with a backend directory, two without, none for
// an unusable model code. The .so.1.0 name is tried in both folders before the plain .so name.
size_t DriverLibraryCandidates(const char* backend_dir, const char* model_name, char out[4][512]) {
  size_t n = 0;
  // The model name becomes part of a path that is opened as code, so it is checked before any path
  // is built.
  if (!IsUsableModelCode(model_name)) {
    DBG(1, "model code \"%s\" not usable in a library name\n", model_name ? model_name : "");
    return 0;
  }
  const bool have_dir = backend_dir && backend_dir[0];
  if (have_dir) std::snprintf(out[n++], 512, "%s%s/%s_x64.so.1.0", backend_dir, KS_BACKEND_NAME, model_name);
  std::snprintf(out[n++], 512, "/usr/local/lib64/sane/%s/%s_x64.so.1.0", KS_BACKEND_NAME, model_name);
  if (have_dir) std::snprintf(out[n++], 512, "%s%s/%s_x64.so", backend_dir, KS_BACKEND_NAME, model_name);
  std::snprintf(out[n++], 512, "/usr/local/lib64/sane/%s/%s_x64.so", KS_BACKEND_NAME, model_name);
  return n;
}

int LoadLLD(const char* model_name) {
  DBG(2, "=>LoadLLD(), modelName = %s\n", model_name);
  g_hDLL = nullptr;
  char candidates[4][512] = {};
  const size_t n = DriverLibraryCandidates(g_szBackendCurrentPath, model_name, candidates);
  const char* last = "";
  // `last` keeps the path tried most recently for the log and stays empty when there were no
  // candidates.
  for (size_t i = 0; i < n && !g_hDLL; ++i) {
    last = candidates[i];
    g_hDLL = dlopen(candidates[i], RTLD_LAZY);
  }
  DBG(3, "LLD Path = %s\n", last);
  DBG(3, "dlopen(g_hDLL<%p>)\n", g_hDLL);
  if (!g_hDLL) return 0;

  size_t count = 0;
  // Both families are cleared, so pointers from an earlier library of the other family cannot
  // survive.
  ClearLldBindings();
  if (dlsym(g_hDLL, "KSInitializeDriver")) {
    g_bNewKsApi = 1;
    const LldBindingEntry* e = NewerInterfaceBindings(&count);
    BindEntries(g_hDLL, e, count);
  } else {
    g_bNewKsApi = 0;
    const LldBindingEntry* e = FlatInterfaceBindings(&count);
    BindEntries(g_hDLL, e, count);
  }
  DBG(2, "<=LoadLLD()\n");
  return 1;
}
