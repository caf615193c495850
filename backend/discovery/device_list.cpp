/*
 * Keeps two null-terminated arrays in step, so that one index describes the same device in both.
 * AppendDevice builds both entries and grows both arrays before it stores anything, and
 * FreeDeviceLists returns all of it to the empty state. The entries own strdup copies, so a caller
 * may pass temporary texts.
 */
#include "device_list.h"

#include <cstdlib>
#include <cstring>

const SANE_Device** g_pDeviceList = nullptr;
SANE_Device_Ex** g_pDeviceListEx = nullptr;
uint32_t g_NumOfDevices = 0;

namespace {

void FreeDevice(SANE_Device* d) {
  if (!d) return;
  std::free(const_cast<char*>(d->name));
  std::free(const_cast<char*>(d->vendor));
  std::free(const_cast<char*>(d->model));
  std::free(const_cast<char*>(d->type));
  std::free(d);
}

void FreeDeviceEx(SANE_Device_Ex* d) {
  if (!d) return;
  std::free(d->name);
  std::free(d->vendor);
  std::free(d->model);
  std::free(d->type);
  std::free(d->display_model);
  std::free(d);
}

SANE_Device* MakeDevice(const DeviceTexts& t) {
  SANE_Device* d = static_cast<SANE_Device*>(std::calloc(1, sizeof *d));
  if (!d) return nullptr;
  d->name = strdup(t.name);
  d->vendor = strdup(t.vendor);
  d->model = strdup(t.model);
  d->type = strdup(t.type);
  // A failed strdup leaves a null pointer, which free accepts, so a partly filled entry can go
  // through FreeDevice.
  if (!d->name || !d->vendor || !d->model || !d->type) {
    FreeDevice(d);
    return nullptr;
  }
  return d;
}

SANE_Device_Ex* MakeDeviceEx(const DeviceTexts& t) {
  SANE_Device_Ex* d = static_cast<SANE_Device_Ex*>(std::calloc(1, sizeof *d));
  if (!d) return nullptr;
  d->name = strdup(t.name);
  d->vendor = strdup(t.vendor);
  // Takes the model code, where MakeDevice takes the model text.
  d->model = strdup(t.model_code);
  d->type = strdup(t.type);
  d->display_model = strdup(t.display_model);
  if (!d->name || !d->vendor || !d->model || !d->type || !d->display_model) {
    FreeDeviceEx(d);
    return nullptr;
  }
  return d;
}

}  // namespace

bool AppendDevice(const DeviceTexts& texts) {
  SANE_Device* dev = MakeDevice(texts);
  SANE_Device_Ex* dev_ex = MakeDeviceEx(texts);
  // With 3 devices listed this gives 5 slots: 0 to 2 as before, 3 for the new entry, 4 for the
  // null.
  const size_t slots = static_cast<size_t>(g_NumOfDevices) + 2;  // the new entry and the terminator
  auto* list = static_cast<const SANE_Device**>(std::realloc(g_pDeviceList, slots * sizeof *g_pDeviceList));
  // Stored at once, because a successful realloc has invalidated the old pointer even if a later
  // step fails.
  if (list) g_pDeviceList = list;
  auto* list_ex = static_cast<SANE_Device_Ex**>(std::realloc(g_pDeviceListEx, slots * sizeof *g_pDeviceListEx));
  if (list_ex) g_pDeviceListEx = list_ex;
  if (!dev || !dev_ex || !list || !list_ex) {
    FreeDevice(dev);
    FreeDeviceEx(dev_ex);
    return false;
  }
  g_pDeviceList[g_NumOfDevices] = dev;
  g_pDeviceListEx[g_NumOfDevices] = dev_ex;
  ++g_NumOfDevices;
  g_pDeviceList[g_NumOfDevices] = nullptr;
  g_pDeviceListEx[g_NumOfDevices] = nullptr;
  return true;
}

void FreeDeviceLists() {
  for (uint32_t i = 0; g_pDeviceList && i < g_NumOfDevices; ++i) {
    FreeDevice(const_cast<SANE_Device*>(g_pDeviceList[i]));
    g_pDeviceList[i] = nullptr;
  }
  for (uint32_t i = 0; g_pDeviceListEx && i < g_NumOfDevices; ++i) {
    FreeDeviceEx(g_pDeviceListEx[i]);
    g_pDeviceListEx[i] = nullptr;
  }
  std::free(g_pDeviceList);
  std::free(g_pDeviceListEx);
  g_pDeviceList = nullptr;
  g_pDeviceListEx = nullptr;
  // With null arrays and a zero count, a repeated call does nothing and the next append starts
  // afresh.
  g_NumOfDevices = 0;
}
