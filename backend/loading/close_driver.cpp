/*
 * Undoes the start-up in two phases: the image library, the device and the driver are ended
 * through their bound functions first, and only then are the libraries closed, because those
 * functions live inside them. Each step is gated by its own flag in the shared g_pInitStatus
 * record, so a start-up that stopped half way is undone only as far as it got. Bound pointers are
 * cleared next to each unload.
 */
#include "close_driver.h"

#include <dlfcn.h>

#include "backend_state.h"
#include "colour_library_binding.h"
#include "image_library_binding.h"
#include "ks_build_settings.h"
#include "lld_binding.h"
#include "sanei/sanei_debug.h"

namespace {

// The device goes before the driver it was opened through. A terminate function that is not bound
// leaves its flag set, while a failing result is only logged and the flag is cleared all the same.
void TerminateDriverAndDevice(InitStatusStuff* st) {
  if (st->init_device_success && g_bNewKsApi && KSTerminateDevice) {
    DBG(3, "=>KSTerminateDevice()\n");
    const LONG ret = KSTerminateDevice(KS_APPLICATION_ID, &g_HDevice);
    DBG(3, "<=KSTerminateDevice(), lRet = %ld\n", ret);
    st->init_device_success = 0;
  }
  if (!st->init_driver_success) return;
  if (g_bNewKsApi && KSTerminateDriver) {
    DBG(3, "=>KSTerminateDriver()\n");
    const LONG ret = KSTerminateDriver(KS_APPLICATION_ID);
    DBG(3, "<=KSTerminateDriver(), lRet = %ld\n", ret);
    st->init_driver_success = 0;
  } else if (!g_bNewKsApi && TerminateDriver) {
    DBG(3, "=>TerminateDriver()\n");
    const BOOL ret = TerminateDriver();
    DBG(3, "<=TerminateDriver(), ret = %d\n", ret);
    st->init_driver_success = 0;
    st->init_device_success = 0;  // the flat device ends with its driver
  }
}

// Unloads one library; the handle stays set when the unload fails.
void Unload(void** handle, const char* what) {
  if (!*handle) return;
  const bool ok = dlclose(*handle) == 0;
  DBG(3, "dlclose(%s<%p>), status = %s\n", what, *handle, ok ? "SANE_STATUS_GOOD" : "SANE_STATUS_IO_ERROR");
  if (ok) *handle = nullptr;
}

}  // namespace

void CloseDriver() {
  InitStatusStuff* st = g_pInitStatus;
  if (!st) return;
  if (st->init_PV_success) {
    DBG(3, "=>PV_TerminateLib()\n");
    const long ret = PV_TerminateLib();
    DBG(3, "<=PV_TerminateLib(), status = %ld\n", ret);
    st->init_PV_success = 0;
  }
  TerminateDriverAndDevice(st);
  if (st->loadCM_success) {
    if (g_hColorMatchLib) dlclose(g_hColorMatchLib);
    g_hColorMatchLib = nullptr;
    // The pointers would otherwise still hold addresses inside the closed library and pass the
    // null checks of their callers.
    ClearColorMatchBindings();
    st->loadCM_success = 0;
  }
  if (st->loadPV_success) {
    DBG(3, "=>FreePictavo()\n");
    Unload(&g_hPictavoLib, "g_hPictavoLib");
    ClearPictavoBindings();
    DBG(3, "<=FreePictavo()\n");
    st->loadPV_success = 0;
  }
  if (st->loadLLD_success) {
    DBG(3, "=>FreeLLD()\n");
    Unload(&g_hDLL, "g_hDLL");
    ClearLldBindings();
    DBG(3, "<=FreeLLD()\n");
    st->loadLLD_success = 0;
  }
}
