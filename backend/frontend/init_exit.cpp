// sane_init, sane_get_devices and sane_exit.
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "backend_entry.h"
#include "backend_export.h"
#include "backend_state.h"
#include "discovery/device_list.h"
#include "discovery/discovery.h"
#include "discovery/module_path.h"
#include "loading/close_driver.h"
#include "options/string_lists.h"
#include "sanei/sanei_debug.h"
#include "status/status_mapping.h"

namespace {

// Sets up and tears down the state the backend's calls share: its path, the init record, the
// language and the string lists. sane_init must come before sane_open, which refuses to run
// without the init record. sane_exit works from the top down: open handle, driver, device lists,
// then the record.
DWORD LanguageOfLocale(const char* name) {
  // The whole name must match, ignoring case: "zh_tw.utf-8" is accepted, but plain "zh_TW" falls
  // through to English, as does null.
  if (name && strcasecmp(name, "zh_TW.UTF-8") == 0) return KS_LANG_ZH_TW;
  if (name && strcasecmp(name, "zh_CN.UTF-8") == 0) return KS_LANG_ZH_CN;
  return KS_LANG_ENGLISH;
}

}  // namespace

extern "C" KS_EXPORT SANE_Status sane_kestova_ds_init(SANE_Int* version_code, SANE_Auth_Callback) {
  DBG_INIT();
  DBG(2, "=>sane_init()\n");
  DBG(2, "sane_init: (Version: %i.%i Build: %i)\n", 1, 0, 300);
  if (version_code) *version_code = SANE_VERSION_CODE(1, 0, 300);
  std::memset(g_szBackendCurrentPath, 0, sizeof g_szBackendCurrentPath);
  GetBackendCurrentPath(sizeof g_szBackendCurrentPath, g_szBackendCurrentPath);
  DBG(3, "g_szBackendCurrentPath : %s\n", g_szBackendCurrentPath);

  // A record left by an earlier sane_init without sane_exit is released,
  // not leaked; its libraries were unloaded by that sane_exit or never loaded.
  std::free(g_pInitStatus);
  // Zeroed, so the library load flags start at 0 until an open sets them.
  g_pInitStatus = static_cast<InitStatusStuff*>(std::calloc(1, sizeof(InitStatusStuff)));
  if (!g_pInitStatus) {
    DBG(2, "<=sane_init(), status = %s\n", get_error_string(SANE_STATUS_NO_MEM));
    return SANE_STATUS_NO_MEM;
  }

  DBG(3, "This SANE uses libusb-1.0\n");
  const char* lang = std::getenv("LANG");
  DBG(3, "LANG = %s\n", lang ? lang : "(null)");
  // A null locale only queries, leaving the frontend's locale alone. LANG above is just logged;
  // this result picks the language.
  const char* messages = std::setlocale(LC_MESSAGES, nullptr);
  DBG(3, "LC_Messages = %s\n", messages ? messages : "(null)");
  g_dwLangId = LanguageOfLocale(messages);
  DBG(3, "LangId = %d\n", g_dwLangId);
  DBG(3, "=>LoadAllStrings()\n");
  DBG(3, "Ignore locale file.\n");
  DBG(3, "<=LoadAllStrings()\n");
  RestoreStringLists();
  DBG(2, "<=sane_init(), status = %s\n", get_error_string(SANE_STATUS_GOOD));
  return SANE_STATUS_GOOD;
}

extern "C" KS_EXPORT SANE_Status sane_kestova_ds_get_devices(const SANE_Device*** device_list, SANE_Bool) {
  DBG(2, "=>sane_get_devices()\n");
  const SANE_Status status = UpdateScannerList();
  if (status == SANE_STATUS_GOOD && device_list) {
    // Gives the frontend a list holding only the terminator, so it can loop without testing for
    // null.
    static const SANE_Device* const kNoDevices[] = {nullptr};
    *device_list = g_pDeviceList ? g_pDeviceList : const_cast<const SANE_Device**>(kNoDevices);
  }
  DBG(2, "<=sane_get_devices(), status = %s\n", get_error_string(status));
  return status;
}

extern "C" KS_EXPORT void sane_kestova_ds_exit(void) {
  DBG(2, "=>sane_exit()\n");
  // A handle still open is closed first: its workers and the driver must
  // stop before the libraries under them are unloaded.
  if (g_pCurrentScanner) sane_kestova_ds_close(g_pCurrentScanner);
  // Needed even without a handle: a failed open can leave libraries loaded.
  CloseDriver();
  FreeDeviceLists();
  ResetNetworkProbeCache();
  std::free(g_pInitStatus);
  // Makes sane_open refuse until the next sane_init, whose free then meets null, not a stale
  // pointer.
  g_pInitStatus = nullptr;
  DBG(2, "<=sane_exit()\n");
}
