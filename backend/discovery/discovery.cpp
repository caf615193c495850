#include "discovery.h"

#include <libusb.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "backend_state.h"
#include "device_list.h"
#include "model_table.h"
#include "network_probe.h"
#include "sanei/sanei_debug.h"
#include "tlk_info.h"
#include "usb_ids.h"

namespace {

// The network scanner confirmed by the last probe. While a device is open
// its driver must not be initialised again, so discovery then lists the
// scanner from this record instead of probing.
struct ConfirmedNetworkScanner {
  bool valid;
  TLK_Device_Info tlk;
} g_confirmed = {};

bool SameTlkDevice(const TLK_Device_Info& a, const TLK_Device_Info& b) {
  return a.tlkDevVID == b.tlkDevVID && a.tlkDevPID == b.tlkDevPID &&
         std::strcmp(a.tlkDevSerialNumber, b.tlkDevSerialNumber) == 0 &&
         std::strcmp(a.tlkDevModelName, b.tlkDevModelName) == 0 &&
         std::strcmp(a.tlkDevVendorName, b.tlkDevVendorName) == 0;
}

bool DriverInUse() { return g_pInitStatus && (g_pInitStatus->init_driver_success || g_pInitStatus->loadLLD_success); }

// Lists the model table's USB devices; false when a list cannot be grown.
bool AddUsbDevices() {
  libusb_context* ctx = nullptr;
  if (libusb_init(&ctx) != 0) {
    DBG(3, "libusb_init failed; no USB devices listed\n");
    return true;
  }
  libusb_device** devices = nullptr;
  const ssize_t count = libusb_get_device_list(ctx, &devices);
  DBG(3, "USB device count = %zd\n", count);
  bool ok = true;
  for (ssize_t i = 0; ok && i < count; ++i) {
    libusb_device_descriptor desc;
    if (libusb_get_device_descriptor(devices[i], &desc) != 0) continue;
    Device_NameInfo info;
    std::memset(&info, 0, sizeof info);
    if (!GetConnectedScannerName(&info, desc.idVendor, desc.idProduct)) continue;
    std::snprintf(info.devName, sizeof info.devName, "libusb:%.3d:%.3d", libusb_get_bus_number(devices[i]),
                  libusb_get_device_address(devices[i]));
    const std::string vendor = GetVendorName(desc.idVendor);
    const DeviceTexts texts = {info.devName, vendor.c_str(), info.devDisplayName, info.devModelName,
                               info.devType, info.devDisplayName};
    ok = AppendDevice(texts);
  }
  if (devices) libusb_free_device_list(devices, 1);
  libusb_exit(ctx);
  return ok;
}

void AddNetworkDevice(const TLK_Device_Info& tlk) {
  char name[128];
  std::snprintf(name, sizeof name, "netscan:%04X:%04X", tlk.tlkDevVID, tlk.tlkDevPID);
  const DeviceTexts texts = {name, tlk.tlkDevVendorName, tlk.tlkDevModelName, tlk.tlkDevModelName,
                             "Document Scanner", tlk.tlkDevModelName};
  if (!AppendDevice(texts)) DBG(1, "network scanner not listed: out of memory\n");
}

void AddNetworkScanner() {
  TLK_Device_Info tlk;
  if (!GetTLKInfo(&tlk)) return;
  Device_NameInfo info;
  std::memset(&info, 0, sizeof info);
  if (!GetConnectedScannerName(&info, tlk.tlkDevVID, tlk.tlkDevPID)) return;
  if (DriverInUse()) {
    DBG(3, "driver in use: network scanner not probed\n");
    if (g_confirmed.valid && SameTlkDevice(g_confirmed.tlk, tlk)) AddNetworkDevice(tlk);
    return;
  }
  // A busy scanner, and one that refuses the driver, are listed too, so
  // that the user sees them and an open reports why it fails; they are
  // probed again at the next listing.
  const NetworkProbe probe = ProbeNetworkScanner(info.devModelName, tlk);
  g_confirmed.valid = probe == NetworkProbe::kConfirmed;
  g_confirmed.tlk = tlk;
  if (probe != NetworkProbe::kAbsent) AddNetworkDevice(tlk);
}

}  // namespace

void ResetNetworkProbeCache() { g_confirmed = {}; }

SANE_Status UpdateScannerList() {
  FreeDeviceLists();
  SANE_Status status = SANE_STATUS_GOOD;
  if (!AddUsbDevices()) {
    FreeDeviceLists();
    status = SANE_STATUS_NO_MEM;
  }
  AddNetworkScanner();
  for (uint32_t i = 0; i < g_NumOfDevices; ++i)
    DBG(3, "device %u: %s, %s\n", i, g_pDeviceList[i]->name, g_pDeviceListEx[i]->model);
  return status;
}
