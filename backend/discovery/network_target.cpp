#include "network_target.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "ks_build_settings.h"
#include "ksapi_records.h"
#include "sanei/sanei_debug.h"

namespace {

// The network link relays a USB device, which the driver lists as "virtual";
// "tcpip" is the driver's name for a device on a TCP/IP link of its own.
bool IsNetworkInterface(const char* name) {
  return name && (strcasecmp(name, "virtual") == 0 || strcasecmp(name, "tcpip") == 0);
}

bool EntryMatches(const DEVLIST_ENTRY* e, unsigned vid, unsigned pid, const char* serial) {
  if (!IsNetworkInterface(e->Interface) || !e->DeviceName) return false;
  if (vid && e->VID != vid) return false;
  if (pid && e->PID != pid) return false;
  if (serial && serial[0] && (!e->SerialNumber || std::strcmp(e->SerialNumber, serial) != 0)) return false;
  return true;
}

}  // namespace

bool FindNetworkTarget(KSGetDeviceList_t get_list, KSMemFree_t mem_free, unsigned vid, unsigned pid,
                       const char* serial, char* out, size_t size) {
  if (!get_list || !out || size == 0) return false;
  DEVLIST* list = nullptr;
  DWORD count = 0;
  if (get_list(KS_APPLICATION_ID, &list, &count) != 0 || !list) return false;
  bool found = false;
  // The chain is bounded by the count the driver gave, so a looped chain ends.
  const DEVLIST_ENTRY* e = list->pFirst;
  for (DWORD i = 0; e && i < count && !found; ++i, e = e->Next) {
    DBG(3, "device list: %s, %s, 0x%04X:0x%04X, %s\n", e->DeviceName ? e->DeviceName : "", e->Interface ? e->Interface : "",
        e->VID, e->PID, e->SerialNumber ? e->SerialNumber : "");
    if (!EntryMatches(e, vid, pid, serial)) continue;
    std::snprintf(out, size, "%s", e->DeviceName);
    found = true;
  }
  if (mem_free) mem_free(KS_APPLICATION_ID, list);
  DBG(3, "network target: %s\n", found ? out : "(none)");
  return found;
}

void UnlistedNetworkTarget(unsigned vid, unsigned pid, char* out, size_t size) {
  std::snprintf(out, size, "virtual:0x%04X:0x%04X", vid, pid);
}
