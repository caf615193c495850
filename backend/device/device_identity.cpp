/*
 * Resolves a SANE device name to a link type, identifiers and model and, for a USB device, its bus
 * position and serial number. ResolveDeviceIdentity clears the result, splits the name, and then
 * looks a network name up in the model table and any other name in the two device lists, which
 * must be filled by then. Only a listed name that contains a libusb position leads to a fresh USB
 * enumeration. Trouble in that enumeration does not fail the lookup; it leaves the USB fields zero
 * or the serial number empty.
 */
#include "device_identity.h"

#include <libusb.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "discovery/device_list.h"
#include "discovery/model_table.h"
#include "sanei/sanei_debug.h"
#include "usb_serial_number.h"

namespace {

// One ":%X" field of a device name. The number is left as it is when the
// field holds no hexadecimal number, as a scan of the name would leave it;
// false when the number does not fit 32 bits (such a name names no device,
// and cutting the number could make it name another).
bool ReadHexField(const char** p, unsigned* value) {
  if (**p != ':') return true;
  const char* start = *p + 1;
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
  // otherwise reject a good number.
  errno = 0;
  const unsigned long long v = std::strtoull(start, &end, 16);
  // The position does not move past an empty field, so the next call meets the same colon and
  // leaves its number alone too.
  if (end == start) return true;
  // strtoull accepts a minus sign and wraps the value: "-FFFFFFFFFFFFFFFF" would come out as 1 and
  // pass the size test. The consumed text is therefore searched for a sign.
  if (errno == ERANGE || v > UINT32_MAX || std::memchr(start, '-', static_cast<size_t>(end - start))) return false;
  *value = static_cast<unsigned>(v);
  *p = end;
  return true;
}

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool SplitDeviceName(const char* name, DeviceIdentity* id) {
  const char* colon = std::strchr(name, ':');
  const size_t type_len = colon ? static_cast<size_t>(colon - name) : std::strlen(name);
  // One byte is kept for the terminator, so the field of 10 takes link types of up to 9
  // characters.
  if (type_len >= sizeof id->link_type) {
    DBG(1, "device name [ %s ] has a link type longer than %zu characters\n", name, sizeof id->link_type - 1);
    return false;
  }
  id->vid = id->pid = 0;
  std::memset(id->link_type, 0, sizeof id->link_type);
  std::memcpy(id->link_type, name, type_len);
  const char* p = name + type_len;
  // "netscan:1A2B:3C" gives 0x1A2B and 0x3C. In "libusb:001:004" the same fields are bus and
  // address digits, which is why the real USB identifiers are kept apart in usb_vid and usb_pid.
  if (type_len > 0 && !(ReadHexField(&p, &id->vid) && ReadHexField(&p, &id->pid))) {
    DBG(1, "device name [ %s ] has an identifier beyond 32 bits\n", name);
    return false;
  }
  DBG(3, "[ %s ], [ %04X ], [ %04X ]\n", id->link_type, id->vid, id->pid);
  return true;
}

bool ParseUsbPosition(const char* name, unsigned* bus, unsigned* address) {
  const char* p = std::strstr(name, "libusb:");
  if (!p) return false;
  p += 7;
  char bus_text[4] = {}, address_text[4] = {};
  // The copy is bounded because the length is checked only afterwards. The bus must be exactly
  // three characters before its colon: "libusb:001:004" gives 1 and 4, while "libusb:1:4" is
  // refused.
  std::memcpy(bus_text, p, strnlen(p, 3));
  if (std::strlen(p) < 4 || p[3] != ':') return false;
  std::memcpy(address_text, p + 4, strnlen(p + 4, 3));
  // Both numbers are decimal: no sign, no blank before them.
  if (!IsDecimalDigit(bus_text[0]) || !IsDecimalDigit(address_text[0])) return false;
  *bus = static_cast<unsigned>(std::strtoul(bus_text, nullptr, 10));
  *address = static_cast<unsigned>(std::strtoul(address_text, nullptr, 10));
  return true;
}

void GetDeviceInfo(const char* name, DeviceIdentity* id) {
  DBG(3, "=>GetDeviceInfo(), %s\n", name);
  id->usb_vid = id->usb_pid = 0;
  id->serial[0] = '\0';
  if (!ParseUsbPosition(name, &id->bus, &id->address)) {
    DBG(3, "<=GetDeviceInfo()\n");
    return;
  }
  DBG(3, "USB Bus Number : %.3d\n", id->bus);
  DBG(3, "USB Device Address : %.3d\n", id->address);
  libusb_context* ctx = nullptr;
  if (libusb_init(&ctx) == 0) {
    libusb_device** devices = nullptr;
    const ssize_t count = libusb_get_device_list(ctx, &devices);
    for (ssize_t i = 0; i < count; ++i) {
      // The position identifies the device on this enumeration; vendor and product alone could
      // match two scanners of the same model.
      if (libusb_get_bus_number(devices[i]) != id->bus || libusb_get_device_address(devices[i]) != id->address)
        continue;
      libusb_device_descriptor desc;
      if (libusb_get_device_descriptor(devices[i], &desc) != 0) break;
      id->usb_vid = desc.idVendor;
      id->usb_pid = desc.idProduct;
      DBG(3, "USB VID : 0x%04X\n", id->usb_vid);
      DBG(3, "USB PID : 0x%04X\n", id->usb_pid);
      libusb_device_handle* handle = nullptr;
      // A serial index of 0 means the device has no serial string. If opening fails, the
      // identifiers already stored stay valid and the serial number stays empty.
      if (desc.iSerialNumber && libusb_open(devices[i], &handle) == 0) {
        ReadUsbSerialNumber(handle, desc.iSerialNumber, id->serial, sizeof id->serial);
        libusb_close(handle);
      }
      DBG(3, "USB SerialNumber : [ %s ]\n", id->serial);
      break;
    }
    // The 1 also drops the list's reference on each device, which is possible here because the
    // handle has been closed. A failed enumeration leaves the pointer null and nothing to free.
    if (devices) libusb_free_device_list(devices, 1);
    libusb_exit(ctx);
  }
  DBG(3, "<=GetDeviceInfo()\n");
}

KsStatus ResolveDeviceIdentity(const char* name, DeviceIdentity* id) {
  std::memset(id, 0, sizeof *id);
  if (!SplitDeviceName(name, id)) return SANE_STATUS_INVAL;
  if (std::strcmp(id->link_type, "netscan") == 0) {
    Device_NameInfo info;
    std::memset(&info, 0, sizeof info);
    if (!GetConnectedScannerName(&info, id->vid, id->pid)) return SANE_STATUS_INVAL;
    std::memcpy(id->model, info.devModelName, sizeof id->model);
    id->network = true;
    id->usb_vid = id->vid;
    id->usb_pid = id->pid;
    return SANE_STATUS_GOOD;
  }
  for (uint32_t i = 0; i < g_NumOfDevices; ++i) {
    // The two lists run in parallel, so an entry counts only when both hold this name at the same
    // index; the model is then taken from the second.
    if (std::strcmp(g_pDeviceList[i]->name, name) != 0 || std::strcmp(g_pDeviceListEx[i]->name, name) != 0) continue;
    DBG(3, "ModelName = [ %s ]\n", g_pDeviceListEx[i]->model);
    DBG(3, "DisplayModelName = [ %s ]\n", g_pDeviceListEx[i]->display_model);
    std::snprintf(id->model, sizeof id->model, "%s", g_pDeviceListEx[i]->model);
    if (std::strstr(name, "libusb:")) GetDeviceInfo(name, id);
    return SANE_STATUS_GOOD;
  }
  return SANE_STATUS_INVAL;
}
