// Fuzz target: a device name as a frontend passes it to sane_open, through
// the splitting of the name, the USB position and the re-enumeration that
// reads the device's identifiers. What each reports is checked against a
// reading of the name's own bytes here.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "device/device_identity.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Terminated(const char* field, size_t size) { return strnlen(field, size) < size; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of a field of one to eight hexadecimal digits ending at ':' or
// the end of the text; -1 for any other field.
int64_t PlainHexField(const std::string& text, size_t from, size_t* next) {
  int64_t value = 0;
  size_t i = from;
  while (i < text.size() && HexValue(text[i]) >= 0) value = value * 16 + HexValue(text[i++]);
  *next = i;
  if (i == from || i - from > 8 || (i < text.size() && text[i] != ':')) return -1;
  return value;
}

void CheckSplit(const std::string& name) {
  DeviceIdentity id;
  std::memset(&id, 0x5A, sizeof id);
  const bool ok = SplitDeviceName(name.c_str(), &id);
  const size_t colon = name.find(':');
  const std::string type = name.substr(0, colon);
  if (type.size() >= sizeof id.link_type) {
    Check(!ok);
    return;
  }
  if (!ok) return;  // an identifier beyond 32 bits
  Check(Terminated(id.link_type, sizeof id.link_type));
  Check(type == id.link_type);
  if (type.empty() || colon == std::string::npos) {
    Check(id.vid == 0 && id.pid == 0);
    return;
  }
  size_t next = 0;
  const int64_t vid = PlainHexField(name, colon + 1, &next);
  if (vid < 0) return;
  Check(id.vid == static_cast<uint64_t>(vid));
  if (next >= name.size()) {
    Check(id.pid == 0);
    return;
  }
  const int64_t pid = PlainHexField(name, next + 1, &next);
  if (pid >= 0) Check(id.pid == static_cast<uint64_t>(pid));
}

// "libusb:" then three characters of bus, ':' and up to three of address,
// each read as the decimal digits it begins with.
void CheckUsbPosition(const std::string& name) {
  unsigned bus = 0, address = 0;
  const bool ok = ParseUsbPosition(name.c_str(), &bus, &address);
  const size_t at = name.find("libusb:");
  if (at == std::string::npos) {
    Check(!ok);
    return;
  }
  const std::string rest = name.substr(at + 7);
  const auto digits = [](const std::string& text, size_t from, size_t count, unsigned* value) {
    size_t n = 0;
    *value = 0;
    while (n < count && from + n < text.size() && text[from + n] >= '0' && text[from + n] <= '9')
      *value = *value * 10 + static_cast<unsigned>(text[from + n++] - '0');
    return n;
  };
  unsigned want_bus = 0, want_address = 0;
  const bool shaped = rest.size() >= 4 && rest[3] == ':' && digits(rest, 0, 3, &want_bus) > 0 &&
                      digits(rest, 4, 3, &want_address) > 0;
  Check(ok == shaped);
  if (ok) Check(bus == want_bus && address == want_address && bus <= 999 && address <= 999);
}

void CheckDeviceInfo(const std::string& name) {
  DeviceIdentity id;
  std::memset(&id, 0x5A, sizeof id);
  GetDeviceInfo(name.c_str(), &id);
  Check(Terminated(id.serial, sizeof id.serial));
  unsigned bus = 0, address = 0;
  if (!ParseUsbPosition(name.c_str(), &bus, &address)) Check(id.usb_vid == 0 && id.usb_pid == 0 && !id.serial[0]);
  else Check(id.bus == bus && id.address == address);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A C string: the name ends at its first zero byte.
  std::string name(reinterpret_cast<const char*>(data), size);
  name.resize(std::strlen(name.c_str()));
  CheckSplit(name);
  CheckUsbPosition(name);
  CheckDeviceInfo(name);
  return 0;
}
