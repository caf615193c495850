// Fuzz target: a whole usb.ids database from arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "discovery/usb_ids.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (!f) return 0;
  std::string name;
  // The first two bytes also serve as the vendor id to look up, high byte first, so an input can
  // search for an id it contains.
  FindUsbIdsVendor(f, size >= 2 ? (data[0] << 8 | data[1]) : 0, &name);
  std::fclose(f);
  // Copied because the matcher takes a terminated string and the input has no terminator.
  const std::string line(reinterpret_cast<const char*>(data), size);
  MatchUsbIdsVendorLine(line.c_str(), 0x1234, &name);
  return 0;
}
